// TCommandBuffer: the queue of protocol lines waiting to go to a WinBoard
// program, each with its kind. Taking the head line first drops a move that
// later lines make obsolete (an undo or a board reset before any search).
#pragma once

#include <deque>
#include <string>

namespace vqengines {

enum TCommandKind : int {
    ckMove = 0,    // a move to add in force mode
    ckUndo = 1,    // "undo"
    ckReset = 2,   // "new", the edit block, "setboard …"
    ckSearch = 3,  // a search start
    ckOther = 4,   // settings, clocks and the rest
};

class TCommandBuffer {
public:
    void AddCommand(std::string text, int kind);
    // The head line and its kind after the obsolete-move rule; an empty
    // text when the buffer is empty.
    std::string ExecuteCommand(int& kind);
    bool Empty() const { return lines_.empty(); }
    std::size_t Count() const { return lines_.size(); }
    void Clear() { lines_.clear(); }

private:
    struct TItem {
        std::string Text;
        int Kind;
    };
    // Drops head moves cancelled by a later undo or reset; true when one went.
    bool DropObsoleteHead();

    std::deque<TItem> lines_;
};

}  // namespace vqengines
