// Chess-server definitions: one record per Internet chess server with its
// request filters and seek and match formulas, and the options object with
// the built-in server list, the console font, colours and styles. The
// program makes one options object at start-up and frees it at the end;
// nothing reads it yet, and nothing connects: every built-in host lies under
// the reserved ".invalid" domain.
//
// A password is kept only in a scrambled form (obfuscation, not
// protection); nothing reads it back, writes it to a file or sends it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vqengines {

class TReqSought {
public:
    std::uint8_t Flag = 0;
    std::array<std::uint8_t, 8> Values{2, 2, 2, 2, 2, 2, 2, 2};
};

class TReqWho {
public:
    std::array<std::uint8_t, 6> Flags1{};
    std::array<std::int32_t, 2> Limits{-1, -1};
    std::array<std::uint8_t, 6> Flags2{};
    std::int32_t Low = 0;
    std::int32_t High = 9999;
};

class TReqGames {
public:
    std::string Text;
    std::array<std::uint8_t, 11> Values{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
};

class TSeekFormula {
public:
    TSeekFormula() { Reset(); }
    void Reset();

    std::int32_t Value1 = 0;
    std::int32_t Value2 = 0;
    std::uint8_t Flag = 0;
    std::int32_t Low = 0;
    std::int32_t High = 0;
    std::array<std::uint8_t, 4> Options{};
};

class TMatchFormula {
public:
    TMatchFormula() { Reset(); }
    void Reset();

    std::string Text1;
    std::array<std::int32_t, 4> Values{};
    std::array<std::uint8_t, 4> Flags{};
    std::string Text2;
};

// The 8 bytes every stored password is XOR-combined with, byte i with
// entry i mod 8.
inline constexpr std::array<std::uint8_t, 8> kPasswordScramble{0x5A, 0xC3, 0x17, 0x9E,
                                                               0x64, 0x2B, 0xF0, 0x8D};
inline constexpr std::size_t kPasswordLength = 32;

class TChessServerInfo {
public:
    static constexpr int kFormulaCount = 16;

    TChessServerInfo() { SetPassword(""); }

    // Stores max(length, 32) bytes: the password, a 0 after it and filler
    // beyond, each XOR-combined with the scramble table. A password of 32
    // characters or more has neither 0 nor filler.
    void SetPassword(std::string_view password);
    const std::vector<std::uint8_t>& StoredPassword() const { return password_; }
    // 32 characters "!".."~" drawn from a generator of its own seeded with
    // the password's first four bytes (blanks after a shorter one), so the
    // same password always gets the same filler and no other generator of
    // the program is touched.
    static std::array<char, kPasswordLength> MakePasswordFiller(std::string_view password);

    std::string Description;
    std::string Host;
    std::int32_t Port = 5000;
    std::string Program;  // the companion program, empty for none
    std::string Text1;
    std::string Text2;
    std::string Text3;
    std::int32_t Integer = 0;
    std::uint8_t Flag = 0;
    TReqSought Sought;
    TReqWho Who;
    TReqGames Games;
    std::int32_t SeekCount = 3;
    std::array<TSeekFormula, kFormulaCount> SeekFormulas;
    std::int32_t MatchCount = 3;
    std::array<TMatchFormula, kFormulaCount> MatchFormulas;
    std::int32_t EndInteger = 0;

private:
    std::vector<std::uint8_t> password_;
};

// A font as a plain record; the colour as the views store colours
// (0x00BBGGRR, or a system colour with the top bit set).
struct TConsoleFont {
    static constexpr std::uint32_t kWindowTextColor = 0x80000008u;
    static constexpr std::uint8_t kDefaultCharset = 1;
    static constexpr std::uint8_t kDefaultPitch = 0;

    std::string Name = "Courier New";
    int Size = 8;
    std::uint32_t Color = kWindowTextColor;
    std::uint8_t Charset = kDefaultCharset;
    std::uint8_t Pitch = kDefaultPitch;
    std::uint8_t Style = 0;  // bits: bold, italic, underline, strike-out
};

class TChessServerOptions {
public:
    static constexpr int kColorCount = 9;

    // The built-in server list and the defaults.
    TChessServerOptions();

    std::vector<std::string> Texts;
    std::vector<std::unique_ptr<TChessServerInfo>> Servers;
    std::int32_t Integer1 = 1;
    TConsoleFont ConsoleFont;
    std::int32_t Integer2 = 0;
    std::array<std::uint32_t, kColorCount> Colors{0x4A79F7, 0xFFFF00, 0xFFFFFF, 0x00FFFF, 0x8486E7,
                                                  0xDEBE84, 0x0082FF, 0x0000FF, 0xFF8200};
    std::array<std::int32_t, kColorCount> Styles{0, 0, 0, 0, 0, 0, 0, 3, 3};
};

// The program's options object: null before StartChessServerOptions and
// after EndChessServerOptions.
TChessServerOptions& StartChessServerOptions();
void EndChessServerOptions();
TChessServerOptions* ChessServerOptions();

}  // namespace vqengines
