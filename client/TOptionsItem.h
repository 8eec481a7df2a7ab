// Display styles of the game text and its printing: named styles (font,
// size, character set, style, colours, alignment) in a chain kept by a root
// style, each inheriting what it does not set itself from its parent style.
// The flag bits say which attributes a style sets: 0x0001 font name and
// character set, 0x0004 size, 0x0010 font style, 0x0100 background colour,
// 0x0400 text colour, 0x1000 alignment, 0x4000 the style name taken from
// the name. Colours are 0x00BBGGRR or system colours (top bit set).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vqclient {

class TEntry;

inline constexpr std::uint16_t kOiFont = 0x0001, kOiSize = 0x0004, kOiStyle = 0x0010, kOiColor = 0x0100,
                               kOiTextColor = 0x0400, kOiAlign = 0x1000, kOiStyleName = 0x4000;
// Font style bits.
inline constexpr std::uint8_t fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;
// System colours used by the default styles.
inline constexpr std::uint32_t clWindowTextSys = 0x80000008, clWindowSys = 0x80000005,
                               clHighlightSys = 0x8000000D, clHighlightTextSys = 0x8000000E;

inline constexpr int kStyleNameCount = 44;
// The style names by kind number 0 to 43.
extern const char* const kStyleNames[kStyleNameCount];
// The kind of a style name; 44 when it is not in the table.
std::uint8_t StyleKindOfName(std::string_view name);

class TOptionsItem {
public:
    // A style with those values, no parent and no chain.
    static std::unique_ptr<TOptionsItem> CreateStyle(std::string_view name, std::uint16_t flags,
                                                     std::int32_t align, std::uint32_t textColor,
                                                     std::uint32_t color, std::uint8_t fontStyle,
                                                     std::int32_t charSet, std::int32_t size,
                                                     std::string_view fontName);
    virtual ~TOptionsItem();
    TOptionsItem(const TOptionsItem&) = delete;
    TOptionsItem& operator=(const TOptionsItem&) = delete;

    // Make a style and append it to this root's chain; the second under the
    // chain's style of that name (none when there is none).
    TOptionsItem* AddStyle(std::string_view name, std::string_view fontName, std::uint16_t flags,
                           std::int32_t align, std::uint32_t textColor, std::uint32_t color,
                           std::uint8_t fontStyle, std::int32_t charSet, std::int32_t size);
    TOptionsItem* AddStyleUnder(std::string_view name, std::string_view parentName, std::uint16_t flags,
                                std::int32_t align, std::uint32_t textColor, std::uint32_t color,
                                std::uint8_t fontStyle, std::int32_t charSet, std::int32_t size,
                                std::string_view fontName);
    TOptionsItem* AppendItem(std::unique_ptr<TOptionsItem> item);
    TOptionsItem* AppendUnder(std::string_view parentName, std::unique_ptr<TOptionsItem> item);

    // From this item along the chain: the first of that exact name, or of
    // that kind; null when none.
    TOptionsItem* FindByName(std::string_view name) const;
    TOptionsItem* FindByKind(std::uint8_t kind) const;

    // Resolved through the parents: the first item up the line that sets
    // the attribute; with none, the defaults "", 1, 9 and no style.
    std::string GetFontName() const;
    std::int32_t GetCharSet() const;
    std::int32_t GetFontSize() const;
    std::uint8_t GetFontStyle() const;
    // The own value when set here or without a parent, else the parent's.
    std::uint32_t GetColor() const;
    std::uint32_t GetTextColor() const;
    std::int32_t GetAlign() const;

    // This root's values, then a resolved copy of each chain item, linked
    // afterwards to the copies of their parents by name.
    virtual void AssignTree(const TOptionsItem& sourceRoot);
    // Name, kind, the resolved font and colours, alignment, the own
    // character set and style name; flags 0x7FFF, no parent, no chain.
    virtual void AssignResolved(const TOptionsItem& source);
    virtual void SaveToEntry(TEntry& section) const;
    // Each key is taken only of the kind SaveToEntry writes and with the
    // bytes it needs; otherwise the value stays ("OICharSet" missing: 1).
    virtual void LoadFromEntry(const TEntry& section);

    std::string FontName;
    std::int32_t FontSize = 0;
    std::int32_t CharSet = 1;
    std::uint8_t FontStyle = 0;
    std::uint32_t TextColor = 0;
    std::uint32_t Color = 0;
    std::int32_t Align = 0;
    TOptionsItem* FirstItem = nullptr;
    TOptionsItem* LastItem = nullptr;
    TOptionsItem* ParentItem = nullptr;
    TOptionsItem* NextItem = nullptr;
    std::string Name;
    std::uint8_t StyleKind = kStyleNameCount;
    std::string StyleName;
    std::uint16_t Flags = 0;

protected:
    TOptionsItem() = default;

private:
    // The item that sets the bit, walking up at most as far as the chain
    // is long (a parent loop ends there); null when none does.
    const TOptionsItem* Setter(std::uint16_t bit) const;
    // The own value's holder for the colour and alignment rule.
    const TOptionsItem* Holder(std::uint16_t bit) const;
    void ClearChain();

    std::vector<std::unique_ptr<TOptionsItem>> owned_;
};

// The program's 43 default styles, rooted in "_normal font".
std::unique_ptr<TOptionsItem> BuildDefaultStyles();

}  // namespace vqclient
