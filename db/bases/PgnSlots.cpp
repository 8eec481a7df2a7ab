// The standard tag table of the PGN base and the tag slots of a game: its
// tags and its moves text, as the driver reads them.
#include "db/bases/PgnSlots.h"

#include <algorithm>
#include <array>
#include <iterator>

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

// The slots of a game; with kRuns plain bytes of values and moves are
// copied in runs (TakeRun), else one by one.
// The slots go to `slots`, whose strings keep their storage for the next
// game.
template <bool kRuns>
void PgnSlotsOfText(TPgnText& t, std::int64_t start, std::int32_t fieldCount, std::vector<TPgnSlot>& slots) {
    t.Seek(start);
    slots.reserve(static_cast<std::size_t>(std::max(fieldCount, 20)));
    std::size_t count = 0;
    const auto next = [&]() -> TPgnSlot& {
        if (count == slots.size()) slots.emplace_back();
        TPgnSlot& slot = slots[count++];
        slot.name.clear();
        slot.value.clear();
        return slot;
    };
    std::int64_t movesStart = t.End();
    for (;;) {
        int c;
        do c = t.ReadPgnChar();
        while (c >= 0 && c <= 32);
        if (c < 0) {
            movesStart = t.Position();
            break;
        }
        // A game without tags is all moves text.
        if (c != '[' && count == 0) {
            movesStart = start;
            break;
        }
        TPgnSlot& slot = next();
        c = t.ReadTextChar();
        while (c >= 0 && c <= 32) c = t.ReadTextChar();
        while (c > 32) {
            slot.name += static_cast<char>(c);
            if constexpr (kRuns) slot.name += t.TakeTableRun(kPgnNameStops);
            c = t.ReadTextChar();
        }
        while (c >= 0 && c != '"') c = t.ReadTextChar();
        bool complete = false;
        if (c == '"') {
            for (;;) {
                if constexpr (kRuns) slot.value += t.TakeRun(kPgnValueStops);
                c = t.ReadTextChar();
                if (c < 0) break;
                if (c == '"') {
                    complete = true;
                    break;
                }
                if (c == '\\' && (c = t.ReadTextChar()) < 0) break;
                slot.value += static_cast<char>(c);
            }
        }
        if (complete) {
            // Its "]"; then another tag, moves text, or the line end.
            do c = t.ReadTextChar();
            while (c >= 0 && c <= 32);
            if (c == ']') {
                do c = t.ReadTextChar();
                while (c >= 0 && c <= 32);
            }
            if (c == '[') {
                t.Seek(t.Position() - 1);
                continue;
            }
            if (c >= 0) {
                movesStart = t.Position() - 1;
                break;
            }
        }
        if (c == -2) {
            movesStart = t.Position();
            break;
        }
        // A tag line cut by its line end: the next line is a tag line.
        if (!complete) continue;
        // The next line with more than blanks (escape lines passed over) is a
        // tag line when its first byte above 32 is "[".
        const std::int64_t lineStart = t.Position();
        std::int64_t next = lineStart;
        for (;;) {
            next = t.Position();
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
        if (c == '[') {
            t.Seek(next);
            continue;
        }
        t.Seek(lineStart);
        movesStart = lineStart;
        break;
    }
    // A tag named as the moves field would stand for the game in its place:
    // the game is read from its moves text, never from a tag's value.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (slots[i].name == MovesFieldName()) continue;
        if (kept != i) std::swap(slots[kept], slots[i]);
        ++kept;
    }
    count = kept;
    const std::size_t tags = count;
    TPgnSlot& moves = next();
    moves.name = MovesFieldName();
    for (std::size_t i = 0; i < tags; ++i) {
        TPgnSlot& slot = slots[i];
        if (SlotNameEqualsNoCase(slot.name, "FEN")) {
            moves.value += "[FEN \"";
            moves.value += slot.value;
            moves.value += "\"]\r\n";
        }
        if (const TPgnTag* row = FindPgnTag(slot.name)) slot.name = TableFieldName(*row);
    }
    t.Seek(movesStart);
    if constexpr (kRuns)
        moves.value.reserve(moves.value.size() +
                            static_cast<std::size_t>(std::max<std::int64_t>(t.End() - movesStart, 0)));
    bool afterBlank = false;
    for (;;) {
        const std::int64_t lineStart = t.Position();
        int c = t.ReadTextChar();
        if (c == -2) break;
        if (afterBlank && c == '[') {
            t.Seek(lineStart);
            break;
        }
        while (c >= 0 && c <= 32) c = t.ReadTextChar();
        if (c == -2) break;
        if (c == -1) {
            afterBlank = true;
            continue;
        }
        afterBlank = false;
        while (c >= 0) {
            moves.value += static_cast<char>(c);
            if constexpr (kRuns) moves.value += t.TakeRun(kPgnLineEndStops);
            c = t.ReadTextChar();
        }
        if (c == -2) break;
        moves.value += "\r\n";
    }
    slots.resize(count);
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
