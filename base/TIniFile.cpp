// TIniFile: reading, editing and the whole-file rewrite.
#include "base/TIniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "base/ParseInt.h"
#include "base/SaveFiles.h"
#include "base/Text.h"

namespace vqbase {

namespace {

// Section names, key names and the words of ReadBool all compare through here, so lookup and
// duplicate checks agree on what counts as the same name.
bool SameName(std::string_view a, std::string_view b) {
    return SameText1251(a, b);
}

std::string_view TrimLeft(std::string_view s) {
    return vqbase::TrimLeft(s, Blanks::SpacesTabs);
}

std::string_view Trim(std::string_view s) {
    return vqbase::Trim(s, Blanks::SpacesTabs);
}

// Each CR or LF becomes one blank, so "a\r\nb" gives "a", two blanks, "b". Left in, a line break
// would start a new line in the saved file, and the rest could load as a key or header of its own.
std::string OneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

std::string SystemError(const std::string& what, const std::string& path, int err) {
    return what + " \"" + path + "\": " + std::strerror(err);
}

}  // namespace

// A missing file just leaves no lines, and a later UpdateFile creates it. Any other failure sets
// readFailed_, which makes UpdateFile refuse to write, so a file that could not be read is not
// replaced by a nearly empty one.
TIniFile::TIniFile(std::string path, TIniOptions options) : path_(std::move(path)), options_(options) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            readFailed_ = true;
            readError_ = SystemError("cannot read", path_, errno);
        }
        return;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            readFailed_ = true;
            readError_ = SystemError("cannot read", path_, errno);
            ::close(fd);
            return;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    LoadFromText(text);
}

// CR, LF and CR LF each end a line: "a\r\nb\n\nc" loads as "a", "b", "", "c". A line end at the
// very end of the text adds no empty line.
void TIniFile::LoadFromText(std::string_view text) {
    lines_.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines_.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines_.emplace_back(text.substr(start));
}

// Lines go out with CR LF whatever ending they were loaded with, hence the 2 extra bytes reserved
// for each.
std::string TIniFile::Text() const {
    std::string out;
    std::size_t size = 0;
    for (const std::string& line : lines_) size += line.size() + 2;
    out.reserve(size);
    for (const std::string& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

// Blank lines, ";" comments, a "[" without "]", and lines with no "=" or no name before it come
// back as neither header nor key. Lookups pass over them, yet they stay in lines_ and are saved
// unchanged.
TIniFile::TParsed TIniFile::Parse(const std::string& line) const {
    TParsed p;
    // Only the left side is trimmed here, because KeepTrailingBlanks may need the blanks at the
    // end of the value.
    const std::string_view s = TrimLeft(line);
    if (s.empty() || s.front() == ';') return p;
    if (s.front() == '[') {
        // The first "]" closes the name and the rest of the line is ignored: "[ Main ] x" is
        // section "Main".
        const std::size_t close = s.find(']');
        if (close == std::string_view::npos) return p;
        p.Kind = TKind::Header;
        p.Name = Trim(s.substr(1, close - 1));
        return p;
    }
    // The first "=" splits the line, so "a=b=c" is key "a" with value "b=c".
    const std::size_t eq = s.find('=');
    if (eq == std::string_view::npos) return p;
    const std::string_view name = Trim(s.substr(0, eq));
    if (name.empty()) return p;
    p.Kind = TKind::Key;
    p.Name = name;
    const std::string_view value = s.substr(eq + 1);
    p.Value = options_.KeepTrailingBlanks ? TrimLeft(value) : Trim(value);
    return p;
}

// The first matching header wins; a later section of the same name is not reached by lookups.
int TIniFile::FindSection(std::string_view section) const {
    const std::string_view wanted = Trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const TParsed p = Parse(lines_[i]);
        if (p.Kind == TKind::Header && SameName(p.Name, wanted)) return static_cast<int>(i);
    }
    return -1;
}

// Gives the index just past the section, which is lines_.size() for the last one. h must be the
// index of a header, so callers rule out -1 first.
int TIniFile::SectionEnd(int h) const {
    std::size_t i = static_cast<std::size_t>(h) + 1;
    while (i < lines_.size() && Parse(lines_[i]).Kind != TKind::Header) ++i;
    return static_cast<int>(i);
}

int TIniFile::FindKey(int h, std::string_view key) const {
    const std::string_view wanted = Trim(key);
    const int end = SectionEnd(h);
    for (int i = h + 1; i < end; ++i) {
        const TParsed p = Parse(lines_[static_cast<std::size_t>(i)]);
        if (p.Kind == TKind::Key && SameName(p.Name, wanted)) return i;
    }
    return -1;
}

bool TIniFile::SectionExists(std::string_view section) const {
    return FindSection(section) >= 0;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    const int h = FindSection(section);
    return h >= 0 && FindKey(h, key) >= 0;
}

// def stands in only for a missing key; a key with nothing after "=" returns an empty string.
std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    const int h = FindSection(section);
    const int k = h >= 0 ? FindKey(h, key) : -1;
    if (k < 0) return std::string(def);
    return std::string(Parse(lines_[static_cast<std::size_t>(k)]).Value);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    return ParseInt32(ReadString(section, key, ""), int_rules::kIniValue).value_or(def);
}

// The words are tried first, then the number, where anything but 0 is true. Text that gives no
// number falls back to the sentinel, 1 or 0, and so to def.
bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    const std::string text = ReadString(section, key, "");
    const std::string_view s = Trim(text);
    if (SameName(s, "true")) return true;
    if (SameName(s, "false")) return false;
    const int sentinel = def ? 1 : 0;
    return ReadInteger(section, key, sentinel) != 0;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const std::string& line : lines_) {
        const TParsed p = Parse(line);
        if (p.Kind != TKind::Header) continue;
        bool seen = false;
        for (const std::string& n : names) seen = seen || SameName(n, p.Name);
        if (!seen) names.emplace_back(p.Name);
    }
    return names;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    for (auto& [key, value] : ReadSectionValues(section)) keys.push_back(std::move(key));
    return keys;
}

// For a repeated key the first value is kept, the same one ReadString returns.
std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionValues(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> values;
    const int h = FindSection(section);
    if (h < 0) return values;
    const int end = SectionEnd(h);
    for (int i = h + 1; i < end; ++i) {
        const TParsed p = Parse(lines_[static_cast<std::size_t>(i)]);
        if (p.Kind != TKind::Key) continue;
        bool seen = false;
        for (const auto& kv : values) seen = seen || SameName(kv.first, p.Name);
        if (!seen) values.emplace_back(std::string(p.Name), std::string(p.Value));
    }
    return values;
}

// Changes lines_ only; the disk is untouched until UpdateFile. An existing key keeps its place,
// but its whole line is rewritten with the caller's spelling of the key.
void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    const std::string line = OneLine(Trim(key)) + "=" + OneLine(value);
    int h = FindSection(section);
    if (h < 0) {
        // Sets the new section off with a blank line, unless there are no lines yet or the last is
        // already blank.
        if (!lines_.empty() && !lines_.back().empty()) lines_.emplace_back();
        lines_.push_back("[" + OneLine(Trim(section)) + "]");
        lines_.push_back(line);
        return;
    }
    const int k = FindKey(h, key);
    if (k >= 0) {
        lines_[static_cast<std::size_t>(k)] = line;
        return;
    }
    // A new key goes after the section's last key, so blanks and comments before the next header
    // stay below it. With the header at 0, a key at 1 and a blank at 2, it is inserted at 2; with
    // no keys, right under the header.
    int last = h;
    const int end = SectionEnd(h);
    for (int i = h + 1; i < end; ++i)
        if (Parse(lines_[static_cast<std::size_t>(i)]).Kind == TKind::Key) last = i;
    lines_.insert(lines_.begin() + last + 1, line);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    const int h = FindSection(section);
    const int k = h >= 0 ? FindKey(h, key) : -1;
    if (k >= 0) lines_.erase(lines_.begin() + k);
}

// Comments and blank lines up to the next header go with the section.
void TIniFile::EraseSection(std::string_view section) {
    const int h = FindSection(section);
    if (h >= 0) lines_.erase(lines_.begin() + h, lines_.begin() + SectionEnd(h));
}

void TIniFile::UpdateFile() const {
    if (readFailed_) throw EIniFileError("not written, the file could not be read: " + readError_);
    ReplaceFileContents(path_, Text());
}

bool IsSaveFileOf(std::string_view name, std::string_view target) {
    // For "USERS.DAT" the length must be 9 + 8 + 6 = 23. Checking it first keeps the substr
    // positions below within the name.
    const std::size_t head = target.size() + kSaveFileMark.size();
    if (name.size() != head + 6 || name.substr(0, target.size()) != target ||
        name.substr(target.size(), kSaveFileMark.size()) != kSaveFileMark)
        return false;
    for (const char c : name.substr(head))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// The new file is made beside the old one, filled, synced, and only then renamed over it. Being in
// the same folder lets rename swap them in one step, so readers see the old contents or the new,
// not a half-written file.
void ReplaceFileContents(const std::string& path, std::string_view bytes, TFileWriter writer) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string temp = path + std::string(kSaveFileMark) + "XXXXXX";
    // mkstemp writes the chosen letters over the X's in temp, so temp is the real name from here
    // on.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) throw EIniFileError(SystemError("cannot create a new file for", path, errno));
    auto fail = [&](const char* what) {
        // Saved first, because close and unlink may change errno.
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        throw EIniFileError(SystemError(what, path, err));
    };
    struct stat st {};
    // mkstemp makes the file with mode 0600, so the old file's permissions are carried over; 0644
    // serves when there is none.
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) fail("cannot set the mode of the new file for");
    std::size_t done = 0;
    // A write may take only part: if 4 of 10 bytes go out, the next call starts at byte 4 with 6
    // left.
    while (done < bytes.size()) {
        const ssize_t n = writer ? writer(fd, bytes.data() + done, bytes.size() - done)
                                 : ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // 0 counts as failure too, since a writer that makes no progress would keep the loop going
        // forever.
        if (n <= 0) fail("cannot write");
        done += static_cast<std::size_t>(n);
    }
    // Must come before the rename; otherwise a crash could leave the final name on data that never
    // reached the disk.
    if (::fsync(fd) != 0) fail("cannot sync");
    // fail is not used from here on, as it would close fd a second time.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw EIniFileError(SystemError("cannot close", path, err));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw EIniFileError(SystemError("cannot replace", path, err));
    }
    // The rename is a change to the folder, so the folder is synced as well. The file is already
    // replaced by now, so a failure here is not reported.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace vqbase
