// The driver of PGN files (base type 2): a file N".pgn" is a base with one
// record per game, one field per tag of the first game (tags of the standard
// table take its meanings and types) and the Moves field (meaning 22, the
// game's moves text as the chess field reads it through the game module).
//
// The driver reads the text through TPgnText: line ends (CR, LF, the pairs
// and the folded three-byte runs) come as -1, the end of the text as -2, and
// comments are skipped where the driver looks for structure. At open the
// game index (a temporary file of 4-byte offsets of each game's first "[")
// is built, on two threads for a large file; reading game g seeks there and
// never reads past the offset of game g + 1. Appending writes at the end of
// the file; rewriting a game goes through a new file beside it and a
// rename, so a stop in between loses nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/bases/PgnSlots.h"
#include "db/bases/TPgnText.h"
#include "db/core/TArray.h"
#include "db/core/TString.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {

struct TBaseDriverFactory;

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
    // The same into `slots`, whose strings keep their storage.
    void ReadSlots(std::int32_t game, std::vector<TPgnSlot>& slots);

private:
    std::string FileName() const;
    void MakeIndex();
    void OpenText(bool create);
    // The game index and the standard tags that the games hold.
    void IndexText(std::vector<std::uint32_t>& offsets, std::uint32_t& tableTags);
    void BuildPattern(std::uint32_t tableTags);
    // The game's tags and moves into the record's fields of the same names
    // (through the record's kept map for pattern_).
    void FillRecord(std::vector<TPgnSlot>& slots, TDbRecord& into) const;
    // The game's text: tag lines, moves, result and the empty line.
    std::string GameText(TDbRecord& from, TDbRecord* old, const std::vector<TPgnSlot>& keptTags);
    void Append(const std::string& game);
    void Rewrite(std::int32_t record, const std::string& game);

    TString name_;
    TDbRecordPattern pattern_;
    // Drawn once: pattern_ is fixed when the constructor ends.
    std::uint64_t patternStamp_ = NewPatternStamp();
    std::unique_ptr<TArray> index_;
    std::unique_ptr<TArray> text_;
    std::unique_ptr<TPgnText> reader_;
    // The slots of the game Read read last, their storage kept for the next.
    std::vector<TPgnSlot> readSlots_;
    bool unsynced_ = false;
    bool temporary_ = false;
    // Fields of the pattern from the first game's tags; the standard tags
    // of later games follow them.
    std::int32_t firstGameFields_ = 0x7FFFFFFF;
};

// Installs the PGN driver as the default of base type 2.
void RegisterPgnBaseType();

}  // namespace vqdb
