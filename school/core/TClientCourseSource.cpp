// A course base read through the database client.
#include "school/core/TClientCourseSource.h"

#include <stdexcept>

#include "client/ClientFields.h"
#include "client/DbBinding.h"
#include "client/TRecord.h"
#include "vq20gm.h"

namespace vqschool {
namespace {

// The game module's record and the chess model's have the same fields.
VQGM_GameData ToModule(const vqchess::TGameData& d) {
    // The values are matched by position, not by name, so their order must follow the field order
    // of VQGM_GameData. FromModule has the same tie in the other direction.
    return {d.LastIndex,   d.AnnotationLength, d.Moves,     d.Offsets,
            d.Annotations, d.StartBlock,       d.ExtraByte, d.FlagsValid};
}

vqchess::TGameData FromModule(const VQGM_GameData& d) {
    return {d.lastIndex,   d.annotationLength, d.moves,     d.offsets,
            d.annotations, d.startBlock,       d.extraByte, d.flagsValid};
}

}  // namespace

TClientCourseSource::TClientCourseSource(const std::string& baseName) {
    base_ = Base_BaseOpen(baseName.c_str(), 0);
    if (!base_) throw std::runtime_error("the base does not open");
    // No destructor runs for an object whose constructor throws, so the catch block closes the
    // base itself before passing the error on.
    try {
        const vqclient::TLibraryPattern exported(Base_GetRecordPattern(base_));
        if (!exported) throw std::runtime_error("the base has no record pattern");
        record_ =
            std::make_unique<vqclient::TRecord>(*vqclient::TRecordPattern::CreateFromLibrary(*exported));
        // Reading loads referenced library records, as client bases read.
        for (int i = 0; i < record_->Count(); ++i) {
            vqclient::TField* f = record_->Fields(i);
            if (f && f->StorageType() == vqclient::stLibRef) f->SetFlags(f->GetFlags() & ~1);
        }
        // The cast gives null for a null field as well as for one of another type, so a single
        // test covers both.
        game_ = dynamic_cast<vqclient::TChessField*>(record_->FieldByMeaning(vqclient::kMeaningMoves));
        if (!game_) throw std::runtime_error("its Moves field is not a game field");
        header_ = record_->FieldByMeaning(vqclient::kMeaningRemark);
    } catch (...) {
        Close();
        throw;
    }
}

TClientCourseSource::~TClientCourseSource() {
    Close();
}

// Also runs on a half-built object, so it tests what may still be null. The change callback goes
// first, then the record, and the base last.
void TClientCourseSource::Close() noexcept {
    if (game_) game_->OnChange = nullptr;
    game_ = nullptr;
    header_ = nullptr;
    record_.reset();
    if (base_) {
        TDbBase* base = base_;
        vqclient::ShowLibraryErrors([base] { Base_BaseDestroy(base); });
    }
    base_ = nullptr;
}

int TClientCourseSource::RecordCount() const {
    try {
        return Base_GetBaseLength(base_);
    } catch (const std::exception&) {
        // A count of 0 makes TBaseCourse::ReadExercise refuse every index.
        return 0;
    }
}

bool TClientCourseSource::ReadRecord(int index) {
    try {
        // The key list follows the base's sorted order.
        const int n = Base_UnsortedFromSorted(base_, index);
        if (n < 0) return false;
        record_->DoBeforeRead(n);
        // The result is kept so that DoAfterRead follows a failed read as well as a good one.
        const bool read = Base_Read(base_, n, record_->Handle()) == 1;
        record_->DoAfterRead(n);
        return read;
    } catch (const std::exception&) {
        return false;
    }
}

bool TClientCourseSource::GetGameData(vqchess::TGameData& data) {
    VQGM_GameData d{};
    // On failure `data` keeps what the caller put in it.
    if (!GameGetPointers(game_->GetBody(), &d)) return false;
    data = FromModule(d);
    return true;
}

bool TClientCourseSource::StoreGameData(const vqchess::TGameData& data) {
    const VQGM_GameData d = ToModule(data);
    return GameRebuild(game_->GetBody(), &d) != 0;
}

std::string TClientCourseSource::HeaderText() const {
    return header_ ? header_->AsText() : std::string();
}

void TClientCourseSource::BindGameChanged(std::function<void()> onChanged) {
    // The old callback is taken off before the mark is cleared, so clearing cannot set off a
    // write-back. An empty `onChanged` leaves the field without a callback, as ~TBaseCourse needs.
    game_->OnChange = nullptr;
    game_->SetChanged(false);
    onChanged_ = std::move(onChanged);
    if (onChanged_)
        game_->OnChange = [this](vqclient::TField& f) {
            if (f.Changed() && onChanged_) onChanged_();
        };
}

TCourseBaseOpener ClientCourseBaseOpener() {
    return [](const std::string& baseName) -> std::unique_ptr<TCourseRecordSource> {
        // A base that does not open comes out as the constructor's exception, not as a null
        // pointer.
        return std::make_unique<TClientCourseSource>(baseName);
    };
}

}  // namespace vqschool
