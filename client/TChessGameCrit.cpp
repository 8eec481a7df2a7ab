// The chess-game criterion: creation, copies and events.
#include "client/TChessGameCrit.h"

#include <string>

#include "client/DbBinding.h"
#include "client/TRegistry.h"

namespace vqclient {

// Builds, copies and compares chess-game criteria and carries them to and from a key tree entry.
// SaveToEntry writes boards and material tables as little-endian byte blocks, flags and numbers as
// single keys, and each event as a numbered section. CreateFromEntry reads the same names back, so
// the two must change together. Keys of the criterion itself are required, while those inside an
// event section may be missing. Material cells start at -1, and the signed value survives the byte
// form.
TNormalPosition::TNormalPosition() {
    for (auto& row : Material) row.fill(-1);
}

TAdvancedPosition::TAdvancedPosition() {
    for (auto& table : Material)
        for (auto& row : table) row.fill(-1);
}

// Positions are compared by their cells alone; marks on the board do not count.
bool TManeuvreEvent::operator==(const TManeuvreEvent& o) const {
    return Piece == o.Piece && From == o.From && To == o.To && UseCapture == o.UseCapture &&
           Captured == o.Captured && Delay == o.Delay &&
           std::ranges::equal(Position.Cells(), o.Position.Cells());
}

TChessGameCrit::TChessGameCrit(const TFieldInfo& info) : TCrit(info) {}

// Each event is cloned, so the copy owns its events and later changes to one criterion do not
// reach the other. A new field must be added to this list, or copies will silently hold its
// default.
TChessGameCrit::TChessGameCrit(const TChessGameCrit& other)
    : TCrit(other),
      NormalPosition(other.NormalPosition),
      AdvancedPosition(other.AdvancedPosition),
      MoveOf(other.MoveOf),
      UseVariations(other.UseVariations),
      NVariationsLow(other.NVariationsLow),
      UseNVariations(other.UseNVariations),
      StartPosition(other.StartPosition),
      ManeuvresDependent(other.ManeuvresDependent),
      IgnorePosColors(other.IgnorePosColors),
      MirrorFlanks(other.MirrorFlanks),
      AnyComments(other.AnyComments) {
    for (const auto& e : other.events_) events_.push_back(std::make_unique<TManeuvreEvent>(*e));
}

std::unique_ptr<TCrit> TChessGameCrit::CreateCopy() const {
    // The copy constructor is private, so make_unique could not call it.
    return std::unique_ptr<TCrit>(new TChessGameCrit(*this));
}

void TChessGameCrit::InsertEvent(std::int32_t i, const TManeuvreEvent& event) {
    // The index is clamped to the list: with three events, -1 inserts at 0 and 7 appends at 3.
    const auto at = i < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(i), events_.size());
    events_.insert(events_.begin() + static_cast<std::ptrdiff_t>(at),
                   std::make_unique<TManeuvreEvent>(event));
}

namespace {

// The sizes follow from the tables: 64 squares of 2 bytes are 128, 6 rows of 4 four-byte numbers
// are 96, and 2 tables of 7 such rows are 224. Changing a table's shape means changing its size
// here too.
constexpr std::size_t kBoardBytes = 128, kMaterialBytes = 96, kAdvMaterialBytes = 224;

// Writes the low byte first whatever the machine's order: 0x1234 in two bytes becomes 34 12.
void PutLE(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t GetLE(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

// The 64 codes of a layer, two bytes each.
std::vector<std::uint8_t> LayerBytes(std::span<const std::uint16_t> layer) {
    std::vector<std::uint8_t> out;
    // A layer with fewer than 64 codes is filled up with zeros, so the block always has the 128
    // bytes that loading demands.
    for (std::size_t i = 0; i < 64; ++i) PutLE(out, i < layer.size() ? layer[i] : 0, 2);
    return out;
}

// Rows follow one another without gaps, four bytes a number; -1 is stored as FF FF FF FF.
template <typename Table>
std::vector<std::uint8_t> TableBytes(const Table& rows) {
    std::vector<std::uint8_t> out;
    for (const auto& row : rows)
        for (std::int32_t v : row) PutLE(out, static_cast<std::uint32_t>(v), 4);
    return out;
}

// A long byte block of at least `size` bytes; a shorter one counts as
// missing.
const std::uint8_t* Block(const TEntry& entry, const char* name, std::size_t size) {
    // The result points into the entry's own bytes and is valid only while they stay unchanged.
    // Bytes beyond the wanted size are ignored.
    const TEntry* e = entry.Find(name, ekLongBytes, true);
    if (e->Bytes.size() < size) throw EEntryNotFound();
    return e->Bytes.data();
}

// Reads exactly as many numbers as the table holds and checks no length; the caller must have had
// the block's size checked by Block.
template <typename Table>
void ReadTable(Table& rows, const std::uint8_t* p) {
    for (auto& row : rows)
        for (std::int32_t& v : row) {
            v = static_cast<std::int32_t>(GetLE(p, 4));
            p += 4;
        }
}

bool Boolean(const TEntry& entry, const char* name) {
    return entry.Find(name, ekBoolean, true)->BoolValue;
}

std::int32_t Integer(const TEntry& entry, const char* name) {
    return entry.Find(name, ekInteger, true)->IntValue;
}

// The event number of a section named "Event" and a decimal number.
bool EventNumber(const TEntry& e, std::int64_t& n) {
    // Six to fifteen characters allow one to ten digits after "Event". Ten digits can exceed 32
    // bits, as in 9999999999, hence the 64-bit number.
    if (!e.IsSection() || e.Name.size() < 6 || e.Name.size() > 15 ||
        !SameEntryName(e.Name.substr(0, 5), "Event"))
        return false;
    n = 0;
    for (std::size_t i = 5; i < e.Name.size(); ++i) {
        if (e.Name[i] < '0' || e.Name[i] > '9') return false;
        n = n * 10 + (e.Name[i] - '0');
    }
    return true;
}

// The key tree trims the blanks around a text, and the compact position
// text begins or ends with blanks when its first or last cells are empty:
// the blanks are put back, at the end first, then at the start.
bool DecodeStoredPosition(vqchess::TChessPosition& position, const std::string& text) {
    constexpr std::size_t kLength = 160;
    if (text.size() > kLength) return false;
    // With 157 characters stored, three blanks are missing, and the splits tried are 0+3, 1+2, 2+1
    // and 3+0 (start+end). The first one that decodes is taken.
    const std::size_t missing = kLength - text.size();
    for (std::size_t lead = 0; lead <= missing; ++lead)
        if (position.DecodePositionText(std::string(lead, ' ') + text + std::string(missing - lead, ' ')))
            return true;
    return false;
}

}  // namespace

void TChessGameCrit::SaveToEntry(TEntry& entry) const {
    TCrit::SaveToEntry(entry);
    const auto normal = LayerBytes(NormalPosition.Board.Cells());
    entry.SetLongBytes("NormPosBuffer", normal.size(), normal.data());
    const auto material = TableBytes(NormalPosition.Material);
    entry.SetLongBytes("Material", material.size(), material.data());
    entry.SetBoolean("IgnoreColors", NormalPosition.IgnoreColors);
    // Only the marks of the advanced board are stored; its cells are taken from the normal board
    // on loading.
    const auto advanced = LayerBytes(AdvancedPosition.Board.Marks());
    entry.SetLongBytes("AdvPosBuffer", advanced.size(), advanced.data());
    // Both tables go into one block, the second starting at byte 112.
    std::vector<std::uint8_t> advMaterial;
    for (const auto& table : AdvancedPosition.Material) {
        const auto bytes = TableBytes(table);
        advMaterial.insert(advMaterial.end(), bytes.begin(), bytes.end());
    }
    entry.SetLongBytes("AdvMaterial", advMaterial.size(), advMaterial.data());
    entry.SetInteger("MoveOf", MoveOf);
    entry.SetBoolean("UseVariants", UseVariations);
    entry.SetBoolean("UseNVariations", UseNVariations);
    entry.SetInteger("NVariationsLow", NVariationsLow);
    entry.SetBoolean("StartPosition", StartPosition);
    entry.SetBoolean("AnyComments", AnyComments);
    entry.SetBoolean("IgnorePosColors", IgnorePosColors);
    entry.SetBoolean("MirrorFlanks", MirrorFlanks);
    entry.SetBoolean("ManeuvresDependent", ManeuvresDependent);
    entry.SetInteger("EventCount", EventCount());
    for (std::int32_t i = 0; i < EventCount(); ++i) {
        const TManeuvreEvent& e = Events(i);
        // Sections are numbered from 0 in list order, which is how loading restores the order.
        TEntry* s = entry.AddSection("Event" + std::to_string(i));
        s->SetInteger("Piece", e.Piece);
        s->SetInteger("From", e.From);
        s->SetInteger("To", e.To);
        s->SetBoolean("UseCapture", e.UseCapture);
        s->SetInteger("Captured", e.Captured);
        s->SetInteger("Delay", e.Delay);
        s->SetString("Position", vqchess::EncodePositionText(e.Position));
    }
}

std::unique_ptr<TChessGameCrit> TChessGameCrit::CreateFromEntry(const TEntry& entry) {
    // If a required key is missing, the exception leaves through this owner and the half-filled
    // criterion is freed.
    auto crit = std::make_unique<TChessGameCrit>(ReadCritEntry(entry));
    TChessGameCrit& c = *crit;
    const std::uint8_t* normal = Block(entry, "NormPosBuffer", kBoardBytes);
    for (int i = 0; i < 64; ++i)
        c.NormalPosition.Board.SetCell(i, static_cast<std::uint16_t>(GetLE(normal + 2 * i, 2)));
    ReadTable(c.NormalPosition.Material, Block(entry, "Material", kMaterialBytes));
    c.NormalPosition.IgnoreColors = Boolean(entry, "IgnoreColors");
    // The normal board is copied first, then the stored marks are set on top of it. This relies on
    // the normal cells having been read already.
    c.AdvancedPosition.Board.Assign(c.NormalPosition.Board);
    const std::uint8_t* advanced = Block(entry, "AdvPosBuffer", kBoardBytes);
    // The square index is split into column and row: 10 gives column 2, row 1.
    for (int i = 0; i < 64; ++i)
        c.AdvancedPosition.Board.SetSquareMark(i % 8, i / 8,
                                               static_cast<std::uint16_t>(GetLE(advanced + 2 * i, 2)));
    const std::uint8_t* advMaterial = Block(entry, "AdvMaterial", kAdvMaterialBytes);
    ReadTable(c.AdvancedPosition.Material[0], advMaterial);
    ReadTable(c.AdvancedPosition.Material[1], advMaterial + kAdvMaterialBytes / 2);
    c.MoveOf = static_cast<std::uint8_t>(Integer(entry, "MoveOf"));
    c.UseVariations = Boolean(entry, "UseVariants");
    c.UseNVariations = Boolean(entry, "UseNVariations");
    c.NVariationsLow = Integer(entry, "NVariationsLow");
    c.StartPosition = Boolean(entry, "StartPosition");
    c.AnyComments = Boolean(entry, "AnyComments");
    c.IgnorePosColors = Boolean(entry, "IgnorePosColors");
    c.MirrorFlanks = Boolean(entry, "MirrorFlanks");
    c.ManeuvresDependent = Boolean(entry, "ManeuvresDependent");
    const std::int32_t count = Integer(entry, "EventCount");
    // Events are sought only up to the highest "Event" section present.
    std::int64_t highest = -1;
    for (const TEntry* e = entry.FirstChild(); e; e = e->Next()) {
        std::int64_t n = 0;
        if (EventNumber(*e, n) && n > highest) highest = n;
    }
    // The stored count alone is not trusted to bound the loop: a count of 1000000 with sections up
    // to Event2 stops at 2. A count of 0, or no event section, gives -1 and no pass. Sections
    // numbered at or above the count are not read.
    const std::int64_t last = std::min<std::int64_t>(count - 1, highest);
    for (std::int64_t i = 0; i <= last; ++i) {
        const TEntry* s = entry.Find("Event" + std::to_string(i), ekSection);
        // A gap in the numbering is skipped and closed up: with Event0 and Event2 present, the
        // second is inserted at 2 and clamped to place 1.
        if (!s) continue;
        // Inside an event a missing number reads as 0 rather than raising, so an incomplete
        // section still gives an event.
        auto integer = [s](const char* name) {
            const TEntry* e = s->Find(name, ekInteger);
            return e ? e->IntValue : 0;
        };
        TManeuvreEvent e;
        e.Piece = static_cast<std::int16_t>(integer("Piece"));
        e.From = static_cast<std::uint8_t>(integer("From"));
        e.To = static_cast<std::uint8_t>(integer("To"));
        const TEntry* capture = s->Find("UseCapture", ekBoolean);
        e.UseCapture = capture && capture->BoolValue;
        e.Captured = static_cast<std::int16_t>(integer("Captured"));
        e.Delay = integer("Delay");
        // The decoder's answer is not used: the event is inserted even when its text is absent or
        // cannot be decoded.
        if (const TEntry* p = s->Find("Position", ekString))
            DecodeStoredPosition(e.Position, p->GetStringValue());
        c.InsertEvent(static_cast<std::int32_t>(i), e);
    }
    return crit;
}

// Fields of the description not set here keep their defaults.
std::unique_ptr<TChessGameCrit> NewDefaultChessCriterion() {
    TFieldInfo info;
    info.Name = ClientMeaningName(kMeaningMoves);
    info.StorageType = stChess;
    info.Meaning = kMeaningMoves;
    return std::make_unique<TChessGameCrit>(info);
}

}  // namespace vqclient
