// Display styles: the chain, inheritance, copies, the key-tree form and the
// default set.
#include "client/TOptionsItem.h"

#include "client/TRegistry.h"

namespace vqclient {
namespace {

// Upper bound of a walk up the parents.
constexpr int kMaxParentWalk = 1024;

}  // namespace

// The position of a name is its style kind, so "List mode" is kind 5 and "highlight text 0" is
// kind 21. Moving a name changes the kind that FindByKind must be asked for. The strings are also
// the keys by which styles are saved and linked to parents, so a changed spelling no longer
// matches stored settings.
const char* const kStyleNames[kStyleNameCount] = {"_normal font",
                                                  "_player font",
                                                  "_chess font",
                                                  "_view chess font",
                                                  "_header font",
                                                  "List mode",
                                                  "column headers",
                                                  "generic fields",
                                                  "players",
                                                  "place",
                                                  "game result",
                                                  "inline game notation",
                                                  "marked",
                                                  "deleted",
                                                  "current cell",
                                                  "Game notation",
                                                  "main body",
                                                  "1-st level variation",
                                                  "simple variation",
                                                  "Annotations",
                                                  "highlight text",
                                                  "highlight text 0",
                                                  "highlight text 1",
                                                  "highlight text 2",
                                                  "highlight text 3",
                                                  "highlight text 4",
                                                  "highlight text 5",
                                                  "highlight text 6",
                                                  "highlight text 7",
                                                  "highlight text 8",
                                                  "highlight text 9",
                                                  "multiline variation",
                                                  "selection",
                                                  "after game",
                                                  "evaluation",
                                                  "Diagram",
                                                  "_Game print header",
                                                  "_1-st line pattern",
                                                  "_2-nd line pattern",
                                                  "_3-rd line pattern",
                                                  "Board colors",
                                                  "background for black and white board",
                                                  "color of dark squares for colored board",
                                                  "color of light squares for colored board"};

// An unlisted name gives kStyleNameCount, one past the last kind. Case and spaces count.
std::uint8_t StyleKindOfName(std::string_view name) {
    for (int k = 0; k < kStyleNameCount; ++k)
        if (name == kStyleNames[k]) return static_cast<std::uint8_t>(k);
    return kStyleNameCount;
}

// The kind is derived from the name and not passed in, so the two agree from the start. The new
// style has no parent and belongs to no chain until it is appended.
std::unique_ptr<TOptionsItem> TOptionsItem::CreateStyle(std::string_view name, std::uint16_t flags,
                                                        std::int32_t align, std::uint32_t textColor,
                                                        std::uint32_t color, std::uint8_t fontStyle,
                                                        std::int32_t charSet, std::int32_t size,
                                                        std::string_view fontName) {
    std::unique_ptr<TOptionsItem> item(new TOptionsItem);
    item->Name = name;
    item->StyleKind = StyleKindOfName(name);
    item->Flags = flags;
    item->Align = align;
    item->TextColor = textColor;
    item->Color = color;
    item->FontStyle = fontStyle;
    item->CharSet = charSet;
    item->FontSize = size;
    item->FontName = fontName;
    if (flags & kOiStyleName) item->StyleName = item->Name;
    return item;
}

TOptionsItem::~TOptionsItem() = default;

// Frees the appended items, so the links into them must be nulled with it. Pointers to items that
// callers got earlier are invalid from here on.
void TOptionsItem::ClearChain() {
    owned_.clear();
    FirstItem = LastItem = NextItem = nullptr;
}

// Call this on the root: it owns the added items in owned_, and NextItem strings them together in
// order of adding. A null item is ignored. The returned pointer stays good until ClearChain or the
// end of the root, since growing owned_ moves the owners and not the items.
TOptionsItem* TOptionsItem::AppendItem(std::unique_ptr<TOptionsItem> item) {
    if (!item) return nullptr;
    TOptionsItem* added = item.get();
    // The first item hangs on the root's own NextItem, later ones on the item that was last. A
    // walk from the root therefore meets the root first, then the items.
    added->NextItem = nullptr;
    (LastItem ? LastItem->NextItem : NextItem) = added;
    if (!FirstItem) FirstItem = added;
    LastItem = added;
    owned_.push_back(std::move(item));
    return added;
}

TOptionsItem* TOptionsItem::AppendUnder(std::string_view parentName, std::unique_ptr<TOptionsItem> item) {
    // Looked up before the item joins the chain, so a style cannot become its own parent. A parent
    // must already have been added; an unknown name gives null, and the style then inherits from
    // nobody.
    TOptionsItem* parent = FindByName(parentName);
    TOptionsItem* added = AppendItem(std::move(item));
    if (added) added->ParentItem = parent;
    return added;
}

// The font name comes second here but last in CreateStyle and AddStyleUnder. The compiler accepts
// swapped strings, so check the order when moving a call from one to the other.
TOptionsItem* TOptionsItem::AddStyle(std::string_view name, std::string_view fontName, std::uint16_t flags,
                                     std::int32_t align, std::uint32_t textColor, std::uint32_t color,
                                     std::uint8_t fontStyle, std::int32_t charSet, std::int32_t size) {
    return AppendItem(CreateStyle(name, flags, align, textColor, color, fontStyle, charSet, size, fontName));
}

TOptionsItem* TOptionsItem::AddStyleUnder(std::string_view name, std::string_view parentName,
                                          std::uint16_t flags, std::int32_t align, std::uint32_t textColor,
                                          std::uint32_t color, std::uint8_t fontStyle, std::int32_t charSet,
                                          std::int32_t size, std::string_view fontName) {
    return AppendUnder(parentName,
                       CreateStyle(name, flags, align, textColor, color, fontStyle, charSet, size, fontName));
}

// Starts at this item, so it covers the whole set when called on the root and just the rest of the
// chain when called on a later item. Of two styles with one name the earlier is found.
TOptionsItem* TOptionsItem::FindByName(std::string_view name) const {
    for (const TOptionsItem* item = this; item != nullptr; item = item->NextItem)
        if (item->Name == name) return const_cast<TOptionsItem*>(item);
    return nullptr;
}

// Styles with unlisted names share the kind kStyleNameCount, so asking for that kind gives the
// first of them.
TOptionsItem* TOptionsItem::FindByKind(std::uint8_t kind) const {
    for (const TOptionsItem* item = this; item != nullptr; item = item->NextItem)
        if (item->StyleKind == kind) return const_cast<TOptionsItem*>(item);
    return nullptr;
}

// The nearest style, this one included, whose flags hold the bit. Null means that no style on the
// way up sets the value, and the caller supplies a default. The step limit ends the walk even if
// the parent links form a ring.
const TOptionsItem* TOptionsItem::Setter(std::uint16_t bit) const {
    const TOptionsItem* item = this;
    for (int steps = 0; item != nullptr && steps < kMaxParentWalk; ++steps, item = item->ParentItem)
        if (item->Flags & bit) return item;
    return nullptr;
}

// Unlike Setter this gives no null: when nobody holds the bit, the walk stops at the topmost
// parent and its value counts although its flag is clear. "marked" would end at "List mode" in
// that case.
const TOptionsItem* TOptionsItem::Holder(std::uint16_t bit) const {
    const TOptionsItem* item = this;
    for (int steps = 0; !(item->Flags & bit) && item->ParentItem != nullptr && steps < kMaxParentWalk;
         ++steps)
        item = item->ParentItem;
    return item;
}

std::string TOptionsItem::GetFontName() const {
    const TOptionsItem* s = Setter(kOiFont);
    return s ? s->FontName : std::string();
}

// Follows the font bit, as GetFontName does, so name and character set come from the same style.
std::int32_t TOptionsItem::GetCharSet() const {
    const TOptionsItem* s = Setter(kOiFont);
    return s ? s->CharSet : 1;
}

std::int32_t TOptionsItem::GetFontSize() const {
    const TOptionsItem* s = Setter(kOiSize);
    return s ? s->FontSize : 9;
}

std::uint8_t TOptionsItem::GetFontStyle() const {
    const TOptionsItem* s = Setter(kOiStyle);
    return s ? s->FontStyle : 0;
}

// Colors and alignment go through Holder, so they need no fallback number.
std::uint32_t TOptionsItem::GetColor() const {
    return Holder(kOiColor)->Color;
}

std::uint32_t TOptionsItem::GetTextColor() const {
    return Holder(kOiTextColor)->TextColor;
}

std::int32_t TOptionsItem::GetAlign() const {
    return Holder(kOiAlign)->Align;
}

// Flattens a style: the getters collect what the source inherits, and the values are stored here
// directly. With the parent dropped, later lookups cannot leave this item. The chain links and the
// owned items of the target stay as they are.
void TOptionsItem::AssignResolved(const TOptionsItem& source) {
    Name = source.Name;
    StyleKind = source.StyleKind;
    FontName = source.GetFontName();
    FontSize = source.GetFontSize();
    FontStyle = source.GetFontStyle();
    Color = source.GetColor();
    TextColor = source.GetTextColor();
    Align = source.GetAlign();
    CharSet = source.CharSet;
    StyleName = source.StyleName;
    Flags = 0x7FFF;
    ParentItem = nullptr;
}

void TOptionsItem::AssignTree(const TOptionsItem& sourceRoot) {
    // ClearChain below would destroy the very items that are to be copied.
    if (&sourceRoot == this) return;
    ClearChain();
    // The root's fields are taken as stored, without looking at parents, and the copy has no
    // parent either.
    FontName = sourceRoot.FontName;
    FontSize = sourceRoot.FontSize;
    CharSet = sourceRoot.CharSet;
    FontStyle = sourceRoot.FontStyle;
    TextColor = sourceRoot.TextColor;
    Color = sourceRoot.Color;
    Align = sourceRoot.Align;
    Name = sourceRoot.Name;
    StyleKind = sourceRoot.StyleKind;
    StyleName = sourceRoot.StyleName;
    Flags = sourceRoot.Flags;
    ParentItem = nullptr;
    // Remembers each copy with its source, because parents can be linked only after all copies
    // exist.
    std::vector<std::pair<TOptionsItem*, const TOptionsItem*>> copies;
    for (const TOptionsItem* s = sourceRoot.NextItem; s != nullptr; s = s->NextItem) {
        std::unique_ptr<TOptionsItem> copy(new TOptionsItem);
        copy->AssignResolved(*s);
        // AssignResolved has set 0x7FFF. With the source's flags back, a value the style does not
        // set itself is inherited again, so a later change to the parent still reaches the copy.
        copy->Flags = s->Flags;
        copies.emplace_back(AppendItem(std::move(copy)), s);
    }
    // A parent may stand later in the chain than its child, hence the second pass. The link goes
    // by name into the new tree, not to the source's items; this relies on parent names being
    // unique, as the first match is taken.
    for (auto& [copy, source] : copies)
        if (source->ParentItem != nullptr) copy->ParentItem = FindByName(source->ParentItem->Name);
}

// Writes the style's own fields and flags, not the inherited values, so inheritance survives
// saving. A pointer means nothing in a file, so the parent is stored by name, and a style without
// one gets no such entry.
void TOptionsItem::SaveToEntry(TEntry& section) const {
    section.SetString("OIName", Name);
    // Low byte first: 0x4FFF is stored as FF 4F.
    const std::uint8_t flags[2] = {static_cast<std::uint8_t>(Flags & 0xFF),
                                   static_cast<std::uint8_t>(Flags >> 8)};
    section.SetBytes("OIFlags", 2, flags);
    if (ParentItem != nullptr) section.SetString("OIParentName", ParentItem->Name);
    section.SetInteger("OIAlign", Align);
    // The tree holds signed integers. A color with the top bit set is stored as a negative number,
    // and the opposite cast in LoadFromEntry gives the same bits back.
    section.SetInteger("OIColor", static_cast<std::int32_t>(Color));
    section.SetInteger("OITextColor", static_cast<std::int32_t>(TextColor));
    section.SetString("OIFontName", FontName);
    section.SetInteger("OIFontSize", FontSize);
    section.SetInteger("OICharSet", CharSet);
    section.SetBytes("OIFontStyle", 1, &FontStyle);
    section.SetString("OIStyleName", StyleName);
}

// An entry that is missing or of another type leaves the present value, so a style can be loaded
// over its defaults. ParentItem is not touched here; "OIParentName" has to be resolved by whoever
// holds the whole chain.
void TOptionsItem::LoadFromEntry(const TEntry& section) {
    if (const TEntry* e = section.Find("OIName", ekString)) {
        Name = e->GetStringValue();
        // The kind is not stored, so it must follow the name just read.
        StyleKind = StyleKindOfName(Name);
    }
    if (const TEntry* e = section.Find("OIFlags", ekBytes); e && e->Bytes.size() >= 2)
        Flags = static_cast<std::uint16_t>(e->Bytes[0] | e->Bytes[1] << 8);
    if (const TEntry* e = section.Find("OIAlign", ekInteger)) Align = e->IntValue;
    if (const TEntry* e = section.Find("OIColor", ekInteger)) Color = static_cast<std::uint32_t>(e->IntValue);
    if (const TEntry* e = section.Find("OITextColor", ekInteger))
        TextColor = static_cast<std::uint32_t>(e->IntValue);
    if (const TEntry* e = section.Find("OIStyleName", ekString)) StyleName = e->GetStringValue();
    // The exception to keeping old values: without this entry the character set goes back to 1.
    const TEntry* charSet = section.Find("OICharSet", ekInteger);
    CharSet = charSet ? charSet->IntValue : 1;
    if (const TEntry* e = section.Find("OIFontName", ekString)) FontName = e->GetStringValue();
    if (const TEntry* e = section.Find("OIFontSize", ekInteger)) FontSize = e->IntValue;
    if (const TEntry* e = section.Find("OIFontStyle", ekBytes); e && !e->Bytes.empty())
        FontStyle = e->Bytes[0];
}

// Parents are looked up at the moment of adding, so each parent's line must come before those of
// its children; a misplaced line raises no error and just leaves the style without a parent. Of
// the names in kStyleNames, "_header font" gets no style here. The caller owns the root and with
// it the whole set.
std::unique_ptr<TOptionsItem> BuildDefaultStyles() {
    constexpr std::uint32_t wt = clWindowTextSys, w = clWindowSys;
    // The root is a style itself as well as the head of the chain that owns the rest.
    std::unique_ptr<TOptionsItem> root =
        TOptionsItem::CreateStyle("_normal font", 0x7FFF, 0, wt, w, 0, 1, 9, "Arial");
    TOptionsItem& r = *root;
    r.AddStyle("_player font", "Arial", 0x7FFF, 0, wt, w, fsBold, 1, 9);
    r.AddStyle("_chess font", "VQ Chess", 0x7FFF, 0, wt, w, 0, 1, 9);
    r.AddStyle("_view chess font", "VQ Chess", 0x3FFF, 0, wt, w, 0, 1, 12);
    r.AddStyle("List mode", "Arial", 0x5FFF, 0, wt, w, 0, 1, 9);
    r.AddStyleUnder("column headers", "List mode", 0x0CFF, 0, wt, w, fsBold, 1, 9, "MS Sans Serif");
    r.AddStyleUnder("generic fields", "List mode", 0x3FF0, 0, wt, w, 0, 1, 0, "");
    r.AddStyleUnder("players", "List mode", 0x7FFF, 0, wt, w, 0, 1, 9, "Arial");
    r.AddStyleUnder("game result", "List mode", 0x7FFF, 0, wt, w, 0, 1, 9, "VQDialog");
    r.AddStyleUnder("place", "List mode", 0x3FF0, 0, wt, w, 0, 1, 0, "");
    r.AddStyleUnder("inline game notation", "List mode", 0x5FFF, 0, wt, w, 0, 1, 9, "VQ Chess");
    r.AddStyleUnder("marked", "List mode", 0x0C00, 0, 0xFF0000, w, 0, 1, 0, "");
    r.AddStyleUnder("deleted", "List mode", 0x0C00, 0, 0x000080, w, 0, 1, 0, "");
    r.AddStyleUnder("current cell", "List mode", 0x0F00, 0, 0xFF0000, w, 0, 1, 0, "");
    // Links the notation styles to the view font. A lookup from "highlight text 3" can climb
    // through "highlight text" and "Game notation" up to "_view chess font".
    r.AddStyleUnder("Game notation", "_view chess font", 0x0FAA, 0, wt, w, 0, 1, 0, "");
    r.AddStyleUnder("main body", "Game notation", 0x4FFF, 0, wt, w, 0, 1, 12, "VQ Chess");
    r.AddStyleUnder("1-st level variation", "Game notation", 0x4FFF, 0, 0x000080, w, 0, 1, 12, "VQ Chess");
    r.AddStyleUnder("simple variation", "Game notation", 0x4FFF, 0, 0x808000, w, 0, 1, 12, "VQ Chess");
    r.AddStyleUnder("Annotations", "Game notation", 0x4FFF, 0, 0x800000, w, 0, 1, 12, "VQ Chess");
    r.AddStyleUnder("highlight text", "Game notation", 0x0FFF, 0, 0x800000, w, fsBold, 1, 12, "VQ Chess");
    // The position is the digit in the style's name: "highlight text 3" gets 0xFF0000.
    constexpr std::uint32_t highlights[10] = {0x000000, 0x0000FF, 0x008000, 0xFF0000, 0x008080,
                                              0x800080, 0x808000, 0xFF00FF, 0x00FF00, 0x00FFFF};
    // The built names must match kStyleNames to get kinds 21 to 30.
    for (int i = 0; i < 10; ++i)
        r.AddStyleUnder("highlight text " + std::to_string(i), "highlight text", 0x0FFF, 0, highlights[i], w,
                        fsBold, 1, 12, "VQ Chess");
    r.AddStyleUnder("multiline variation", "Game notation", 0x4FFF, 0, 0xFF0000, w, 0, 1, 12, "VQ Chess");
    r.AddStyleUnder("selection", "Game notation", 0x0F00, 0, clHighlightTextSys, clHighlightSys, 0, 1, 0, "");
    r.AddStyleUnder("after game", "Game notation", 0x4FFF, 0, wt, w, 0, 1, 12, "VQ Chess");
    r.AddStyleUnder("evaluation", "Game notation", 0x4FFF, 0, wt, w, fsBold, 1, 12, "VQ Chess");
    // The one default style with character set 2; the others use 1.
    r.AddStyle("Diagram", "KVDiagram", 0x4CFF, 0, wt, w, 0, 2, 12);
    r.AddStyle("_Game print header", "", 0x0F30, 0, wt, w, 0, 1, 0);
    // These three need "_Game print header" from the line above as their parent.
    for (const char* line : {"_1-st line pattern", "_2-nd line pattern", "_3-rd line pattern"})
        r.AddStyleUnder(line, "_Game print header", 0x7FFF, 0, wt, w, 0, 1, 9, "VQ Chess");
    // Its flags are zero, so Setter passes over it. As the topmost parent it still supplies its
    // two colors through Holder to a child that lacks the color bit.
    r.AddStyle("Board colors", "", 0x0000, 0, 0xFFFFFF, 0xFFFFFF, 0, 1, 0);
    r.AddStyleUnder("background for black and white board", "Board colors", 0x0300, 0, 0xFFFFFF, 0xFFFFFF, 0,
                    1, 0, "");
    r.AddStyleUnder("color of dark squares for colored board", "Board colors", 0x0300, 0, 0x808000, 0x008080,
                    0, 1, 0, "");
    r.AddStyleUnder("color of light squares for colored board", "Board colors", 0x0300, 0, 0xFFFFFF, 0x00FFFF,
                    0, 1, 0, "");
    return root;
}

}  // namespace vqclient
