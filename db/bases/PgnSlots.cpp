// The standard tag table of the PGN base and the tag slots of a game: its
// tags and its moves text, as the driver reads them.
#include "db/bases/PgnSlots.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "base/PgnScan.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TFieldDesc.h"

namespace vqdb {
namespace {

constexpr TPgnTag kTags[] = {
    {"Event", 16, kStringField, ""},     {"Site", 11, kStringField, ""},   {"Date", 15, kDateField, "F"},
    {"Round", 17, kRoundField, ""},      {"White", 1, kStringField, ""},   {"Black", 2, kStringField, ""},
    {"Result", 14, kResultField, ""},    {"WhiteElo", 9, kIntField, "2u"}, {"BlackElo", 10, kIntField, "2u"},
    {"Annotator", 20, kStringField, ""}, {"ECO", 18, kECOField, ""},       {"Remark", 19, kStringField, ""},
    {"Source", 21, kStringField, ""},
};

bool SlotNameEqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::string PgnMeaningName(std::int32_t meaning) {
    return "~" + std::to_string(meaning);
}

namespace {

// The meaning names of the table's rows, made once.
const std::string& TableFieldName(const TPgnTag& row) {
    static const std::array<std::string, std::size(kTags)> names = [] {
        std::array<std::string, std::size(kTags)> made;
        for (std::size_t i = 0; i < made.size(); ++i) made[i] = PgnMeaningName(kTags[i].meaning);
        return made;
    }();
    return names[static_cast<std::size_t>(&row - kTags)];
}

const std::string& MovesFieldName() {
    static const std::string name = PgnMeaningName(kPgnMovesMeaning);
    return name;
}

}  // namespace

// The name a slot or a pattern field takes for a tag: the meaning name of a
// table tag, else the tag itself.
std::string PgnFieldNameOfTag(std::string_view tag) {
    if (const TPgnTag* row = FindPgnTag(tag)) return TableFieldName(*row);
    return std::string(tag);
}

const TPgnTag* PgnTagTable(std::size_t& count) {
    count = std::size(kTags);
    return kTags;
}

const TPgnTag* FindPgnTag(std::string_view tag) {
    for (const TPgnTag& row : kTags)
        if (tag == row.tag) return &row;
    return nullptr;
}

const TPgnTag* FindPgnTagByMeaning(std::int32_t meaning) {
    for (const TPgnTag& row : kTags)
        if (row.meaning == meaning) return &row;
    return nullptr;
}

bool IsSetUpTag(std::string_view tag) {
    return SlotNameEqualsNoCase(tag, "FEN") || SlotNameEqualsNoCase(tag, "SETUP");
}

namespace {

// A slot that `next` gives for each tag; the strings keep their storage.
class TSlotList {
public:
    explicit TSlotList(std::vector<TPgnSlot>& slots) : slots_(slots) {}
    TPgnSlot& Next() {
        if (count_ == slots_.size()) slots_.emplace_back();
        TPgnSlot& slot = slots_[count_++];
        slot.name.clear();
        slot.value.clear();
        return slot;
    }
    std::size_t Count() const { return count_; }
    TPgnSlot& operator[](std::size_t i) { return slots_[i]; }
    // Drops the tags named as the moves field: the game is read from its
    // moves text, never from a tag's value.
    void DropMovesTags() {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            if (slots_[i].name == MovesFieldName()) continue;
            if (kept != i) std::swap(slots_[kept], slots_[i]);
            ++kept;
        }
        count_ = kept;
    }
    void Finish() { slots_.resize(count_); }

private:
    std::vector<TPgnSlot>& slots_;
    std::size_t count_ = 0;
};

// After a tag line: whether the next line with more than blanks
// (escape lines passed over) is a tag line, its first byte above 32 "[";
// the position is then at that line, else at the line after the tag.
bool NextLineIsTagLine(TPgnText& t) {
    const std::int64_t lineStart = t.Position();
    std::int64_t next = lineStart;
    int c;
    for (;;) {
        next = t.Position();
        TPgnTextScan(t).PassMark();
        c = t.ReadTextChar();
        if (c == '%') {
            do c = t.ReadTextChar();
            while (c >= 0);
            if (c == -2) break;
            continue;
        }
        while (c >= 0 && c <= 32) c = t.ReadTextChar();
        if (c != -1) break;
    }
    t.Seek(c == '[' ? next : lineStart);
    return c == '[';
}

// The tags of the game from the position into `slots`; gives where its
// moves text starts.
template <bool kRuns>
std::int64_t ReadSlotTags(TPgnText& t, std::int64_t start, TSlotList& slots) {
    for (;;) {
        const std::int64_t lineStart = t.Position();
        int c;
        // Before the first tag, line ends too (a comment line may open a
        // game without tags).
        do {
            TPgnTextScan(t).PassMark();
            c = t.ReadPgnChar();
        } while ((c >= 0 && c <= 32) || (c == -1 && slots.Count() == 0));
        if (c < 0) return t.Position();
        // A game without tags is all moves text; after a tag line cut by its
        // line end, a line that is no tag line starts the moves.
        if (c != '[') return slots.Count() == 0 ? start : lineStart;
        const std::int64_t bracket = t.Position() - 1;
        TPgnSlot& slot = slots.Next();
        TPgnTextScan scan(t);
        vqbytes::TPgnTagRead read;
        std::string_view name, value;
        if (kRuns && scan.TakeUsualTag(name, &value)) {
            slot.name = name;
            slot.value = value;
            read = {true, true};
        } else {
            read = scan.template ReadTag<kRuns>(bracket, slot.name, &slot.value);
        }
        // Behind the "]": another tag, moves text, or the line end.
        c = t.ReadTextChar();
        if (read.closed)
            while (c >= 0 && c <= 32) c = t.ReadTextChar();
        if (c == '[') {
            t.Seek(t.Position() - 1);
            continue;
        }
        if (c >= 0) return t.Position() - 1;
        if (c == -2) return t.Position();
        // The header goes on over empty and escape lines to the next tag
        // line, whether this tag was closed or cut by its line end.
        if (!NextLineIsTagLine(t)) return t.Position();
    }
}

// The moves text from the position into `value`: each line from its first
// byte above 32 (a "%" behind blanks, or behind tags on the first line,
// keeps one blank, so that it starts no escape line), with CR LF behind,
// empty lines left out; it ends at the end, where the index starts the next
// game (a "[" inside a comment that the index passed over is the game's).
template <bool kRuns>
void ReadSlotMoves(TPgnText& t, std::string& value, bool midLine) {
    for (;;) {
        // A byte-order mark that opens a line is none of its text.
        if (!midLine) TPgnTextScan(t).PassMark();
        const std::int64_t lineStart = t.Position();
        int c = t.ReadTextChar();
        while (c >= 0 && c <= 32) c = t.ReadTextChar();
        if (c == -2) break;
        if (c == -1) {
            midLine = false;
            continue;
        }
        // A "%" behind blanks or tags is no escape line: a blank stays
        // before it.
        // So is a byte-order mark there (it would open the line).
        if ((c == '%' || c == 0xEF) && (t.Position() - 1 > lineStart || midLine)) value += ' ';
        midLine = false;
        while (c >= 0) {
            value += static_cast<char>(c);
            if constexpr (kRuns) value += t.TakeRun(kPgnLineEndStops);
            c = t.ReadTextChar();
        }
        if (c == -2) break;
        value += "\r\n";
    }
}

// The slots of a game; with kRuns plain bytes of values and moves are
// copied in runs (TakeRun), else one by one.
// The slots go to `slots`, whose strings keep their storage for the next
// game.
template <bool kRuns>
void PgnSlotsOfText(TPgnText& t, std::int64_t start, std::int32_t fieldCount, std::vector<TPgnSlot>& out) {
    t.Seek(start);
    out.reserve(static_cast<std::size_t>(std::max(fieldCount, 20)));
    TSlotList slots(out);
    const std::int64_t movesStart = ReadSlotTags<kRuns>(t, start, slots);
    slots.DropMovesTags();
    const std::size_t tags = slots.Count();
    TPgnSlot& moves = slots.Next();
    moves.name = MovesFieldName();
    for (std::size_t i = 0; i < tags; ++i) {
        TPgnSlot& slot = slots[i];
        if (SlotNameEqualsNoCase(slot.name, "FEN")) {
            vqbytes::AppendFenLine(moves.value, slot.value);
        }
        if (const TPgnTag* row = FindPgnTag(slot.name)) slot.name = TableFieldName(*row);
    }
    // Moves behind a tag on its line.
    bool midLine = false;
    if (movesStart > start) {
        t.Seek(movesStart - 1);
        midLine = t.ReadTextChar() >= 0;
    }
    t.Seek(movesStart);
    if constexpr (kRuns)
        moves.value.reserve(moves.value.size() +
                            static_cast<std::size_t>(std::max<std::int64_t>(t.End() - movesStart, 0)));
    ReadSlotMoves<kRuns>(t, moves.value, midLine);
    slots.Finish();
}

}  // namespace

std::vector<TPgnSlot> PgnSlotsOf(TPgnText& t, std::int64_t start, std::int32_t fieldCount) {
    std::vector<TPgnSlot> slots;
    PgnSlotsOfText<true>(t, start, fieldCount, slots);
    return slots;
}

void PgnSlotsInto(TPgnText& t, std::int64_t start, std::int32_t fieldCount, std::vector<TPgnSlot>& slots) {
    PgnSlotsOfText<true>(t, start, fieldCount, slots);
}

std::vector<TPgnSlot> PgnSlotsOfPlain(TPgnText& t, std::int64_t start, std::int32_t fieldCount) {
    std::vector<TPgnSlot> slots;
    PgnSlotsOfText<false>(t, start, fieldCount, slots);
    return slots;
}

}  // namespace vqdb
