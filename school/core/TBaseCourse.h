// TBaseCourse: one open course base with its key list (exercise key →
// record). It reads an exercise's game into a game line and its header into
// rating, second number and maximum points, and writes the line back into
// the record's game when the game field is marked changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "school/core/TCourseKeys.h"
#include "school/core/TCourseRecordSource.h"

namespace vqchess {
class ObjPos;
}

namespace vqschool {

// Shows an error text in a message box with an OK button.
using TCourseMessage = std::function<void(const std::string& text)>;

class TBaseCourse {
public:
    // `baseName` is the base's file name without extension; the source is
    // open on it. Binds WriteBackGame as the game field's change callback;
    // current index -1; with `loadKeys`, LoadKeys(true).
    TBaseCourse(std::string baseName, std::unique_ptr<TCourseRecordSource> source, TCourseMessage message,
                bool loadKeys);
    TBaseCourse(const TBaseCourse&) = delete;
    TBaseCourse& operator=(const TBaseCourse&) = delete;
    ~TBaseCourse();

    // Loads Keys from BaseName + ".idx" (found ignoring letter case). A
    // missing file: "Unable to read index file " and the name when
    // `report`, no keys, false.
    bool LoadKeys(bool report);
    int IndexOfKey(std::string_view key) const { return keys_.IndexOfKey(key); }

    // Reads the record at sorted position `index`. With a line: remembers it
    // and loads the record's game into it. Then parses the header. False
    // (the line emptied, the outputs 0, no current record) when the record
    // lies past the base or cannot be read, or its game is damaged; the
    // first such record of the base (not a negative index) is reported
    // through the message, naming the base.
    bool ReadExercise(int index, vqchess::ObjPos* line, std::uint16_t& rating, std::int16_t& second,
                      std::int16_t& maxPoints);
    // The current record's header; empty without one.
    std::string HeaderText() const;
    // Packs the remembered line's game into the record's game field, when
    // the current record is the one the line was read from.
    void WriteBackGame();

    const std::string& BaseName() const { return baseName_; }
    const std::string& KeyFileName() const { return keyFile_; }
    int CurrentIndex() const { return current_; }
    const TCourseKeys& Keys() const { return keys_; }
    TCourseRecordSource& Source() { return *source_; }

private:
    std::string baseName_;
    std::string keyFile_;
    std::unique_ptr<TCourseRecordSource> source_;
    TCourseMessage message_;
    TCourseKeys keys_;
    int current_ = -1;
    vqchess::ObjPos* line_ = nullptr;
    int lineIndex_ = -1;  // the record line_ was read from
    bool damageReported_ = false;
};

}  // namespace vqschool
