// The duplicate finder: groups the games of one base, or of two, whose keys
// built from a comparison pattern are equal (or, with the prefix option,
// extend each other), and scores the grouped games to pick the best of each
// group.
//
// Elements are the set records of subset 1 in scan order, then those of
// subset 2: element e < (set count of subset 1) is the e-th set record of
// subset 1, a larger one the (e - set count of subset 1)-th of subset 2.
//
// Pass 1 keys every element into a disk key index: the keys of the
// pattern's fields, with the Moves field (meaning 22) replaced by what the
// moves-key collector keeps of the game (main-line move bytes within a ply
// window, behind the annotations when they count). Pass 2 reads the keys in
// order and writes runs of at least two matching keys to the element array,
// each run a group.
//
// Options record (19 bytes, little-endian, owned by the caller):
//   0  int32  minimum length: games of no more main-line plies get no key
//   4  int32  first ply: main-line plies up to this one are left out
//   8  int32  last ply: main-line plies after this one are left out
//  12  byte   prefix: a key joins a group whose key is a prefix of it
//  13  byte   annotations: variation marks, annotations, comments count
//  14  int32  plies cut at the end: with fewer than (last ply + this)
//             main-line plies, the last ply becomes (plies - this), >= 0
//  18  byte   preferred base of the selection: 0 base 1, 1 base 2
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/core/TArray.h"
#include "db/core/TChainedHashTable.h"

namespace vqdb {

class TBaseDriver;
class TDbField;
class TDbRecord;
class TDbRecordPattern;
class TDbSubset;
class TFieldDesc;
class TKeyIndex;

inline constexpr std::size_t kDupOptionsSize = 19;

struct TDupOptions {
    std::int32_t minLength = 0;
    std::int32_t firstPly = 0;
    std::int32_t lastPly = 0;
    bool prefix = false;
    bool annotations = false;
    std::int32_t cutAtEnd = 0;
    std::uint8_t preferredBase = 0;
};
TDupOptions ReadDupOptions(const std::uint8_t* bytes);

// Walks a game body in the one-byte move code and keeps what the moves key
// holds. Nothing past the length is read; an element cut short ends the
// walk like the end code.
class TMovesKeyCollector {
public:
    // False when the main line has no more plies than the minimum length
    // (the game gets no key).
    bool Collect(const std::uint8_t* body, std::size_t length, const TDupOptions& options);
    std::int32_t Plies() const { return plies_; }
    // The kept main-line move bytes, ply by ply.
    const std::vector<std::uint8_t>& Moves() const { return moves_; }
    // Variation marks, annotation codes and comments (annotations option).
    const std::vector<std::uint8_t>& Annotations() const { return annotations_; }

private:
    std::int32_t depth_ = 0;
    std::int32_t plies_ = 0;
    std::vector<std::uint8_t> moves_;
    // End of the kept bytes after each kept ply.
    std::vector<std::uint32_t> plyEnds_;
    std::vector<std::uint8_t> annotations_;
};

// What the selection counts of a game body: main-line moves, and the
// variations × 2^24 plus the lengths of every annotation and comment
// without its code byte.
struct TBodyMeasure {
    std::uint32_t moves = 0;
    std::uint64_t annotations = 0;
};
TBodyMeasure MeasureBody(const std::uint8_t* body, std::size_t length);

// The element array: 4-byte element numbers in a new temporary file of the
// private temporary folder (deleted with the object), appended through a
// buffer.
class TElementArray {
public:
    TElementArray();
    std::int32_t Count() const { return count_; }
    void Clear();
    void Append(std::int32_t element);
    // Forgets the last element appended.
    void DropLast();
    // Writes the buffer out; reads need it.
    void Flush();
    // Element i (< Count, after Flush).
    std::int32_t At(std::int32_t i);

private:
    TArray array_;
    std::vector<std::uint8_t> buffer_;
    std::int32_t flushed_ = 0;
    std::int32_t count_ = 0;
    std::int32_t cachedFirst_ = -1;
    std::vector<std::uint8_t> cache_;
};

class TDupFinder {
public:
    // The options stay the caller's and are read again by SelectBest.
    explicit TDupFinder(const std::uint8_t* options);
    ~TDupFinder();
    TDupFinder(const TDupFinder&) = delete;
    TDupFinder& operator=(const TDupFinder&) = delete;

    // False when the disk question (message 926) was answered Abort.
    bool SetupOneBase(TBaseDriver& base, TDbSubset& subset, const TDbRecordPattern& pattern);
    bool SetupTwoBases(TBaseDriver& base1, TDbSubset& subset1, TBaseDriver& base2, TDbSubset& subset2,
                       const TDbRecordPattern& pattern);
    // Empties both arrays and writes the groups into them.
    void AttachArrays(std::vector<std::int32_t>* groupStarts, TElementArray* elements);
    // Both passes; false when cancelled.
    bool Run();

    // output[g] := index within group g of its best element. Priorities
    // list criterion numbers (0 moves, 1 annotations, 2 completeness, 3
    // preferred base); the last listed is the most significant. 1 done, 0
    // cancelled or without groups.
    std::int32_t SelectBest(std::int32_t* output, const std::int8_t* priorities);

    // Games keyed without a move: with a Moves field, those whose main line
    // has no ply in the window (but more than the minimum length); they
    // compare by the pattern's other fields alone. 0 without a Moves field.
    std::int32_t EmptyMoveKeys() const { return emptyMoveKeys_; }
    std::int32_t Total() const { return total_; }
    std::int32_t BaseCount() const { return baseCount_; }
    TBaseDriver* Base(int b) const { return bases_[b]; }
    TDbSubset* Subset(int b) const { return subsets_[b]; }

private:
    bool Setup(const TDbRecordPattern& pattern);
    bool PassKeys();
    bool PassGroups();
    // Appends the key of element e's record to key_; false for no key.
    bool BuildKey(TDbRecord& record, std::int32_t movesField);
    // The element's base (0 or 1) and its number within that base's subset.
    int BaseOf(std::int32_t element, std::int32_t& k) const;

    const std::uint8_t* options_;
    TMovesKeyCollector collector_;
    TDbSubset* subsets_[2] = {nullptr, nullptr};
    TBaseDriver* bases_[2] = {nullptr, nullptr};
    bool rawBody_[2] = {false, false};
    std::vector<std::int32_t>* groupStarts_ = nullptr;
    TElementArray* elements_ = nullptr;
    std::unique_ptr<TKeyIndex> index_;
    // The pattern's Moves field (meaning 22, a chess field), or null.
    std::unique_ptr<TFieldDesc> movesDesc_;
    std::unique_ptr<TDbRecord> records_[2];
    TChainedHashTable hash_;
    std::int32_t movesInRecord_[2] = {-1, -1};
    std::int32_t passKeysStep_ = 0;
    std::int32_t passGroupsStep_ = 0;
    std::int32_t movesInPattern_ = -1;
    std::int32_t total_ = 0;
    std::int32_t count1_ = 0;
    std::int32_t baseCount_ = 1;
    std::int32_t emptyMoveKeys_ = 0;
    std::vector<std::uint8_t> key_;
};

// Buckets of pass 2's hash table (4096 consecutive elements each): the
// smallest power of two of at least 2^8 that covers total / 4096; gives
// the power.
int DupHashBits(std::int64_t total);

}  // namespace vqdb
