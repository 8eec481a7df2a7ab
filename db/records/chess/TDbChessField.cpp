// The chess field: its game, keys, comparison and text. The conversions to
// and from stored bodies are in GameBodies.cpp.
#include "db/records/chess/TDbChessField.h"

#include <cstring>
#include <string>

#include "db/core/MessageTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TMoveEncoder.h"
#include "db/records/chess/TPosMatch.h"

namespace vqdb {
namespace {

// The next move or position of the main line; a null move once the game
// has ended.
VQGM_Element MainLineStep(VQGM_Game* game) {
    // The depth can restart at zero on each call because a step is returned only at depth 0, so
    // the next call resumes on the main line. In "e4 (d4) e5" the second call passes over the
    // start, d4 and the end, and returns e5.
    VQGM_Element e{};
    int depth = 0;
    while (GameNextElement(game, &e)) {
        if (e.kind == VQGM_VARIATION_START) {
            ++depth;
        } else if (e.kind == VQGM_VARIATION_END) {
            // An end without a start is ignored; a negative depth would hide the rest of the main
            // line.
            if (depth > 0) --depth;
        } else if (depth == 0 && (e.kind == VQGM_MOVE || e.kind == VQGM_POSITION)) {
            return e;
        }
    }
    // Zero initialisation leaves piece at 0, which IsEnd tests together with the two 255 squares.
    VQGM_Element end{};
    end.kind = VQGM_MOVE;
    end.from = end.to = 255;
    return end;
}

bool IsEnd(const VQGM_Element& e) {
    return e.kind == VQGM_MOVE && e.piece == 0 && e.from == 255 && e.to == 255;
}

void AppendSquare(std::string& text, std::uint8_t square) {
    // The file is in the low three bits and the rank in bits 4 to 6: 52 is 0x34, so file 4 gives
    // 'e' and rank 3 gives '4'.
    text += static_cast<char>('a' + (square & 7));
    text += static_cast<char>('1' + ((square >> 4) & 7));
}

}  // namespace

bool MoveItemsEqual(const VQGM_Element& a, const VQGM_Element& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == VQGM_MOVE) return a.piece == b.piece && a.from == b.from && a.to == b.to;
    if (a.kind == VQGM_POSITION) {
        // Without both boards there are no squares to compare, so the items are equal only if both
        // boards are null.
        if (!a.board || !b.board) return a.board == b.board;
        for (int square = 0; square < 128; ++square)
            if (IsBoardSquare(square) && a.board[square] != b.board[square]) return false;
        return (a.side & 1) == (b.side & 1) && a.castling == b.castling && a.ep == b.ep;
    }
    return true;
}

void TDbChessField::TLazyGame::Make() const {
    // The member is set last, once the new game has been emptied, so get() does not hand out a
    // half-made one.
    TGameHandle game = NewGame();
    EmptyGame(game.get());
    game_ = std::move(game);
}

TDbChessField::TDbChessField(const TFieldDesc& desc) : TDbField(desc) {}

TDbChessField::~TDbChessField() = default;

void TDbChessField::SetInt(std::int32_t) {
    FatalError(Err::RecordCannotConvertFieldToType);
}

void TDbChessField::SetText(const TString&) {
    FatalError(Err::RecordCannotConvertFieldToType);
}

std::int32_t TDbChessField::GetInt() const {
    FatalError(Err::RecordCannotConvertFieldToType);
}

TDbField& TDbChessField::Assign(const TDbField& other) {
    CheckSameType(other);
    const auto* source = dynamic_cast<const TDbChessField*>(&other);
    if (!source) FatalError(Err::RecordCannotConvertFieldToType);
    // Must come before GameClear: assigning a field to itself would otherwise empty the game
    // before it is read.
    if (source == this) return *this;
    readWhole_ = source->readWhole_;
    VQGM_Game* from = source->GetGame();
    GameClear(game_.get());
    // The read position belongs to the game, so copying moves the source's position even though
    // the source is const.
    GameRewind(from);
    VQGM_Element e{};
    while (GameNextElement(from, &e)) GameAppendElement(game_.get(), &e);
    GameFinish(game_.get());
    return *this;
}

bool TDbChessField::IsEmpty() const {
    GameRewind(game_.get());
    VQGM_Element e{};
    const bool empty = GameNextElement(game_.get(), &e) == 0;
    // Puts the read position back at the start, since the probe above may have consumed the first
    // item.
    GameRewind(game_.get());
    return empty;
}

TDbField& TDbChessField::SetEmpty() {
    readWhole_ = true;
    EmptyGame(game_.get());
    return *this;
}

std::vector<std::uint8_t> TDbChessField::NativeBody() const {
    if (KeepsStoredBody()) return stored_;
    // The writer's buffer is good only until this thread packs again, so the bytes are copied out
    // at once.
    const TCodeBuffer& bytes = EncodeBody();
    return std::vector<std::uint8_t>(bytes.Data(), bytes.Data() + bytes.Count());
}

void TDbChessField::KeepNativeBody() {
    // The flag is dropped while packing and raised again only when stored_ holds the new body,
    // because NativeBody returns stored_ as soon as the flag is set.
    SetFlags(Flags() & ~kFlagRawBody);
    const TCodeBuffer& bytes = EncodeBody();
    stored_.assign(bytes.Data(), bytes.Data() + bytes.Count());
    SetFlags(Flags() | kFlagRawBody);
}

std::vector<std::uint8_t> TDbChessField::KeyBytes() const {
    std::vector<std::uint8_t> key = NativeBody();
    if (!KeepsStoredBody()) key.push_back(0);
    return key;
}

TByteBuffer TDbChessField::MakeKey() const {
    std::vector<std::uint8_t> body = NativeBody();
    body.push_back(0);
    TByteBuffer key(128);
    key.Resize(static_cast<std::int32_t>(body.size()));
    // Inverting each byte reverses bytewise order: 0x12 becomes 0xED. The closing zero becomes
    // 0xFF, so a body that is the beginning of a longer one sorts after it in a descending field.
    for (std::size_t i = 0; i < body.size(); ++i)
        key.Data()[i] = Descending() ? static_cast<std::uint8_t>(~body[i]) : body[i];
    return key;
}

std::int32_t TDbChessField::PackKey(std::uint8_t* buffer, std::int32_t capacity) const {
    const std::vector<std::uint8_t> key = KeyBytes();
    return WriteKey(key.data(), static_cast<std::int32_t>(key.size()), buffer, capacity);
}

// Steps both main lines together. When one game is shorter, its end marker meets a real move of
// the other and the result is -1. Since -1 comes back whichever field is asked, the result tells
// equality, not an order to sort by.
int TDbChessField::Compare(const TDbField& other) const {
    CheckSameType(other);
    const auto* theirs = dynamic_cast<const TDbChessField*>(&other);
    if (!theirs) FatalError(Err::RecordCannotConvertFieldToType);
    VQGM_Game* a = game_.get();
    VQGM_Game* b = theirs->GetGame();
    // Needed beyond speed: one game has one read position, so two walks over it would take
    // alternate moves and report a difference.
    if (a == b) return 0;
    GameRewind(a);
    GameRewind(b);
    for (;;) {
        const VQGM_Element x = MainLineStep(a);
        const VQGM_Element y = MainLineStep(b);
        if (!MoveItemsEqual(x, y)) return -1;
        if (IsEnd(x) && IsEnd(y)) return 0;
    }
}

TString TDbChessField::AsText() const {
    static constexpr char kLetters[] = " PNBRQK";
    std::string text;
    int moves = 0;
    GameRewind(game_.get());
    VQGM_Element e{};
    while (GameNextElement(game_.get(), &e)) {
        if (e.kind != VQGM_MOVE) {
            text = "Error";
            continue;
        }
        // The counter runs over plies: 0 gives "1. ", 1 gives no number, and 2 gives "2. ".
        if (moves % 2 == 0) text += std::to_string(moves / 2 + 1) + ". ";
        ++moves;
        text += e.piece < 7 ? kLetters[e.piece] : '?';
        AppendSquare(text, e.from);
        text += '-';
        AppendSquare(text, e.to);
        text += ' ';
    }
    GameRewind(game_.get());
    return TString::Copy(text);
}

bool TDbChessField::StartsWithPosition() const {
    // The kept body answers from its first byte, without the lazy game being made; an empty body
    // answers false.
    if (KeepsStoredBody()) return !stored_.empty() && stored_[0] == kCodePosition;
    return GameRewind(game_.get()) != 0;
}

}  // namespace vqdb
