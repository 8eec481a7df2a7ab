// Exercise sources: a course base, and games written as course game text.
#include "school/core/ExerciseSource.h"

#include "chess/TLine.h"
#include "school/core/ExerciseHeader.h"
#include "school/core/TBaseCourse.h"

namespace vqschool {

// Serves exercises by record number from two kinds of source. TBaseCourseSource passes each call
// on to its base, while TGameTextSource parses all games in Load and keeps them as saved blocks.
// There, games_, blocks_ and keys_ share one index, and current_ ties HeaderText to the last
// successful read.
int TBaseCourseSource::IndexOfKey(std::string_view key) const {
    return base_.IndexOfKey(key);
}

bool TBaseCourseSource::ReadExercise(int index, vqchess::ObjPos* line, std::uint16_t& rating,
                                     std::int16_t& second, std::int16_t& maxPoints) {
    return base_.ReadExercise(index, line, rating, second, maxPoints);
}

std::string TBaseCourseSource::HeaderText() const {
    return base_.HeaderText();
}

bool TGameTextSource::Load(std::string_view text) {
    games_ = SplitCourseGames(text);
    blocks_.clear();
    current_ = -1;
    Error.clear();
    keys_.Clear();
    std::string keyText;
    for (const TCourseGameText& g : games_) {
        vqchess::TLine line;
        int errorLine = 0;
        std::string error;
        if (!ReadCourseGame(g, line, errorLine, error)) {
            // The load is all or nothing: keys_ is filled only after the loop, so a refused game
            // leaves no key pointing at a dropped record.
            Error = g.Key + ": " + error;
            games_.clear();
            blocks_.clear();
            return false;
        }
        blocks_.push_back(line.SaveToBlock());
        keyText += g.Key + "\n";
    }
    keys_.LoadFromText(keyText);
    return true;
}

int TGameTextSource::IndexOfKey(std::string_view key) const {
    return keys_.IndexOfKey(key);
}

bool TGameTextSource::ReadExercise(int index, vqchess::ObjPos* line, std::uint16_t& rating,
                                   std::int16_t& second, std::int16_t& maxPoints) {
    rating = 0;
    second = 0;
    maxPoints = 0;
    // Cleared before the checks, so that after a failed read HeaderText returns an empty text and
    // not the header of an earlier record.
    current_ = -1;
    if (index < 0 || index >= static_cast<int>(games_.size())) {
        if (line) line->Clear();
        return false;
    }
    // A null line skips the game and still delivers the header's values.
    if (line && !line->LoadFromBlock(blocks_[static_cast<std::size_t>(index)], 1)) return false;
    current_ = index;
    const TExerciseHeader header = ParseExerciseHeader(games_[static_cast<std::size_t>(index)].Header);
    rating = header.Rating;
    second = header.Second;
    maxPoints = header.MaxPoints;
    return true;
}

std::string TGameTextSource::HeaderText() const {
    return current_ < 0 ? std::string() : games_[static_cast<std::size_t>(current_)].Header;
}

}  // namespace vqschool
