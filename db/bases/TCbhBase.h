// The driver of .cbh bases (base type 5, read-only): a base N of the member
// files N.cbh (46-byte game records behind a 46-byte header), N.cbg (game
// blocks), N.cba (annotation blocks) and the four name lists N.cbp, N.cbt,
// N.cbc, N.cbs, found by exact name first, then without regard to case, and
// opened for reading only. The game records map onto a fixed 13-field
// pattern; the lists are the base's embedded bases (TCbhLibraryBase), held
// in memory, through which the references of a game are translated.
//
// .cbh (big-endian): offset 6 of the header, the number of records with the
// header; game g's record at (g + 1) x 46:
//      0  1  flags: bit 1 guiding text, bit 7 deleted (both read as deleted)
//      1  4  game block offset in .cbg      5  4  annotation block in .cba
//      9  3  White    12  3  Black    15  3  tournament (Event and Site)
//     18  3  annotator    21  3  source    24  3  date    27  1  result
//     29  2  round (as stored)    31  2  White rating    33  2  Black rating
//     35  2  ECO
// A game block starts with a big-endian word whose bits 0-23 give the
// block's length (the word included); an annotation block has a 14-byte
// header whose bytes 10-13 give its length. Byte 45 of a game record counts
// the main line's full moves (255: 255 or more). The Moves field receives the
// game block followed by the annotation block; every length and offset is
// checked against its file first (Error 517 with the file and game).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "db/core/TString.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/record/TBaseDriver.h"

namespace vqdb {

class TDbField;
class TCbhLibraryBase;
class TReadOnlyFile;
struct TBaseDriverFactory;

class TCbhBase : public TBaseDriver {
public:
    static constexpr std::int32_t kRecordSize = 46;
    static constexpr std::int32_t kFields = 13;

    // Error 506 for a missing member file.
    explicit TCbhBase(const TString& name);
    ~TCbhBase() override;

    static std::unique_ptr<TBaseDriver> OpenCbhBase(const TString& name);
    // Empty text and the number of games.
    static TShortInfo GetCbhShortInfo(const TString& name);
    static TBaseDriverFactory Factory();
    static TDbRecordPattern CbhPattern();

    // The list of that name (Error 909 for another), remembered for Read.
    std::unique_ptr<TBaseDriver> OpenEmbedded(const TString& name) override;
    TBaseInfo GetBaseInfo() override;
    void Read(std::int32_t record, TDbRecord& into) override;
    TDbRecordPattern& GetRecordPattern(TDbRecordPattern& pattern) override;
    // Deleted games and guiding texts.
    bool IsDeleted(std::int32_t record) override;
    std::int32_t GetEmbeddedCount() override { return 4; }
    TString GetLibraryBaseName(const TFieldDesc& field) override;
    TString GetEmbeddedName(std::int32_t index) override;
    TShortInfo GetEmbeddedShortInfo(const TString& name) override;

    // The game block and the annotation block of game g, as the Moves field
    // receives them. Error 517 when the record names no block (offset 0 or
    // beyond the file) or one too short to hold a game.
    std::vector<std::uint8_t> ReadGameData(std::int32_t g);

private:
    std::array<std::uint8_t, kRecordSize> GameRecord(std::int32_t g);
    void ReadField(const std::array<std::uint8_t, kRecordSize>& bytes, std::int32_t g, TDbField& field,
                   const TFieldDesc& desc);
    void UnpackValue(const std::uint8_t* bytes, std::int32_t count, TDbField& field, const TFieldDesc& desc);
    // The three bytes of a list reference as the sub-base's visible number.
    void TranslateLibIndex(std::uint8_t* bytes, std::int32_t listIndex);
    // Error 517 when the move stream of a game block ends before the block
    // does and the record's main-line move count says moves were lost.
    void CheckMainLine(const std::array<std::uint8_t, kRecordSize>& record, std::int32_t g,
                       const std::vector<std::uint8_t>& data);
    [[noreturn]] void Damaged(const TReadOnlyFile& file, std::int32_t g) const;

    TString name_;
    TDbRecordPattern pattern_;
    std::unique_ptr<TReadOnlyFile> cbh_;
    std::unique_ptr<TReadOnlyFile> cbg_;
    std::unique_ptr<TReadOnlyFile> cba_;
    std::array<std::vector<std::uint8_t>, 4> lists_;
    // The registered sub-bases (owned by the open-base table).
    std::array<TCbhLibraryBase*, 4> subBases_{};
};

// Installs the .cbh driver as the default of base type 5.
void RegisterCbhBaseType();

}  // namespace vqdb
