// The driver of the family's older DOS-format base (base type 1), read-only:
// a base N is the member files N".BFI", N".BGH", N".BBA", N".BGB", N".NDX",
// N".DSC", N".BDY", N".LIB" and N".BID", found by their exact names or else
// ignoring case. Every member is opened for reading only; nothing is ever
// written, so opening and reading change no file.
//
// N".BFI" (309 bytes):
//   0   44  banner "+Velmarquistovan Database File. Version 1.2 "
//   44  1   flag byte
//   45  4   not read
//   49  4   game count (uint32)
//   53  1   description length L; min(L, 254) bytes of text from 54
// N".BGH": per game twelve uint16 words: 0 White, 1 Black, 2 Result, 3 Date,
//   4 Site, 5 Event, 6 Round, 8 ECO, 10 Remark (name-list record + 1 for the
//   four lists); 7, 9 and 11 not read.
// N".BBA": per game the uint32 offset of its body in N".BGB"; a body runs to
//   the next game's offset, the last one to the end of N".BGB".
// N".NDX": 8-byte records, 0-7 a header; then {uint32 game + 1, uint32
//   address of its descriptor block in N".DSC" (0 none)}, in any order.
// N".BID": deleted games as an old-format subset (db/records/fields/TDbSubset.h).
// The game bodies and the comments files: db/core/DosMoveCode.h and
// db/core/TDosComments.h; the name lists in N".LIB": db/core/DosNameLists.h.
//
// Offsets and lengths are checked before anything is read: a game whose
// offsets fail reports 517 with the file and the game, and the next game
// reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/core/TArray.h"
#include "db/core/TString.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/fields/TIndexArray.h"
#include "db/records/record/TBaseDriver.h"

namespace vqdb {

struct TBaseDriverFactory;

class TDosBase final : public TBaseDriver {
public:
    static constexpr const char* kBanner = "+Velmarquistovan Database File. Version 1.2 ";
    static constexpr std::int32_t kInfoSize = 309;
    static constexpr std::int32_t kHeaderWords = 12;
    static constexpr std::int32_t kIndexHeaderRecords = 8;

    explicit TDosBase(const TString& name);
    ~TDosBase() override;

    static std::unique_ptr<TBaseDriver> CreateDosBase(const TString& name);
    // The description and game count of name".BFI"; an empty text and -1
    // when the file is missing, short or of another banner.
    static TShortInfo ShortInfo(const TString& name);
    static TBaseDriverFactory Factory();
    // The member file of the base with that extension, as it stands on disk.
    static std::string MemberFile(const TString& name, const char* extension);

    std::unique_ptr<TBaseDriver> OpenEmbedded(const TString& name) override;
    TBaseInfo GetBaseInfo() override;
    void Read(std::int32_t record, TDbRecord& into) override;
    TDbRecordPattern& GetRecordPattern(TDbRecordPattern& pattern) override;
    bool IsDeleted(std::int32_t record) override;
    TDbSubset* GetDeletedSubset() override { return deleted_.get(); }
    bool OwnCommented(TDbSubset& subset) override;
    // Its own pass: the header words of a game first, its raw body only
    // when they pass.
    bool OwnSearchPass(TDbSubset& subset, TDbRecord& criteria1, TDbRecord& criteria2) override;
    std::int32_t GetEmbeddedCount() override { return 4; }
    TString GetLibraryBaseName(const TFieldDesc& field) override;
    TString GetEmbeddedName(std::int32_t index) override;
    TShortInfo GetEmbeddedShortInfo(const TString& name) override;

    // The address of the game's descriptor block in N".DSC"; 0 for none.
    std::uint32_t CommentAddress(std::int32_t game) const;
    // The game's body as stored; 517 for offsets that fail.
    void ReadBody(std::int32_t game, std::vector<std::uint8_t>& body, std::size_t front);

private:
    void ReadInfo();
    void ReadDeleted();
    void ReadIndex();
    void BuildPattern();
    // The pattern's fields 0-8 that `map` names, from the game's .BGH
    // record; false when none is named.
    bool UnpackHeader(std::int32_t record, const TIndexArray& map, TDbRecord& into);
    // The moves field with the game's comments (none for a tested field).
    void UnpackMoves(std::int32_t record, const TIndexArray& map, TDbRecord& into);
    [[noreturn]] void Bounds(const char* extension, std::int32_t game) const;

    TString name_;
    std::uint8_t flagByte_ = 0;
    TString description_;
    std::unique_ptr<TDbSubset> deleted_;
    TDbRecordPattern pattern_;
    std::unique_ptr<TArray> headers_;
    std::unique_ptr<TArray> offsets_;
    std::unique_ptr<TArray> bodies_;
    std::unique_ptr<TDbSubset> commented_;
    // (game, descriptor block address) of the commented games, by game.
    std::vector<std::pair<std::int32_t, std::uint32_t>> commentAddress_;
    std::unique_ptr<TArray> descriptors_;
    std::unique_ptr<TArray> commentBodies_;
    std::shared_ptr<TArray> library_;
    std::vector<std::uint8_t> buffer_;
};

// Installs the DOS driver as the default of base type 1.
void RegisterDosBaseType();

}  // namespace vqdb
