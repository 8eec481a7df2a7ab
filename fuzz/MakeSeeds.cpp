// Writes the seed inputs of every fuzz target, made through the readers'
// own writers, into <folder>/<target>/:
//   make_fuzz_seeds <folder>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "arbor/CPSTables.h"
#include "arbor/CompactPositionCode.h"
#include "base/TIniFile.h"
#include "chess/TGenerator.h"
#include "client/TRegistry.h"
#include "db/bases/TNativeBase.h"
#include "db/core/MoveByteTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TVolumeContainer.h"
#include "db/core/TVolumeEntryFile.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/TDbRecord.h"
#include "school/core/CourseGameText.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseUser.h"
#include "testing/RunTool.h"
#include "trees/TBitStream.h"
#include "trees/TByteTree.h"
#include "trees/TDiskBlocks.h"
#include "trees/TNumSet.h"
#include "trees/TPath4.h"
#include "trees/TTreeAnt.h"
#include "vq20gm.h"

namespace fs = std::filesystem;

namespace {

fs::path root;

void Seed(const std::string& target, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(root / target);
    std::ofstream(root / target / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> Bytes(const std::string& text, std::uint8_t lead) {
    std::vector<std::uint8_t> out{lead};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

std::vector<std::uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const char* const kGames[] = {
    "[Event \"Seed\"]\n[White \"A\"]\n[Black \"B\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 "
    "{A comment} 4. Ba4 (4. Bxc6 dxc6 5. O-O $1) 4... Nf6 5. O-O Be7 1-0\n",
    "1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 {+0.25/10} Be7 5. e3 O-O 6. Nf3 h6 7. Bh4 b6 8. cxd5 exd5 *",
    "[SetUp \"1\"]\n[FEN \"4k3/P7/8/8/8/8/8/4K3 w - - 0 1\"]\n\n1. a8=Q+ Kd7 2. Qb7+ (2. Qa4+ Kc7) Ke6 *",
    "{Start} 1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6 6. Be3 e5 7. Nb3 Be6 8. f3 $2 "
    "(8. Qd2 !? Nbd7) 8... h5 *",
    "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0",
    "1. f3 e5 2. g4 Qh4# 0-1",
    "1. b2-b3 a7-a6 2. b1-a3 e7-e5 3. Bc1-b2 Ng8-f6 4. b2xe5 {A note long enough to be cut: the writer "
    "breaks it near column eighty, oooo  pppp and the two blanks before pppp come back when the text is "
    "read again, as do three   here.} d7-d6 5. e5xf6 Qd8xf6 6. e2-e3 Bf8-e7 7. Qd1-f3 O-O 8. Bf1-d3 "
    "Bc8-g4 *",
};

const char* const kFens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "4k3/P7/8/8/8/8/7p/4K3 b - - 0 1",
};

void GameSeeds() {
    int n = 0;
    for (const char* text : kGames) {
        const std::string name = "game" + std::to_string(n++);
        Seed("game_text", name, Bytes(text, 0));
        Seed("game_text", name + "m", Bytes(text, 1));
        VQGM_Game* game = GameCreate();
        GameReadPgn(game, text, static_cast<std::uint32_t>(std::string(text).size()));
        GameFinish(game);
        // Elements as the element target reads them.
        std::vector<std::uint8_t> elements;
        GameRewind(game);
        VQGM_Element e{};
        while (GameNextElement(game, &e)) {
            elements.insert(elements.end(), {e.kind, e.piece, e.from, e.to});
            if (e.kind == VQGM_ANNOTATION) {
                elements.push_back(static_cast<std::uint8_t>(e.length));
                elements.insert(elements.end(), e.data, e.data + (e.length & 0xFF));
            } else if (e.kind == VQGM_POSITION) {
                elements.insert(elements.end(), e.board, e.board + 128);
                elements.insert(elements.end(), {static_cast<std::uint8_t>(e.side),
                                                 static_cast<std::uint8_t>(e.side >> 8), e.castling, e.ep});
            }
        }
        Seed("game_elements", name, elements);
        // The game record as the record target reads it (small games only).
        VQGM_GameData d{};
        if (GameGetPointers(game, &d) && d.lastIndex < 256 && d.annotationLength < 256) {
            std::vector<std::uint8_t> record{static_cast<std::uint8_t>(d.lastIndex),
                                             static_cast<std::uint8_t>(d.annotationLength)};
            for (int i = 0; i <= d.lastIndex; ++i)
                for (int b = 0; b < 4; ++b)
                    record.push_back(static_cast<std::uint8_t>(d.moves[i] >> (8 * b)));
            for (int i = 0; i <= d.lastIndex; ++i) record.push_back(static_cast<std::uint8_t>(d.offsets[i]));
            record.insert(record.end(), d.annotations, d.annotations + d.annotationLength + 1);
            std::vector<std::uint8_t> start(72, 0);
            if (d.startBlock) start.assign(d.startBlock, d.startBlock + 72);
            record.insert(record.end(), start.begin(), start.end());
            record.insert(record.end(),
                          {static_cast<std::uint8_t>(d.startBlock != nullptr), d.extraByte, d.flagsValid});
            Seed("game_data", name, record);
        }
        GameDestroy(game);
    }
}

// Files of several games for the print program's splitter: the seed games,
// games whose names and comments are in Latin-1, Windows-1251 and UTF-8,
// text between games and a comment left open.
void PgnSplitSeeds() {
    std::string all;
    for (const char* text : kGames) all += std::string(text) + "\n\n";
    Seed("pgn_split", "games", {all.begin(), all.end()});
    const std::string pages[] = {
        "[White \"M\xFCller\"]\n[Black \"P\xE9rez\"]\n\n1. e4 {Tr\xE8s bien, \xBD, l\x92id\xE9"
        "e} e5 ; caf\xE9\n2. Nf3 *\n\n% a line left out\n{between games}\n"
        "[White \"\xCF\xE5\xF2\xF0\xEE\xE2\"]\n\n1. d4 {\xD5\xEE\xE4 \x97 \xAB\xE0\xBB} d5 1-0\n",
        "[Event \"a{b\"]\n[White \"Benk\u0151, P\u00E1l\"]\n\n1. e4 {\u00BD-\u00BD \u201Cq\u201D \u2013 "
        "\u0416} "
        "(1. d4 {x}) e5 1/2-1/2\n[White \"Open\"]\n\n1. c4 {no end\n",
    };
    int n = 0;
    for (const std::string& text : pages)
        Seed("pgn_split", "pages" + std::to_string(n++), {text.begin(), text.end()});
}

void PositionSeeds() {
    arbor::TCPSPackingPosition packers[2] = {{0, ""}, {1, arbor::GetPackTableFileName(1)}};
    int n = 0;
    for (const char* fen : kFens) {
        const std::string text(fen);
        Seed("fen", "fen" + std::to_string(n), {text.begin(), text.end()});
        vqchess::TGenerator position;
        position.SetFEN(fen);
        for (int mode = 0; mode < 2; ++mode) {
            const int length = packers[mode].Pack(position);
            std::vector<std::uint8_t> key{static_cast<std::uint8_t>(mode)};
            key.insert(key.end(), packers[mode].Bytes(), packers[mode].Bytes() + length);
            Seed("position_codes", "key" + std::to_string(n) + "_" + std::to_string(mode), key);
        }
        ++n;
    }
}

void StorageSeeds(const fs::path& work) {
    {
        vqdb::TVolumeContainer volume((work / "v.vol").string(), 0, true);
        const std::int32_t dir = volume.CreateEntry("folder", 1, 0);
        (void)dir;
        const std::int32_t folder = volume.ChangeDir("folder", 0);
        for (const auto& [name, in] : {std::pair{"a.bin", 0}, std::pair{"b.bin", folder}}) {
            auto file = vqdb::TVolumeEntryFile::Open(0, name, volume, in);
            file->SetRecordSize(1);
            const std::string text(3000, 'x');
            file->WriteAt(0, text.data(), static_cast<std::uint32_t>(text.size()));
            file->Flush();
        }
        volume.Update();
    }
    Seed("volume", "volume", FileBytes(work / "v.vol"));

    {
        auto subset = vqdb::TDbSubset::CreateInAFile(9000, (work / "s.sub").string());
        subset->IncludeRange(10, 100);
        subset->IncludeRange(8990, 10);
    }
    auto disk = FileBytes(work / "s.sub");
    std::vector<std::uint8_t> input{0, 0x28, 0x23, static_cast<std::uint8_t>(disk.size()),
                                    static_cast<std::uint8_t>(disk.size() >> 8)};
    input.insert(input.end(), disk.begin(), disk.end());
    for (std::uint8_t op : {0, 3, 9, 10, 11, 6}) input.insert(input.end(), {op, 5, 0, 40, 0});
    Seed("subset", "disk", input);
    std::vector<std::uint8_t> dos(89 + 16, 0);
    dos[85] = 128;
    dos[90] = 0x81;
    std::vector<std::uint8_t> dosInput{1, 0, 0, static_cast<std::uint8_t>(dos.size()), 0};
    dosInput.insert(dosInput.end(), dos.begin(), dos.end());
    for (std::uint8_t op : {3, 0, 8, 11, 10}) dosInput.insert(dosInput.end(), {op, 9, 0, 20, 0});
    Seed("subset", "dos", dosInput);

    {
        vqtrees::TDiskBlocks blocks(vqtrees::TDiskBlocks::TFlavor::Library);
        blocks.CreateNew((work / "b.elm").string());
        const std::string record(100, 'r');
        blocks.WriteAt(128, record.data(), static_cast<std::int32_t>(record.size()));
        blocks.Close();
    }
    auto blockFile = FileBytes(work / "b.elm");
    blockFile.insert(blockFile.begin(), 1);
    Seed("block_file", "library", blockFile);

    {
        vqtrees::TByteTree tree(1 << 24);
        tree.SetName((work / "t4").string());
        vqtrees::TPath4 path(tree);
        for (const std::string key : {"abc", "abd", "b", "key of a longer length"})
            path.Insert(reinterpret_cast<const std::uint8_t*>(key.data()), static_cast<int>(key.size()));
        tree.Close();
    }
    const auto hsh = FileBytes(work / "t4.hsh"), elm = FileBytes(work / "t4.elm"),
               ido = FileBytes(work / "t4.ido");
    std::vector<std::uint8_t> tree4{static_cast<std::uint8_t>(hsh.size()),
                                    static_cast<std::uint8_t>(hsh.size() >> 8)};
    tree4.insert(tree4.end(), hsh.begin(), hsh.end());
    tree4.insert(tree4.end(),
                 {static_cast<std::uint8_t>(elm.size()), static_cast<std::uint8_t>(elm.size() >> 8)});
    tree4.insert(tree4.end(), elm.begin(), elm.end());
    tree4.insert(tree4.end(), {3, 'a', 'b', 'd'});
    tree4.insert(tree4.end(), ido.begin(), ido.end());
    Seed("tree4_files", "four_keys", tree4);
}

void TreeRecordSeeds() {
    std::vector<std::uint32_t> words(256, 0);
    vqtrees::TBitStream stream;
    {
        vqtrees::TTreeAnt store;
        store.AddText(0, 4, "on the position");
        store.AddText(2, 2, "!?");
        store.AddText(2, 29, "a move comment");
        stream.SetBuffer(words.data());
        stream.SetCapacity(1024);
        store.WriteToStream(stream);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(words.data());
        std::vector<std::uint8_t> input{0, 2};
        input.insert(input.end(), bytes, bytes + (stream.WordIndex() * 4 + 8));
        Seed("tree_records", "texts", input);
    }
    for (const int range : {37 * 9, 499}) {
        std::fill(words.begin(), words.end(), 0);
        vqtrees::TNumSet set(range);
        for (int v = 3; v < range; v += range / 7) set.Include(v);
        stream.SetBuffer(words.data());
        stream.SetCapacity(1024);
        set.WriteToStream(stream);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(words.data());
        std::vector<std::uint8_t> input{static_cast<std::uint8_t>(range == 499 ? 2 : 1), 9};
        input.insert(input.end(), bytes, bytes + (stream.WordIndex() * 4 + 8));
        Seed("tree_records", "set" + std::to_string(range), input);
    }
}

}  // namespace

// Native bodies of the seed games (lead byte 0) and DOS bodies (lead 1).
void GameBodySeeds() {
    vqdb::TFieldDesc desc;
    desc.type = vqdb::kChessField;
    const vqdb::TString none = vqdb::TString::TStringFromText("");
    int n = 0;
    for (const char* text : kGames) {
        auto field = vqdb::CreateField(desc);
        field->UnpackFromBase(vqdb::kPgnBase, reinterpret_cast<const std::uint8_t*>(text),
                              static_cast<std::int32_t>(std::strlen(text)), none);
        const vqdb::TByteBuffer body = field->PackForBase(vqdb::kNativeBase, none);
        std::vector<std::uint8_t> input{0};
        input.insert(input.end(), body.Data(), body.Data() + body.Length());
        Seed("game_bodies", "native" + std::to_string(n++), input);
    }
    Seed("game_bodies", "dos0", {1, 0x88, 0x88, 0x6B, 0x6C, 0x5E, 0x57, 0x09, 0x09, 0x3C, 0x3C, 0xFF});
    Seed("game_bodies", "dos1", {1, 154, 148, 158, 153, 156, 108, 153, 60, 0xFE, 158, 104, 208});
    Seed("game_bodies", "dos2", {1, 0x88, 0xF9, 0x87, 0xFA, 0x40, 0xE0, 0x9B, 0x2C, 0x24, 0x33, 0x00, 0x00});
}

// A descriptor block at address 1 with a text, symbols, a marker and a
// tree of two records (lead byte 1); a packed name and two ranges (lead 0).
void DosCommentsSeeds() {
    std::vector<std::uint8_t> dsc(58, 0);
    const std::vector<std::uint8_t> block = {26, 0, 4,   0,              // length, count
                                             2,  0, 0,   0,   0, 0x40,   // ply 1: text at 0
                                             2,  0, '!', '?', 0, 0x80,   // symbols
                                             2,  0, 0,   0,   0, 0xC0,   // marker
                                             3,  0, 5,   0,   0, 0x00};  // tree at 5
    dsc.insert(dsc.end(), block.begin(), block.end());
    std::vector<std::uint8_t> bdy(40, 0);
    const std::vector<std::uint8_t> bodies = {3,    0,    'a', '+', '-',  // text
                                              28,   0,    2,   1,   'x',  // tree: 2 records, text
                                              1,    0,    2,   0,   2,   0, 0x63, 0x23, 1, 0,
                                              0xF2, 0xFF, 0,   0,   2,   1, 2,    0,    1, 0};
    bdy.insert(bdy.end(), bodies.begin(), bodies.end());
    bdy.insert(bdy.end(), {0x63, 0x22, 0, 0});
    std::vector<std::uint8_t> input = {1, static_cast<std::uint8_t>(dsc.size()), 0};
    input.insert(input.end(), dsc.begin(), dsc.end());
    input.insert(input.end(), {static_cast<std::uint8_t>(bdy.size()), 0});
    input.insert(input.end(), bdy.begin(), bdy.end());
    input.insert(input.end(), {1, 0, 0, 0});
    Seed("dos_comments", "block", input);
    Seed("dos_comments", "names", {0, 4, 0x3B, 0xF8, 0x0D, 0x30, 8, 0, 5, 0, 7, 0, 1, 0, 2, 0});
}

// Packed chess criteria of every part (a 16-bit length, the form), each
// followed by a native body.
void ChessCriterionSeeds() {
    vqdb::TFieldDesc desc;
    desc.type = vqdb::kChessField | vqdb::kCritTypeBit;
    const vqdb::TString none = vqdb::TString::TStringFromText("");
    const std::uint8_t body[] = {0x13, 0x13, 0x2B, 0xE9, 0x01};
    const std::uint8_t events[] = {0x14, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x25, 0, 0x10, 0, 0};
    const std::int32_t difference[10] = {1, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, 1, 0, 0, 0, 0};
    for (int parts = 0; parts < 6; ++parts) {
        auto field = vqdb::CreateField(desc);
        auto& c = static_cast<vqdb::TDbChessFieldCrit&>(*field);
        for (int sq = 0; sq < 128; ++sq) c.NormalPos()[sq] = vqdb::kCodeAny;
        c.NormalPos()[0x25] = vqdb::WhiteCode(2);
        if (parts >= 2) {
            c.Lengths().SetLength(1);
            c.Lengths().SetPair(0, 40, 2);
        }
        if (parts >= 3) c.SetEventList(events, parts == 3);
        if (parts >= 4) c.SetMatDiff(difference, difference + 5);
        if (parts >= 5) c.SetMirrorMode(3);
        c.SetRestInfo(parts >= 1, parts >= 1, 1, 0, 3, 1);
        const vqdb::TByteBuffer packed = c.PackForBase(vqdb::kNativeBase, none);
        std::vector<std::uint8_t> input{static_cast<std::uint8_t>(packed.Length()),
                                        static_cast<std::uint8_t>(packed.Length() >> 8)};
        input.insert(input.end(), packed.Data(), packed.Data() + packed.Length());
        input.insert(input.end(), std::begin(body), std::end(body));
        Seed("chess_criteria", "crit" + std::to_string(parts), input);
    }
}

// Tree data: the line bound and the stream of the lines 1.e4 and 1.d4 d5
// (a branch, then the last child unwrapped), behind the selector and the
// game count of the tree scan target.
void TreeScanSeeds() {
    const auto code = [](int side, int slot, int from, int to) {
        return static_cast<std::uint8_t>(vqdb::TableCode(side, slot, vqdb::DeltaOf(from, to)));
    };
    const std::uint8_t e4 = code(0, 4, 0x14, 0x34), d4 = code(0, 3, 0x13, 0x33), d5 = code(1, 3, 0x63, 0x43);
    constexpr std::size_t kStream = 132;
    std::vector<std::uint8_t> stream = {3, 0, 0, 0};
    const auto put = [&](std::uint8_t c) {
        stream.push_back(vqdb::EncodeTreeByte(c, kStream - 4 + stream.size()));
    };
    put(231);
    const std::size_t patch = stream.size();
    for (int i = 0; i < 8; ++i) stream.push_back(i == 4 ? 1 : 0);
    put(e4);
    put(237);
    put(232);
    const std::uint32_t next = static_cast<std::uint32_t>(kStream - 4 + stream.size());
    for (int i = 0; i < 4; ++i)
        stream[patch + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(next >> (8 * i));
    put(d4);
    put(d5);
    put(237);
    for (std::uint8_t which = 0; which < 3; ++which) {
        std::vector<std::uint8_t> input = {which, 2, 0};
        input.insert(input.end(), stream.begin(), stream.end());
        Seed("tree_scan", "lines" + std::to_string(which), input);
    }
    // The tree stream target takes the same bound and stream behind its
    // mode and game count (modes 6-9: the tree search, the novelty search
    // and the branch walker).
    for (std::uint8_t mode = 0; mode < 10; ++mode) {
        std::vector<std::uint8_t> input = {mode, 2, 0};
        input.insert(input.end(), stream.begin(), stream.end());
        Seed("tree_stream", "lines" + std::to_string(mode), input);
    }
}

// PGN files: the game texts above as one file with LF ends, and with CR LF
// ends and a value holding a brace.
void PgnBaseSeeds() {
    std::string lf;
    for (const char* game : kGames) lf += std::string(game) + "\n\n";
    Seed("pgn_base", "games", {lf.begin(), lf.end()});
    std::string crlf = "[Event \"Open {Rapid\"]\r\n[Site \"S\\\"x\"]\r\n\r\n1. e4 *\r\n\r\n";
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Seed("pgn_base", "games_crlf", {crlf.begin(), crlf.end()});
    Seed("pgn_import", "games", {lf.begin(), lf.end()});
    Seed("pgn_import", "games_crlf", {crlf.begin(), crlf.end()});
    // A tag named as the moves field, once before a game and once alone.
    const std::string moves = "[~22 \"1. d4 *\"]\n\n1. e4 *\n\n[~22";
    Seed("pgn_base", "moves_tag", {moves.begin(), moves.end()});
    Seed("pgn_import", "moves_tag", {moves.begin(), moves.end()});
    // A byte-order mark before the first tags; a game the reader stops in
    // (the illegal 2. Ke3) before a whole one.
    const std::string bom =
        "\xEF\xBB\xBF[Event \"a\"]\r\n[Site \"s\"]\r\n\r\n1. e4 e5 *\r\n\r\n[Event \"b\"]\r\n\r\n1. d4 *\r\n";
    const std::string stopped =
        "[Event \"A\"]\n\n1. e4 e5 2. Ke3 Nc6 3. Nf3 *\n\n[Event \"B\"]\n\n1. d4 d5 *\n";
    for (const char* target : {"pgn_base", "pgn_import"}) {
        Seed(target, "bom", {bom.begin(), bom.end()});
        Seed(target, "stopped", {stopped.begin(), stopped.end()});
    }
    Seed("pgn_split", "bom", {bom.begin(), bom.end()});
    // Games in the layouts of other programs, for the base and the game
    // module to agree on: moves without numbers or tags, a comment line
    // before them, the next tags on the line of a result, two games on one
    // line, quotes inside tag values; moves on the line after a result, a
    // tag cut by its line end before empty lines and tags, a comment left
    // open over a tag line, a FEN with an escape, a tag without a value, a
    // byte-order mark inside the file, a FEN ending in escaped backslashes.
    const std::string layouts[] = {
        "1. e4 e5 1-0\n1. d4 d5 0-1\n{ next }\n1. c4 *\n",
        "[Eve\nd \"B\"]\n\n1. e4 *\n\n[Event0-1\n\n\n[Event \"A\"][Round \"11\"]a4 a5*\n",
        "1. d4 {open\n\n[Event \"x\"]\n\n1. e4 *\n",
        "[FEN \"4k3/8/8/8/8/8/8/4K\\3 w - - 0 1\"]\n\n1. Kd2 *\n\n[Event] 1. e4 *\n",
        "[Event \"a\"]\n\n1. e4 *\n\n\xEF\xBB\xBF[Event \"b\"]\n\n1. d4 *\n",
        "e4 e5 Nf3 Nc6 Bb5 *\n\n1. d4 d5 1-0\n\n{ Game played inaccurately. }\n1. b3 e5 *\n",
        "[Event \"A\"]\n\n1. e4 e5 1-0 [Event \"B\"]\n[White \"W2\"]\n\n1. d4 d5 0-1\n",
        "[Event \"A\"][Round \"11\"]a4(b4)a6!?{comment}a5*[Event \"B\"][Round \"12\"]h4(g4)h6{comment}h5*",
        "[Event \"LA CC Handicap Tour \"C\"\"]\n[White \"\"Socrates Expert\"\"]\n\n1. f4 e5 *\n\n[Event "
        "\"q\"]\n\n1. g3 *\n",
        "[SetUp \"1\"]\n[FEN \"4k3/P7/8/8/8/8/8/4K3 w - - 0 1" + std::string(72, '\\') +
            "\"]\n\n1. a8=Q+ Kd7 2/ Qb7+ (2. Qa4+ Kc7) Ke6 *\n",
    };
    std::string joined;
    for (const std::string& layout : layouts) joined += layout + "\n\n";
    int k = 0;
    for (const std::string& text : {lf, crlf, bom, stopped, joined})
        Seed("pgn_agree", "games" + std::to_string(k++), {text.begin(), text.end()});
    k = 0;
    for (const std::string& layout : layouts)
        Seed("pgn_agree", "layout" + std::to_string(k++), {layout.begin(), layout.end()});
}

// Direct-tree builds: a budget, a split threshold, then (move, flags) pairs:
// games of 24 plies from the start positions, each move drawn among the
// first few, at budgets that spill a few and a few hundred temporary trees.
void DirectTreeSeeds() {
    const struct {
        const char* name;
        std::uint16_t budget;
        std::uint8_t split;
        int games;
    } seeds[] = {{"few_spills", 4000, 229, 20}, {"many_spills", 0, 10, 60}, {"one_tree", 8000, 229, 3}};
    for (const auto& s : seeds) {
        std::vector<std::uint8_t> input{static_cast<std::uint8_t>(s.budget),
                                        static_cast<std::uint8_t>(s.budget >> 8), s.split};
        for (int game = 0; game < s.games; ++game)
            for (int ply = 0; ply < 24; ++ply) {
                input.push_back(static_cast<std::uint8_t>((game * 7 + ply * 3) % 4));
                const int start = game % 4;
                input.push_back(
                    static_cast<std::uint8_t>((ply == 0 ? 0x80 | start << 2 : 0) | (game + ply) % 4));
            }
        Seed("direct_tree", s.name, input);
    }
}

// Name texts of both forms, then a body with a variation, a null move, a
// promotion and annotations, and one with a set-up start.
void CbfBodySeeds() {
    const std::string first = "Alpha - Beta (12) blitz", second = "Town (Cup/5) 12/85 [Gamma] notes";
    auto seed = [&](const std::string& name, const std::vector<std::uint8_t>& units,
                    const std::vector<std::uint8_t>& notes, const std::vector<std::uint8_t>& start) {
        std::vector<std::uint8_t> in = {static_cast<std::uint8_t>(first.size()),
                                        static_cast<std::uint8_t>(second.size())};
        in.insert(in.end(), first.begin(), first.end());
        in.insert(in.end(), second.begin(), second.end());
        in.insert(in.end(),
                  {static_cast<std::uint8_t>(start.empty() ? 0 : 1), 0,
                   static_cast<std::uint8_t>(units.size()), 0, static_cast<std::uint8_t>(notes.size()), 0});
        in.insert(in.end(), start.begin(), start.end());
        in.insert(in.end(), units.begin(), units.end());
        in.insert(in.end(), notes.begin(), notes.end());
        Seed("cbf_body", name, in);
    };
    // e2e4 (d2d4) e7e5, null, g1f3, end; a comment at the start and a sign after unit 2.
    seed("moves", {0x80, 0, 11, 27, 0x81, 0, 12, 28, 52, 36, 0x82, 0, 6, 21, 0xFF, 0xFF},
         {0, 0, 4, 0, 3, 'a', 'b', 'c', 0, 2, 2, 0, 1, '!'}, {});
    // White Ke1, pawn b7; Black Ke8; b7b8=N, end.
    std::vector<std::uint8_t> start(33, 0);
    start[2] = 6, start[24] = 1 << 4, start[30] = 14 << 4;
    seed("setup", {49, 57 | 1 << 6, 0xFF, 0xFF}, {}, start);
}

// Block files of both flavours with records in several blocks, and the
// element and index files of a version-4 tree.
void BlockFileSeeds(const fs::path& work) {
    for (const auto flavor :
         {vqtrees::TDiskBlocks::TFlavor::Program, vqtrees::TDiskBlocks::TFlavor::Library}) {
        const bool library = flavor == vqtrees::TDiskBlocks::TFlavor::Library;
        const fs::path file = work / (library ? "many_lib.elm" : "many_prog.elm");
        {
            vqtrees::TDiskBlocks blocks(flavor);
            blocks.CreateNew(file.string());
            for (int i = 0; i < 12; ++i) {
                const std::string record(static_cast<std::size_t>(40 + 97 * i), static_cast<char>('a' + i));
                blocks.WriteAt(128 + 1500 * i, record.data(), static_cast<std::int32_t>(record.size()));
            }
            blocks.Close();
        }
        auto bytes = FileBytes(file);
        bytes.insert(bytes.begin(), library ? 1 : 0);
        Seed("block_file", library ? "many_library" : "many_program", bytes);
    }
    for (const char* extension : {".elm", ".ido"}) {
        auto bytes = FileBytes(work / (std::string("t4") + extension));
        bytes.insert(bytes.begin(), 0);
        Seed("block_file", std::string("tree4") + (extension + 1), bytes);
    }
}

// The native base target's inputs: a header of each base written by the
// driver (even lead byte), and the four replaced files of its base of three
// records as the driver writes them (odd lead byte, each file after its
// 16-bit length).
void NativeBaseSeeds(const fs::path& work) {
    vqdb::TDbRecordPattern pattern;
    const auto add = [&](std::int32_t type, const char* name, const char* subtype) {
        vqdb::TFieldDesc d;
        d.type = type;
        d.name = vqdb::TString::Copy(name);
        d.subtype = vqdb::TString::Copy(subtype);
        pattern.Add(d);
    };
    add(vqdb::kIntField, "N", "2");
    add(vqdb::kStringField, "S", "");
    add(vqdb::kStringField, "T", "");
    const std::string base = (work / "native").string();
    {
        auto driver = vqdb::TNativeBase::CreateOnDisk(vqdb::TString::Copy(base), pattern);
        vqdb::TDbRecord record(pattern);
        for (int i = 0; i < 3; ++i) {
            record.GetField(0).SetInt(i * 1000 - 7);
            record.GetField(1).SetText(
                vqdb::TString::Copy(std::string(static_cast<std::size_t>(i * 5), 's')));
            record.GetField(2).SetText(vqdb::TString::Copy(i == 1 ? "t" : ""));
            driver->Write(vqdb::kWriteAppend, record);
        }
    }
    auto header = FileBytes(base + ".rvx");
    header.insert(header.begin(), 0);
    Seed("native_base", "header", header);
    std::vector<std::uint8_t> files{1};
    for (const char* extension : {".axx", ".d00", ".a01", ".d01"}) {
        const auto bytes = FileBytes(base + extension);
        const std::size_t n = std::min<std::size_t>(bytes.size(), 511);
        files.insert(files.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)});
        files.insert(files.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    }
    Seed("native_base", "files", files);
}

// Settings key trees of every entry kind, as the tree writes them.
void KeyTreeSeeds() {
    vqclient::TRegistry tree;
    vqclient::TEntry& root = tree.Root();
    root.SetInteger("Width", 640);
    root.SetBoolean("Maximized", true);
    root.SetString("Last base", "C:/bases/games.rvx");
    root.SetDouble("Zoom", 1.25);
    root.SetExtended("Clock", 12.5L);
    vqclient::TEntry* section = root.AddSection("Windows");
    section->SetInteger("Count", 2);
    const std::uint8_t bytes[] = {0, 1, 2, 0xFE, 0xFF, '=', '[', ']'};
    section->SetBytes("Layout", sizeof bytes, bytes);
    std::vector<std::uint8_t> many(300);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<std::uint8_t>(i * 7);
    section->AddSection("Inner")->SetLongBytes("Long", many.size(), many.data());
    const std::string text = tree.SaveToText();
    Seed("key_tree", "every_kind", {text.begin(), text.end()});
}

// The demo course's contents files (both kinds of reading) and a users file
// of three pupils written by the users store.
void CourseSeeds(const fs::path& work) {
    const fs::path demo = fs::path(VQ_SOURCE_DIR) / "tools/build/demo_course";
    int n = 0;
    for (const char* file : {"etalon.CS", "etalon.CP", "plover.CS", "plover.CP"}) {
        for (const std::uint8_t lead : {0, 2}) {
            auto bytes = FileBytes(demo / file);
            if (bytes.empty()) continue;
            bytes.insert(bytes.begin(), lead);
            Seed("course_files", "contents" + std::to_string(n++), bytes);
        }
    }
    // The demo course's exercises after the settings a course starts with
    // (whole files), and each exercise alone without settings.
    vqbase::TIniFile ini((work / "school.INI").string());
    {
        vqschool::TCourseCfg cfg;
        cfg.CourseTitle = "Demo";
        cfg.Save(ini);
    }
    const std::string settings = ini.Text();
    for (const char* file : {"etalon.pgn", "plover.pgn"}) {
        const auto games = FileBytes(demo / file);
        std::vector<std::uint8_t> bytes(settings.begin(), settings.end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), games.begin(), games.end());
        Seed("course_run", file, bytes);
        const std::string text(games.begin(), games.end());
        for (const vqschool::TCourseGameText& game : vqschool::SplitCourseGames(text)) {
            const std::string one = "[Key \"" + game.Key + "\"]\n[Header \"" + game.Header + "\"]\n" +
                                    (game.Fen.empty() ? "" : "[FEN \"" + game.Fen + "\"]\n") + "\n" +
                                    game.Moves;
            std::vector<std::uint8_t> alone{0};
            alone.insert(alone.end(), one.begin(), one.end());
            Seed("course_run", game.Key, alone);
        }
    }
    // Settings whose font name, cut to its longest, ends in a blank; no games.
    const std::string cutFont = "[Fonts]\r\nDefaultChessFont=" + std::string(39, 'F') + " tail\r\n";
    std::vector<std::uint8_t> cutSettings(cutFont.begin(), cutFont.end());
    cutSettings.push_back(0);
    Seed("course_run", "font_cut_at_blank", cutSettings);
    // Settings whose king's letter, cut to its longest, ends in a blank.
    const std::string cutLetters = "[NotationAndLanguage]\r\nUserDefineNotation=B/N/R/Q/P/K w - 0 1\r\n";
    std::vector<std::uint8_t> letterSettings(cutLetters.begin(), cutLetters.end());
    letterSettings.push_back(0);
    Seed("course_run", "letter_cut_at_blank", letterSettings);
    const std::string keys = "key one\r\nkey two\r\nkey one\r\n\r\nlast key";
    Seed("course_files", "keys", Bytes(keys, 0));
    const fs::path users = work / "USERS.DAT";
    {
        vqschool::TCourseUser store;
        store.SetUsersFile(users.string());
        store.SetTotalGames(12);
        store.SetupArrays();
        store.InsertUser(0, "Anna", true, 1200);
        store.InsertUser(1, "Boris", true, 1500);
        store.InsertUser(2, "Vera", true, 900);
        store.Save();
    }
    auto bytes = FileBytes(users);
    if (!bytes.empty()) {
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>(1 | (11 << 1)));
        Seed("course_files", "users", bytes);
    }
}

// Games in the long algebraic form the base writers read: tags, a comment,
// a variation with a comment, a sign, castling, a set-up game with a
// promotion, a game without a result.
const char kLalgGames[] = R"([Event "Open"]
[Site "Riga"]
[Date "1985.12.01"]
[Round "3"]
[White "Anna, K"]
[Black "Boris"]
[Result "1-0"]
[WhiteElo "2400"]
[ECO "C60"]

1. e2e4 { A comment } 1... e7e5 2. g1f3 (2. f2f4 e5f4 3. f1c4 { gambit })
2... b8c6 $1 3. f1b5 a7a6 4. b5a4 g8f6 5. e1g1 f8e7 6. f1e1 b7b5 7. a4b3
d7d6 8. c2c3 e8g8 9. h2h3 1-0

[Event "Cup"]
[Site "?"]
[Date "????.??.??"]
[Round "?"]
[White "Vera"]
[Black "Anna, K"]
[Result "0-1"]

1. f2f3 e7e5 2. g2g4 d8h4# 0-1

[Event "Cup"]
[Site "?"]
[Date "????.??.??"]
[Round "?"]
[White "Boris"]
[Black "Vera"]
[Result "1/2-1/2"]
[SetUp "1"]
[FEN "4k3/P7/8/8/8/8/7p/4K3 w - - 0 1"]

1. a7a8Q+ e8d7 2. a8b7+ (2. a8a4+ d7c7) 2... d7e6 3. b7c6+ e6f5 4. c6d5+
f5f4 1/2-1/2

[Event "Open"]
[Site "?"]
[Date "????.??.??"]
[Round "?"]
[White "Gamma"]
[Black "Delta"]
[Result "*"]

1. d2d4 d7d5 2. c2c4 d5c4 3. e2e4 b7b5 4. a2a4 c7c6 5. a4b5 c6b5 6. b2b3
c4b3 7. d1b3 c8d7 8. f1b5 d7b5 9. b3b5+ d8d7 *

)";

// Every file of the base `stem` + each extension after the operations byte,
// each after its 32-bit length (0xFFFFFFFF for a file that is missing).
std::vector<std::uint8_t> FramedFiles(std::uint8_t operations, const std::string& stem,
                                      const std::vector<std::string>& extensions) {
    std::vector<std::uint8_t> input{operations};
    for (const std::string& extension : extensions) {
        const fs::path path = stem + extension;
        const auto bytes = fs::exists(path) ? FileBytes(path) : std::vector<std::uint8_t>{};
        const std::uint32_t n = fs::exists(path) ? static_cast<std::uint32_t>(bytes.size()) : 0xFFFFFFFFu;
        for (int i = 0; i < 4; ++i) input.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
        input.insert(input.end(), bytes.begin(), bytes.end());
    }
    return input;
}

// Whole bases of the other formats, written by the test-base writers (with
// python3; none without it), and the small .cbh sample base when present.
void ForeignBaseSeeds(const fs::path& work) {
    const fs::path lalg = work / "games.lalg";
    std::ofstream(lalg) << kLalgGames;
    const std::string python = "/usr/bin/python3", tools = std::string(VQ_SOURCE_DIR) + "/tools/testbases/";
    const struct {
        const char* target;
        const char* writer;
        std::vector<std::string> options;
        std::vector<std::string> extensions;
    } kinds[] = {
        {"dos_base",
         "make_dos_base.py",
         {},
         {".BFI", ".BGH", ".BBA", ".BGB", ".NDX", ".DSC", ".BDY", ".LIB", ".BID"}},
        {"cbf_base", "make_cbf_base.py", {"--deleted", "2"}, {".CBI", ".CBF"}},
        {"cbh_files",
         "make_cbh_base.py",
         {"--deleted", "2", "--texts", "1"},
         {".cbh", ".cbg", ".cba", ".cbp", ".cbt", ".cbc", ".cbs"}},
    };
    for (const auto& kind : kinds) {
        const std::string stem = (work / kind.target).string();
        std::vector<std::string> args{python, tools + kind.writer};
        // The DOS writer takes the base first, the others the games first.
        if (std::string(kind.target) == "dos_base") {
            args.insert(args.end(), {stem, lalg.string()});
        } else {
            args.insert(args.end(), {lalg.string(), stem});
        }
        args.insert(args.end(), kind.options.begin(), kind.options.end());
        if (!vqtesting::ToolExists(python) ||
            vqtesting::RunTool(args, (work / (std::string(kind.target) + ".log")).string()) != 0) {
            std::fprintf(stderr, "make_fuzz_seeds: no %s seeds (the writer did not run)\n", kind.target);
            continue;
        }
        for (const std::uint8_t operations : {0x7F, 0x01, 0x06, 0x18, 0x60})
            Seed(kind.target, "ops" + std::to_string(operations),
                 FramedFiles(operations, stem, kind.extensions));
    }
    const fs::path sample = fs::path(VQ_SOURCE_DIR) / "../shared/data/cbh/fob/fob";
    if (fs::exists(sample.string() + ".cbh"))
        Seed("cbh_files", "sample",
             FramedFiles(0x7F, sample.string(), {".cbh", ".cbg", ".cba", ".cbp", ".cbt", ".cbc", ".cbs"}));
}

// Inputs of the export targets: every file kept with every operation, and
// criteria of one range for each range criterion type.
void ExportTargetSeeds() {
    for (const std::uint8_t operations : {0x7F, 0x01, 0x06, 0x18, 0x60}) {
        std::vector<std::uint8_t> input{operations};
        input.resize(64, 0);
        Seed("native_exports", "ops" + std::to_string(operations), input);
        Seed("older_exports", "ops" + std::to_string(operations), input);
    }
    // The check and the repair: every file kept, and each flag of the repair.
    for (const std::uint8_t flags : {0, 1, 2, 3}) {
        std::vector<std::uint8_t> input{flags};
        input.resize(64, 0);
        Seed("base_check", "flags" + std::to_string(flags), input);
    }
    // The player library's data file lost from the volume (its directory
    // entry's first byte changed): the check must not pass the base.
    Seed("base_check", "library_file_lost",
         {0, 0, 3, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 7, 0, 0,    0,    0, 0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0, 1, 0,    0, 0, 0xFD, 0xFF, 0});
    // The header's version banners changed at three bytes (the second cut
    // by a zero): the driver refuses the base, so the check must not pass it.
    Seed("base_check", "version_banner_cut",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xF8, 0xFF, 0x40, 0, 0, 7, 0, 0xFC, 0xFF, 0});
    // A second field flagged as the key in the header: the driver refuses
    // the base, so the check must not pass it.
    Seed("base_check", "second_key_field",
         {0, 0x23, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x40, 1, 0xFF, 0x73, 0xFF, 0, 0xFF, 1, 0xFF, 0xFF, 0xFF, 0});
    // The key field's subtype cut by a zero in the header (and the player
    // library's data changed): the driver refuses the key, so the check
    // must not pass the base.
    Seed("base_check", "key_subtype_cut",
         {0,    0,    0, 0, 0xF3, 0x23, 0x17, 0x10, 0, 0x20, 0x60, 0, 0, 0x43,
          0xA5, 0x51, 0, 3, 0,    0,    0,    0x10, 0, 0x62, 0,    0, 3});
    // References: to the template base as it is, to it with a wrong name
    // length, to a base of another type, a file of bytes, and to the base
    // with its player library's header entry made a directory (the base
    // opens, its record pattern is refused).
    const struct {
        const char* name;
        std::vector<std::uint8_t> input;
    } references[] = {
        {"exact", {0, 0, 0, 0, 0, 0}},
        {"long", {0, 0, 0, 0, 0, 5}},
        {"dos", {0, 1, 0, 0, 0, 0}},
        {"mutated", std::vector<std::uint8_t>(40, 2)},
        {"bytes", {1, 5, 0, 0, 0, 3, 0, 0, 0, 'a', '/', 'b'}},
        {"library_lost", {0x92, 0x23, 0x92, 0x92, 0x00, 0x92, 0xFF, 0x91, 0xFD, 0x26, 0x0A, 0x0B, 0xFF, 0xFF,
                          0x05, 0x23, 0x04, 0xB1, 0x91, 0x92, 0xFF, 0x91, 0xFD, 0x26, 0x0A, 0x0B, 0xFF}}};
    for (const auto& r : references) Seed("ref_base", r.name, r.input);
    Seed("tree_exports", "kept", std::vector<std::uint8_t>(16, 0));
    Seed("books", "kept", std::vector<std::uint8_t>(16, 0));
    const std::string engine =
        "feature myname=\"Seed 1.0\" done=1\r\n9 -31 1520 123456 e2e4 e7e5\n   Nf3 Nc6\n"
        "14. +12 1197 22197398 Nf3 Nf6\rply 7 0 3 100 d2d4\nmove e2e4\nHint: d7d5\n"
        "Illegal move: e9e4\nError (unknown command): foo\n1-0 {White mates}\nresign\npong 3\n";
    Seed("engine_lines", "session", {engine.begin(), engine.end()});
    // A UCI program's handshake, then its search.
    const std::string hello =
        "id name Seed 1\nid author A\noption name Hash type spin default 16 min 1 max 64";
    const std::string search =
        "info depth 1 seldepth 2 score cp 20 nodes 30 time 1 pv e2e4\r\ninfo string any text\n"
        "info depth 12 score mate -3 upperbound nodes 123456789012 nps 5 currmove g1f3 currmovenumber 2 "
        "pv e2e4 e7e5 g1f3 multipv 1\ninfo score\nbestmove e2e4 ponder e7e5\nbestmove (none)\nlast";
    std::vector<std::uint8_t> uci{static_cast<std::uint8_t>(hello.size()), 0};
    uci.insert(uci.end(), hello.begin(), hello.end());
    uci.insert(uci.end(), search.begin(), search.end());
    Seed("uci_lines", "session", uci);
    // An engine library's description and the settings' override.
    const std::string description =
        "// engine\nINIT {\n \"lib/genius.so\", 0, 12,\n [#B: 1, 2, 'x, #W: 500, -7, $L: ff0a, %B: 101]\n}\n";
    const std::string settings = "[Other]\ndata=FF\n[Mine]\ndata=0A0B0C\n";
    std::vector<std::uint8_t> init{static_cast<std::uint8_t>(description.size()), 0};
    init.insert(init.end(), description.begin(), description.end());
    init.insert(init.end(), settings.begin(), settings.end());
    Seed("engine_init", "description", init);
    // A poke of "init" on "ITEM_000" (id 1, CF_TEXT), then its answer.
    Seed("dde_frames", "poke",
         {30, 0, 0, 0, 3, 1,   0,   0,   0,   8, 0, 0, 0, 'I', 'T', 'E', 'M', '_', '0', '0', '0',  1, 0, 0,
          0,  5, 0, 0, 0, 'i', 'n', 'i', 't', 0, 9, 0, 0, 0,   6,   1,   0,   0,   0,   0,   0x80, 0, 0});
    // The answer to a search, in chunks of 1, 7 and 64 bytes.
    const std::string answer =
        "1 +5 0 20 e2e4\n2 +12 1 120 e2e4 e7e5\r\n3 -3 2 940 d2d4 d7d5 c2c4\nmove e2e4\n";
    for (const std::uint8_t chunk : {0, 6, 63})
        Seed("engine_output", "chunk" + std::to_string(chunk + 1), Bytes(answer, chunk));
    for (const std::uint8_t kind : {1, 2, 3, 4, 5, 8}) {
        Seed("field_criteria", "range" + std::to_string(kind), {kind, 1, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0});
        Seed("field_criteria", "ranges" + std::to_string(kind),
             {kind, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0x10, 0x27, 0, 0, 0x20, 0x4E, 0, 0});
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <folder>\n");
        return 2;
    }
    root = argv[1];
    const fs::path work = root / "work";
    fs::create_directories(work);
    GameSeeds();
    PgnSplitSeeds();
    PositionSeeds();
    StorageSeeds(work);
    GameBodySeeds();
    DosCommentsSeeds();
    ChessCriterionSeeds();
    TreeRecordSeeds();
    PgnBaseSeeds();
    CbfBodySeeds();
    TreeScanSeeds();
    DirectTreeSeeds();
    BlockFileSeeds(work);
    NativeBaseSeeds(work);
    KeyTreeSeeds();
    CourseSeeds(work);
    ExportTargetSeeds();
    ForeignBaseSeeds(work);
    fs::remove_all(work);
    return 0;
}
