// Chess-server records: initial values, the built-in list, the options'
// font, colours and styles, the stored password and its filler (pinned by
// a Python run of the same generator), and the process-wide generator left
// alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "engines/ChessServers.h"

using namespace vqengines;

namespace {

// The stored bytes with the scramble undone.
std::string Unscrambled(const TChessServerInfo& info) {
    std::string plain;
    const std::vector<std::uint8_t>& stored = info.StoredPassword();
    for (std::size_t i = 0; i < stored.size(); ++i)
        plain += static_cast<char>(stored[i] ^ kPasswordScramble[i % kPasswordScramble.size()]);
    return plain;
}

std::string DomainOf(const std::string& host) {
    return host.substr(host.find('.') + 1);
}

}  // namespace

TEST(ChessServers, InitialValues) {
    TReqSought sought;
    EXPECT_EQ(sought.Flag, 0);
    for (std::uint8_t b : sought.Values) EXPECT_EQ(b, 2);

    TReqWho who;
    for (std::uint8_t b : who.Flags1) EXPECT_EQ(b, 0);
    EXPECT_EQ(who.Limits, (std::array<std::int32_t, 2>{-1, -1}));
    for (std::uint8_t b : who.Flags2) EXPECT_EQ(b, 0);
    EXPECT_EQ(who.Low, 0);
    EXPECT_EQ(who.High, 9999);

    TReqGames games;
    EXPECT_EQ(games.Text, "");
    EXPECT_EQ(games.Values.size(), 11u);
    for (std::uint8_t b : games.Values) EXPECT_EQ(b, 2);

    TChessServerInfo info;
    EXPECT_EQ(info.Description, "");
    EXPECT_EQ(info.Host, "");
    EXPECT_EQ(info.Port, 5000);
    EXPECT_EQ(info.Program, "");
    EXPECT_EQ(info.Text1 + info.Text2 + info.Text3, "");
    EXPECT_EQ(info.Integer, 0);
    EXPECT_EQ(info.Flag, 0);
    EXPECT_EQ(info.SeekCount, 3);
    EXPECT_EQ(info.MatchCount, 3);
    EXPECT_EQ(info.EndInteger, 0);
    EXPECT_EQ(info.StoredPassword().size(), 32u);
    EXPECT_EQ(Unscrambled(info)[0], '\0');

    // Every formula as Reset leaves it, also after a change and a Reset.
    info.SeekFormulas[15].High = 1;
    info.SeekFormulas[15].Options = {9, 9, 9, 9};
    info.SeekFormulas[15].Reset();
    info.MatchFormulas[15].Text1 = "x";
    info.MatchFormulas[15].Values[3] = 0;
    info.MatchFormulas[15].Flags[0] = 1;
    info.MatchFormulas[15].Text2 = "y";
    info.MatchFormulas[15].Reset();
    ASSERT_EQ(info.SeekFormulas.size(), 16u);
    ASSERT_EQ(info.MatchFormulas.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        const TSeekFormula& s = info.SeekFormulas[static_cast<std::size_t>(i)];
        EXPECT_EQ(s.Value1, 5) << i;
        EXPECT_EQ(s.Value2, 0) << i;
        EXPECT_EQ(s.Flag, 0) << i;
        EXPECT_EQ(s.Low, 0) << i;
        EXPECT_EQ(s.High, 9999) << i;
        EXPECT_EQ(s.Options, (std::array<std::uint8_t, 4>{0, 1, 0, 0})) << i;
        const TMatchFormula& m = info.MatchFormulas[static_cast<std::size_t>(i)];
        EXPECT_EQ(m.Text1, "") << i;
        EXPECT_EQ(m.Values, (std::array<std::int32_t, 4>{2, 12, 2, 12})) << i;
        EXPECT_EQ(m.Flags, (std::array<std::uint8_t, 4>{})) << i;
        EXPECT_EQ(m.Text2, "") << i;
    }
}

TEST(ChessServers, BuiltInList) {
    struct Entry {
        const char* description;
        const char* program;
        int port;
    };
    const Entry expected[] = {
        {"Free Internet Chess Server", "timeseal", 5000},
        {"Internet Chess Club", "timestamp", 5000},
        {"Chess Net", "", 5000},
        {"Russia", "", 5000},
        {"Germany", "timeseal", 5000},
        {"France (site A)", "timeseal", 5000},
        {"France (site B)", "timeseal", 5000},
        {"United Kingdom", "", 5000},
        {"The Netherlands", "timeseal", 5000},
        {"Denmark", "", 5000},
        {"Croatia", "", 7890},
        {"Australia", "", 5000},
        {"Italy", "", 5000},
        {"Iceland", "timeseal", 5000},
        {"Greece/Cyprus", "timeseal", 5000},
        {"Wild-only server", "timeseal", 5555},
        {"", "timestamp", 5000},
        {"", "timestamp", 5000},
        {"", "", 5000},
        {"", "", 5000},
    };
    const TChessServerOptions options;
    ASSERT_EQ(options.Servers.size(), std::size(expected));
    std::set<std::string> hosts;
    for (std::size_t i = 0; i < options.Servers.size(); ++i) {
        const TChessServerInfo& s = *options.Servers[i];
        const std::string entry = "entry " + std::to_string(i + 1);
        EXPECT_EQ(s.Description, expected[i].description) << entry;
        EXPECT_EQ(s.Program, expected[i].program) << entry;
        EXPECT_EQ(s.Port, expected[i].port) << entry;
        // A name that can never resolve.
        ASSERT_GT(s.Host.size(), 9u) << entry;
        EXPECT_EQ(s.Host.substr(s.Host.size() - 8), ".invalid") << entry;
        EXPECT_EQ(s.Host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-"), std::string::npos)
            << entry;
        hosts.insert(s.Host);
        // The rest as a new record has it.
        EXPECT_EQ(s.SeekCount, 3) << entry;
        EXPECT_EQ(s.StoredPassword(), TChessServerInfo().StoredPassword()) << entry;
    }
    const auto host = [&](int entry) { return options.Servers[static_cast<std::size_t>(entry - 1)]->Host; };
    // 16 and 19 share a host; every other entry has its own.
    EXPECT_EQ(host(16), host(19));
    EXPECT_EQ(hosts.size(), 19u);
    // 2, 17 and 18 share a domain that no other entry has.
    for (int entry = 1; entry <= 20; ++entry) {
        const bool family = entry == 2 || entry == 17 || entry == 18;
        EXPECT_EQ(DomainOf(host(entry)) == DomainOf(host(2)), family) << entry;
    }
}

TEST(ChessServers, OptionsDefaults) {
    const TChessServerOptions options;
    EXPECT_TRUE(options.Texts.empty());
    EXPECT_EQ(options.Integer1, 1);
    EXPECT_EQ(options.Integer2, 0);
    EXPECT_EQ(options.ConsoleFont.Name, "Courier New");
    EXPECT_EQ(options.ConsoleFont.Size, 8);
    EXPECT_EQ(options.ConsoleFont.Color, 0x80000008u);
    EXPECT_EQ(options.ConsoleFont.Charset, 1);
    EXPECT_EQ(options.ConsoleFont.Pitch, 0);
    EXPECT_EQ(options.ConsoleFont.Style, 0);
    EXPECT_EQ(options.Colors, (std::array<std::uint32_t, 9>{0x4A79F7, 0xFFFF00, 0xFFFFFF, 0x00FFFF, 0x8486E7,
                                                            0xDEBE84, 0x0082FF, 0x0000FF, 0xFF8200}));
    EXPECT_EQ(options.Styles, (std::array<std::int32_t, 9>{0, 0, 0, 0, 0, 0, 0, 3, 3}));
}

TEST(ChessServers, StoredPassword) {
    // Fillers computed by a Python run of the generator (seed = first four
    // bytes with blanks after, little-endian; seed = seed * 1664525 +
    // 1013904223; 33 + (seed * 94 >> 32)).
    struct Case {
        std::string password;
        std::size_t size;
        std::string plain;  // the stored bytes unscrambled
    };
    const std::string longest(40, 'q');
    const std::string exact(32, 'k');
    const std::string oneShort = std::string(31, 'z');
    const Case cases[] = {
        {"", 32, std::string(1, '\0') + std::string("lxl0'9~5hEQ|J}.@Sl%\\*~p^}p;G5Tox").substr(1)},
        {"ab", 32, std::string("ab") + '\0' + std::string("DB.~!2m)(i/'}ikj2[@?[-_w0GLi-j1{").substr(3)},
        {"secret", 32,
         std::string("secret") + '\0' + std::string("U$n.?h\\keX/!Vn5'uI8G70))H/+NZSU[").substr(7)},
        {oneShort, 32, oneShort + '\0'},
        {exact, 32, exact},
        {longest, 40, longest},
    };
    for (const Case& c : cases) {
        TChessServerInfo info;
        info.SetPassword(c.password);
        EXPECT_EQ(info.StoredPassword().size(), c.size) << c.password;
        EXPECT_EQ(Unscrambled(info), c.plain) << c.password;
        // Filler characters are printable and not blank.
        const std::string plain = Unscrambled(info);
        for (std::size_t i = c.password.size() + 1; i < plain.size(); ++i)
            EXPECT_TRUE(plain[i] >= '!' && plain[i] <= '~') << c.password << " " << i;
        // The same password gives the same bytes, also after another.
        TChessServerInfo again;
        again.SetPassword("other");
        again.SetPassword(c.password);
        EXPECT_EQ(again.StoredPassword(), info.StoredPassword()) << c.password;
    }
    // The stored form is scrambled: no byte of a password stands as it is
    // where the table's byte is not 0.
    TChessServerInfo info;
    info.SetPassword("password");
    for (std::size_t i = 0; i < 8; ++i) EXPECT_NE(info.StoredPassword()[i], "password"[i]) << i;
}

// Setting a password draws nothing from the process-wide generator: its
// sequence goes on as if nothing had happened.
TEST(ChessServers, PasswordLeavesTheProcessGeneratorAlone) {
    std::srand(1234);
    const int first = std::rand();
    const int second = std::rand();
    const int third = std::rand();
    std::srand(1234);
    EXPECT_EQ(std::rand(), first);
    TChessServerInfo info;
    info.SetPassword("secret");
    EXPECT_EQ(std::rand(), second);
    TChessServerOptions options;
    EXPECT_EQ(std::rand(), third);
}

TEST(ChessServers, ProgramOptionsLiveBetweenStartAndEnd) {
    EXPECT_EQ(ChessServerOptions(), nullptr);
    TChessServerOptions& options = StartChessServerOptions();
    EXPECT_EQ(ChessServerOptions(), &options);
    EXPECT_EQ(options.Servers.size(), 20u);
    // Freed whole at the end (the leak checker of the test build sees the rest).
    EndChessServerOptions();
    EXPECT_EQ(ChessServerOptions(), nullptr);
}
