// What a course base object reads through: the records of one open course
// base, in the base's sorted order, with the game field (meaning Moves) and
// the header field (meaning Remark) of the record read last. The program's
// source sits on the database client layer (a base, a record and its game
// field, whose body is a game-module game); tests use games in memory.
#pragma once

#include <functional>
#include <string>

#include "chess/GameData.h"

namespace vqschool {

class TCourseRecordSource {
public:
    virtual ~TCourseRecordSource() = default;

    // Records in the base.
    virtual int RecordCount() const = 0;
    // Reads the record at sorted position `index` (0 <= index < RecordCount):
    // false when it cannot be read.
    virtual bool ReadRecord(int index) = 0;
    // The game field's body as a game data record, pointers valid until the
    // next read or store; false when the body is damaged.
    virtual bool GetGameData(vqchess::TGameData& data) = 0;
    // Rebuilds the game field's body from a game data record; false when
    // refused.
    virtual bool StoreGameData(const vqchess::TGameData& data) = 0;
    // The header field's text.
    virtual std::string HeaderText() const = 0;
    // The game field's change callback: called when its changed flag is set.
    // Binding clears the flag.
    virtual void BindGameChanged(std::function<void()> onChanged) = 0;
};

}  // namespace vqschool
