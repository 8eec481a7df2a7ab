// Text functions of the course scripts and the options.
#include "chess/TextFunctions.h"

#include <charconv>

namespace vqchess {

namespace {

// A whole part as a signed decimal 32-bit number, else 0.
int ToIntOrZero(std::string_view s) {
    // from_chars does not accept a leading plus, so it is removed first and "+12" gives 12.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return 0;
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Parsing must reach the end of the text: "12a" stops early and gives 0, as does a number too
    // large for int.
    if (ec != std::errc() || end != s.data() + s.size()) return 0;
    return value;
}

void EraseFirst(std::string& s, std::string_view what) {
    const auto i = s.find(what);
    if (i != std::string::npos) s.erase(i, what.size());
}

}  // namespace

std::string CutFirstWord(std::string& text) {
    text = TrimLeftBlanks(text);
    const auto blank = text.find(kBlank);
    std::string word;
    if (blank == std::string::npos) {
        word.swap(text);
    } else {
        word = text.substr(0, blank);
        // Just one blank is dropped. From "e4  e5" the word is "e4" and " e5" remains, whose
        // leading blank goes in the next call.
        text.erase(0, blank + 1);
    }
    return word;
}

std::string CutFirstQuoted(std::string& text) {
    std::string trimmed = TrimLeftBlanks(text);
    const auto first = trimmed.find('"');
    // When the first quote is missing, npos is passed on, because npos + 1 would wrap to 0 and
    // restart the search at the beginning.
    const auto second = first == std::string::npos ? first : trimmed.find('"', first + 1);
    if (second == std::string::npos) return text;
    // Characters before the first quote belong to the head: a "b c" d is split into a "b c" and
    // the remainder, which keeps its leading blank.
    std::string head = trimmed.substr(0, second + 1);
    text = trimmed.substr(second + 1);
    return head;
}

bool Unquote(std::string& text) {
    // The trimmed text is kept even when the result is false.
    text = TrimBlanks(text);
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
        return true;
    }
    return false;
}

std::string CleanCaption(std::string_view caption) {
    std::string s;
    s.reserve(caption.size());
    for (char c : caption)
        if (c != '&') s.push_back(c);
    EraseFirst(s, "...");
    EraseFirst(s, ":");
    return s;
}

std::string CleanCaptionPadded(std::string_view caption) {
    return kBlank + CleanCaption(caption) + kBlank;
}

TPoint SquareNameToPoint(std::string_view name) {
    // Going through unsigned char keeps bytes above 127 positive. An empty name gives the point
    // (-97, -49).
    const int f = name.size() > 0 ? static_cast<unsigned char>(name[0]) : 0;
    const int r = name.size() > 1 ? static_cast<unsigned char>(name[1]) : 0;
    return TPoint{f - 'a', r - '1'};
}

std::string PointToSquareName(int file, int rank) {
    return {static_cast<char>('a' + file), static_cast<char>('1' + rank)};
}

bool ParseScriptTag(std::string& text, std::string& tagName, std::string& endTag) {
    if (text.size() < 2 || text[0] != '{' || text[1] != '#') {
        tagName.clear();
        endTag.clear();
        return false;
    }
    // The search starts behind "{#". If a blank follows at once, the tag name is empty and the end
    // tag is just "#}".
    const auto blank = text.find(kBlank, 2);
    if (blank == std::string::npos) {
        tagName = text.substr(2);
        text.clear();
    } else {
        tagName = text.substr(2, blank - 2);
        text.erase(0, blank + 1);
    }
    endTag = tagName + "#}";
    return true;
}

std::uint16_t HmsToSeconds(int hours, int minutes, int seconds) {
    // The sum is formed in long long to avoid int overflow, then reduced modulo 65536 by the cast:
    // 18:12:16 is 65536 seconds and is returned as 0.
    const long long total = hours * 3600LL + minutes * 60LL + seconds;
    return static_cast<std::uint16_t>(total);  // 16 bits, as stored
}

void SecondsToHms(std::uint16_t seconds, int& hours, int& minutes, int& seconds_out) {
    hours = seconds / 3600;
    minutes = seconds % 3600 / 60;
    seconds_out = seconds % 60;
}

std::string FormatIntList(std::span<const int> values) {
    std::string s;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) s += ',';
        s += std::to_string(values[i]);
    }
    return s;
}

std::size_t ParseIntList(std::string_view text, std::span<int> values) {
    std::size_t count = 0;
    std::size_t start = 0;
    while (count < values.size()) {
        const auto comma = text.find(',', start);
        const std::string part = TrimBlanks(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) {
            // Only the part after the last comma may be left out. "1,,3," stores 1, 0 and 3, given
            // room: the empty middle part counts as 0, the empty tail is dropped.
            if (!part.empty()) values[count++] = ToIntOrZero(part);
            break;
        }
        values[count++] = ToIntOrZero(part);
        start = comma + 1;
    }
    return count;
}

bool IsValidFenBoard(std::string_view text) {
    if (text.empty()) return false;
    std::size_t i = 0;
    int count = 0;
    int slashes = 0;
    for (; i < text.size() && text[i] != ' '; ++i) {
        const char c = text[i];
        if (c == '/') {
            // A slash may only close a rank of exactly eight squares, and an eighth slash is
            // refused.
            if (count != 8 || ++slashes > 7) return false;
            count = 0;
        } else if (c >= '1' && c <= '8') {
            count += c - '0';
        } else if (std::string_view("BKNPQRbknpqr").find(c) != std::string_view::npos) {
            ++count;
        } else {
            return false;
        }
        if (count > 8) return false;
    }
    // The last rank has no slash behind it, so its eight squares are checked here.
    if (slashes != 7 || count != 8) return false;
    const auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
    while (i < text.size() && !isBreak(text[i])) ++i;
    while (i < text.size() && isBreak(text[i])) ++i;
    // The other fields of the first line were skipped unread. Text left after the line breaks
    // means a second line, which makes the result false.
    return i == text.size();
}

}  // namespace vqchess
