// Chess-server records: initial values, the scrambled password with its
// filler, the built-in server list and the program's options object.
#include "engines/ChessServers.h"

#include <algorithm>
#include <cstring>

namespace vqengines {

namespace {

// A linear congruential generator of 32 bits, private to the filler.
class TFillerRandom {
public:
    explicit TFillerRandom(std::uint32_t seed) : seed_(seed) {}
    // A number below n.
    std::uint32_t Below(std::uint32_t n) {
        // Unsigned arithmetic wraps at 2^32, which serves as the generator's modulus.
        seed_ = seed_ * 1664525u + 1013904223u;
        // Scales the state to 0..n-1 by keeping the high half of a 64-bit product: state
        // 0x80000000 with n = 94 gives 47. Without the widening cast the product would be cut to
        // 32 bits and the shift would have nothing left to keep.
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed_) * n) >> 32);
    }

private:
    std::uint32_t seed_;
};

struct TBuiltInServer {
    const char* Description;
    const char* Host;
    const char* Program;
    std::int32_t Port;
};

// Entries 2, 17 and 18 are one server family (one domain); 16 and 19 share
// their host.
constexpr TBuiltInServer kBuiltInServers[] = {
    {"Free Internet Chess Server", "server1.chess.invalid", "timeseal", 5000},
    {"Internet Chess Club", "main.club.invalid", "timestamp", 5000},
    {"Chess Net", "server3.chess.invalid", "", 5000},
    {"Russia", "server4.chess.invalid", "", 5000},
    {"Germany", "server5.chess.invalid", "timeseal", 5000},
    {"France (site A)", "server6.chess.invalid", "timeseal", 5000},
    {"France (site B)", "server7.chess.invalid", "timeseal", 5000},
    {"United Kingdom", "server8.chess.invalid", "", 5000},
    {"The Netherlands", "server9.chess.invalid", "timeseal", 5000},
    {"Denmark", "server10.chess.invalid", "", 5000},
    {"Croatia", "server11.chess.invalid", "", 7890},
    {"Australia", "server12.chess.invalid", "", 5000},
    {"Italy", "server13.chess.invalid", "", 5000},
    {"Iceland", "server14.chess.invalid", "timeseal", 5000},
    {"Greece/Cyprus", "server15.chess.invalid", "timeseal", 5000},
    {"Wild-only server", "wild.chess.invalid", "timeseal", 5555},
    {"", "second.club.invalid", "timestamp", 5000},
    {"", "third.club.invalid", "timestamp", 5000},
    {"", "wild.chess.invalid", "", 5000},
    {"", "server20.chess.invalid", "", 5000},
};

// The static inside the function is constructed empty on first use, so the three functions at the
// end of the file share one pointer whatever the order of static initialisation.
std::unique_ptr<TChessServerOptions>& Options() {
    static std::unique_ptr<TChessServerOptions> options;
    return options;
}

}  // namespace

// The constructor calls this too, so these values, not the member initialisers in the class, are
// what a new formula starts with: High is 9999, not 0.
void TSeekFormula::Reset() {
    Value1 = 5;
    Value2 = 0;
    Flag = 0;
    Low = 0;
    High = 9999;
    Options = {0, 1, 0, 0};
}

void TMatchFormula::Reset() {
    Text1.clear();
    Values = {2, 12, 2, 12};
    Flags = {};
    Text2.clear();
}

std::array<char, kPasswordLength> TChessServerInfo::MakePasswordFiller(std::string_view password) {
    std::uint8_t seed[4] = {' ', ' ', ' ', ' '};
    std::memcpy(seed, password.data(), std::min<std::size_t>(password.size(), 4));
    // The bytes are put together lowest first by shifts, so the seed does not depend on the
    // machine's byte order: "ab" gives 0x20206261.
    TFillerRandom random(static_cast<std::uint32_t>(seed[0]) | static_cast<std::uint32_t>(seed[1]) << 8 |
                         static_cast<std::uint32_t>(seed[2]) << 16 |
                         static_cast<std::uint32_t>(seed[3]) << 24);
    std::array<char, kPasswordLength> filler;
    // Below(94) yields 0 to 93, hence codes 33 to 126.
    for (char& c : filler) c = static_cast<char>(33 + random.Below(94));
    return filler;
}

void TChessServerInfo::SetPassword(std::string_view password) {
    const std::size_t length = password.size();
    std::vector<std::uint8_t> stored(std::max(length, kPasswordLength));
    const std::array<char, kPasswordLength> filler = MakePasswordFiller(password);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // Stays 0 when i equals length, which makes the terminator. For "abc", bytes 0 to 2 are
        // the text, byte 3 is the 0 and bytes 4 to 31 are filler.
        std::uint8_t b = 0;
        if (i < length) {
            b = static_cast<std::uint8_t>(password[i]);
        } else if (i > length) {
            // This index stays inside the 32 filler characters: a position past the length exists
            // only when the password is shorter than 32, and then stored has exactly 32 bytes.
            b = static_cast<std::uint8_t>(filler[i]);
        }
        stored[i] = b ^ kPasswordScramble[i % kPasswordScramble.size()];
    }
    password_ = std::move(stored);
}

TChessServerOptions::TChessServerOptions() {
    for (const TBuiltInServer& s : kBuiltInServers) {
        // The record's constructor has already stored an empty password, so only the table's four
        // columns are set here. Holding records by pointer keeps their addresses fixed while the
        // vector grows.
        auto info = std::make_unique<TChessServerInfo>();
        info->Description = s.Description;
        info->Host = s.Host;
        info->Program = s.Program;
        info->Port = s.Port;
        Servers.push_back(std::move(info));
    }
}

// The new object is complete before it replaces the old one. A second call destroys the earlier
// object, so references and pointers obtained before it no longer hold.
TChessServerOptions& StartChessServerOptions() {
    Options() = std::make_unique<TChessServerOptions>();
    return *Options();
}

void EndChessServerOptions() {
    Options().reset();
}

TChessServerOptions* ChessServerOptions() {
    return Options().get();
}

}  // namespace vqengines
