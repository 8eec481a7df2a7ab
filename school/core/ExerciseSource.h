// Where an exercise run reads its exercises: the key list of the current
// course base, the record's game with its rating and maximum points, and the
// record's header text. The program reads a TBaseCourse; tests and
// benchmarks read games written as course game text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "school/core/CourseGameText.h"
#include "school/core/TCourseKeys.h"

namespace vqchess {
class ObjPos;
class TLine;
}  // namespace vqchess

namespace vqschool {

class TBaseCourse;

class ExerciseSource {
public:
    virtual ~ExerciseSource() = default;

    // Record number of the key (letter case ignored); -1 when not found.
    virtual int IndexOfKey(std::string_view key) const = 0;
    // Reads the record into `line` with the header's rating and maximum
    // points; false (the line emptied) when it cannot.
    virtual bool ReadExercise(int index, vqchess::ObjPos* line, std::uint16_t& rating, std::int16_t& second,
                              std::int16_t& maxPoints) = 0;
    // The header of the record read last; empty without one.
    virtual std::string HeaderText() const = 0;
};

// A course base as an exercise source (not owned).
class TBaseCourseSource : public ExerciseSource {
public:
    explicit TBaseCourseSource(TBaseCourse& base) : base_(base) {}

    int IndexOfKey(std::string_view key) const override;
    bool ReadExercise(int index, vqchess::ObjPos* line, std::uint16_t& rating, std::int16_t& second,
                      std::int16_t& maxPoints) override;
    std::string HeaderText() const override;

private:
    TBaseCourse& base_;
};

// Games written as course game text (see CourseGameText.h), one record per
// game in file order, keyed by their Key tags.
class TGameTextSource : public ExerciseSource {
public:
    // False with the first refused game's key and error in Error.
    bool Load(std::string_view text);

    int IndexOfKey(std::string_view key) const override;
    bool ReadExercise(int index, vqchess::ObjPos* line, std::uint16_t& rating, std::int16_t& second,
                      std::int16_t& maxPoints) override;
    std::string HeaderText() const override;

    const std::vector<TCourseGameText>& Games() const { return games_; }
    std::string Error;

private:
    std::vector<TCourseGameText> games_;
    std::vector<std::vector<std::uint8_t>> blocks_;  // each game saved
    TCourseKeys keys_;
    int current_ = -1;
};

}  // namespace vqschool
