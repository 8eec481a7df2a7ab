// Display styles: the 43 default styles resolved, lookups, copies and the
// key-tree form.
#include "client/TOptionsItem.h"

#include <gtest/gtest.h>

#include "client/TRegistry.h"

namespace vqclient {
namespace {

constexpr std::uint32_t WT = clWindowTextSys, W = clWindowSys;

// What the getters should return once parents are followed, not what the fields hold. "selection",
// for example, has an empty FontName and a FontSize of 0 of its own, but resolves to "VQ Chess" 12
// through "Game notation".
struct Resolved {
    const char* Name;
    const char* Font;
    int Size;
    int CharSet;
    int Style;
    std::uint32_t Text;
    std::uint32_t Background;
};

// The default styles in chain order, as their users see them.
const Resolved kDefaults[] = {
    {"_normal font", "Arial", 9, 1, 0, WT, W},
    {"_player font", "Arial", 9, 1, fsBold, WT, W},
    {"_chess font", "VQ Chess", 9, 1, 0, WT, W},
    {"_view chess font", "VQ Chess", 12, 1, 0, WT, W},
    {"List mode", "Arial", 9, 1, 0, WT, W},
    {"column headers", "MS Sans Serif", 9, 1, fsBold, WT, W},
    {"generic fields", "Arial", 9, 1, 0, WT, W},
    {"players", "Arial", 9, 1, 0, WT, W},
    {"game result", "VQDialog", 9, 1, 0, WT, W},
    {"place", "Arial", 9, 1, 0, WT, W},
    {"inline game notation", "VQ Chess", 9, 1, 0, WT, W},
    {"marked", "Arial", 9, 1, 0, 0xFF0000, W},
    {"deleted", "Arial", 9, 1, 0, 0x000080, W},
    {"current cell", "Arial", 9, 1, 0, 0xFF0000, W},
    {"Game notation", "VQ Chess", 12, 1, 0, WT, W},
    {"main body", "VQ Chess", 12, 1, 0, WT, W},
    {"1-st level variation", "VQ Chess", 12, 1, 0, 0x000080, W},
    {"simple variation", "VQ Chess", 12, 1, 0, 0x808000, W},
    {"Annotations", "VQ Chess", 12, 1, 0, 0x800000, W},
    {"highlight text", "VQ Chess", 12, 1, fsBold, 0x800000, W},
    {"highlight text 0", "VQ Chess", 12, 1, fsBold, 0x000000, W},
    {"highlight text 1", "VQ Chess", 12, 1, fsBold, 0x0000FF, W},
    {"highlight text 2", "VQ Chess", 12, 1, fsBold, 0x008000, W},
    {"highlight text 3", "VQ Chess", 12, 1, fsBold, 0xFF0000, W},
    {"highlight text 4", "VQ Chess", 12, 1, fsBold, 0x008080, W},
    {"highlight text 5", "VQ Chess", 12, 1, fsBold, 0x800080, W},
    {"highlight text 6", "VQ Chess", 12, 1, fsBold, 0x808000, W},
    {"highlight text 7", "VQ Chess", 12, 1, fsBold, 0xFF00FF, W},
    {"highlight text 8", "VQ Chess", 12, 1, fsBold, 0x00FF00, W},
    {"highlight text 9", "VQ Chess", 12, 1, fsBold, 0x00FFFF, W},
    {"multiline variation", "VQ Chess", 12, 1, 0, 0xFF0000, W},
    {"selection", "VQ Chess", 12, 1, 0, clHighlightTextSys, clHighlightSys},
    {"after game", "VQ Chess", 12, 1, 0, WT, W},
    {"evaluation", "VQ Chess", 12, 1, fsBold, WT, W},
    {"Diagram", "KVDiagram", 12, 2, 0, WT, W},
    {"_Game print header", "", 9, 1, 0, WT, W},
    {"_1-st line pattern", "VQ Chess", 9, 1, 0, WT, W},
    {"_2-nd line pattern", "VQ Chess", 9, 1, 0, WT, W},
    {"_3-rd line pattern", "VQ Chess", 9, 1, 0, WT, W},
    {"Board colors", "", 9, 1, 0, 0xFFFFFF, 0xFFFFFF},
    {"background for black and white board", "", 9, 1, 0, 0xFFFFFF, 0xFFFFFF},
    {"color of dark squares for colored board", "", 9, 1, 0, 0xFFFFFF, 0x008080},
    {"color of light squares for colored board", "", 9, 1, 0, 0xFFFFFF, 0x00FFFF},
};

// Walks the chain from root through NextItem, in step with the table, so a style that is added,
// dropped or moved shows up here. The ASSERT_NE stops the walk before a null item is used.
void ExpectResolved(const TOptionsItem& root, const char* where) {
    const TOptionsItem* item = &root;
    for (const Resolved& r : kDefaults) {
        ASSERT_NE(item, nullptr) << where << ": chain ends before " << r.Name;
        const std::string at = std::string(where) + ": " + r.Name;
        EXPECT_EQ(item->Name, r.Name) << at;
        EXPECT_EQ(item->GetFontName(), r.Font) << at;
        EXPECT_EQ(item->GetFontSize(), r.Size) << at;
        EXPECT_EQ(item->GetCharSet(), r.CharSet) << at;
        EXPECT_EQ(item->GetFontStyle(), r.Style) << at;
        EXPECT_EQ(item->GetTextColor(), r.Text) << at;
        EXPECT_EQ(item->GetColor(), r.Background) << at;
        EXPECT_EQ(item->GetAlign(), 0) << at;
        EXPECT_EQ(item->StyleKind, StyleKindOfName(r.Name)) << at;
        // 44 is the kind of any unknown name. Without this check a default name missing from the
        // kind table would pass the line above, with 44 on both sides.
        EXPECT_LT(item->StyleKind, 44) << at;
        item = item->NextItem;
    }
    // The chain must end together with the table; an extra style at the end would otherwise go
    // unseen.
    EXPECT_EQ(item, nullptr) << where;
}

TEST(TOptionsItem, DefaultStylesResolve) {
    const auto root = BuildDefaultStyles();
    ExpectResolved(*root, "defaults");
    // The root is itself the first style, so its FirstItem is the second row of the table, and
    // LastItem is the end of the whole chain.
    EXPECT_EQ(root->FirstItem->Name, "_player font");
    EXPECT_EQ(root->LastItem->Name, "color of light squares for colored board");
    // Only the styles with bit 0x4000 carry their name as style name.
    EXPECT_EQ(root->FindByName("main body")->StyleName, "main body");
    EXPECT_EQ(root->FindByName("highlight text")->StyleName, "");
}

TEST(TOptionsItem, Lookups) {
    const auto root = BuildDefaultStyles();
    // Kinds are not positions in the chain. Kind 4 has no style here, so later styles sit one
    // place before their kind: "Diagram" is at place 34, counted from 0, but has kind 35.
    EXPECT_EQ(root->FindByKind(4), nullptr);  // "_header font" is no default style
    EXPECT_EQ(root->FindByKind(0), root.get());
    EXPECT_EQ(root->FindByKind(35)->Name, "Diagram");
    // Names are matched with case, here and in StyleKindOfName below.
    EXPECT_EQ(root->FindByName("diagram"), nullptr);
    EXPECT_EQ(root->FindByName("Diagram")->StyleKind, 35);
    EXPECT_EQ(root->FindByName("generic fields")->ParentItem, root->FindByName("List mode"));
    EXPECT_EQ(StyleKindOfName("My style"), 44);
    EXPECT_EQ(StyleKindOfName("DIAGRAM"), 44);
    // The flags hold just the style name bit, so the font "X" and size 10 given here do not count.
    // With no parent to ask either, the getters fall back to an empty name and size 9.
    auto own = TOptionsItem::CreateStyle("My style", 0x4000, 2, 1, 2, 0, 1, 10, "X");
    EXPECT_EQ(own->StyleKind, 44);
    EXPECT_EQ(own->StyleName, "My style");
    EXPECT_EQ(own->GetAlign(), 2);  // no parent: its own value
    EXPECT_EQ(own->GetFontName(), "");
    EXPECT_EQ(own->GetFontSize(), 9);
    // A style under a name not in the chain has no parent.
    EXPECT_EQ(root->AddStyleUnder("orphan", "nowhere", 0, 0, 0, 0, 0, 1, 0, "")->ParentItem, nullptr);
}

TEST(TOptionsItem, AssignTreeResolvesAlike) {
    const auto source = BuildDefaultStyles();
    // The target starts with a name and a child of its own, to show that AssignTree replaces the
    // old chain instead of adding to it.
    auto copy = TOptionsItem::CreateStyle("old", 0, 0, 0, 0, 0, 1, 0, "");
    copy->AddStyle("dropped", "", 0, 0, 0, 0, 0, 1, 0);
    copy->AssignTree(*source);
    ExpectResolved(*copy, "copy");
    // The copy keeps the flags as they were, so its styles still inherit; the values are not
    // flattened as AssignResolved does below.
    EXPECT_EQ(copy->FindByName("Game notation")->Flags, 0x0FAA);
    // Parents must point into the copy itself. A pointer into the source chain would resolve alike
    // for now, but would dangle once the source is gone.
    EXPECT_EQ(copy->FindByName("Game notation")->ParentItem, copy->FindByName("_view chess font"));
    EXPECT_EQ(copy->FindByName("dropped"), nullptr);

    TOptionsItem& target = *copy->FindByName("Diagram");
    // Takes the values as the source's getters give them and sets the flags to 0x7FFF, so the
    // target needs no parent and loses its link. It also takes on the source's kind, 7 in place of
    // 35.
    target.AssignResolved(*source->FindByName("generic fields"));
    EXPECT_EQ(target.Flags, 0x7FFF);
    EXPECT_EQ(target.FontName, "Arial");
    EXPECT_EQ(target.FontSize, 9);
    EXPECT_EQ(target.StyleKind, 7);
    EXPECT_EQ(target.ParentItem, nullptr);
}

TEST(TOptionsItem, KeyTreeRoundTrip) {
    const auto root = BuildDefaultStyles();
    // "selection" sets its colours but inherits its font, so the trip covers both set and unset
    // values.
    const TOptionsItem& source = *root->FindByName("selection");
    TRegistry tree;
    TEntry& section = *tree.Root().AddSection("Style");
    source.SaveToEntry(section);
    std::vector<std::string> keys;
    for (const TEntry* e = section.FirstChild(); e; e = e->Next()) keys.push_back(e->Name);
    // The key order is part of the form. Unset values are written too: OIFontName is there
    // although this style has no font of its own.
    EXPECT_EQ(keys, (std::vector<std::string>{"OIName", "OIFlags", "OIParentName", "OIAlign", "OIColor",
                                              "OITextColor", "OIFontName", "OIFontSize", "OICharSet",
                                              "OIFontStyle", "OIStyleName"}));
    // Flags are stored as two bytes, low byte first: 0x0F00 becomes 00 0F.
    EXPECT_EQ(section.Find("OIFlags", ekBytes)->Bytes, (std::vector<std::uint8_t>{0x00, 0x0F}));
    EXPECT_EQ(section.Find("OIParentName", ekString)->GetStringValue(), "Game notation");

    TRegistry back;
    back.LoadFromText(tree.SaveToText());
    // Each starting value differs from the saved one, so a key that the loader skips shows up in
    // the checks below.
    auto loaded = TOptionsItem::CreateStyle("x", 0, 5, 6, 7, 3, 4, 8, "y");
    loaded->LoadFromEntry(*back.Root().Find("Style", ekSection, true));
    EXPECT_EQ(loaded->Name, "selection");
    // The kind has no key of its own; it follows from the loaded name.
    EXPECT_EQ(loaded->StyleKind, 32);
    EXPECT_EQ(loaded->Flags, 0x0F00);
    EXPECT_EQ(loaded->Align, 0);
    EXPECT_EQ(loaded->Color, clHighlightSys);
    EXPECT_EQ(loaded->TextColor, clHighlightTextSys);
    EXPECT_EQ(loaded->FontName, "");
    EXPECT_EQ(loaded->FontSize, 0);
    EXPECT_EQ(loaded->CharSet, 1);
    EXPECT_EQ(loaded->FontStyle, 0);
    EXPECT_EQ(loaded->ParentItem, nullptr);  // not restored here

    // Keys of another kind, or too short, leave the value as it was.
    TRegistry odd;
    // OIFlags has one byte where two are needed, OIFontStyle has none, and OITextColor is missing
    // altogether. The others, such as a string for OIAlign, are of the wrong kind.
    odd.LoadFromText(
        "OIName,0=5\nOIFlags,5=1,7\nOIAlign,3=x\nOIColor,2=TRUE\nOIFontName,0=1\nOIFontSize,3=12\n"
        "OIFontStyle,5=0,\nOIStyleName,0=1\nOICharSet,3=2\n");
    // CharSet starts as 4, so the check at the end can tell a reset to 1 from a value left alone;
    // it is the one field here that does not keep its old value.
    auto kept = TOptionsItem::CreateStyle("keep", 0x1234, 5, 6, 7, 3, 4, 8, "font");
    kept->LoadFromEntry(odd.Root());
    EXPECT_EQ(kept->Name, "keep");
    EXPECT_EQ(kept->Flags, 0x1234);
    EXPECT_EQ(kept->Align, 5);
    EXPECT_EQ(kept->Color, 7u);
    EXPECT_EQ(kept->TextColor, 6u);
    EXPECT_EQ(kept->FontName, "font");
    EXPECT_EQ(kept->FontSize, 8);
    EXPECT_EQ(kept->FontStyle, 3);
    EXPECT_EQ(kept->CharSet, 1);  // no integer "OICharSet": 1
}

TEST(TOptionsItem, ParentLoopsEnd) {
    auto root = TOptionsItem::CreateStyle("a", 0, 0, 0, 0, 0, 1, 0, "");
    TOptionsItem* b = root->AddStyleUnder("b", "a", 0, 0, 0, 0, 0, 1, 0, "");
    // Closes the loop: b has a as parent, and a now has b. Neither sets a flag, so no style on the
    // way ends the search. The getters must give up by themselves and return the fallbacks, an
    // empty name and size 9, instead of running on for ever.
    root->ParentItem = b;
    EXPECT_EQ(b->GetFontName(), "");
    EXPECT_EQ(b->GetFontSize(), 9);
    EXPECT_EQ(b->GetColor(), 0u);
}

}  // namespace
}  // namespace vqclient
