// The text of a PGN file as the PGN base reads it: line ends (CR, LF, the
// pairs and the folded three-byte runs) come as -1, the end of the text as
// -2, comments are skipped where the driver looks for structure, and the
// index gives the offset where each game starts (on two threads for a large
// text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteRuns.h"
#include "base/PgnScan.h"
#include "db/core/TArray.h"

namespace vqdb {

class TFileMap;

// The run scan and the structure of a PGN text (base/ByteRuns.h,
// base/PgnScan.h).
using vqbytes::IndexRunLength;
using vqbytes::IndexRunLengthPlain;
using vqbytes::kPgnCommentStops;
using vqbytes::kPgnLineEndStops;
using vqbytes::kPgnNameStops;
using vqbytes::kPgnValueStops;
using vqbytes::RunLength;
using vqbytes::RunLengthPlain;
using vqbytes::TRunStops;
inline constexpr auto kPgnIndexStops = vqbytes::kStructureStops;
// The reader of the structure over the text of a PGN file.
class TPgnText;
using TPgnTextScan = vqbytes::TPgnScan<TPgnText>;

// The window of the file the reader holds.
inline constexpr std::uint32_t kPgnTextBuffer = 60000;
// Texts of fewer bytes are indexed on one thread.
inline constexpr std::int64_t kPgnSplitLeastBytes = 1 << 20;
// How far past the middle the split point is looked for.
inline constexpr std::int64_t kPgnSplitSearch = 1 << 16;

// The text of a PGN file as the driver reads it, through a window of the
// file. Positions are byte offsets; `End` may be pulled in to stop reading
// at the next game.
class TPgnText {
public:
    // Over a record array of 1-byte records.
    explicit TPgnText(TArray* array);
    // Over bytes in memory (the fuzz target and the tests); the bytes stay
    // the caller's.
    TPgnText(const std::uint8_t* bytes, std::size_t size);
    // Over the file of a mapping, read through the mapping's own handle
    // (never its pages), so that another thread may read the file through
    // its array meanwhile.
    explicit TPgnText(std::shared_ptr<const TFileMap> file);

    std::int64_t Position() const { return pos_; }
    void Seek(std::int64_t position) { pos_ = position; }
    std::int64_t Size() const { return size_; }
    std::int64_t End() const { return end_; }
    void SetEnd(std::int64_t end) { end_ = end < size_ ? end : size_; }
    // The array changed size: the window is dropped and the end is the new
    // size.
    void Reload();

    // The bytes of the window (TPgnScan reads runs there).
    vqbytes::TPgnHand Hand() const { return {data_, windowStart_, windowLength_}; }
    // The byte at `position` (0-255), -2 past the text.
    int ByteAt(std::int64_t position) {
        if (position >= windowStart_ && position < windowStart_ + windowLength_)
            return data_[position - windowStart_];
        return LoadAt(position);
    }

    // Whether the double quote of a tag value just before `at` ends the
    // value (base/PgnLayout.h: a quote its writer did not escape does not).
    bool QuoteEndsValueAt(std::int64_t at) { return TPgnTextScan(*this).QuoteEndsValueAt(at); }
    // Where the tag whose "[" is at `bracket` ends: past its "]" (`closed`
    // set when given), or at its line end (base/PgnLayout.h, TagEnd).
    std::int64_t TagEndAt(std::int64_t bracket, bool* closed = nullptr) {
        return TPgnTextScan(*this).TagEndAt(bracket, closed);
    }

    // The next byte (0-255), -1 for a line end, -2 at the end.
    int ReadTextChar() {
        if (pos_ >= end_) return -2;
        const int b = ByteAt(pos_);
        ++pos_;
        if (b != 10 && b != 13) return b;
        vqbytes::PassLineEnd(*this, b);
        return -1;
    }
    // As ReadTextChar, skipping ";" and "{" comments.
    int ReadPgnChar() { return TPgnTextScan(*this).ReadPgnChar(); }

    // Offsets of the first "[" of every game, from the start of the text
    // (TPgnScan::IndexGames). IndexGames passes over runs of bytes the
    // index ignores in one go; IndexGamesPlain reads every byte. Both give
    // the same offsets.
    // Bit i of tableTags (when given) is set for each row i of the standard
    // tag table that some game's header holds.
    void IndexGames(std::vector<std::uint32_t>& offsets, std::uint32_t* tableTags = nullptr);
    void IndexGamesPlain(std::vector<std::uint32_t>& offsets, std::uint32_t* tableTags = nullptr);

    // As IndexGames, with the text from `split` on indexed meanwhile by
    // `second` (a reader of the same bytes) on a thread of its own, as if
    // the text began there. This reader indexes up to `split`; when it
    // comes there at the start of a line in a state that leads on exactly
    // as the start of a text does, the second's games follow its own;
    // otherwise (the split lies in a comment, a tag value, a header, ...)
    // it reads on to the end and the second's games are dropped, as when
    // the thread does not start or fails. True when they were taken. The
    // older build indexes on the calling thread alone.
    bool IndexGamesSplit(TPgnText& second, std::int64_t split, std::vector<std::uint32_t>& offsets,
                         std::uint32_t* tableTags = nullptr);
    // Where the second thread starts: the first "[" that opens a line after
    // an empty line, from the middle of the text on; -1 when there is none
    // near. Tests may force it.
    std::int64_t SplitPoint();
    // Whether a text of `size` bytes is indexed on two threads: a large
    // text when two cores are usable; never in the older build. Tests may
    // force the answer.
    static bool SplitIndexFor(std::int64_t size);
    // Tests: use 1 always splits, 0 never, -1 as usual; `at` >= 0 forces
    // the split point.
    static void OverrideSplitForTests(int use, std::int64_t at = -1);

    // The bytes from the position up to the first byte with a nonzero
    // entry in `stops`, the end or the end of the bytes at hand, and the
    // position moved behind them; empty when the bytes at the position are
    // not at hand (ReadTextChar then fetches them).
    std::string_view TakeRun(const TRunStops& stops) { return TPgnTextScan(*this).TakeRun(stops); }
    // As TakeRun, with the stops looked up in the table only (stops.bytes
    // may be empty).
    std::string_view TakeTableRun(const TRunStops& stops) { return TPgnTextScan(*this).TakeTableRun(stops); }

private:
    int LoadAt(std::int64_t position);
    // The index from `from` as if the text began there; stops (true) where
    // a line starts at `stop` in a state that leads on as the start of a
    // text (never for a negative stop).
    template <bool kRuns>
    bool IndexGamesOf(std::vector<std::uint32_t>& offsets, std::uint32_t* tableTags, std::int64_t from,
                      std::int64_t stop);

    TArray* array_ = nullptr;
    const std::uint8_t* memory_ = nullptr;
    std::shared_ptr<const TFileMap> file_;
    std::vector<std::uint8_t> window_;
    // The window's bytes: window_ or the caller's memory.
    const std::uint8_t* data_ = nullptr;
    std::int64_t windowStart_ = 0;
    std::int64_t windowLength_ = 0;
    std::int64_t pos_ = 0;
    std::int64_t size_ = 0;
    std::int64_t end_ = 0;
};

}  // namespace vqdb
