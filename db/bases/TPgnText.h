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
#include "db/core/TArray.h"

namespace vqdb {

class TFileMap;

// The run scan of TPgnText::TakeRun (base/ByteRuns.h).
using vqbytes::RunLength;
using vqbytes::RunLengthPlain;
using vqbytes::TRunStops;

// Bytes the game index acts on (vqbytes::kStructureStops), line ends, the
// end of a comment, and the bytes that end or escape a tag value or end its
// line.
inline constexpr auto kPgnIndexStops = vqbytes::kStructureStops;
inline constexpr auto kPgnLineEndStops = vqbytes::StopsAt("\n\r");
inline constexpr auto kPgnCommentStops = vqbytes::StopsAt("}");
inline constexpr auto kPgnValueStops = vqbytes::StopsAt("\n\r\"\\");
// The run up to the first of kPgnIndexStops (base/ByteRuns.h).
using vqbytes::IndexRunLength;
using vqbytes::IndexRunLengthPlain;

// The bytes that end a tag name: blanks and control bytes (line ends among
// them), and for the index also the double quote. Scanned through the table
// alone (TakeTableRun): names are a few bytes long.
inline constexpr auto kPgnNameStops = [] {
    vqbytes::TRunStops stops;
    for (int b = 0; b <= 32; ++b) stops.table[static_cast<std::size_t>(b)] = 1;
    return stops;
}();
inline constexpr auto kPgnIndexNameStops = [] {
    vqbytes::TRunStops stops = kPgnNameStops;
    stops.table['"'] = 1;
    return stops;
}();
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

    // Whether the double quote of a tag value just before `at` ends the
    // value (base/PgnLayout.h: a quote its writer did not escape does not).
    bool QuoteEndsValueAt(std::int64_t at);
    // Where the tag whose "[" is at `bracket` ends: past its "]" (`closed`
    // set when given), or at its line end (base/PgnLayout.h, TagEnd).
    std::int64_t TagEndAt(std::int64_t bracket, bool* closed = nullptr);

    // The next byte (0-255), -1 for a line end, -2 at the end.
    int ReadTextChar() {
        if (pos_ >= end_) return -2;
        const int b = ByteAt(pos_);
        ++pos_;
        return b == 10 || b == 13 ? ReadLineEnd(b) : b;
    }
    // As ReadTextChar, skipping ";" and "{" comments.
    int ReadPgnChar();
    // The three-byte line end test after reading the byte `first`.
    bool FoldTripleLineEnd(int first);

    // Offsets of the first "[" of every game, from the start of the text.
    // A tag value (between its double quotes) is read raw: "{" and ";" in
    // it start no comment. IndexGames passes over runs of bytes the index
    // ignores in one go; IndexGamesPlain reads every byte through
    // ReadPgnChar. Both give the same offsets.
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
    std::string_view TakeRun(const TRunStops& stops) {
        return TakeRunOf([&](const std::uint8_t* first, const std::uint8_t* last) {
            return RunLength(first, last, stops);
        });
    }

    // As TakeRun with kPgnIndexStops, through IndexRunLength.
    std::string_view TakeIndexRun() {
        return TakeRunOf(
            [](const std::uint8_t* first, const std::uint8_t* last) { return IndexRunLength(first, last); });
    }

    // As TakeRun, with the stops looked up in the table only (stops.bytes
    // may be empty).
    std::string_view TakeTableRun(const TRunStops& stops) {
        return TakeRunOf([&](const std::uint8_t* first, const std::uint8_t* last) {
            return RunLengthPlain(first, last, stops);
        });
    }

private:
    // The run that `length` (first, last) finds from the position within the
    // bytes at hand, the position moved behind it; empty when the bytes at
    // the position are not at hand.
    template <class Length>
    std::string_view TakeRunOf(Length&& length) {
        if (pos_ < windowStart_ || pos_ >= windowStart_ + windowLength_) return {};
        const std::int64_t limit = end_ < windowStart_ + windowLength_ ? end_ : windowStart_ + windowLength_;
        const std::uint8_t* first = data_ + (pos_ - windowStart_);
        const std::uint8_t* last = data_ + (limit - windowStart_);
        const std::size_t n = length(first, last);
        pos_ += static_cast<std::int64_t>(n);
        return {reinterpret_cast<const char*>(first), n};
    }
    int ByteAt(std::int64_t position) {
        if (position >= windowStart_ && position < windowStart_ + windowLength_)
            return data_[position - windowStart_];
        return LoadAt(position);
    }
    int LoadAt(std::int64_t position);
    // With the position behind a "[", a tag of the usual shape read at once
    // from the bytes at hand, as the index reads it byte by byte: blanks, the
    // name, up to the opening quote, a value without escapes, the closing
    // quote, blanks and "]". The position is left where the byte-by-byte
    // reading leaves it. False, the position unmoved, for any tag that has a
    // line end or an escape on the way, no "]" behind its value, or does not
    // end within the bytes at hand.
    bool TakeIndexTag(std::string_view& name);
    // At the start of a line of an open game out of its header: passes over
    // the lines of moves that the index reads alike (a first byte above 32
    // and no escape, no stop but a lone LF at the end, the next line's
    // first byte at hand, and no line start at or past `stop` when that is
    // not negative). Gives the start of the first line not passed (the
    // position when none is), and in `last` the start of the last line
    // passed.
    std::int64_t PassMoveLines(std::int64_t stop, std::int64_t& last);
    // A lone LF and a "[" at the position, both at hand: the position moved
    // behind them.
    bool TakeLineEndBeforeBracket();
    struct TIndexState;
    void StartIndexGame(TIndexState& s, std::int64_t at);
    void NoteIndexText(TIndexState& s, std::int64_t at);
    bool AtIndexSplit(const TIndexState& s);
    template <bool kRuns>
    void EndIndexLine(TIndexState& s, std::int64_t at);
    void NoteIndexTag(TIndexState& s, std::int64_t bracket, std::string_view name, bool fast);
    bool TakeIndexTags(TIndexState& s, std::int64_t bracket);
    template <bool kRuns>
    void ReadIndexTag(TIndexState& s, std::int64_t bracket);
    template <bool kRuns>
    void PassIndexTagValue(std::int64_t bracket);
    template <bool kRuns>
    bool PassIndexComment();
    template <bool kRuns>
    int PassIndexLineRest();
    // Whether the line's text from `at` starts with moves (base/PgnLayout.h).
    bool StartsMovesAt(std::int64_t at);
    // The index from `from` as if the text began there; stops (true) where
    // a line starts at `stop` in a state that leads on as the start of a
    // text (never for a negative stop).
    template <bool kRuns>
    bool IndexGamesOf(std::vector<std::uint32_t>& offsets, std::uint32_t* tableTags, std::int64_t from,
                      std::int64_t stop);
    // Whether the line's text (before lineEnd) ends with a game result.
    bool LineEndsWithResult(std::int64_t lineStart, std::int64_t lineEnd);
    // As LineEndsWithResult, on the window's bytes when they hold the line.
    bool LineEndsWithResultFast(std::int64_t lineStart, std::int64_t lineEnd);
    // The rest of ReadTextChar after the line-end byte b.
    int ReadLineEnd(int b);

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
