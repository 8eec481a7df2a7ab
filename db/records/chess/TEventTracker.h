// The event list of a chess criterion followed while a game is replayed:
// events are sequences of steps (a piece of a kind leaves or arrives on a
// square, optionally as a capture or not), each with an optional ply limit,
// combined into one verdict: 1 satisfied, -1 failed, 0 undecided.
//
// Block (little-endian words): 0 length in bytes, 1 number of events n, 2
// steps K of event 0, then K steps of two words (step word, piece mask).
// Indices below count from word 1. A later event starts at the end of the
// previous one and takes its step count from the word before its start.
// After the last of several events: W, the number of terms and the first
// operand's event; then W pairs (event, operator: 0 OR, else AND).
// Step word: bits 24-31 the square, bit 23 leaving (else arriving), bit 22
// capture condition applies, bit 20 capture required, bit 15 ply limit in
// bits 0-14 (of an event's first step).
#pragma once

#include <cstdint>
#include <vector>

namespace vqdb {

class TEventTracker {
public:
    // Binds a block that CheckEventList accepted; `stacking`: variations get
    // frames of their own.
    void Init(const std::uint8_t* block, bool stacking);
    // The codes of the board that drives the tracker.
    void BindCodes(const std::int32_t* codes) { codes_ = codes; }
    void Reset();
    void PieceLeaves(int square, bool capture);
    void PieceArrives(int square, std::int32_t code, bool capture);
    void PlyPassed();
    int Evaluate();
    void Push();
    void Pop();

    int Events() const { return events_; }
    // Progress of an event in the current frame: index of the next step, 1
    // completed, 0 failed.
    std::int32_t Progress(int event) const { return frame()[2 * event]; }
    bool Stacking() const { return stacking_; }

private:
    const std::int32_t* frame() const { return frames_.data() + current_ * 2 * events_; }
    std::int32_t* frame() { return frames_.data() + current_ * 2 * events_; }
    void Advance(int event);
    bool Matches(int event, int square, std::int32_t code, bool leaving, bool capture) const;

    std::vector<std::uint32_t> words_;  // from word 1 of the block
    std::vector<std::int32_t> start_, end_;
    int events_ = 0;
    std::size_t terms_ = 0;  // index of W, 0 for one event
    // Per frame and event: progress, ply counter.
    std::vector<std::int32_t> frames_;
    std::size_t current_ = 0;
    std::uint8_t changed_ = 1;
    bool stacking_ = false;
    std::int32_t depth_ = 0;
    std::int32_t verdict_ = 0;
    const std::int32_t* codes_ = nullptr;
};

}  // namespace vqdb
