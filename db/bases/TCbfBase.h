// The driver of .cbf bases (base type 3, read-only): a game file N".CBF"
// and its index N".CBI", read as records of fourteen fields.
//
// N".CBI": 32-bit big-endian entries; entry 0 is the game count + 1, entry
// g + 1 (g = 0 ... count) less g + 2 the offset of game g in N".CBF", and
// entry count + 1 coded the same way the end of the last game.
//
// A game record: a 14-byte header, the two name texts (a + b bytes), the
// 33 start-position bytes when header byte 10 bit 0 is set, the move data
// (header bytes 2-3 less 1 bytes) and v further bytes (header bytes 6-7);
// the last three are what the game module's entry 8 reads. Header, names
// and move data are stored scrambled: each byte exclusive-or a running key,
// which is multiplied by the section's factor (modulo 256) after each byte,
// from the section's last byte backwards. The start-position and further
// bytes are stored plain. The constants (odd factors, odd start keys, so
// that a key is never 0):
//
//   section     start key                         factor   bytes
//   header      0x3B                              0x65     13 down to 0
//   names       (0x1D * (a + b) + 0x57) | 1       0x8F     a + b - 1 down to 0
//   move data   (0x35 * m + 0x71) | 1, m = length  0xC5     m - 1 down to 1 (byte 0 plain)
//
// After the header, byte 11 is combined once more with 0x2D * (a + b) + 0x0B.
// Files of this format written by other programs use other constants and
// another move code: they do not read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/core/TArray.h"
#include "db/core/TString.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/record/TBaseDriver.h"

namespace vqdb {

struct TBaseDriverFactory;

inline constexpr std::size_t kCbfHeaderBytes = 14;
inline constexpr std::size_t kCbfStartBytes = 33;
inline constexpr std::uint8_t kCbfHeaderKey = 0x3B;
inline constexpr std::uint8_t kCbfHeaderFactor = 0x65;
inline constexpr std::uint8_t kCbfNamesFactor = 0x8F;
inline constexpr std::uint8_t kCbfMovesFactor = 0xC5;

std::uint8_t CbfNamesKey(std::size_t namesLength);
std::uint8_t CbfMovesKey(std::size_t moveLength);
std::uint8_t CbfByte11Value(std::size_t namesLength);
// Undoes (or applies: the scheme is its own inverse) the scrambling of
// bytes[first .. length - 1], from the last byte down.
void CbfScramble(std::uint8_t* bytes, std::size_t length, std::size_t first, std::uint8_t key,
                 std::uint8_t factor);

// A game record's parts, unscrambled.
struct TCbfGame {
    std::uint8_t header[kCbfHeaderBytes] = {};
    std::string names;  // a + b bytes, in the ANSI code page when the base is OEM-coded
    std::size_t firstNameLength = 0;
    // The body that the game module's entry 8 reads.
    std::vector<std::uint8_t> body;
};

class TCbfBase final : public TBaseDriver {
public:
    // Opens name".CBF" and name".CBI" read-only; an index whose count does
    // not fit the file is Error 517.
    explicit TCbfBase(const TString& name);
    ~TCbfBase() override;

    static std::unique_ptr<TBaseDriver> CreateCbfBase(const TString& name);
    // An empty text and the game count of name".CBI" (-1 when it cannot be
    // read).
    static TShortInfo ShortInfo(const TString& name);
    static TBaseDriverFactory Factory();

    TBaseInfo GetBaseInfo() override;
    // Error 903 outside the records; a record whose offsets or lengths do
    // not fit its files is Error 517 with the file and game as detail; a
    // move body that does not decode leaves the other fields read and
    // reports 812 from the chess field.
    void Read(std::int32_t record, TDbRecord& into) override;
    TDbRecordPattern& GetRecordPattern(TDbRecordPattern& pattern) override;
    bool IsDeleted(std::int32_t record) override;

    // The record's parts (the checks of Read).
    TCbfGame ReadGame(std::int32_t record);

private:
    // The record's offset and end in the game file, checked.
    std::pair<std::int64_t, std::int64_t> Bounds(std::int32_t record);
    [[noreturn]] void Damaged(std::int32_t record) const;
    void ReadHeader(std::int64_t offset, std::uint8_t* header);

    TString name_;
    std::string gameFile_;
    TDbRecordPattern pattern_;
    std::unique_ptr<TArray> index_;
    std::unique_ptr<TArray> games_;
};

// Installs the driver as the default of base type 3.
void RegisterCbfBaseType();

}  // namespace vqdb
