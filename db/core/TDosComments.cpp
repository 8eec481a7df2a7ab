// Reading and inserting the comments of one game of a DOS-format base.
#include "db/core/TDosComments.h"

#include <algorithm>
#include <string>

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TArray.h"

namespace vqdb {
namespace {

// Turns the stored comments of one game into game elements that are appended between its moves.
// The constructor reads and checks the whole block, converts the texts, flattens each variation
// tree into a list of words and sorts the descriptors by ply. After that the files are not read
// again: AddGameComments and AddMove look descriptors up by ply and append what they find. ply_
// links the calls, since AddMove advances it and both methods derive the side to move from it, so
// moves must arrive in game order, with the end call after the last. A refused element travels
// back as false, which AddGameComments turns into a fatal error and AddMove returns.
constexpr std::uint8_t kAnnotationText = 4;
constexpr std::uint8_t kAnnotationSigns = 2;
constexpr std::uint8_t kAnnotationPrefixSigns = 3;
constexpr std::uint8_t kAnnotationMarker = 9;
constexpr std::uint16_t kLengthMask = 0x7FFF;

// Single bytes of the DOS set and their Windows bytes.
constexpr std::pair<std::uint8_t, std::uint8_t> kSingle[] = {
    {1, 0xB1},    {2, 0xB5},    {3, 0xB2},    {4, 0xB3},    {5, 0x9B},    {6, 0xA9},  {16, 0x89},
    {17, 0x86},   {18, 0x82},   {19, 0x83},   {20, 0x84},   {21, 0x87},   {22, 0x85}, {23, 0x99},
    {24, 0xB9},   {25, 0x91},   {26, 0x92},   {28, 0x94},   {29, 0xBB},   {30, 0xAB}, {31, 0xAD},
    {0xB3, 0x7C}, {0xC0, 0xAA}, {0xC1, 0xAC}, {0xC4, 0x2D}, {0xD9, 0xBA},
};
// Pairs of the DOS set that stand for one Windows byte.
struct TPair {
    std::uint8_t first, second, to;
};
constexpr TPair kPairs[] = {
    {0x2B, 0x2D, 0x9D}, {0x2D, 0x2B, 0xB0}, {0xF0, 0xF1, 0xA7}, {0xF2, 0xF3, 0xA4},
    {0xF4, 0xF5, 0xA5}, {0xF6, 0xF7, 0xA6}, {0xF8, 0xF9, 0xA3}, {0xFA, 0xFB, 0xA2},
};

// Lookup tables built at compile time. A first byte has room for one partner only, so a second
// pair with the same first byte would replace the earlier one. pairSecond is signed and 16 bits
// wide so that -1, for no pair, lies outside the byte range.
struct TSymbolTable {
    std::uint8_t single[256];
    std::int16_t pairSecond[256];
    std::uint8_t pairTo[256];
    constexpr TSymbolTable() : single(), pairSecond(), pairTo() {
        for (int i = 0; i < 256; ++i) {
            // Each byte maps to itself unless kSingle overrides it, so ordinary letters pass
            // through unchanged.
            single[i] = static_cast<std::uint8_t>(i);
            pairSecond[i] = -1;
        }
        for (const auto& [from, to] : kSingle) single[from] = to;
        for (const TPair& p : kPairs) {
            pairSecond[p.first] = p.second;
            pairTo[p.first] = p.to;
        }
    }
};
constexpr TSymbolTable kSymbols;

VQGM_Element Marker(std::uint8_t kind) {
    VQGM_Element e{};
    e.kind = kind;
    return e;
}

}  // namespace

// Works left to right and tries a pair before a single byte: 0x2B 0x2D 0x2B gives 0x9D and then
// 0x2B, since the middle byte is already used up. The result is never longer than the input.
std::string ConvertDosSymbols(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (kSymbols.pairSecond[b] >= 0 && i + 1 < text.size() &&
            static_cast<std::uint8_t>(text[i + 1]) == kSymbols.pairSecond[b]) {
            out += static_cast<char>(kSymbols.pairTo[b]);
            ++i;
            continue;
        }
        out += static_cast<char>(kSymbols.single[b]);
    }
    return out;
}

TDosComments::TDosComments(TArray& descriptors, TArray& bodies, std::uint32_t address, std::int32_t game)
    : game_(game) {
    std::uint8_t head[4];
    // Addresses count from 1, so address 1 reads at offset 58, the first byte after the header.
    ReadChecked(descriptors, std::uint64_t{address} + 57, head, 4);
    const std::uint16_t blockLength = vqbytes::LoadLE16(head) & kLengthMask;
    const std::uint16_t count = vqbytes::LoadLE16(head + 2);
    const std::uint64_t block = std::uint64_t{address} + 59;
    // The stored length counts from the descriptor count onwards, which is why the sum starts at
    // block and not at the length word.
    if (block + blockLength > static_cast<std::uint64_t>(descriptors.Count())) Bounds(descriptors);
    std::vector<std::uint8_t> bytes(std::size_t{count} * 6);
    ReadChecked(descriptors, block + 2, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    prepared_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        TPrepared& d = prepared_[i];
        const std::uint8_t* p = bytes.data() + 6 * i;
        d.ply = vqbytes::LoadLE16(p);
        const std::uint32_t word = vqbytes::LoadLE32(p + 2);
        // Two bits give a kind from 0 to 3, which FindDescriptors relies on when it indexes its
        // four slots. The word 0x40000010, for example, is kind 1 with value 16, so its text
        // length stands at offset 56 of the bodies file.
        d.kind = static_cast<int>(word >> 30);
        d.value = word & 0x3FFFFFFF;
        if (d.kind == kText) {
            std::uint8_t length[2];
            const std::uint64_t at = std::uint64_t{d.value} + kBodiesHeader;
            ReadChecked(bodies, at, length, 2);
            std::string text(vqbytes::LoadLE16(length) & kLengthMask, '\0');
            ReadChecked(bodies, at + 2, text.data(), static_cast<std::uint32_t>(text.size()));
            // The conversion maps zero to zero, so zero bytes have to become spaces here.
            std::replace(text.begin(), text.end(), '\0', ' ');
            d.text = ConvertDosSymbols(text);
        } else if (d.kind == kTree) {
            LoadTree(bodies, d);
        }
    }
    byPly_.resize(prepared_.size());
    for (std::size_t i = 0; i < byPly_.size(); ++i) byPly_[i] = static_cast<int>(i);
    // The sort must be stable: descriptors of one ply keep their block order, and FindDescriptors
    // lets the last one win.
    std::stable_sort(byPly_.begin(), byPly_.end(), [this](int a, int b) {
        return prepared_[static_cast<std::size_t>(a)].ply < prepared_[static_cast<std::size_t>(b)].ply;
    });
}

void TDosComments::Bounds(const TArray& file) const {
    const std::string detail =
        file.File().GetName().ToStdString() + ", game " + std::to_string(static_cast<long long>(game_) + 1);
    // Widened before the addition, so that the largest 32-bit game number cannot overflow.
    FatalError(Err::ArrayBoundsViolation, detail.c_str());
}

void TDosComments::ReadChecked(TArray& file, std::uint64_t offset, void* into, std::uint32_t n) {
    // The sum is formed in 64 bits, so a large stored offset cannot wrap round and pass the check.
    if (offset + n > static_cast<std::uint64_t>(file.Count())) Bounds(file);
    // An empty read is valid even at the very end of the file and does not reach the array.
    if (n > 0) file.Read(static_cast<std::int32_t>(offset), into, n);
}

// Reads the whole tree body at once and parses it in memory. Every step asks need before it
// touches bytes, then each top-level record is flattened into the shared word list.
void TDosComments::LoadTree(TArray& bodies, TPrepared& into) {
    std::uint8_t length[2];
    const std::uint64_t at = std::uint64_t{into.value} + kBodiesHeader;
    ReadChecked(bodies, at, length, 2);
    std::vector<std::uint8_t> block(vqbytes::LoadLE16(length) & kLengthMask);
    ReadChecked(bodies, at + 2, block.data(), static_cast<std::uint32_t>(block.size()));
    std::size_t p = 0;
    const auto need = [&](std::size_t n) {
        // p moves only over bytes that need has approved, so it never passes block.size() and the
        // unsigned subtraction cannot wrap.
        if (block.size() - p < n) Bounds(bodies);
    };
    need(2);
    const std::uint8_t count = block[0];
    const std::uint8_t textLength = block[1];
    p = 2;
    need(textLength);
    std::string text(reinterpret_cast<const char*>(block.data() + p), textLength);
    std::replace(text.begin(), text.end(), '\0', ' ');
    into.text = ConvertDosSymbols(text);
    p += textLength;
    std::vector<TRecord> records(count);
    for (TRecord& r : records) {
        need(6);
        r.id = block[p];
        r.parent = block[p + 1];
        r.start = vqbytes::LoadLE16(&block[p + 2]);
        const std::uint16_t entries = vqbytes::LoadLE16(&block[p + 4]);
        p += 6;
        // Checked before the resize, so that a wrong count ends in the error and not in a large
        // allocation.
        need(std::size_t{entries} * 4);
        r.entries.resize(entries);
        for (std::uint32_t& e : r.entries) {
            e = vqbytes::LoadLE32(&block[p]);
            p += 4;
        }
    }
    // Fixes the order of the output: variations that start at the same move come out by ascending
    // id, equal ids in stored order.
    std::stable_sort(records.begin(), records.end(),
                     [](const TRecord& a, const TRecord& b) { return a.id < b.id; });
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].parent != 0 || records[i].taken || records[i].entries.empty()) continue;
        // Lists are chained in one vector and told apart by their ends. Two lists of 5 and 3 words
        // leave listEnds as 5, 8.
        FlattenVariation(records, i, into.words);
        into.listEnds.push_back(into.words.size());
    }
}

// Writes one record as words and descends into its children. A child is an alternative to a move
// of its parent, so its bracketed list goes in front of that move: with r.start 10, a child
// starting at 12 is placed before the move of entry 2.
void TDosComments::FlattenVariation(std::vector<TRecord>& records, std::size_t index,
                                    std::vector<std::uint16_t>& words) {
    TRecord& r = records[index];
    // Set before the children are searched, so a record that names itself as its parent is not
    // entered again.
    r.taken = true;
    if (r.entries.empty()) return;
    const std::size_t last = r.entries.size() - 1;
    for (std::size_t j = 0; j < last; ++j) {
        for (std::size_t c = 0; c < records.size(); ++c) {
            TRecord& child = records[c];
            if (child.taken || child.parent != r.id || child.start != r.start + j) continue;
            // An empty child is marked as taken without brackets, which would otherwise enclose
            // nothing.
            if (child.entries.empty()) {
                child.taken = true;
                continue;
            }
            words.push_back(kOpen);
            // Every record is taken once, so the depth stays below the 255
            // records of a tree.
            FlattenVariation(records, c, words);
            words.push_back(kClose);
        }
        words.push_back(static_cast<std::uint16_t>(r.entries[j]));
        InsertSymbolWords(static_cast<std::uint16_t>(r.entries[j] >> 16), words);
    }
    // The last entry contributes its symbols only; its low half is not written as a move.
    InsertSymbolWords(static_cast<std::uint16_t>(r.entries[last] >> 16), words);
}

// Writes a control word followed by its operands, one or two, which AddVariation reads back in the
// same number. A second byte of 0x20 counts as none: 0x0403 gives kTwoSymbols, 3, 4, while 0x2003
// gives kOneSymbol, 3.
void TDosComments::InsertSymbolWords(std::uint16_t symbols, std::vector<std::uint16_t>& words) {
    if (symbols == 0) return;
    const std::uint8_t first = symbols & 0xFF;
    const std::uint8_t second = symbols >> 8;
    if (second != 0 && second != 0x20) {
        words.insert(words.end(), {kTwoSymbols, first, second});
    } else {
        words.insert(words.end(), {kOneSymbol, first});
    }
}

// Finds the first descriptor of the ply by binary search in byPly_, then walks on while the ply
// stays the same.
std::array<int, 4> TDosComments::FindDescriptors(std::uint16_t storedPly) const {
    std::array<int, 4> found = {-1, -1, -1, -1};
    auto it = std::lower_bound(byPly_.begin(), byPly_.end(), storedPly, [this](int i, std::uint16_t ply) {
        return prepared_[static_cast<std::size_t>(i)].ply < ply;
    });
    // Later descriptors overwrite earlier ones of their kind, so the last in block order remains.
    for (; it != byPly_.end() && prepared_[static_cast<std::size_t>(*it)].ply == storedPly; ++it)
        found[static_cast<std::size_t>(prepared_[static_cast<std::size_t>(*it)].kind)] = *it;
    return found;
}

bool TDosComments::Append(VQGM_Game* game, const VQGM_Element& e) {
    return GameAppendElement(game, &e) != 0;
}

// The element's data is a type byte followed by the text, and the length counts both. An empty
// text is a success with nothing appended.
bool TDosComments::AddText(VQGM_Game* game, const std::string& text) {
    if (text.empty()) return true;
    buffer_.assign(1, static_cast<char>(kAnnotationText));
    buffer_ += text;
    VQGM_Element e = Marker(VQGM_ANNOTATION);
    e.length = static_cast<std::uint32_t>(buffer_.size());
    // Points into the member buffer, whose content lasts until the next text or symbol is built.
    e.data = reinterpret_cast<const std::uint8_t*>(buffer_.data());
    return Append(game, e);
}

bool TDosComments::AddSymbol(VQGM_Game* game, std::uint8_t first, std::uint8_t second) {
    std::string symbols;
    // A second sign without a first is dropped, and with no sign at all nothing is appended.
    if (first != 0) {
        symbols += static_cast<char>(first);
        if (second != 0) symbols += static_cast<char>(second);
    }
    if (symbols.empty()) return true;
    // Tested on the DOS codes, before the conversion turns 22 into 0x85 and 24 into 0xB9.
    const bool prefix = first == 22 || first == 24;
    buffer_.assign(1, static_cast<char>(prefix ? kAnnotationPrefixSigns : kAnnotationSigns));
    // Two signs may merge here, 0x2B and 0x2D into 0x9D, so the length has to be taken after the
    // conversion.
    buffer_ += ConvertDosSymbols(symbols);
    VQGM_Element e = Marker(VQGM_ANNOTATION);
    e.length = static_cast<std::uint32_t>(buffer_.size());
    e.data = reinterpret_cast<const std::uint8_t*>(buffer_.data());
    return Append(game, e);
}

bool TDosComments::AddMarker(VQGM_Game* game) {
    static constexpr std::uint8_t kMarkerData = kAnnotationMarker;
    VQGM_Element e = Marker(VQGM_ANNOTATION);
    e.length = 1;
    e.data = &kMarkerData;
    return Append(game, e);
}

// Unpacks a move word: bits 13-15 hold the piece, 10-12 and 7-9 the file and rank of the origin,
// 3-5 and 0-2 those of the target. Squares become rank * 16 + file, so the low bits 0x10A3 mean
// 0x14 to 0x34, e2 to e4.
bool TDosComments::AddMoveWord(VQGM_Game* game, std::uint16_t word, int side) {
    auto type = static_cast<std::uint8_t>(word >> 13);
    const auto from = static_cast<std::uint8_t>((((word >> 7) & 7) << 4) | ((word >> 10) & 7));
    auto to = static_cast<std::uint8_t>(((word & 7) << 4) | ((word >> 3) & 7));
    // A pawn going one file sideways on its own rank is an en passant capture stored with the
    // square of the captured pawn. The target moves one rank ahead: for side 0, 0x44 to 0x43
    // becomes 0x53; for side 1, 0x34 to 0x33 becomes 0x23.
    if (type == kPawn && (from & 0x70) == (to & 0x70) &&
        ((from & 7) - (to & 7) == 1 || (to & 7) - (from & 7) == 1))
        to = static_cast<std::uint8_t>((side ? to - 0x10 : to + 0x10) & 0x77);
    // A word that still says pawn on the last rank is taken as a promotion to a queen.
    if (type == kPawn && (to & 0x70) == (side ? 0x00 : 0x70)) type = kQueen;
    VQGM_Element e = Marker(VQGM_MOVE);
    e.piece = type;
    e.from = from;
    e.to = to;
    return Append(game, e);
}

// Replays a flattened list as elements and calls itself for nested ones. The position is shared by
// reference, so the outer list resumes right after the inner closing word, while side is a copy
// and the inner moves leave the outer side untouched.
bool TDosComments::AddVariation(VQGM_Game* game, const std::vector<std::uint16_t>& words, std::size_t& at,
                                std::size_t end, int side, bool nested, const std::string* text) {
    if (!Append(game, Marker(VQGM_VARIATION_START))) return false;
    const auto word = [&]() -> std::uint16_t {
        // Guards the operands: a symbol word at the very end of the list would otherwise read into
        // the next list or past the vector.
        if (at >= end) FatalError(Err::RamArrayBoundsViolation);
        return words[at++];
    };
    while (at < end) {
        const std::uint16_t w = word();
        if (w == kOpen) {
            // The nested list stands before the move it replaces, so it begins with the same side
            // to move.
            if (!AddVariation(game, words, at, end, side, true, nullptr)) return false;
        } else if (w == kClose) {
            if (nested) return Append(game, Marker(VQGM_VARIATION_END));
        } else if (w == kOneSymbol) {
            if (!AddSymbol(game, static_cast<std::uint8_t>(word()), 0)) return false;
        } else if (w == kTwoSymbols) {
            // Read in a statement of its own, because the order in which call arguments are
            // evaluated is not fixed.
            const auto first = static_cast<std::uint8_t>(word());
            if (!AddSymbol(game, first, static_cast<std::uint8_t>(word()))) return false;
        } else if (w != kNoMove) {
            if (!AddMoveWord(game, w, side)) return false;
            // Only moves change the side; symbols and kNoMove leave it alone.
            side ^= 1;
        }
    }
    if (text && !AddText(game, *text)) return false;
    return Append(game, Marker(VQGM_VARIATION_END));
}

// Each chained list becomes a separate variation beginning with the same side. The tree's text is
// handed to the last one, so it appears once.
bool TDosComments::AddVariationTree(VQGM_Game* game, const TPrepared& tree, int side) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < tree.listEnds.size(); ++i) {
        const bool last = i + 1 == tree.listEnds.size();
        if (!AddVariation(game, tree.words, at, tree.listEnds[i], side, false, last ? &tree.text : nullptr))
            return false;
        at = tree.listEnds[i];
    }
    return true;
}

// The variations go in before the move they replace, and its notes follow it. Stored plies are one
// higher than ply_, so the first move, at ply_ 0, looks up 1 and belongs to side 0.
bool TDosComments::AddMove(VQGM_Game* game, const VQGM_Element& move) {
    const std::array<int, 4> found = FindDescriptors(static_cast<std::uint16_t>(ply_ + 1));
    const auto at = [&](int kind) -> const TPrepared* {
        const int i = found[static_cast<std::size_t>(kind)];
        return i < 0 ? nullptr : &prepared_[static_cast<std::size_t>(i)];
    };
    // Taken before ply_ advances, else the variations would be played for the wrong side.
    const int side = ply_ & 1;
    ++ply_;
    if (const TPrepared* tree = at(kTree); tree && !AddVariationTree(game, *tree, side)) return false;
    if (!Append(game, move)) return false;
    return AddNotes(game, at(kSymbols), at(kText), at(kMarker) != nullptr);
}

// The order is symbols, text, marker, and the first refusal stops the rest. A symbols value of
// 0x0403 passes 3 as the first sign and 4 as the second.
bool TDosComments::AddNotes(VQGM_Game* game, const TPrepared* symbols, const TPrepared* text, bool marker) {
    if (symbols && !AddSymbol(game, symbols->value & 0xFF, (symbols->value >> 8) & 0xFF)) return false;
    if (text && !AddText(game, text->text)) return false;
    return !marker || AddMarker(game);
}

void TDosComments::AddGameComments(VQGM_Game* game, int atStart) {
    if (atStart) {
        // Of the descriptors stored for the start, only the text is used.
        const int text = FindDescriptors(kPlyBeforeGame)[kText];
        if (text >= 0 && !AddText(game, prepared_[static_cast<std::size_t>(text)].text))
            FatalError(Err::RecordIllegalChessElementType);
        return;
    }
    const std::array<int, 4> found = FindDescriptors(kPlyAfterGame);
    const auto at = [&](int kind) -> const TPrepared* {
        const int i = found[static_cast<std::size_t>(kind)];
        return i < 0 ? nullptr : &prepared_[static_cast<std::size_t>(i)];
    };
    bool ok = true;
    if (const TPrepared* tree = at(kTree)) {
        VQGM_Element null = Marker(VQGM_MOVE);
        // A variation precedes the move it belongs to, and after the last move there is none, so
        // an element with both squares 0xFF takes that place.
        null.from = null.to = 0xFF;
        ok = AddVariationTree(game, *tree, ply_ & 1) && Append(game, null);
    }
    ok = ok && AddNotes(game, at(kSymbols), at(kText), at(kMarker) != nullptr);
    if (!ok) FatalError(Err::RecordIllegalChessElementType);
}

}  // namespace vqdb
