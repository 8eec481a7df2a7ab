// Reading "fonts.ini" into the figurine map.
#include "platform/TFontMapper.h"

#include <unistd.h>

#include <climits>

#include "base/TIniFile.h"

namespace vqplatform {
namespace {

// Reads the ini file into a map from characters to the text that draws them in another font. This
// section lists the symbols and their codes, and the chosen font's section gives texts under the
// same keys. The constructor fills only SymbolChars; the CharMap entries are empty until LoadFont
// runs, so call it before MapChar.
constexpr const char* kChessSection = "VQ Chess";

void DefaultMap(std::array<std::string, 256>& map) {
    for (int c = 0; c < 256; ++c) map[c] = c < 32 ? std::string(" ") : std::string(1, static_cast<char>(c));
}

}  // namespace

std::string TFontMapper::DefaultFontsIni() {
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the length comes from n. If it fails, the folder stays
    // empty and the name is relative to the current directory.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string folder;
    if (n > 0) {
        folder.assign(buffer, static_cast<std::size_t>(n));
        folder.erase(folder.find_last_of('/') + 1);
    }
    return folder + "fonts.ini";
}

TFontMapper::TFontMapper(std::string iniPath) : iniPath_(std::move(iniPath)) {
    AddSymbolCodes();
}

void TFontMapper::AddSymbolCodes() {
    const vqbase::TIniFile ini(iniPath_);
    for (const std::string& key : ini.ReadSection(kChessSection)) {
        const int v = ini.ReadInteger(kChessSection, key, 0);
        // The double remainder brings any value into 0 to 255: 300 gives 44 and -3 gives 253.
        SymbolChars.set(static_cast<std::size_t>(((v % 256) + 256) % 256));
    }
    // 0 is also the default passed to ReadInteger, so code 0 does not count as a symbol.
    SymbolChars.reset(0);
}

void TFontMapper::LoadFont(const std::string& fontName) {
    // Resetting the map first removes the texts of a font loaded earlier.
    DefaultMap(CharMap);
    FontName = fontName;
    const vqbase::TIniFile ini(iniPath_);
    if (!ini.SectionExists(fontName)) return;
    if (fontName == kChessSection) {
        AddSymbolCodes();
        return;
    }
    SymbolChars.reset();
    for (const std::string& key : ini.ReadSection(kChessSection)) {
        const int v = ini.ReadInteger(kChessSection, key, 0);
        const int c = ((v % 256) + 256) % 256;
        SymbolChars.set(static_cast<std::size_t>(c));
        // A key the font's section lacks maps to its own character, even below 32, where the
        // default map has a space.
        CharMap[static_cast<std::size_t>(c)] = ini.ValueExists(fontName, key)
                                                   ? ini.ReadString(fontName, key, "").substr(0, 3)
                                                   : std::string(1, static_cast<char>(c));
    }
    SymbolChars.reset(0);
}

std::string TFontMapper::MapChar(char c) const {
    if (c == '~') return std::string(1, static_cast<char>(20));
    // char may be signed; the cast keeps the index within 0 to 255.
    return CharMap[static_cast<std::uint8_t>(c)];
}

}  // namespace vqplatform
