// TBaseCourse: one open course base with its key list.
#include "school/core/TBaseCourse.h"

#include "chess/ObjPos.h"
#include "school/core/CourseFiles.h"
#include "school/core/ExerciseHeader.h"
#include "school/core/LangText.h"

namespace vqschool {
namespace {

constexpr std::string_view kUnreadableExercise = "Unable to read course base ";

}  // namespace

TBaseCourse::TBaseCourse(std::string baseName, std::unique_ptr<TCourseRecordSource> source,
                         TCourseMessage message, bool loadKeys)
    : baseName_(std::move(baseName)), source_(std::move(source)), message_(std::move(message)) {
    keyFile_ = baseName_ + ".idx";
    source_->BindGameChanged([this] { WriteBackGame(); });
    if (loadKeys) LoadKeys(true);
}

TBaseCourse::~TBaseCourse() {
    // The field's callback must not reach this object once it is gone.
    source_->BindGameChanged(nullptr);
}

bool TBaseCourse::LoadKeys(bool report) {
    const std::string path = FindFileNoCase(keyFile_);
    if (keys_.LoadFromFile(path)) return true;
    if (report && message_) message_(CourseDataTexts[CourseData::UnableToReadIndexFile] + keyFile_);
    return false;
}

bool TBaseCourse::ReadExercise(int index, vqchess::ObjPos* line, std::uint16_t& rating, std::int16_t& second,
                               std::int16_t& maxPoints) {
    current_ = index;
    rating = 0;
    second = 0;
    maxPoints = 0;
    if (line) {
        line_ = line;
        lineIndex_ = index;
    }
    bool ok = index >= 0 && index < source_->RecordCount() && source_->ReadRecord(index);
    if (ok && line) {
        vqchess::TGameData data{};
        line->Clear();
        ok = source_->GetGameData(data) && vqchess::IsSoundGameData(data) && line->LoadGameData(data);
    }
    if (!ok) {
        if (line) line->Clear();
        current_ = -1;
        // A position the key list names that does not read: the base was cut
        // or changed. Said once, so that a run over many records asks once.
        if (index >= 0 && !damageReported_ && message_) {
            damageReported_ = true;
            message_(std::string(kUnreadableExercise) + baseName_ + ": the exercise at position " +
                     std::to_string(index + 1) + " of its key list is missing or damaged");
        }
        return false;
    }
    const TExerciseHeader header = ParseExerciseHeader(source_->HeaderText());
    rating = header.Rating;
    second = header.Second;
    maxPoints = header.MaxPoints;
    return true;
}

std::string TBaseCourse::HeaderText() const {
    return current_ < 0 ? std::string() : source_->HeaderText();
}

void TBaseCourse::WriteBackGame() {
    // The remembered line holds the game of the record it was read from;
    // after another record was read (for its header) it is not written there.
    if (!line_ || current_ < 0 || lineIndex_ != current_) return;
    vqchess::TGameData data{};
    line_->GetGameData(data);
    source_->StoreGameData(data);
}

}  // namespace vqschool
