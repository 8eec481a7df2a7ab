// The two real .cbh sample bases (../shared/data/cbh: Capa, 113 annotated
// games with variations and promotions; fob, 111 games): every game opens
// and reads, the base appends into a native base and that into a PGN base,
// and the PGN tool replays every game of the PGN without an error. The
// samples lie beside the checkout; without them the test is skipped (failed
// under CI), and CbhGeneratedTest covers the format with bases written by
// tools/testbases/make_cbh_base.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>

#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/SearchTestSupport.h"
#include "db/records/search/BaseSearch.h"
#include "testing/EcoReference.h"
#include "testing/Files.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"

namespace vqdb::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples = vqtesting::SampleDataPath("cbh");

class CbhRealBases : public NativeExportTest {};

TEST_F(CbhRealBases, EveryGameReadsAndReplays) {
    if (!vqtesting::RequireSampleData("cbh")) return;
    if (!vqtesting::RequireTool(vqtesting::kPgnExtractTool)) return;
    struct Case {
        const char* name;
        int games;
        int variations;
    } cases[] = {{"Capa", 113, 52}, {"fob", 111, 0}};
    for (const Case& c : cases) {
        const fs::path copy = folder_ / c.name;
        fs::create_directory(copy);
        for (const auto& e : fs::directory_iterator(kSamples / c.name)) {
            // Writable copies: read-only ones would open through a reference.
            fs::copy_file(e.path(), copy / e.path().filename());
            fs::permissions(copy / e.path().filename(), fs::perms::owner_write, fs::perm_options::add);
        }
        const std::string b = copy / c.name;
        TDbBase* cbh = Base_BaseOpen(b.c_str(), 5);
        ASSERT_NE(cbh, nullptr) << c.name << " " << LastError();
        ASSERT_EQ(Base_GetBaseLength(cbh), c.games) << c.name;
        {
            TRecord record(cbh);
            int plies = 0;
            for (int g = 0; g < c.games; ++g) {
                ASSERT_EQ(Base_Read(cbh, g, record.Get()), 1)
                    << c.name << " game " << g + 1 << " " << LastError();
                const int n = Plies(record.Field(12));
                EXPECT_GT(n, 0) << c.name << " game " << g + 1;
                plies += n;
            }
            EXPECT_GT(plies, 40 * c.games) << c.name;
        }
        // A native base of the same fields; its libraries have one key each
        // (the lists' patterns key every field).
        TPatternBuilder players, events, annotators, sources, p;
        players.Add(1, "~3", "", 2);
        events.Add(1, "~16", "", 2).Add(1, "~11").Add(3, "~15", "F");
        annotators.Add(1, "~3", "", 2);
        sources.Add(1, "~21", "", 2).Add(1, "Publisher").Add(3, "~15", "F");
        p.Add(0, "~1", "Players", 0, &players)
            .Add(0, "~2", "Players", 0, &players)
            .Add(0, "~16", "Events", 0, &events)
            .Add(3, "~15", "F")
            .Add(0, "~20", "Annotators", 0, &annotators)
            .Add(0, "~21", "Source", 0, &sources)
            .Add(5, "~14")
            .Add(6, "~17")
            .Add(2, "~9", "2u")
            .Add(2, "~10", "2u")
            .Add(7, "~18")
            .Add(0, "~11", "Events", 0, &events)
            .Add(4, "~22");
        TExportPattern* pattern = p.Get();
        const std::string nativeName = folder_ / (std::string(c.name) + "-native");
        TDbBase* native = Base_BaseCreate(nativeName.c_str(), pattern, 0);
        ASSERT_NE(native, nullptr) << LastError();
        TDbSubsetHandle* all = Subset_CreateTmp(c.games);
        Subset_IncludeRange(all, 0, -1);
        EXPECT_EQ(Base_AppendAnother(cbh, native, all, 0, 0, nullptr), c.games)
            << c.name << " " << LastError();
        // Searches over the .cbh base and its native copy find the same games.
        {
            const auto search = [&](TDbBase* base, TDbRecord& criteria) {
                auto none = NoCriteria();
                auto within = TDbSubset::CreateTmp(c.games);
                within->IncludeRange(0, -1);
                SearchBase(*reinterpret_cast<TBaseDriver*>(base), *within, criteria, *none);
                std::set<int> found;
                for (std::int32_t r = within->SeqInitBase(0); r >= 0; r = within->SeqNext(false))
                    found.insert(r);
                within->SeqStop();
                return found;
            };
            TDbRecordPattern both;
            TFieldDesc moves;
            moves.type = kCritTypeBit + kChessField;
            moves.name = TString::Copy("~22");
            both.Add(moves);
            TFieldDesc eco;
            eco.type = kCritTypeBit + kECOField;
            eco.name = TString::Copy("~18");
            TDbRecordPattern ecoOnly;
            ecoOnly.Add(eco);
            TDbRecord position(both), codes(ecoOnly);
            auto& crit = static_cast<TDbChessFieldCrit&>(position.GetField(0));
            crit.Assign(*ExactCriterion("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", 3));
            crit.Prepare();
            for (int code = 200; code <= 299; ++code) SetEcoCode(codes.GetField(0), code);
            for (TDbRecord* criteria : {&position, &codes}) {
                const std::set<int> found = search(cbh, *criteria);
                EXPECT_FALSE(found.empty()) << c.name;
                EXPECT_EQ(search(native, *criteria), found) << c.name;
            }
        }
        const std::string pgnName = folder_ / (std::string(c.name) + "-pgn");
        TPatternBuilder tags;
        tags.Add(1, "~16")
            .Add(1, "~11")
            .Add(3, "~15", "F")
            .Add(6, "~17")
            .Add(1, "~1")
            .Add(1, "~2")
            .Add(5, "~14");
        tags.Add(2, "~9", "2u").Add(2, "~10", "2u").Add(7, "~18").Add(1, "~20").Add(1, "~21").Add(4, "~22");
        TDbBase* pgn = Base_BaseCreate(pgnName.c_str(), tags.Get(), 2);
        ASSERT_NE(pgn, nullptr) << LastError();
        EXPECT_EQ(Base_AppendAnother(native, pgn, all, 0, 0, nullptr), c.games)
            << c.name << " " << LastError();
        Subset_Destroy(all);
        Base_BaseDestroy(pgn);
        Base_BaseDestroy(native);
        Base_BaseDestroy(cbh);

        const std::string log = folder_ / (std::string(c.name) + ".log");
        const std::string out = folder_ / (std::string(c.name) + ".out.pgn");
        EXPECT_EQ(
            vqtesting::RunTool({vqtesting::kPgnExtractTool, "-s", "-l" + log, "-o", out, pgnName + ".pgn"},
                               folder_ / "tool.txt"),
            0);
        const std::string diagnostics = vqtesting::ReadText(log);
        EXPECT_EQ(diagnostics.find("llegal"), std::string::npos) << c.name << "\n"
                                                                 << diagnostics.substr(0, 2000);
        const std::string text = vqtesting::ReadText(out);
        // The same without comments and NAGs, for the moves and variations.
        const std::string bare = folder_ / (std::string(c.name) + ".bare.pgn");
        EXPECT_EQ(
            vqtesting::RunTool({vqtesting::kPgnExtractTool, "-s", "-C", "-N", "-o", bare, pgnName + ".pgn"},
                               folder_ / "tool.txt"),
            0);
        const std::string moves = vqtesting::ReadText(bare);
        int games = 0, variations = 0, comments = 0, nags = 0;
        for (std::size_t at = text.find("[Event "); at != std::string::npos;
             at = text.find("[Event ", at + 1))
            ++games;
        // Variations in the movetext (tag lines may hold parentheses too).
        for (std::size_t at = 0; at < moves.size();) {
            const std::size_t end = std::min(moves.find('\n', at), moves.size());
            if (moves[at] != '[')
                for (std::size_t i = at; i < end; ++i) variations += moves[i] == '(';
            at = end + 1;
        }
        bool inComment = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '{') {
                inComment = true;
                ++comments;
            } else if (text[i] == '}') {
                inComment = false;
            } else if (!inComment && text[i] == '$') {
                ++nags;
            }
        }
        EXPECT_EQ(games, c.games) << c.name;
        if (std::string(c.name) == "Capa") {
            EXPECT_NE(moves.find("1. e4 e5 2. Nc3 Nc6 3. f4 exf4 4. Nf3 g5"), std::string::npos)
                << "the first game";
            EXPECT_NE(text.find("Game 2(a) in the book is the last game"), std::string::npos);
            EXPECT_NE(text.find("[%csl Rg1]"), std::string::npos);
            // 180 texts, 37 square and 12 arrow records, each a comment;
            // 68 symbol records of one or more NAGs.
            EXPECT_EQ(comments, 180 + 37 + 12) << c.name;
            EXPECT_GE(nags, 68) << c.name;
        }
        EXPECT_EQ(variations, c.variations) << c.name;
    }
    EXPECT_EQ(LastError(), "");
}

// Every game of the samples damaged one way at a time: a record naming no
// block (offset 0 or 0xFFFFFFFF), a block word of length 0, and a stream
// whose final branch end comes after its tenth move while the block goes
// on (games whose first ten bytes are plain moves), and an annotation
// offset with its top bit set (games with annotations) read as Error 517,
// never as games without moves, cut short or without their annotations.
TEST_F(CbhRealBases, DamagedGamesReadAsErrors) {
    if (!vqtesting::RequireSampleData("cbh")) return;
    const auto be32 = [](const std::vector<std::uint8_t>& b, std::size_t at) {
        return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 |
               b[at + 3];
    };
    const auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    // Stored bytes of the framing opcodes after n moves: the table's byte
    // plus n (two-byte move, filler, branch start, branch end).
    const auto framing = [](std::uint8_t stored, int n) {
        const auto v = static_cast<std::uint8_t>(stored - n);
        return v == 0x29 || v == 0x9F || v == 0xDC || v == 0x0C;
    };
    enum Damage { kOffsetZero, kOffsetAllOnes, kLengthZero, kEarlyEnd, kNotesTopBit };
    const char* const names[] = {"offset 0", "offset 0xFFFFFFFF", "length 0", "early end",
                                 "annotation offset's top bit"};
    for (const char* sample : {"Capa", "fob"}) {
        for (const Damage damage : {kOffsetZero, kOffsetAllOnes, kLengthZero, kEarlyEnd, kNotesTopBit}) {
            const fs::path copy = folder_ / (std::string(sample) + std::to_string(damage));
            fs::create_directory(copy);
            for (const auto& e : fs::directory_iterator(kSamples / sample)) {
                fs::copy_file(e.path(), copy / e.path().filename());
                fs::permissions(copy / e.path().filename(), fs::perms::owner_write, fs::perm_options::add);
            }
            const std::string b = copy / sample;
            std::vector<std::uint8_t> cbh = ReadWholeFile(b + ".cbh");
            std::vector<std::uint8_t> cbg = ReadWholeFile(b + ".cbg");
            const std::size_t games = cbh.size() / 46 - 1;
            std::set<std::size_t> damaged;
            for (std::size_t g = 0; g < games; ++g) {
                const std::size_t r = 46 * (g + 1);
                const std::uint32_t at = be32(cbh, r + 1);
                if (damage == kOffsetZero || damage == kOffsetAllOnes) {
                    put32(cbh, r + 1, damage == kOffsetZero ? 0 : 0xFFFFFFFFu);
                } else if (damage == kNotesTopBit) {
                    const std::uint32_t notes = be32(cbh, r + 5);
                    if (notes == 0) continue;
                    put32(cbh, r + 5, notes | 0x80000000u);
                } else if (damage == kLengthZero) {
                    put32(cbg, at, be32(cbg, at) & 0xFF000000u);
                } else {
                    const std::uint32_t word = be32(cbg, at);
                    bool plain = (word & 0xFF000000u) == 0 && (word & 0xFFFFFF) > 4 + 11 && cbh[r + 45] > 6;
                    for (int n = 0; n < 10 && plain; ++n) plain = !framing(cbg[at + 4 + n], n);
                    if (!plain) continue;
                    cbg[at + 4 + 10] = static_cast<std::uint8_t>(0x0C + 10);
                }
                damaged.insert(g);
            }
            WriteWholeFile(b + ".cbh", cbh);
            WriteWholeFile(b + ".cbg", cbg);
            TDbBase* base = Base_BaseOpen(b.c_str(), 5);
            ASSERT_NE(base, nullptr) << sample << " " << LastError();
            TRecord record(base);
            std::size_t errors = 0;
            for (std::size_t g = 0; g < games; ++g) {
                const int read = Base_Read(base, static_cast<int>(g), record.Get());
                const std::string said = LastError();
                if (!damaged.count(g)) {
                    EXPECT_EQ(read, 1) << sample << " " << names[damage] << " game " << g + 1 << said;
                    continue;
                }
                EXPECT_EQ(read, 0) << sample << " " << names[damage] << " game " << g + 1;
                if (said.rfind("Error # 517\n", 0) == 0) ++errors;
            }
            EXPECT_EQ(errors, damaged.size()) << sample << " " << names[damage];
            // fob's games have no annotations.
            if (damage != kNotesTopBit || std::string(sample) == "Capa") {
                EXPECT_GT(damaged.size(), games / 2) << sample << " " << names[damage];
            }
            std::cout << sample << ", " << names[damage] << ": " << errors << " of " << damaged.size()
                      << " damaged games read as errors\n";
            record.Reset();
            Base_BaseDestroy(base);
        }
    }
}

}  // namespace
}  // namespace vqdb::test
