// Family utilities: texts, file names, deletion by mask, player names.
#include "chess/CommonX.h"

#include <array>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Text.h"

namespace vqchess {

namespace {

using vqbase::IsLetter1251;

// Name particles kept whole in front of a shortened name; each must be
// followed by a blank. Tested in this order.
constexpr std::array<std::string_view, 42> kNameParticles = {
    "AL",         "CASTILLO",  "CHIN",     "COMPUTER", "DA",        "DE",     "DEL",
    "DEN",        "DIAZ",      "DI",       "EL",       "FERNANDES", "GOMEZ",  "GUERRA",
    "HERNANDEZ",  "JIMENEZ",   "JUAREZ",   "LA",       "LE",        "VAN DE", "VAN DER",
    "VAN DEN",    "MADAM",     "SIR",      "GENERAL",  "LOPEZ",     "MC",     "MAC",
    "MARTIN DEL", "MARTINEZ",  "MEPHISTO", "NIELSEN",  "PEREZ",     "PHAN",   "PHAM",
    "RAMIREZ",    "RODRIGUEZ", "RUIZ",     "SAN",      "SANTOS",    "VAN",    "VON",
};

// Only A to Z change, so bytes from 128 up, Windows-1251 letters included, must match exactly in a
// file mask.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// DOS-style wildcard match, ASCII case-insensitive.
bool WildMatch(std::string_view mask, std::string_view name) {
    // Greedy match with one point of return: starM is the last "*" seen and starN the name
    // position up to which it has swallowed characters. Mask "*ab" on "aab" first takes "a" as the
    // mask's "a", fails on the second "a", then restarts with the star holding one character and
    // matches.
    std::size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            // The star first stands for an empty run; the mismatch branch below lengthens it one
            // character at a time.
            starM = m++;
            starN = n;
        } else if (m < mask.size() && (mask[m] == '?' || LowerAscii(mask[m]) == LowerAscii(name[n]))) {
            ++m;
            ++n;
        } else if (starM != std::string_view::npos) {
            // Going back to the last star is enough, since an earlier one could gain nothing by
            // taking more.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // The name is used up here, so the mask matches only if nothing but stars was left of it.
    return m == mask.size();
}

bool MaskMatches(std::string_view mask, std::string_view name) {
    // The full mask goes first; the second try drops the ".*", so "*.*" also takes "README" by way
    // of "*".
    if (WildMatch(mask, name)) return true;
    // "name.*" also takes a name that has no extension at all.
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
        return WildMatch(mask.substr(0, mask.size() - 2), name);
    return false;
}

}  // namespace

std::unique_ptr<char[]> StringToNewPChar(std::string_view text) {
    auto p = std::make_unique<char[]>(text.size() + 1);
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!text.empty()) std::memcpy(p.get(), text.data(), text.size());
    p[text.size()] = '\0';
    return p;
}

// Folder, Name and Extension joined again give the path unchanged. "a.b/x.tar.gz" splits into
// "a.b/", "x.tar" and ".gz", while ".ini" has an empty Name.
TFileNameParts SplitFileName(std::string_view path) {
    TFileNameParts parts;
    const auto slash = path.rfind('/');
    std::string_view file = path;
    if (slash != std::string_view::npos) {
        parts.Folder.assign(path.substr(0, slash + 1));
        file = path.substr(slash + 1);
    }
    // Searched in the file part only, so a dot in a folder name is never taken for an extension.
    const auto dot = file.rfind('.');
    if (dot == std::string_view::npos) {
        parts.Name.assign(file);
    } else {
        parts.Name.assign(file.substr(0, dot));
        parts.Extension.assign(file.substr(dot));
    }
    return parts;
}

std::pair<std::string, std::string> SplitAtCharSet(std::string_view text, std::string_view set) {
    // Only the first separator is dropped: "a;b;c" at ";" gives "a" and "b;c". A text ending in
    // its only separator gives the same pair as one without any.
    const auto i = text.find_first_of(set);
    if (i == std::string_view::npos) return {std::string(text), std::string()};
    return {std::string(text.substr(0, i)), std::string(text.substr(i + 1))};
}

std::pair<std::string, std::string> SplitAtChar(std::string_view text, char c) {
    return SplitAtCharSet(text, std::string_view(&c, 1));
}

std::string PadRight(std::string_view text, char fill, std::size_t length) {
    std::string s(text);
    if (s.size() < length) s.append(length - s.size(), fill);
    return s;
}

std::string PadLeft(std::string_view text, char fill, std::size_t length) {
    // Must come before the subtraction below, which is unsigned and would wrap for a longer text.
    if (text.size() >= length) return std::string(text);
    std::string s(length - text.size(), fill);
    s.append(text);
    return s;
}

std::string PadLeftBlanks(std::string_view text, std::size_t length) {
    return PadLeft(text, kBlank, length);
}

std::string RemoveBlanks(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != kBlank) s.push_back(c);
    return s;
}

std::string TrimLeftBlanks(std::string_view text) {
    return std::string(vqbase::TrimLeft(text, vqbase::Blanks::Spaces));
}

std::string TrimRightBlanks(std::string_view text) {
    return std::string(vqbase::TrimRight(text, vqbase::Blanks::Spaces));
}

std::string TrimBlanks(std::string_view text) {
    return std::string(vqbase::Trim(text, vqbase::Blanks::Spaces));
}

char UpperChar1251(char c) {
    return vqbase::UpperChar1251(c);
}

std::string UpperCase1251(std::string_view text) {
    return vqbase::UpperCase1251(text);
}

std::string UpperTrim(std::string_view text) {
    return UpperCase1251(TrimBlanks(text));
}

int DeleteFilesByMask(std::string_view folder, std::string_view mask) {
    if (mask.empty() || mask.find('/') != std::string_view::npos ||
        mask.find('\0') != std::string_view::npos || mask == "." || mask == "..")
        return -1;
    std::string dir = folder.empty() ? std::string(".") : std::string(folder);
    // c_str() would end at an embedded zero byte and name a different folder.
    if (dir.find('\0') != std::string::npos) return -1;
    // A trailing "/" would make open() resolve a link in the last component.
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();

    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return -1;
    // On success the stream owns dirFd, which stays usable for the calls below until closedir; on
    // failure it must still be closed here.
    DIR* d = ::fdopendir(dirFd);
    if (d == nullptr) {
        ::close(dirFd);
        return -1;
    }
    // Names are collected first: unlinking while reading the folder may make
    // readdir skip or repeat entries.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        if (MaskMatches(mask, name)) names.emplace_back(name);
    }
    int deleted = 0;
    for (const auto& name : names) {
        struct stat st {};
        // Looked up relative to the open folder, so the path is not resolved again; a link is
        // reported as itself and fails the regular-file test.
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode)) continue;
        // A file that cannot be removed is passed over, so the result may be lower than the number
        // of matches.
        if (::unlinkat(dirFd, name.c_str(), 0) == 0) ++deleted;
    }
    ::closedir(d);  // closes dirFd as well
    return deleted;
}

std::string ShortenPlayerName(std::string_view name) {
    std::string s = TrimBlanks(name);
    const auto paren = s.find('(');
    // A parenthesis at the very start is kept, as cutting there would leave no name.
    if (paren != std::string::npos && paren > 0) s = TrimRightBlanks(std::string_view(s).substr(0, paren));

    std::string prefix;
    std::string rest = s;
    const auto comma = s.find(',');
    if (comma != std::string::npos) {
        prefix = s.substr(0, comma + 1) + kBlank;
        rest = TrimBlanks(std::string_view(s).substr(comma + 1));
    } else {
        // Positions found in the upper-case copy are used on s, which relies on both having the
        // same length.
        const std::string upper = UpperCase1251(s);
        for (std::string_view particle : kNameParticles) {
            // The strict size test ensures there is a character after the particle. The blank
            // required there makes "Van der Berg Jan" fail "VAN DE" and match "VAN DER", giving
            // "Van der Berg J."
            if (upper.size() > particle.size() && upper.compare(0, particle.size(), particle) == 0 &&
                upper[particle.size()] == kBlank) {
                prefix = s.substr(0, particle.size()) + kBlank;
                rest = TrimBlanks(std::string_view(s).substr(particle.size() + 1));
                break;
            }
        }
    }

    // Cuts after the first letter that follows a blank: "Ivan Petrovich" becomes "Ivan P.".
    // Writing i + 1 on the left keeps an empty rest from wrapping the bound.
    for (std::size_t i = 0; i + 1 < rest.size(); ++i) {
        if (rest[i] == kBlank && IsLetter1251(rest[i + 1])) {
            rest = rest.substr(0, i + 2) + '.';
            break;
        }
    }
    return prefix + rest;
}

std::string GetProgramFolder() {
    std::array<char, 4096> buf{};
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return "/";
    // readlink adds no terminating zero, so the length comes from n.
    const std::string folder =
        SplitFileName(std::string_view(buf.data(), static_cast<std::size_t>(n))).Folder;
    return folder.empty() ? std::string("/") : folder;
}

void TBaseFilterList::AddFilter(int number, std::string_view name, std::string_view text) {
    // Name is trimmed but text is kept as given: 3, " Mate " and " x" make "3?Mate? x".
    std::string line = std::to_string(number);
    line += '?';
    line += TrimBlanks(name);
    line += '?';
    line += text;
    lines_.push_back(std::move(line));
}

}  // namespace vqchess
