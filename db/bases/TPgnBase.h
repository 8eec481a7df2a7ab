// The driver of PGN files (base type 2): a file N".pgn" is a base with one
// record per game, one field per tag of the first game (tags of the standard
// table take its meanings and types) and the Moves field (meaning 22, the
// game's moves text as the chess field reads it through the game module).
//
// The driver reads the text through TPgnText: line ends (CR, LF, the pairs
// and the folded three-byte runs) come as -1, the end of the text as -2, and
// comments are skipped where the driver looks for structure. At open the
// game index (a temporary file of 4-byte offsets of each game's first "[")
// is built; reading game g seeks there and never reads past the offset of
// game g + 1. Appending writes at the end of the file; rewriting a game goes
// through a new file beside it and a rename, so a stop in between loses
// nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteRuns.h"
#include "db/core/TArray.h"
#include "db/core/TString.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/record/TBaseDriver.h"

namespace vqdb {

struct TBaseDriverFactory;

// The run scan of TPgnText::TakeRun (base/ByteRuns.h).
using vqbytes::RunLength;
using vqbytes::RunLengthPlain;
using vqbytes::TRunStops;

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

    std::int64_t Position() const { return pos_; }
    void Seek(std::int64_t position) { pos_ = position; }
    std::int64_t Size() const { return size_; }
    std::int64_t End() const { return end_; }
    void SetEnd(std::int64_t end) { end_ = end < size_ ? end : size_; }
    // The array changed size: the window is dropped and the end is the new
    // size.
    void Reload();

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

    // The bytes from the position up to the first byte with a nonzero
    // entry in `stops`, the end or the end of the bytes at hand, and the
    // position moved behind them; empty when the bytes at the position are
    // not at hand (ReadTextChar then fetches them).
    std::string_view TakeRun(const TRunStops& stops) {
        if (pos_ < windowStart_ || pos_ >= windowStart_ + windowLength_) return {};
        const std::int64_t limit = end_ < windowStart_ + windowLength_ ? end_ : windowStart_ + windowLength_;
        const std::uint8_t* first = data_ + (pos_ - windowStart_);
        const std::uint8_t* last = data_ + (limit - windowStart_);
        const std::size_t n = RunLength(first, last, stops);
        pos_ += static_cast<std::int64_t>(n);
        return {reinterpret_cast<const char*>(first), n};
    }

private:
    int ByteAt(std::int64_t position) {
        if (position >= windowStart_ && position < windowStart_ + windowLength_)
            return data_[position - windowStart_];
        return LoadAt(position);
    }
    int LoadAt(std::int64_t position);
    template <bool kRuns>
    void IndexGamesOf(std::vector<std::uint32_t>& offsets, std::uint32_t* tableTags);
    // Whether the line's text (before lineEnd) ends with a game result.
    bool LineEndsWithResult(std::int64_t lineStart, std::int64_t lineEnd);
    // The rest of ReadTextChar after the line-end byte b.
    int ReadLineEnd(int b);

    TArray* array_ = nullptr;
    const std::uint8_t* memory_ = nullptr;
    std::vector<std::uint8_t> window_;
    // The window's bytes: window_ or the caller's memory.
    const std::uint8_t* data_ = nullptr;
    std::int64_t windowStart_ = 0;
    std::int64_t windowLength_ = 0;
    std::int64_t pos_ = 0;
    std::int64_t size_ = 0;
    std::int64_t end_ = 0;
};

// One row of the standard tag table.
struct TPgnTag {
    const char* tag;
    std::int32_t meaning;
    std::int32_t type;
    const char* subtype;
};
// The 13 rows: Event, Site, Date, Round, White, Black, Result, WhiteElo,
// BlackElo, Annotator, ECO, Remark, Source.
const TPgnTag* PgnTagTable(std::size_t& count);
// The row of the tag (compared exactly), or null.
const TPgnTag* FindPgnTag(std::string_view tag);
// The row of the meaning, or null.
const TPgnTag* FindPgnTagByMeaning(std::int32_t meaning);
// "FEN" or "SetUp" in any letter case: tags that the moves text carries.
bool IsSetUpTag(std::string_view tag);

// A tag of a game: its name and its value as read (escapes resolved).
struct TPgnSlot {
    std::string name;
    std::string value;
};

// The tags and the moves text of the game that starts at `start`, read up
// to the text's end: the moves slot last, named by its meaning, with the
// FEN tag's line in front of the moves. PgnSlotsOf copies runs of plain
// bytes in one go; PgnSlotsOfPlain reads byte by byte. Both give the same
// slots.
std::vector<TPgnSlot> PgnSlotsOf(TPgnText& t, std::int64_t start, std::int32_t fieldCount);
std::vector<TPgnSlot> PgnSlotsOfPlain(TPgnText& t, std::int64_t start, std::int32_t fieldCount);

class TPgnBase final : public TBaseDriver {
public:
    // Opens name".pgn".
    explicit TPgnBase(const TString& name);
    // Creates name".pgn" anew with a copy of the pattern.
    TPgnBase(const TString& name, const TDbRecordPattern& pattern);
    ~TPgnBase() override;

    static std::unique_ptr<TBaseDriver> OpenPgnBase(const TString& name);
    static std::unique_ptr<TBaseDriver> CreatePgnBase(const TString& name, const TDbRecordPattern& pattern);
    // An empty text and -1, whatever the name.
    static TShortInfo GetPgnShortInfo(const TString& name);
    static TBaseDriverFactory Factory();

    TBaseInfo GetBaseInfo() override;
    void Read(std::int32_t record, TDbRecord& into) override;
    std::int32_t Write(std::int32_t record, TDbRecord& from) override;
    TDbRecordPattern& GetRecordPattern(TDbRecordPattern& pattern) override;
    // A game's bytes; decoding them reads nothing of the file.
    std::unique_ptr<TStoredRecord> ReadStored(std::int32_t record) override;
    void DecodeStored(const TStoredRecord& stored, TDbRecord& into) const override;
    // The line of the game's first byte, counting line ends as the reader
    // does.
    std::int64_t RecordTextLine(std::int32_t record) override;
    // Games appended since the last sync reach the disk (one sync); so does
    // closing the base.
    void Update() override;
    // The base's file is a scratch file: never synced.
    void SetTemporary() { temporary_ = true; }

    // The offset of game g in the text.
    std::uint32_t GameOffset(std::int32_t game);
    // The tags and the moves text of game g, as Read takes them (the moves
    // slot last, named "~22", with the FEN line at its head).
    std::vector<TPgnSlot> ReadSlots(std::int32_t game);

private:
    std::string FileName() const;
    void MakeIndex();
    void OpenText(bool create);
    void BuildPattern(std::uint32_t tableTags);
    // The game's tags and moves into the record's fields of the same names.
    void FillRecord(std::vector<TPgnSlot>& slots, TDbRecord& into) const;
    // The game's text: tag lines, moves, result and the empty line.
    std::string GameText(TDbRecord& from, TDbRecord* old, const std::vector<TPgnSlot>& keptTags);
    void Append(const std::string& game);
    void Rewrite(std::int32_t record, const std::string& game);

    TString name_;
    TDbRecordPattern pattern_;
    std::unique_ptr<TArray> index_;
    std::unique_ptr<TArray> text_;
    std::unique_ptr<TPgnText> reader_;
    bool unsynced_ = false;
    bool temporary_ = false;
    // Fields of the pattern from the first game's tags; the standard tags
    // of later games follow them.
    std::int32_t firstGameFields_ = 0x7FFFFFFF;
};

// Installs the PGN driver as the default of base type 2.
void RegisterPgnBaseType();

}  // namespace vqdb
