// Course board position, its FEN reading and writing, compact text and glyphs.
#include "chess/TChessPosition.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace vqchess {

namespace {

// Converts chess boards between a grid of 16-bit piece codes and several outside forms: FEN, a
// 160-character text, font glyphs and cursor numbers. The readers decode into a local copy or
// array and touch the target position after the input has passed their checks, so a refused text
// leaves it as it was. Square access goes through CellIndex, which turns file and rank into a cell
// index or -1. The shared positions are built on first use, and both the default constructor and
// the readers copy from them.
constexpr int kBoardSize = 8;
// 64 cells make 32 pairs, and a pair takes five characters: 32 * 5 = 160.
constexpr std::size_t kPositionTextLength = 160;
// Integer division gives 32767 cells of two bytes. A 181 x 181 grid (32761 cells) still fits,
// while 182 x 181 (32942) is refused.
constexpr std::size_t kMaxGridCells = 65535 / 2;  // one grid's byte size is 16 bits

struct LetterCode {
    char Letter;
    std::uint16_t Code;
};
// Searched in both directions, by letter when reading and by code when writing. It holds single
// pieces, so a code that stands for a set of pieces has no letter.
constexpr std::array<LetterCode, 12> kLetterCodes = {{
    {'K', PieceCode::WhiteKing},
    {'Q', PieceCode::WhiteQueen},
    {'R', PieceCode::WhiteRook},
    {'B', PieceCode::WhiteBishop},
    {'N', PieceCode::WhiteKnight},
    {'P', PieceCode::WhitePawn},
    {'k', PieceCode::BlackKing},
    {'q', PieceCode::BlackQueen},
    {'r', PieceCode::BlackRook},
    {'b', PieceCode::BlackBishop},
    {'n', PieceCode::BlackKnight},
    {'p', PieceCode::BlackPawn},
}};

// Code of a FEN piece letter, or -1.
int CodeOfLetter(char c) {
    for (const auto& lc : kLetterCodes)
        if (lc.Letter == c) return lc.Code;
    return -1;
}

// FEN letter of a single-piece code, or 0.
char LetterOfCode(std::uint16_t code) {
    // The comparison is for equality, not for a shared bit: 768, White king plus White queen,
    // matches no entry and gives 0.
    for (const auto& lc : kLetterCodes)
        if (lc.Code == code) return lc.Letter;
    return 0;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Pieces of ranks 1, 2, 7, 8 of the initial position, a…h.
constexpr std::array<std::uint16_t, 8> kWhiteBack = {
    PieceCode::WhiteRook, PieceCode::WhiteKnight, PieceCode::WhiteBishop, PieceCode::WhiteQueen,
    PieceCode::WhiteKing, PieceCode::WhiteBishop, PieceCode::WhiteKnight, PieceCode::WhiteRook};
constexpr std::array<std::uint16_t, 8> kBlackBack = {
    PieceCode::BlackRook, PieceCode::BlackKnight, PieceCode::BlackBishop, PieceCode::BlackQueen,
    PieceCode::BlackKing, PieceCode::BlackBishop, PieceCode::BlackKnight, PieceCode::BlackRook};

// Cells run rank by rank from a1, index = rank * 8 + file. Offsets 0 and 8 are therefore ranks 1
// and 2, and 48 and 56 are ranks 7 and 8. A side that is not asked for leaves its two ranks empty.
std::vector<std::uint16_t> InitialCells(bool white, bool black) {
    std::vector<std::uint16_t> cells(64, PieceCode::Empty);
    for (int f = 0; f < kBoardSize; ++f) {
        if (white) {
            cells[f] = kWhiteBack[f];
            cells[8 + f] = PieceCode::WhitePawn;
        }
        if (black) {
            cells[48 + f] = PieceCode::BlackPawn;
            cells[56 + f] = kBlackBack[f];
        }
    }
    return cells;
}

TChessPosition MakeShared(bool white, bool black) {
    const auto cells = InitialCells(white, black);
    TChessPosition p = TChessPosition::CreateFromCells(cells, kBoardSize, kBoardSize);
    // With one side's pieces missing the castling flags stay 0, the member's default.
    if (white && black)
        p.Castling = kCastleWhiteKing | kCastleWhiteQueen | kCastleBlackKing | kCastleBlackQueen;
    return p;
}

// A counter field: digits followed by a blank or the end of the text.
struct Counter {
    bool Present = false;   // digits found
    bool Accepted = false;  // and closed by a blank or the end
    unsigned Value = 0;
    std::size_t Next = 0;  // just after the closing blank
};

// Reads digits from pos and reports separately whether there were some and whether they form a
// valid field. "12 34" from 0 with limit 49 gives Value 12, Accepted, Next 3; "50 1" gives Present
// without Accepted.
Counter ReadCounter(std::string_view text, std::size_t pos, unsigned limit) {
    Counter c;
    std::size_t i = pos;
    while (i < text.size() && IsDigit(text[i])) {
        c.Value = c.Value * 10 + static_cast<unsigned>(text[i] - '0');
        // Capping keeps the next multiplication by ten inside the unsigned range however long the
        // run of digits is. The cap lies above both limits used here (49 and 65535), so a capped
        // number is still refused.
        if (c.Value > 1000000) c.Value = 1000000;
        ++i;
    }
    c.Present = i > pos;
    // Next is still 0 here, so a caller may use it only after checking Accepted.
    if (!c.Present) return c;
    const bool closed = i == text.size() || text[i] == kBlank;
    c.Accepted = closed && c.Value <= limit;
    // At the end of the text there is no blank to step over. Next then equals the text size, which
    // is still a valid start for substr.
    c.Next = i == text.size() ? i : i + 1;
    return c;
}

}  // namespace

TChessPosition::TChessPosition(std::uint16_t width, std::uint16_t height) : width_(width), height_(height) {
    // Widening before the multiplication avoids int overflow for large 16-bit sides. The limit is
    // checked before either grid is allocated.
    const std::size_t n = static_cast<std::size_t>(width) * height;
    if (n > kMaxGridCells) throw std::invalid_argument("TChessPosition: grid larger than 65535 bytes");
    cells_.assign(n, PieceCode::Empty);
    marks_.assign(n, 0);
}

// Copies the shared initial position. That one is built through CreateFromCells and the sized
// constructor, so the default constructor is not entered again while the shared object is being
// made.
TChessPosition::TChessPosition() : TChessPosition(InitialPosition()) {}

TChessPosition TChessPosition::CreateSized(std::uint16_t width, std::uint16_t height) {
    return TChessPosition(width, height);
}

// Height comes before width here, the reverse of the constructor and of CreateSized; on a grid
// that is not square, swapped arguments would lay out the rows wrongly. Cells beyond width x
// height are ignored.
TChessPosition TChessPosition::CreateFromCells(std::span<const std::uint16_t> cells, std::uint16_t height,
                                               std::uint16_t width) {
    TChessPosition p(width, height);
    if (cells.size() < p.cells_.size())
        throw std::invalid_argument("TChessPosition: fewer cells than width x height");
    std::copy(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(p.cells_.size()), p.cells_.begin());
    return p;
}

void TChessPosition::Assign(const TChessPosition& other) {
    if (this == &other) return;
    width_ = other.width_;
    height_ = other.height_;
    cells_ = other.cells_;
    marks_ = other.marks_;
    Text = other.Text;
    AssignState(other);
}

// Leaves both grids, the size and Text alone, so state can be carried over to another placement.
void TChessPosition::AssignState(const TChessPosition& other) {
    Castling = other.Castling;
    EnPassantFile = other.EnPassantFile;
    Side = other.Side;
    FullMove = other.FullMove;
    HalfmoveClock = other.HalfmoveClock;
}

void TChessPosition::Fill(std::uint16_t code) {
    std::fill(cells_.begin(), cells_.end(), code);
}

std::uint16_t TChessPosition::GetCell(int index) const {
    // The sign is tested before the cast, because -1 cast to size_t would become a huge number.
    // CellIndex's -1 thus ends up as a read of 0, and GetPiece needs no range check of its own.
    return index >= 0 && static_cast<std::size_t>(index) < cells_.size() ? cells_[index] : 0;
}

void TChessPosition::SetCell(int index, std::uint16_t code) {
    if (index >= 0 && static_cast<std::size_t>(index) < cells_.size()) cells_[index] = code;
}

int TChessPosition::CellIndex(int file, int rank) const {
    // File and rank are checked separately because the index alone cannot show a bad file: on an
    // 8-wide board file 8, rank 0 would give index 8, which is a2.
    if (file < 0 || rank < 0 || file >= width_ || rank >= height_) return -1;
    return rank * width_ + file;
}

std::uint16_t TChessPosition::GetPiece(int file, int rank) const {
    return GetCell(CellIndex(file, rank));
}

void TChessPosition::SetPiece(int file, int rank, std::uint16_t code) {
    SetCell(CellIndex(file, rank), code);
}

std::uint16_t TChessPosition::GetSquareMark(int file, int rank) const {
    const int i = CellIndex(file, rank);
    // marks_ is indexed directly, without a checking accessor like GetCell, so -1 has to be caught
    // here.
    return i < 0 ? 0 : marks_[i];
}

void TChessPosition::SetSquareMark(int file, int rank, std::uint16_t mark) {
    const int i = CellIndex(file, rank);
    if (i >= 0) marks_[i] = mark;
}

std::uint16_t TChessPosition::GetPieceAtCoord(TPoint coord) const {
    return GetPiece(coord.X, coord.Y);
}

// On an 8x8 board e4 (file 4, rank 3) is drawn at column 4, row 4, and on a turned board at column
// 3, row 3. Applying the same call twice gives the start back, so it also converts a grid
// coordinate to a square.
TPoint TChessPosition::FlipCoord(int file, int rank, bool turned) const {
    if (turned) return TPoint{width_ - 1 - file, rank};
    return TPoint{file, height_ - 1 - rank};
}

TPoint TChessPosition::FlipPoint(TPoint point, bool turned) const {
    return FlipCoord(point.X, point.Y, turned);
}

void TChessPosition::EnsureEightByEight() {
    // The replacement goes through Assign, so marks, Text and state fields are reset along with
    // the size. A larger grid is kept.
    if (width_ < kBoardSize || height_ < kBoardSize) Assign(EmptyPosition());
}

// Parses into the copy work and assigns it to this object at the very end. The early returns of
// false therefore need no undoing.
bool TChessPosition::ReadFEN(std::string_view text) {
    if (text.empty()) return true;
    TChessPosition work(*this);
    // A grid with neither side equal to 8 starts afresh as the empty board. One with a single side
    // of 8 passes here, and the next call replaces it if the other side is shorter.
    if (work.width_ != kBoardSize && work.height_ != kBoardSize) work.Assign(EmptyPosition());
    work.EnsureEightByEight();

    // Placement, up to the first blank. Only the 8×8 board is written.
    const std::size_t n = text.size();
    std::size_t i = 0;
    int rank = kBoardSize - 1;
    int file = 0;
    // file goes on counting past the h-file, so surplus pieces of a rank are dropped instead of
    // spilling into the next one. The rank test does the same for surplus ranks.
    const auto put = [&](std::uint16_t code) {
        if (file < kBoardSize && rank >= 0) work.SetPiece(file, rank, code);
        ++file;
    };
    for (; i < n && text[i] != kBlank; ++i) {
        const char c = text[i];
        if (c == '/') {
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            for (int k = 0; k < c - '0'; ++k) put(PieceCode::Empty);
        } else if (const int code = CodeOfLetter(c); code >= 0) {
            put(static_cast<std::uint16_t>(code));
        }
    }
    if (i >= n) return false;

    // Side, then the castling field two characters later, closed by a blank.
    work.Side = (i + 1 < n && text[i + 1] == 'w') ? 0 : 1;
    // i is the blank after the placement, i + 1 the side letter and i + 2 the next blank, so the
    // castling field starts at i + 3.
    std::size_t j = i + 3;
    // Cleared first because work is a copy and the letters merely add flags. A "-" matches no case
    // and leaves 0.
    work.Castling = 0;
    for (; j < n && text[j] != kBlank; ++j) {
        switch (text[j]) {
            case 'K':
                work.Castling |= kCastleWhiteKing;
                break;
            case 'Q':
                work.Castling |= kCastleWhiteQueen;
                break;
            case 'k':
                work.Castling |= kCastleBlackKing;
                break;
            case 'q':
                work.Castling |= kCastleBlackQueen;
                break;
            default:
                break;
        }
    }
    if (j >= n) return false;

    // En passant: a file letter followed by a blank, "3", "6" or the end.
    const std::size_t k = j + 1;
    // "e3" gives 5, and so does a bare "e". "e4" gives 0, since the character after the file
    // letter does not qualify.
    work.EnPassantFile = 0;
    if (k < n && text[k] >= 'a' && text[k] <= 'h' &&
        (k + 1 == n || text[k + 1] == kBlank || text[k + 1] == '3' || text[k + 1] == '6'))
        work.EnPassantFile = static_cast<std::uint8_t>(text[k] - 'a' + 1);
    // Skips the whole en passant field, whatever it holds. Without a later blank rest becomes n,
    // so no counters are read and Text ends up empty.
    const std::size_t blank = text.find(kBlank, k);
    std::size_t rest = blank == std::string_view::npos ? n : blank + 1;

    // Counters: a halfmove clock below 50, then a move number; each closed by
    // a blank or the end of the text. Digits that do not qualify reset both.
    work.HalfmoveClock = 0;
    work.FullMove = 1;
    // "12 34 note" gives clock 12, move 34 and Text "note". "12 note" keeps clock 12 and move 1.
    // "60 5" fails the limit, so both defaults stay and the digits remain in Text.
    const Counter half = ReadCounter(text, rest, 49);
    if (half.Accepted) {
        work.HalfmoveClock = static_cast<std::uint16_t>(half.Value);
        rest = half.Next;
        const Counter full = ReadCounter(text, rest, 65535);
        if (full.Accepted) {
            work.FullMove = static_cast<std::uint16_t>(full.Value == 0 ? 1 : full.Value);
            rest = full.Next;
        } else if (full.Present) {
            // The clock had been taken already, but digits follow that are no valid move number.
            // rest still points at them, so they become part of Text.
            work.HalfmoveClock = 0;
        }
    }
    // rest is at most the text size on all paths, so substr cannot throw.
    work.Text.assign(text.substr(rest));
    Assign(work);
    return true;
}

// Reverses EncodePositionText: five characters give four bytes, which are two cells with the high
// byte first. Characters 34, 32, 40, 32, 32 give bytes 4, 0, 16, 0, that is 1024 and 4096: White
// rook on a1, White knight on b1.
bool TChessPosition::DecodePositionText(std::string_view text) {
    if (text.size() != kPositionTextLength) return false;
    std::array<std::uint16_t, 64> cells{};
    for (std::size_t pair = 0; pair < 32; ++pair) {
        const std::string_view g = text.substr(pair * 5, 5);
        std::array<unsigned, 4> bytes{};
        // The cast brings the difference back into 0 to 255, which undoes the writer's wrap: a low
        // value of 0xF0 was stored as 0x10 and comes back as 0xF0.
        const unsigned low = static_cast<unsigned char>(g[4] - 32);
        // Just the upper four bits carry data, one for each byte of the group, so a set lower bit
        // marks a text the writer cannot have made.
        if ((low & 0x0F) != 0) return false;
        for (int b = 0; b < 4; ++b) {
            const unsigned c = static_cast<unsigned char>(g[b]);
            // The upper bound is the largest byte halved: 127 * 2 + 1 = 255.
            if (c < 32 || c > 32 + 127) return false;
            bytes[b] = (c - 32) * 2 + ((low >> (7 - b)) & 1);
        }
        cells[pair * 2] = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
        cells[pair * 2 + 1] = static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3]);
    }
    // Reached after all 32 groups have decoded, so a failure halfway has changed nothing.
    EnsureEightByEight();
    for (int i = 0; i < 64; ++i) SetCell(i, cells[i]);
    return true;
}

// The function-local static is built on the first call, which keeps it usable from the
// initialisers of other static objects.
const TChessPosition& InitialPosition() {
    static const TChessPosition p = MakeShared(true, true);
    return p;
}

const TChessPosition& EmptyPosition() {
    static const TChessPosition p = TChessPosition::CreateSized(kBoardSize, kBoardSize);
    return p;
}

const TChessPosition& BlackPiecesPosition() {
    static const TChessPosition p = MakeShared(false, true);
    return p;
}

const TChessPosition& WhitePiecesPosition() {
    static const TChessPosition p = MakeShared(true, false);
    return p;
}

const TChessPosition& AnyPiecePosition() {
    // The lambda fills a local board first, because Fill cannot be called on the const static.
    static const TChessPosition p = [] {
        TChessPosition q = TChessPosition::CreateSized(kBoardSize, kBoardSize);
        q.Fill(PieceCode::AnyPiece);
        return q;
    }();
    return p;
}

// GetCell gives 0 outside the grid, so a smaller board still yields the full 160 characters.
std::string EncodePositionText(const TChessPosition& position) {
    std::string text;
    text.reserve(kPositionTextLength);
    for (int pair = 0; pair < 32; ++pair) {
        const std::uint16_t s = position.GetCell(pair * 2);
        const std::uint16_t t = position.GetCell(pair * 2 + 1);
        const unsigned bytes[4] = {static_cast<unsigned>(s >> 8), static_cast<unsigned>(s & 0xFF),
                                   static_cast<unsigned>(t >> 8), static_cast<unsigned>(t & 0xFF)};
        unsigned low = 0;
        for (int b = 0; b < 4; ++b) {
            // The upper seven bits go into a character from 32 to 159. The lowest bit would not
            // fit and is gathered in low, bit 7 for the first byte down to bit 4 for the fourth.
            text.push_back(static_cast<char>(bytes[b] / 2 + 32));
            low |= (bytes[b] & 1) << (7 - b);
        }
        text.push_back(static_cast<char>((low + 32) & 0xFF));
    }
    return text;
}

std::string WritePlacementFEN(const TChessPosition& position, char sideLetter) {
    std::string fen;
    for (int rank = kBoardSize - 1; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < kBoardSize; ++file) {
            const std::uint16_t code = position.GetPiece(file, rank);
            if (code == PieceCode::Empty) {
                ++empty;
            } else if (const char letter = LetterOfCode(code); letter != 0) {
                // A run of empty squares is written when a piece ends it, or after the loop when
                // the rank ends first.
                if (empty > 0) fen.push_back(static_cast<char>('0' + empty));
                empty = 0;
                fen.push_back(letter);
            }
        }
        if (empty > 0) fen.push_back(static_cast<char>('0' + empty));
        if (rank > 0) fen.push_back('/');
    }
    fen.push_back(kBlank);
    fen.push_back(sideLetter);
    // Castling and en passant are fixed text here; the position's own fields are not consulted.
    fen += " KQkq -";
    return fen;
}

// Stricter than ReadFEN: an unknown character or an overfull rank ends the reading with false. The
// state fields are not parsed.
bool ReadPlacementFEN(std::string_view text, TChessPosition& position) {
    if (text.empty()) return true;
    TChessPosition work(position);
    if (work.Width() < kBoardSize || work.Height() < kBoardSize) work.Assign(EmptyPosition());
    int rank = kBoardSize - 1;
    int file = 0;
    for (const char c : text) {
        if (c == '/') {
            if (file != kBoardSize) return false;
            // rank cannot fall below 0: on rank 1 a full row leaves the loop below, and a slash
            // after a shorter row has just been refused.
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            const int count = c - '0';
            if (file + count > kBoardSize) return false;
            for (int k = 0; k < count; ++k) work.SetPiece(file++, rank, PieceCode::Empty);
        } else if (const int code = CodeOfLetter(c); code >= 0) {
            if (file >= kBoardSize) return false;
            work.SetPiece(file++, rank, static_cast<std::uint16_t>(code));
        } else {
            return false;
        }
        // Stops once h1 is filled, so fields that follow a complete placement are not read and
        // cannot cause a failure.
        if (rank == 0 && file == kBoardSize) break;
    }
    position.Assign(work);
    return true;
}

// Both tables run pawn, knight, bishop, rook, queen, king. Kind 20 is index 20 - 17 = 3, the Black
// rook.
std::uint16_t PieceTypeToCode(int kind) {
    static constexpr std::uint16_t kWhite[6] = {PieceCode::WhitePawn,   PieceCode::WhiteKnight,
                                                PieceCode::WhiteBishop, PieceCode::WhiteRook,
                                                PieceCode::WhiteQueen,  PieceCode::WhiteKing};
    static constexpr std::uint16_t kBlack[6] = {PieceCode::BlackPawn,   PieceCode::BlackKnight,
                                                PieceCode::BlackBishop, PieceCode::BlackRook,
                                                PieceCode::BlackQueen,  PieceCode::BlackKing};
    if (kind >= 1 && kind <= 6) return kWhite[kind - 1];
    if (kind >= 17 && kind <= 22) return kBlack[kind - 17];
    return PieceCode::Empty;
}

void PieceCodeToGlyphs(std::uint16_t code, int size, bool fixed, std::uint8_t& companion,
                       std::uint8_t& glyph) {
    constexpr std::uint8_t kEmptyGlyph = 196;
    // The fixed pair depends on neither the piece code nor the size.
    if (fixed) {
        glyph = 254;
        companion = 194;
        return;
    }
    // glyph is input as well as output: its old value stands in for codes the switch does not
    // know, so the caller must set it beforehand.
    std::uint8_t base = glyph;
    switch (code) {
        case PieceCode::Empty:
            base = kEmptyGlyph;
            break;
        case PieceCode::BlackKing:
            base = 211;
            break;
        case PieceCode::BlackQueen:
            base = 212;
            break;
        case PieceCode::BlackRook:
            base = 213;
            break;
        case PieceCode::BlackBishop:
            base = 214;
            break;
        case PieceCode::BlackKnight:
            base = 215;
            break;
        case PieceCode::BlackPawn:
            base = 216;
            break;
        case PieceCode::AnyBlack:
            base = 210;
            break;
        case PieceCode::WhiteKing:
            base = 231;
            break;
        case PieceCode::WhiteQueen:
            base = 232;
            break;
        case PieceCode::WhiteRook:
            base = 233;
            break;
        case PieceCode::WhiteBishop:
            base = 234;
            break;
        case PieceCode::WhiteKnight:
            base = 235;
            break;
        case PieceCode::WhitePawn:
            base = 236;
            break;
        case PieceCode::AnyWhite:
            base = 230;
            break;
        case PieceCode::Mark:
            base = 193;
            break;
        case PieceCode::AnyPiece:
            base = 195;
            break;
        default:
            break;
    }
    // The small set lies 100 below the large one. The White king is 231 with companion 221 at size
    // 40 or more, and 131 with 121 below that. A glyph passed in for an unknown code is shifted in
    // the same way.
    glyph = size < 40 ? static_cast<std::uint8_t>(base - 100) : base;
    const bool ownCompanion = code == PieceCode::Mark || code == PieceCode::AnyPiece;
    companion = ownCompanion ? glyph : static_cast<std::uint8_t>(glyph - 10);
}

TPieceCursors PieceCodeToCursors(std::uint16_t code, int size, bool pointer) {
    // 196 is the empty square's glyph, so unknown codes fall back to it. At size 48 the White king
    // gives 231 - 256 = -25 and 221 - 256 = -35.
    std::uint8_t glyph = 196, companion = 0;
    PieceCodeToGlyphs(code, size, pointer, companion, glyph);
    return {glyph - 256, companion - 256};
}

}  // namespace vqchess
