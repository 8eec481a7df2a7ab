// The key tree in memory, its text writer and its reader. Both walk nested
// sections with a stack of their own, so a deep file cannot exhaust the
// call stack, and no count read from a file sizes an allocation beyond the
// file's own length.
#include "client/TRegistry.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "base/ParseInt.h"
#include "base/TIniFile.h"
#include "base/Text.h"
#include "chess/CommonX.h"

namespace vqclient {
namespace {

// Turns a tree of named, typed entries into CR LF text and back. Loading empties the root and runs
// a TReader over the text, which stores each line through the public setters and AddSection, so
// repeated names in a file follow their update or replace rules. Saving follows first children and
// next siblings and writes lines the reader takes back. A section owns its children through raw
// links that AppendChild and DeleteChild keep consistent; creating an entry alone links nothing.
// Lookups are linear scans by name, most of them by kind as well.
constexpr std::string_view kEndSection = "[ENDSECTION]";

// Every control byte counts as a blank in the store's text file.
bool IsSpace(char c) {
    return vqbase::IsBlank(c, vqbase::Blanks::Controls);
}

std::string_view Trim(std::string_view s) {
    return vqbase::Trim(s, vqbase::Blanks::Controls);
}

// A name or a text as one line: CR and LF become blanks.
void AppendOneLine(std::string& out, std::string_view text) {
    for (char c : text) out += (c == '\r' || c == '\n') ? ' ' : c;
}

// "0 " … "255 ".
const std::array<std::string, 256>& ByteTexts() {
    // Built on the first call and shared after that, so a byte block costs one append per byte
    // instead of a number conversion. The blank after each number is what TTokens splits on when
    // the block is read back.
    static const std::array<std::string, 256> texts = [] {
        std::array<std::string, 256> t;
        for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = std::to_string(i) + ' ';
        return t;
    }();
    return texts;
}

// Fixed point, 8 decimals, right-aligned in 15 characters, "." always.
void AppendReal(std::string& out, long double value) {
    // Fixed notation writes every digit before the point. The largest 80-bit or 128-bit long
    // double has 4933 of them, so with sign, point and decimals it still fits.
    std::array<char, 5000> buffer;
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 8);
    const std::string_view text = ec == std::errc() ? std::string_view(buffer.data(), end - buffer.data())
                                                    : std::string_view("0.00000000");
    // 2.5 becomes "2.50000000", 10 characters, and gets 5 blanks in front. The width is a minimum:
    // a longer number is not cut.
    if (text.size() < 15) out.append(15 - text.size(), ' ');
    out += text;
}

// The lines of a text, ended by CR LF, LF or CR.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        // CR LF is one line end; without this step the LF would add an empty line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The tokens of a text split at blanks.
class TTokens {
public:
    // Keeps only a view, so the text must outlive the tokenizer.
    explicit TTokens(std::string_view text) : text_(text) {}
    bool Next(std::string_view& token) {
        while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
        if (pos_ >= text_.size()) return false;
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsSpace(text_[pos_])) ++pos_;
        token = text_.substr(start, pos_ - start);
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Keeps the low eight bits: 300 gives 44 and -1 gives 255. A token without a number gives 0 and
// still takes its place in the block.
std::uint8_t ReadByte(std::string_view token) {
    return static_cast<std::uint8_t>(ReadTolerantInteger(token) & 0xFF);
}

// Reads the text into the root, one section level per stack frame.
class TReader {
public:
    // lines_ holds views into the text, so the text must stay alive until Run has returned. The
    // root becomes the bottom frame and is not owned here.
    TReader(std::string_view text, TEntry& root) : lines_(SplitLines(text)), fileSize_(text.size()) {
        stack_.push_back(&root);
    }

    void Run() {
        std::string_view line;
        // The root's own end line empties the stack, and lines after it are ignored. A text that
        // runs out with sections still open is accepted with what was read so far.
        while (!stack_.empty() && NextLine(line)) {
            if (line.size() == kEndSection.size() && vqchess::UpperCase1251(line) == kEndSection) {
                stack_.pop_back();
                continue;
            }
            Store(line);
        }
    }

private:
    // The next trimmed line that is neither empty nor a comment.
    bool NextLine(std::string_view& line) {
        while (next_ < lines_.size()) {
            // Trimming removes the indent the writer adds. StoreLongBytes pulls its data lines
            // through this same cursor, so Run resumes right after the block.
            line = Trim(lines_[next_++]);
            if (!line.empty() && line.front() != ';') return true;
        }
        return false;
    }

    // A count from the file: never negative, and one above the file's
    // length means "as many as are there" (-1).
    std::int64_t Count(std::string_view text) const {
        // Each byte takes at least one character of text, so a count above the file's length
        // cannot be met. In a file of 200 characters, 150 stays 150, 5000 gives -1 and -3 gives 0.
        const std::int32_t n = ReadTolerantInteger(text);
        if (n < 0) return 0;
        if (static_cast<std::size_t>(n) > fileSize_) return -1;
        return n;
    }

    void Store(std::string_view line) {
        // Refers to the entry, not to the stack slot, so it stays valid when a push moves the
        // stack's storage.
        TEntry& section = *stack_.back();
        if (line.front() == '[') {
            // The first and last characters go: "[Game]" gives "Game". A lone "[" gives an empty
            // name, since size minus 2 would wrap around.
            const std::string_view name =
                line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string_view();
            // A repeated section name replaces the earlier section. The deleted one is a child of
            // the current top and so not on the stack itself, which leaves no dangling frame.
            stack_.push_back(section.AddSection(name));
            return;
        }
        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos) {
            // A line without a comma becomes an integer entry named by the whole line.
            section.SetInteger(line, 0);
            return;
        }
        const std::string_view name = Trim(line.substr(0, comma));
        const std::string_view rest = line.substr(comma + 1);
        // The first comma ends the name and the first "=" after it ends the kind; later ones
        // belong to the value. "Path,3=a=b,c" stores the text "a=b,c".
        const std::size_t equals = rest.find('=');
        const std::string_view kindText = rest.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : Trim(rest.substr(equals + 1));
        // Without "=" the whole rest is the kind and the value is empty. Kind text without a
        // number reads as 0 and makes an integer entry; a number outside 0 to 7 drops the line.
        switch (ReadTolerantInteger(kindText)) {
            case ekInteger:
                section.SetInteger(name, ReadTolerantInteger(value));
                break;
            case ekExtended:
                section.SetExtended(name, ReadTolerantReal(value));
                break;
            case ekDouble:
                section.SetDouble(name, static_cast<double>(ReadTolerantReal(value)));
                break;
            case ekBoolean: {
                const std::string upper = vqchess::UpperCase1251(value);
                section.SetBoolean(name, upper == "YES" || upper == "TRUE" || upper == "1");
                break;
            }
            case ekString:
                section.SetString(name, value);
                break;
            case ekSection:
                // Kind 4 opens a section just as "[Name]" does and needs its own end line.
                stack_.push_back(section.AddSection(name));
                break;
            case ekBytes:
                StoreBytes(section, name, value);
                break;
            case ekLongBytes:
                StoreLongBytes(section, name, value);
                break;
            default:
                break;
        }
    }

    void StoreBytes(TEntry& section, std::string_view name, std::string_view value) {
        const std::size_t comma = value.find(',');
        const std::int64_t count = Count(value.substr(0, comma));
        TTokens tokens(comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1));
        std::vector<std::uint8_t> bytes;
        if (count >= 0) bytes.reserve(static_cast<std::size_t>(count));
        std::string_view token;
        while ((count < 0 || static_cast<std::int64_t>(bytes.size()) < count) && tokens.Next(token))
            bytes.push_back(ReadByte(token));
        // Makes the size match the count: "3,7 8" gives 7, 8, 0, while "2,7 8 9" stops at 7, 8.
        // With -1 the number of tokens decides.
        if (count >= 0) bytes.resize(static_cast<std::size_t>(count), 0);
        section.SetBytes(name, bytes.size(), bytes.data());
    }

    void StoreLongBytes(TEntry& section, std::string_view name, std::string_view value) {
        const std::int64_t count = Count(value);
        std::vector<std::uint8_t> bytes;
        if (count >= 0) bytes.reserve(static_cast<std::size_t>(count));
        std::string_view line;
        // The count is tested before NextLine, so a finished block, or one of count 0, leaves the
        // following line to Run. Until then lines are taken as bytes whatever they hold, and with
        // -1 this goes on to the end of the text.
        while ((count < 0 || static_cast<std::int64_t>(bytes.size()) < count) && NextLine(line)) {
            TTokens tokens(line);
            std::string_view token;
            while ((count < 0 || static_cast<std::int64_t>(bytes.size()) < count) && tokens.Next(token))
                bytes.push_back(ReadByte(token));
        }
        if (count >= 0) bytes.resize(static_cast<std::size_t>(count), 0);
        section.SetLongBytes(name, bytes.size(), bytes.data());
    }

    std::vector<std::string_view> lines_;
    std::size_t fileSize_;
    std::size_t next_ = 0;
    // The open sections from the root down to the current one, as borrowed pointers.
    std::vector<TEntry*> stack_;
};

void WriteLine(std::string& out, std::size_t indent, std::string_view line) {
    // Lets SaveToText pass the line buffer it has just emptied after a long byte block without
    // producing a blank line.
    if (line.empty()) return;
    out.append(indent, ' ');
    out += line;
    out += "\r\n";
}

}  // namespace

bool SameEntryName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && vqchess::UpperChar1251(a[i]) != vqchess::UpperChar1251(b[i])) return false;
    return true;
}

std::int32_t ReadTolerantInteger(std::string_view text) {
    return vqbase::ParseInt32(text, vqbase::int_rules::kTolerant).value_or(0);
}

long double ReadTolerantReal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    // The sign is taken here because from_chars accepts no "+"; a minus is applied to the final
    // result.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t start = i;
    // Counts digits on both sides of the point, so ".5" and "5." are numbers while "." or "-"
    // alone gives 0.
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return 0;
    std::size_t end = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent counts only when a digit follows: "2e+" reads as 2 and "2e3x" as 2000.
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
            end = j;
        }
    }
    long double v = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + end, v);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Beyond the range: the largest finite value, or zero for underflow.
        const bool tiny = text.substr(start, end - start).find("e-") != std::string_view::npos ||
                          text.substr(start, end - start).find("E-") != std::string_view::npos;
        v = tiny ? 0 : std::numeric_limits<long double>::max();
    } else if (ec != std::errc()) {
        v = 0;
    }
    return negative ? -v : v;
}

TEntry::TEntry(std::string_view name, TEntryKind kind, TEntry* parent)
    : Name(name), parent_(parent), kind_(kind) {}

TEntry::~TEntry() {
    // Entries below are gathered in a heap list, and each loses its links before delete, so its
    // own destructor finds no children and returns at once. Nested destructor calls would need
    // stack space for every level.
    std::vector<TEntry*> pending;
    for (TEntry* c = first_; c != nullptr; c = c->next_) pending.push_back(c);
    first_ = last_ = nullptr;
    while (!pending.empty()) {
        TEntry* e = pending.back();
        pending.pop_back();
        for (TEntry* c = e->first_; c != nullptr; c = c->next_) pending.push_back(c);
        e->first_ = e->last_ = nullptr;
        delete e;
    }
}

TEntryPtr TEntry::CreateInteger(std::string_view name, std::int32_t value, TEntry* parent) {
    TEntryPtr e(new TEntry(name, ekInteger, parent));
    e->IntValue = value;
    return e;
}

TEntryPtr TEntry::CreateExtended(std::string_view name, long double value, TEntry* parent) {
    TEntryPtr e(new TEntry(name, ekExtended, parent));
    e->Extended = value;
    return e;
}

TEntryPtr TEntry::CreateBoolean(std::string_view name, bool value, TEntry* parent) {
    TEntryPtr e(new TEntry(name, ekBoolean, parent));
    e->BoolValue = value;
    return e;
}

TEntryPtr TEntry::CreateString(std::string_view name, std::string_view text, TEntry* parent) {
    TEntryPtr e(new TEntry(name, ekString, parent));
    e->text_ = text;
    return e;
}

TEntryPtr TEntry::CreateSection(std::string_view name, TEntry* parent) {
    return TEntryPtr(new TEntry(name, ekSection, parent));
}

TEntryPtr TEntry::CreateBytes(std::string_view name, const std::uint8_t* bytes, std::size_t count,
                              TEntry* parent) {
    TEntryPtr e(new TEntry(name, ekBytes, parent));
    // With count 0 the pointer is not used, so it may be null.
    if (count > 0) e->Bytes.assign(bytes, bytes + count);
    return e;
}

TEntryPtr TEntry::CreateDouble(std::string_view name, double value, TEntry* parent) {
    TEntryPtr e(new TEntry(name, ekDouble, parent));
    e->Double = value;
    return e;
}

TEntryPtr TEntry::CreateLongBytes(std::string_view name, const std::uint8_t* bytes, std::size_t count,
                                  TEntry* parent) {
    TEntryPtr e(new TEntry(name, ekLongBytes, parent));
    if (count > 0) e->Bytes.assign(bytes, bytes + count);
    return e;
}

TEntry* TEntry::Find(std::string_view name, TEntryKind kind, bool mustExist) const {
    // mustExist covers a missing child only; an entry that is not a section gives null even then.
    if (!IsSection()) return nullptr;
    // The earliest match in list order wins. The kind is compared first because it is cheaper than
    // the name.
    for (TEntry* c = first_; c != nullptr; c = c->next_)
        if (c->kind_ == kind && SameEntryName(c->Name, name)) return c;
    if (mustExist) throw EEntryNotFound();
    return nullptr;
}

TEntry* TEntry::FindName(std::string_view name, bool mustExist) const {
    if (!IsSection()) return nullptr;
    for (TEntry* c = first_; c != nullptr; c = c->next_)
        if (SameEntryName(c->Name, name)) return c;
    if (mustExist) throw EEntryNotFound();
    return nullptr;
}

// The section takes ownership; the caller gets a borrowed pointer that lasts until the entry is
// deleted.
TEntry* TEntry::AppendNew(TEntryPtr entry) {
    return AppendChild(std::move(entry));
}

TEntry* TEntry::SetInteger(std::string_view name, std::int32_t value) {
    if (!IsSection()) return nullptr;
    // Only an entry of the same kind is updated; a text entry of this name stays, and a new
    // integer entry joins it. An updated entry keeps its address and its place in the list.
    if (TEntry* e = Find(name, ekInteger)) {
        e->IntValue = value;
        return e;
    }
    return AppendNew(CreateInteger(name, value, this));
}

TEntry* TEntry::SetExtended(std::string_view name, long double value) {
    if (!IsSection()) return nullptr;
    if (TEntry* e = Find(name, ekExtended)) {
        e->Extended = value;
        return e;
    }
    return AppendNew(CreateExtended(name, value, this));
}

TEntry* TEntry::SetBoolean(std::string_view name, bool value) {
    if (!IsSection()) return nullptr;
    if (TEntry* e = Find(name, ekBoolean)) {
        e->BoolValue = value;
        return e;
    }
    return AppendNew(CreateBoolean(name, value, this));
}

TEntry* TEntry::SetString(std::string_view name, std::string_view text) {
    if (!IsSection()) return nullptr;
    if (TEntry* e = Find(name, ekString)) {
        e->text_ = text;
        return e;
    }
    return AppendNew(CreateString(name, text, this));
}

TEntry* TEntry::SetDouble(std::string_view name, double value) {
    if (!IsSection()) return nullptr;
    if (TEntry* e = Find(name, ekDouble)) {
        e->Double = value;
        return e;
    }
    return AppendNew(CreateDouble(name, value, this));
}

TEntry* TEntry::AddSection(std::string_view name) {
    if (!IsSection()) return nullptr;
    // Unlike a value update, this destroys the old section and its subtree, so pointers into it go
    // stale, and the new one goes to the end of the list.
    if (TEntry* e = Find(name, ekSection)) DeleteChild(e);
    return AppendNew(CreateSection(name, this));
}

TEntry* TEntry::SetBytes(std::string_view name, std::size_t count, const std::uint8_t* bytes) {
    if (!IsSection()) return nullptr;
    // The old block is freed before the new bytes are copied, so the source must not point into
    // that entry.
    if (TEntry* e = Find(name, ekBytes)) DeleteChild(e);
    return AppendNew(CreateBytes(name, bytes, count, this));
}

TEntry* TEntry::SetLongBytes(std::string_view name, std::size_t count, const std::uint8_t* bytes) {
    if (!IsSection()) return nullptr;
    if (TEntry* e = Find(name, ekLongBytes)) DeleteChild(e);
    return AppendNew(CreateLongBytes(name, bytes, count, this));
}

TEntry* TEntry::GetInteger(std::string_view name, std::int32_t def) {
    if (!IsSection()) return nullptr;
    // Not a plain read: a missing entry is added, so the default appears in the next save.
    if (TEntry* e = Find(name, ekInteger)) return e;
    return AppendNew(CreateInteger(name, def, this));
}

TEntry* TEntry::GetBoolean(std::string_view name, bool def) {
    if (!IsSection()) return nullptr;
    if (TEntry* e = Find(name, ekBoolean)) return e;
    return AppendNew(CreateBoolean(name, def, this));
}

TEntry* TEntry::GetString(std::string_view name, std::string_view def) {
    if (!IsSection()) return nullptr;
    if (TEntry* e = Find(name, ekString)) return e;
    return AppendNew(CreateString(name, def, this));
}

void TEntry::DeleteChild(TEntry* child) {
    if (!IsSection() || child == nullptr) return;
    TEntry* previous = nullptr;
    // The walk finds the predecessor, which a singly linked list needs for unlinking, and proves
    // that the child belongs to this section before anything is deleted.
    for (TEntry* c = first_; c != nullptr; previous = c, c = c->next_) {
        if (c != child) continue;
        (previous ? previous->next_ : first_) = c->next_;
        // When the tail goes, last_ steps back, to null if the list is now empty; AppendChild
        // takes a null last_ as the sign to set first_.
        if (last_ == c) last_ = previous;
        c->next_ = nullptr;
        delete c;
        return;
    }
}

TEntry* TEntry::AppendChild(TEntryPtr entry) {
    if (!IsSection() || !entry) return nullptr;
    // Ownership passes to the raw list here. On the early return above, the smart pointer still
    // owns the entry and destroys it.
    TEntry* e = entry.release();
    e->next_ = nullptr;
    e->parent_ = this;
    (last_ ? last_->next_ : first_) = e;
    last_ = e;
    return e;
}

void TEntry::SetFirstChild(TEntryPtr entry) {
    if (!IsSection()) return;
    while (first_ != nullptr) DeleteChild(first_);
    AppendChild(std::move(entry));
}

TRegistry::TRegistry() : root_(TEntry::CreateSection(kRootName)) {}

// The default constructor runs first, so root_ exists before LoadFromText uses it.
TRegistry::TRegistry(const std::string& fileName) : TRegistry() {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EInOutError("Cannot open " + fileName + ": " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw EInOutError("Cannot read " + fileName);
    LoadFromText(text.str());
}

void TRegistry::LoadFromText(std::string_view text) {
    // Null means no new children. The root entry itself stays, so references from Root() remain
    // valid.
    root_->SetFirstChild(nullptr);
    TReader(text, *root_).Run();
}

std::string TRegistry::SaveToText() const {
    std::string out;
    std::string line;
    struct TFrame {
        const TEntry* next;
        std::size_t level;
    };
    std::vector<TFrame> stack{{root_->FirstChild(), 0}};
    const auto& byteTexts = ByteTexts();
    while (!stack.empty()) {
        TFrame& top = stack.back();
        // Copied because the pop below ends the life of top.
        const std::size_t level = top.level;
        if (top.next == nullptr) {
            stack.pop_back();
            // A section closes at its header's indent, one less than its children's. The root has
            // no header and its children stand at level 0, so its end line does too.
            WriteLine(out, level > 0 ? level - 1 : 0, kEndSection);
            continue;
        }
        const TEntry& e = *top.next;
        // Advanced before a child frame is pushed, because the push may move the frames; after the
        // child section the walk goes on with this sibling.
        top.next = e.Next();
        line.clear();
        if (e.Kind() == ekSection) {
            line += '[';
            AppendOneLine(line, e.Name);
            line += ']';
            WriteLine(out, level, line);
            stack.push_back({e.FirstChild(), level + 1});
            continue;
        }
        AppendOneLine(line, e.Name);
        line += ',';
        // Kinds run from 0 to 7, so one digit is enough.
        line += static_cast<char>('0' + e.Kind());
        line += '=';
        switch (e.Kind()) {
            case ekInteger:
                line += std::to_string(e.IntValue);
                break;
            case ekExtended:
                AppendReal(line, e.Extended);
                break;
            case ekDouble:
                AppendReal(line, static_cast<long double>(e.Double));
                break;
            case ekBoolean:
                line += e.BoolValue ? "TRUE" : "FALSE";
                break;
            case ekString:
                AppendOneLine(line, e.GetStringValue());
                break;
            case ekBytes:
                line += std::to_string(e.Bytes.size());
                line += ',';
                for (std::uint8_t b : e.Bytes) line += byteTexts[b];
                break;
            case ekLongBytes: {
                line += std::to_string(e.Bytes.size());
                WriteLine(out, level, line);
                line.clear();
                for (std::size_t i = 0; i < e.Bytes.size(); ++i) {
                    line += byteTexts[e.Bytes[i]];
                    // Lines end after index 0, 50, 100 and so on: 60 bytes give lines of 1, 50 and
                    // 9, the last written after the switch. The reader goes by the count, not by
                    // this split.
                    if (i % 50 == 0) {
                        WriteLine(out, level, line);
                        line.clear();
                    }
                }
                break;
            }
            default:
                break;
        }
        WriteLine(out, level, line);
    }
    return out;
}

void TRegistry::SaveToFile(const std::string& fileName) const {
    try {
        // The whole text is built before the file is touched.
        vqbase::ReplaceFileContents(fileName, SaveToText());
    } catch (const vqbase::EIniFileError& e) {
        throw EInOutError(e.what());
    }
}

}  // namespace vqclient
