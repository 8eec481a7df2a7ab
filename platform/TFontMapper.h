// TFontMapper: which text draws each character of the figurine font
// "VQ Chess" in another font, as "fonts.ini" beside the program defines it.
// Section [VQ Chess] names each symbol with its character code; a section
// named after another font gives the text (its first 3 characters) that
// draws the symbol in that font.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

namespace vqplatform {

class TFontMapper {
public:
    // Reads the symbol codes of the file at `iniPath` (a missing file has
    // none).
    explicit TFontMapper(std::string iniPath = DefaultFontsIni());

    // The default map and, when the file has a section of that name, its
    // texts.
    void LoadFont(const std::string& fontName);
    // "~" gives the character of code 20; any other its map entry.
    std::string MapChar(char c) const;

    // "fonts.ini" in the program's folder.
    static std::string DefaultFontsIni();

    std::array<std::string, 256> CharMap;
    std::bitset<256> SymbolChars;
    std::string FontName = "VQ Chess";
    std::uint8_t CharSet = 1;

private:
    void AddSymbolCodes();

    std::string iniPath_;
};

}  // namespace vqplatform
