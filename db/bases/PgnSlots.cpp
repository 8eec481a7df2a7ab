// The standard tag table of the PGN base and the tag slots of a game: its
// tags and its moves text, as the driver reads them.
#include "db/bases/PgnSlots.h"

#include <algorithm>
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

// The name a slot or a pattern field takes for a tag: the meaning name of a
// table tag, else the tag itself.
std::string PgnFieldNameOfTag(std::string_view tag) {
    if (const TPgnTag* row = FindPgnTag(tag)) return PgnMeaningName(row->meaning);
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
template <bool kRuns>
std::vector<TPgnSlot> PgnSlotsOfText(TPgnText& t, std::int64_t start, std::int32_t fieldCount) {
    t.Seek(start);
    std::vector<TPgnSlot> slots;
    slots.reserve(static_cast<std::size_t>(std::max(fieldCount, 20)));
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
        if (c != '[' && slots.empty()) {
            movesStart = start;
            break;
        }
        TPgnSlot& slot = slots.emplace_back();
        c = t.ReadTextChar();
        while (c >= 0 && c <= 32) c = t.ReadTextChar();
        while (c > 32) {
            slot.name += static_cast<char>(c);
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
    TPgnSlot moves;
    moves.name = PgnMeaningName(kPgnMovesMeaning);
    for (TPgnSlot& slot : slots) {
        if (SlotNameEqualsNoCase(slot.name, "FEN")) moves.value += "[FEN \"" + slot.value + "\"]\r\n";
        slot.name = PgnFieldNameOfTag(slot.name);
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
    slots.push_back(std::move(moves));
    return slots;
}

}  // namespace

std::vector<TPgnSlot> PgnSlotsOf(TPgnText& t, std::int64_t start, std::int32_t fieldCount) {
    return PgnSlotsOfText<true>(t, start, fieldCount);
}

std::vector<TPgnSlot> PgnSlotsOfPlain(TPgnText& t, std::int64_t start, std::int32_t fieldCount) {
    return PgnSlotsOfText<false>(t, start, fieldCount);
}

}  // namespace vqdb
