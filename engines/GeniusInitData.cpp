// The Genius engine's description file and initial data.
#include "engines/GeniusInitData.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "base/Files.h"
#include "base/TIniFile.h"
#include "base/Text.h"
#include "engines/EngineDebug.h"
#include "engines/EnginesIni.h"

namespace vqengines {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHexUpper(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F');
}
// Takes both letter cases because CompileInitData passes lower-case digits, while HexToBytes
// admits upper case alone. A character that is no hexadecimal digit counts as 0, so the callers
// filter first.
int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The block text: lines from the one starting "INIT {" up to and including
// the first starting "}", trimmed and joined with blanks, comments dropped.
std::string BlockText(std::string_view fileText) {
    std::string block;
    bool inBlock = false;
    while (!fileText.empty()) {
        const std::size_t end = fileText.find('\n');
        // find gives npos on a last line without a newline; substr then takes the whole rest, and
        // the next statement empties fileText, which ends the loop.
        std::string_view line = fileText.substr(0, end);
        fileText = end == std::string_view::npos ? std::string_view() : fileText.substr(end + 1);
        if (const std::size_t comment = line.find("//"); comment != std::string_view::npos)
            line = line.substr(0, comment);
        if (!inBlock) {
            // A "}" at the start of a line ahead of any "INIT {" ends the search, and the block
            // comes back empty.
            if (StartsWith(line, "}")) break;
            if (!StartsWith(line, "INIT {")) continue;
            inBlock = true;
        }
        // Trimming comes after the search for "INIT {", which must therefore stand at the very
        // start of its line, but before the test for "}", which may be indented.
        line = vqbase::Trim(line, vqbase::Blanks::LineBlanks);
        if (!block.empty()) block += ' ';
        block += line;
        if (StartsWith(line, "}")) break;
    }
    return block;
}

// Blanks and other layout characters fail this test, so a data item shrinks to what
// CompileInitData reads. "[" is absent because ReadInitItems lets it through itself.
bool KeptInData(char c) {
    return std::string_view("#$%-:,]BbLlWw").find(c) != std::string_view::npos || IsDigit(c) ||
           (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

bool HexToBytes(std::string_view text, std::span<std::uint8_t> buffer) {
    // The whole text is checked before the first byte is written, so a refused text leaves the
    // buffer as it was.
    if (!std::all_of(text.begin(), text.end(), IsHexUpper)) {
        DebugLine("Initial data not hexadecimal: " + std::string(text));
        return false;
    }
    // The division drops an odd last digit: "1F0" gives n = 1 and the single byte 1 * 16 + 15 =
    // 31.
    const std::size_t n = std::min(text.size() / 2, buffer.size());
    for (std::size_t i = 0; i < n; ++i)
        buffer[i] = static_cast<std::uint8_t>(HexValue(text[2 * i]) * 16 + HexValue(text[2 * i + 1]));
    return true;
}

long long ReadBinaryDigits(std::string_view text) {
    unsigned long long value = 0;
    for (const char c : text)
        if (c == '0' || c == '1') value = value << 1 | static_cast<unsigned>(c - '0');
    return static_cast<long long>(value);
}

// Walks the item once, collecting a value until "," or "]" writes it. "[#B:1,2,$W:10]" gives the
// bytes 01 02 10 00: two decimal bytes, then hexadecimal 10 as a two-byte word, low byte first.
void CompileInitData(std::string_view text, std::span<std::uint8_t> buffer) {
    std::size_t i = text.find('[');
    if (i == std::string_view::npos) return;
    ++i;
    // size stays 0 until the first "#", "$" or "%" mark, so numbers ahead of one put no bytes into
    // the buffer.
    int radix = 0, size = 0;
    std::size_t at = 0;
    std::string value;
    int character = -1;
    // Writes the pending value and clears it. A quoted character takes one byte whatever the size
    // is. With nothing pending, as between two commas, no byte is written and the position stays.
    auto write = [&]() {
        if (character >= 0) {
            if (at < buffer.size()) buffer[at] = static_cast<std::uint8_t>(character);
            // The position moves on past the buffer's end too; the bounds test before the store is
            // what keeps surplus values out.
            ++at;
        } else if (!value.empty()) {
            unsigned long long v = 0;
            if (radix == 2) {
                v = static_cast<unsigned long long>(ReadBinaryDigits(value));
            } else if (radix == 10 || radix == 16) {
                const bool negative = value[0] == '-';
                for (const char c : std::string_view(value).substr(negative ? 1 : 0)) {
                    // A second minus sign ends the number, and so does a letter in a decimal
                    // value; the digits read up to there count.
                    if (c == '-' || (radix == 10 && !IsDigit(c))) break;
                    v = v * static_cast<unsigned>(radix) + static_cast<unsigned>(HexValue(c));
                }
                // Negation in unsigned arithmetic gives two's complement: -2 becomes FE as one
                // byte and FE FF as two.
                if (negative) v = 0 - v;
            } else {
                v = static_cast<unsigned char>(value[0]);
            }
            for (int b = 0; b < size; ++b, ++at)
                if (at < buffer.size()) buffer[at] = static_cast<std::uint8_t>(v >> (8 * b));
        }
        character = -1;
        value.clear();
    };
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '#' || c == '$' || c == '%') {
            radix = c == '#' ? 10 : c == '$' ? 16 : 2;
            if (i + 1 < text.size()) {
                // Clearing bit 0x20 turns a lower-case letter into upper case, so "b" and "B" both
                // mean one byte. With none of the three letters after the mark, the former size
                // stays in force.
                const char s = static_cast<char>(text[i + 1] & ~0x20);
                size = s == 'B' ? 1 : s == 'W' ? 2 : s == 'L' ? 4 : size;
            }
            const std::size_t colon = text.find(':', i + 1);
            // Without a colon the type mark is incomplete: compiling ends and a value still
            // pending is not written.
            if (colon == std::string_view::npos) break;
            i = colon;
        } else if (c == '\'') {
            // The quote has no closing partner: "['A,'B]" gives 41 42. The character after it is
            // taken as it is, so even "," and "]" can be data.
            if (++i < text.size()) character = static_cast<unsigned char>(text[i]);
        } else if (c == '-' || IsDigit(c) || (c >= 'a' && c <= 'f')) {
            value += c;
        } else if (c == ',') {
            write();
        } else if (c == ']') {
            write();
            return;
        }
    }
}

// Cuts the block into items: INIT { "lib", 5, 16, [#B:1] } gives "lib", "5", "16" and "[#B:1]".
// The "}" that ends the items may stand on the same line, although BlockText then reads on to a
// line starting with "}".
std::vector<std::string> ReadInitItems(std::string_view fileText) {
    const std::string block = BlockText(fileText);
    std::vector<std::string> items;
    std::size_t i = 0;
    const std::size_t n = block.size();
    // Past the item's end: to a "," (true, more items) or "}" (false).
    auto skipToEnd = [&]() {
        while (i < n && block[i] != ',' && block[i] != '}') ++i;
        if (i >= n) return false;
        // Steps over the character it stopped at, so that the main loop continues behind the
        // comma.
        return block[i++] == ',';
    };
    while (i < n) {
        const char c = block[i];
        if (c == '}') break;
        if (c == '"') {
            std::string s;
            bool closed = false;
            ++i;
            while (i < n) {
                const char d = block[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    s += d;
                } else if (i < n && (IsDigit(block[i]) || block[i] == '-')) {
                    // The character after the digits is read as itself.
                    std::string digits;
                    while (i < n && (IsDigit(block[i]) || block[i] == '-')) digits += block[i++];
                    // The digits are a character code in decimal: \65 adds "A". A run that
                    // InitNumber cannot convert, such as 6-5, adds a zero character.
                    s += static_cast<char>(InitNumber(digits));
                } else if (i < n) {
                    // Other escaped characters stand for themselves, which is how a quote or a
                    // backslash gets into a string.
                    s += block[i++];
                }
            }
            // An unfinished string still becomes an item, with what was read of it; reading then
            // stops.
            items.push_back(std::move(s));
            if (!closed) {
                DebugLine("String not complete");
                break;
            }
            if (!skipToEnd()) break;
        } else if (c == '[') {
            std::string s;
            bool closed = false;
            // i still points at the "[", so the bracket becomes the first character of the item,
            // where CompileInitData looks for it.
            while (i < n) {
                const char d = block[i++];
                if (d == '\'') {
                    s += d;
                    // The character behind a quote goes round the filter, so a blank or a "]"
                    // survives as data and does not close the item.
                    if (i < n) s += block[i++];
                } else if (d == '[' || KeptInData(d)) {
                    s += d;
                    if (d == ']') {
                        closed = true;
                        break;
                    }
                }
            }
            items.push_back(std::move(s));
            if (!closed || !skipToEnd()) break;
        } else if (IsDigit(c) || c == '-') {
            std::string s;
            while (i < n && block[i] != ',' && block[i] != '}') {
                // Other characters between the digits are dropped, so "1 024" is kept as "1024".
                if (IsDigit(block[i]) || block[i] == '-') s += block[i];
                ++i;
            }
            items.push_back(std::move(s));
            if (i >= n || block[i++] == '}') break;
        } else {
            // Passes over the blanks and the letters of "INIT {". A comma with no item before it
            // is passed over as well and adds no empty item, so the items behind it move down one
            // index.
            ++i;
        }
    }
    return items;
}

long long InitNumber(std::string_view item) {
    long long value = 0;
    // The whole item has to convert: "12-3" stops at the second minus sign and gives 0, as do an
    // empty item and a number too large for long long.
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
    return error == std::errc() && end == item.data() + item.size() ? value : 0;
}

namespace {

// Takes no lock itself: ReadInitOverride and LoadInitData both hold EnginesIniLock() when they
// call it.
std::optional<std::vector<std::uint8_t>> OverrideLocked(const std::string& iniPath,
                                                        std::string_view section) {
    if (iniPath.empty() || !vqbase::FileExists(iniPath)) return std::nullopt;
    vqbase::TIniFile ini(iniPath);
    if (!ini.SectionExists(section)) return std::nullopt;
    const std::string data = ini.ReadString(section, "data", "");
    if (data.empty()) return std::nullopt;
    std::vector<std::uint8_t> bytes(data.size() / 2);
    if (!HexToBytes(data, bytes)) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadInitOverride(const std::string& iniPath,
                                                          std::string_view section) {
    std::lock_guard lock(EnginesIniLock());
    return OverrideLocked(iniPath, section);
}

std::optional<TGeniusInitData> LoadInitData(const std::string& descriptionFile, std::string_view section,
                                            const std::string& iniPath) {
    std::lock_guard lock(EnginesIniLock());
    std::vector<std::uint8_t> bytes;
    if (!vqbase::ReadWholeFile(descriptionFile, bytes, 1 << 20).Ok) {
        DebugLine("Engine description not readable: " + descriptionFile);
        return std::nullopt;
    }
    const std::vector<std::string> items =
        ReadInitItems(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Fewer than three items count as size 0, which is accepted and gives an empty Data.
    const long long size = items.size() > 2 ? InitNumber(items[2]) : 0;
    // Must come before the assign below, where a negative size cast to size_t would ask for a huge
    // buffer.
    if (size < 0 || size > kGeniusMaxInitData) {
        DebugLine("Engine description gives a bad data size: " + descriptionFile);
        return std::nullopt;
    }
    TGeniusInitData result;
    const std::string name = items.empty() ? std::string() : items[0];
    if (name.find(':') != std::string::npos || StartsWith(name, "/")) {
        result.Library = name;
    } else {
        // The slash is kept with the folder: "dir/a.txt" and "lib" give "dir/lib". A description
        // file without a folder leaves the name alone.
        const std::size_t slash = descriptionFile.rfind('/');
        result.Library =
            (slash == std::string::npos ? std::string() : descriptionFile.substr(0, slash + 1)) + name;
    }
    // Bytes that neither the data item nor the override reaches stay 0.
    result.Data.assign(static_cast<std::size_t>(size), 0);
    if (items.size() > 3) CompileInitData(items[3], result.Data);
    // Applied after compiling, so the override wins where both give a byte. A shorter one leaves
    // the compiled rest and a longer one is cut; the size stays that of the description file.
    if (const auto data = OverrideLocked(iniPath, section))
        std::copy_n(data->begin(), std::min(data->size(), result.Data.size()), result.Data.begin());
    return result;
}

}  // namespace vqengines
