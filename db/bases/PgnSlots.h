// The standard tag table of the PGN base and the tag slots of a game read
// from its text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/bases/TPgnText.h"

namespace vqdb {

// The meaning of the Moves field.
inline constexpr std::int32_t kPgnMovesMeaning = 22;

// One row of the standard tag table.
struct TPgnTag {
    const char* tag;
    std::int32_t meaning;
    std::int32_t type;
    const char* subtype;
};
// The 13 rows: Event, Site, Date, Round, White, Black, Result, WhiteElo,
// BlackElo, Annotator, ECO, Remark, Source.
const TPgnTag* PgnTagTable(std::size_t& count);
// The row of the tag (compared exactly), or null.
const TPgnTag* FindPgnTag(std::string_view tag);
// The row of the meaning, or null.
const TPgnTag* FindPgnTagByMeaning(std::int32_t meaning);
// "FEN" or "SetUp" in any letter case: tags that the moves text carries.
bool IsSetUpTag(std::string_view tag);

// A tag of a game: its name and its value as read (escapes resolved).
struct TPgnSlot {
    std::string name;
    std::string value;
};

// The tags and the moves text of the game that starts at `start`, read up
// to the text's end: the moves slot last, named by its meaning, with the
// FEN tag's line in front of the moves. PgnSlotsOf copies runs of plain
// bytes in one go; PgnSlotsOfPlain reads byte by byte. Both give the same
// slots. PgnSlotsInto gives PgnSlotsOf's slots in `slots`, whose strings
// keep their storage from game to game.
std::vector<TPgnSlot> PgnSlotsOf(TPgnText& t, std::int64_t start, std::int32_t fieldCount);
void PgnSlotsInto(TPgnText& t, std::int64_t start, std::int32_t fieldCount, std::vector<TPgnSlot>& slots);
std::vector<TPgnSlot> PgnSlotsOfPlain(TPgnText& t, std::int64_t start, std::int32_t fieldCount);

// The field name of a meaning ("~22").
std::string PgnMeaningName(std::int32_t meaning);
// The name a slot or a pattern field takes for a tag: the meaning name of a
// table tag, else the tag itself.
std::string PgnFieldNameOfTag(std::string_view tag);

}  // namespace vqdb
