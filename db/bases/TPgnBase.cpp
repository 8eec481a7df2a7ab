// The PGN base driver: the pattern from the first game, the game index,
// reading a game into a record, and writing one by appending or through a
// new file and a rename. The text reader is TPgnText.cpp, the tag slots
// PgnSlots.cpp.
#include "db/bases/TPgnBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <random>

#include "db/core/FileOpener.h"
#include "db/core/MessageTable.h"
#include "db/core/TBufArray.h"
#include "db/core/TDiskFile.h"
#include "db/core/TFileMap.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/OemConversion.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {
namespace {

constexpr std::uint32_t kIndexBuffer = 5000;
constexpr std::uint32_t kIndexReadAhead = 4500;
constexpr std::uint32_t kTextReadAhead = 50000;
// The largest block one array transfer moves.
constexpr std::size_t kPiece = 65535;
constexpr std::int32_t kResultMeaning = 14;

bool IsLineEndByte(int b) {
    return b == 10 || b == 13;
}

TString NameText(std::string_view name) {
    return TString::Copy(name.substr(0, std::min<std::size_t>(name.size(), 65520)));
}

// A tag value as written: backslashes before '"' and '\', line-end bytes as
// blanks, so that a value can end neither its tag line nor its game.
std::string EscapeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 4);
    for (char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += IsLineEndByte(static_cast<unsigned char>(c)) ? ' ' : c;
    }
    return out;
}

// A tag name as written: one word without quotes.
std::string SafeTagName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (static_cast<unsigned char>(c) <= 32 || c == '"') c = '_';
    return out;
}

void AppendTagLine(std::string& out, std::string_view tag, std::string_view escaped) {
    out += '[';
    out += SafeTagName(tag);
    out += " \"";
    out += escaped;
    out += "\"]\r\n";
}

bool IsBlankLine(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

// The moves text as written, so that it cannot end its game or start
// another: the head (entry 10's set-up tag lines) ends at the first line
// without a byte above 32, which is always written; later such lines are
// dropped, since an empty line followed by "[" ends a game. Behind the head
// a "[" outside comments would start a game for the index: it and the rest
// of its line are written as a comment (a "}" in it as ")"), and a comment
// left open at the end is closed.
std::string SafeMovesText(std::string_view moves) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < moves.size();) {
        std::size_t end = start;
        while (end < moves.size() && !IsLineEndByte(static_cast<unsigned char>(moves[end]))) ++end;
        std::size_t next = end;
        if (next < moves.size()) {
            const int first = static_cast<unsigned char>(moves[next++]);
            if (next < moves.size() && first + static_cast<unsigned char>(moves[next]) == 23) ++next;
        }
        lines.push_back(moves.substr(start, end - start));
        start = next;
    }
    std::string out;
    std::size_t i = 0;
    // The head: set-up tag lines before the first empty line.
    std::size_t blank = 0;
    while (blank < lines.size() && !IsBlankLine(lines[blank])) ++blank;
    if (blank < lines.size()) {
        for (; i < blank; ++i) {
            const std::string_view line = lines[i];
            std::size_t p = 0;
            while (p < line.size() && static_cast<unsigned char>(line[p]) <= 32) ++p;
            std::size_t q = p + 1;
            while (q < line.size() && static_cast<unsigned char>(line[q]) <= 32) ++q;
            std::size_t r = q;
            while (r < line.size() && static_cast<unsigned char>(line[r]) > 32 && line[r] != '"') ++r;
            if (p >= line.size() || line[p] != '[' || !IsSetUpTag(line.substr(q, r - q))) break;
            out += line;
            out += "\r\n";
        }
        // The rest of the head, if any, is body.
        if (i == blank) ++i;
    }
    out += "\r\n";
    bool inBrace = false;
    bool wroteBody = false;
    for (; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (IsBlankLine(line)) continue;
        if (wroteBody) out += "\r\n";
        wroteBody = true;
        for (std::size_t k = 0; k < line.size(); ++k) {
            const char c = line[k];
            if (inBrace) {
                if (c == '}') inBrace = false;
                out += c;
            } else if (c == '{') {
                inBrace = true;
                out += c;
            } else if (c == ';') {
                // The rest of the line is a comment.
                out += line.substr(k);
                break;
            } else if (c == '[') {
                // The rest of the line becomes a comment.
                out += '{';
                for (; k < line.size(); ++k) out += line[k] == '}' ? ')' : line[k];
                out += '}';
                break;
            } else {
                out += c;
            }
        }
    }
    if (inBrace) out += '}';
    // A last line ending in a ";" comment would hide the result behind it.
    if (wroteBody && lines.back().find(';') != std::string_view::npos) out += "\r\n";
    return out;
}

// A new empty file beside `path`, made exclusively.
std::string MakeSiblingName(const std::string& path) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".~%06X", static_cast<unsigned>(random() & 0xFFFFFF));
        const std::string name = path + suffix;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) break;
    }
    const std::string detail = "NEW: " + path;
    FatalError(Err::ArrayCannotOpenFile, detail.c_str());
}

void CopyText(TArray& from, std::int64_t start, std::int64_t end, TArray& to, std::int64_t& at,
              std::vector<std::uint8_t>& buffer) {
    buffer.resize(kPiece);
    while (start < end) {
        const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(end - start, kPiece));
        from.Read(static_cast<std::int32_t>(start), buffer.data(), n);
        to.File().WriteAt(static_cast<std::int32_t>(at), buffer.data(), n);
        start += n;
        at += n;
    }
}

void WriteBytes(TArray& to, std::int64_t& at, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const auto n = static_cast<std::uint32_t>(std::min(bytes.size() - done, kPiece));
        to.File().WriteAt(static_cast<std::int32_t>(at), bytes.data() + done, n);
        done += n;
        at += n;
    }
}

}  // namespace

TPgnBase::TPgnBase(const TString& name) : name_(name) {
    baseType_ = kPgnBase;
    MakeIndex();
    OpenText(false);
    std::vector<std::uint32_t> offsets;
    std::uint32_t tableTags = 0;
    IndexText(offsets, tableTags);
    for (std::size_t i = 0; i < offsets.size(); i += kPiece) {
        const std::size_t n = std::min(offsets.size() - i, kPiece);
        index_->File().WriteAt(static_cast<std::int32_t>(i), offsets.data() + i,
                               static_cast<std::uint32_t>(n));
    }
    recordCount_ = static_cast<std::int32_t>(offsets.size());
    BuildPattern(tableTags);
    opened_ = 1;
}

TPgnBase::TPgnBase(const TString& name, const TDbRecordPattern& pattern) : name_(name), pattern_(pattern) {
    baseType_ = kPgnBase;
    MakeIndex();
    OpenText(true);
    opened_ = 1;
}

TPgnBase::~TPgnBase() {
    RunInDestructor([this] { Update(); });
    RunInDestructor([this] {
        if (text_) text_->Close();
    });
    RunInDestructor([this] {
        if (index_) index_->Close();
    });
}

std::unique_ptr<TBaseDriver> TPgnBase::OpenPgnBase(const TString& name) {
    return std::make_unique<TPgnBase>(name);
}

std::unique_ptr<TBaseDriver> TPgnBase::CreatePgnBase(const TString& name, const TDbRecordPattern& pattern) {
    return std::make_unique<TPgnBase>(name, pattern);
}

TShortInfo TPgnBase::GetPgnShortInfo(const TString&) {
    return TShortInfo{TString(), -1};
}

TBaseDriverFactory TPgnBase::Factory() {
    TBaseDriverFactory f;
    f.open = [](const TString& name) { return OpenPgnBase(name); };
    f.create = [](const TString& name, const TDbRecordPattern& pattern) {
        return CreatePgnBase(name, pattern);
    };
    f.shortInfo = [](const TString& name) { return GetPgnShortInfo(name); };
    return f;
}

void RegisterPgnBaseType() {
    SetDefaultBaseDriverFactory(kPgnBase, TPgnBase::Factory());
}

std::string TPgnBase::FileName() const {
    return name_.ToStdString() + ".pgn";
}

void TPgnBase::MakeIndex() {
    auto file = TBufArray::Create(TDiskFile::OpenTemporary(), kIndexBuffer, kIndexReadAhead);
    if (!file) FatalError(Err::ArrayCreationOfArrayFromNull);
    index_ = std::make_unique<TArray>(std::move(file), 4);
    index_->File().AutoExtend(1);
}

void TPgnBase::IndexText(std::vector<std::uint32_t>& offsets, std::uint32_t& tableTags) {
    if (TPgnText::SplitIndexFor(reader_->Size())) {
        // The second reader reads the file through a handle of its own.
        if (const std::int64_t split = reader_->SplitPoint(); split > 0)
            if (std::shared_ptr<const TFileMap> file = text_->File().MapStored()) {
                TPgnText second(std::move(file));
                reader_->IndexGamesSplit(second, split, offsets, &tableTags);
                return;
            }
    } else if (reader_->Size() >= kPgnSplitLeastBytes) {
        // A large file on one thread is read through a handle of its own,
        // each window straight into the reader: through the array's buffer
        // each window is read twice. (On two threads the first reader keeps
        // the array: reading both halves through the one handle measured
        // slower.)
        if (std::shared_ptr<const TFileMap> file = text_->File().MapStored()) {
            TPgnText whole(std::move(file));
            whole.IndexGames(offsets, &tableTags);
            return;
        }
    }
    reader_->IndexGames(offsets, &tableTags);
}

void TPgnBase::OpenText(bool create) {
    auto disk = OpenDiskFile(create ? 0 : -1, FileName(), kAccessReadWrite, kShareRead);
    auto file = TBufArray::Create(std::move(disk), kPgnTextBuffer, kTextReadAhead);
    if (!file) FatalError(Err::ArrayCreationOfArrayFromNull);
    text_ = std::make_unique<TArray>(std::move(file), 1);
    text_->File().AutoExtend(1);
    reader_ = std::make_unique<TPgnText>(text_.get());
}

// The first game's tags, as Read names its slots (set-up tags travel with
// the moves), then the standard tags that only later games hold, in the
// table's order, then the Moves field.
void TPgnBase::BuildPattern(std::uint32_t tableTags) {
    auto rowOfField = [](const std::string& name) -> const TPgnTag* {
        std::size_t count = 0;
        const TPgnTag* table = PgnTagTable(count);
        for (std::size_t i = 0; i < count; ++i)
            if (name == PgnMeaningName(table[i].meaning)) return &table[i];
        return nullptr;
    };
    std::vector<std::string> names;
    if (recordCount_ > 0) {
        std::vector<TPgnSlot> slots = ReadSlots(0);
        slots.pop_back();
        for (TPgnSlot& slot : slots)
            if (!IsSetUpTag(slot.name)) names.push_back(std::move(slot.name));
    }
    firstGameFields_ = static_cast<std::int32_t>(names.size());
    std::size_t rows = 0;
    const TPgnTag* table = PgnTagTable(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        const std::string name = PgnMeaningName(table[row].meaning);
        if ((tableTags & (1u << row)) != 0 && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    for (const std::string& name : names) {
        TFieldDesc d;
        if (const TPgnTag* row = rowOfField(name)) {
            d.type = row->type;
            d.name = NameText(name);
            d.subtype = TString::Copy(row->subtype);
        } else {
            d.type = kStringField;
            d.name = NameText(name);
        }
        pattern_.Add(d);
    }
    TFieldDesc moves;
    moves.type = kChessField;
    moves.name = TString::Copy(PgnMeaningName(kPgnMovesMeaning));
    pattern_.Add(moves);
}

TBaseInfo TPgnBase::GetBaseInfo() {
    return FileBaseInfo(name_, kPgnBase, 1);
}

TDbRecordPattern& TPgnBase::GetRecordPattern(TDbRecordPattern& pattern) {
    return AddFields(pattern_, pattern);
}

std::uint32_t TPgnBase::GameOffset(std::int32_t game) {
    if (game < 0 || game >= recordCount_) FatalError(Err::BaseInvalidRecordNumber);
    std::uint32_t offset = 0;
    index_->Read(game, &offset, 1);
    return offset;
}

namespace {

// The four game ends of the moves text.
bool IsGameEnd(std::string_view text) {
    return text == "1-0" || text == "0-1" || text == "1/2-1/2" || text == "*";
}

// A game's bytes copied out of the text, with up to two bytes before it
// (the line-end test looks back that far).
struct TPgnStoredGame final : TStoredRecord {
    std::vector<std::uint8_t> bytes;
    std::int64_t start = 0;
};

}  // namespace

std::vector<TPgnSlot> TPgnBase::ReadSlots(std::int32_t game) {
    std::vector<TPgnSlot> slots;
    ReadSlots(game, slots);
    return slots;
}

void TPgnBase::ReadSlots(std::int32_t game, std::vector<TPgnSlot>& slots) {
    TPgnText& t = *reader_;
    const std::int64_t end = game + 1 < recordCount_ ? GameOffset(game + 1) : t.Size();
    t.SetEnd(end);
    PgnSlotsInto(t, GameOffset(game), pattern_.Count(), slots);
    t.SetEnd(t.Size());
}

std::unique_ptr<TStoredRecord> TPgnBase::ReadStored(std::int32_t record) {
    if (record < 0 || record >= recordCount_) FatalError(Err::BaseInvalidRecordNumber);
    const std::int64_t size = text_->Count();
    const std::int64_t start = std::min<std::int64_t>(GameOffset(record), size);
    const std::int64_t end =
        std::clamp<std::int64_t>(record + 1 < recordCount_ ? GameOffset(record + 1) : size, start, size);
    const std::int64_t from = std::max<std::int64_t>(start - 2, 0);
    auto game = std::make_unique<TPgnStoredGame>();
    game->bytes.resize(static_cast<std::size_t>(end - from));
    game->start = start - from;
    for (std::int64_t done = 0; done < end - from;) {
        const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(end - from - done, kPiece));
        text_->Read(static_cast<std::int32_t>(from + done), game->bytes.data() + done, n);
        done += n;
    }
    return game;
}

void TPgnBase::DecodeStored(const TStoredRecord& stored, TDbRecord& into) const {
    const auto& game = static_cast<const TPgnStoredGame&>(stored);
    TPgnText t(game.bytes.data(), game.bytes.size());
    // Kept from game to game on each thread that decodes.
    thread_local std::vector<TPgnSlot> slots;
    PgnSlotsInto(t, game.start, pattern_.Count(), slots);
    FillRecord(slots, into);
}

std::int64_t TPgnBase::RecordTextLine(std::int32_t record) {
    if (record < 0 || record >= recordCount_) return 0;
    TPgnText& t = *reader_;
    const std::int64_t position = t.Position();
    t.Seek(0);
    t.SetEnd(GameOffset(record));
    std::int64_t line = 1;
    for (;;) {
        t.TakeRun(kPgnLineEndStops);
        const int c = t.ReadTextChar();
        if (c == -2) break;
        if (c == -1) ++line;
    }
    t.SetEnd(t.Size());
    t.Seek(position);
    return line;
}

void TPgnBase::Read(std::int32_t record, TDbRecord& into) {
    if (record < 0 || record >= recordCount_) FatalError(Err::BaseInvalidRecordNumber);
    ReadSlots(record, readSlots_);
    FillRecord(readSlots_, into);
}

void TPgnBase::FillRecord(std::vector<TPgnSlot>& slots, TDbRecord& into) const {
    TDbRecord::TKeptMap& kept = into.KeptMap(pattern_, patternStamp_);
    const TIndexArray& map = kept.Map();
    for (std::int32_t i = 0; i < pattern_.Count(); ++i) {
        const std::int32_t j = map.At(i);
        if (j < 0) continue;
        const TFieldDesc& d = pattern_.Item(i);
        TDbField& target = into.GetField(j);
        TDbField* made = target.Type() != d.type ? &kept.Converter(i, d) : nullptr;
        TDbField& field = made ? *made : target;
        TPgnSlot* found = nullptr;
        for (TPgnSlot& slot : slots) {
            if (slot.name == d.name.View()) {
                found = &slot;
                break;
            }
        }
        if (found) {
            std::string converted;
            if (oemCoding_) converted = OemToAnsi(found->value);
            const std::string& value = oemCoding_ ? converted : found->value;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(value.data());
            const auto length = static_cast<std::int32_t>(std::min<std::size_t>(value.size(), 0x7FFFFFFF));
            if (made)
                field.UnpackFromBase(kPgnBase, bytes, length, d.subtype);
            else
                field.Unpack(kPgnBase, bytes, length, d.subtype);
        } else {
            field.SetEmpty();
        }
        if (made) target.Assign(*made);
    }
}

std::string TPgnBase::GameText(TDbRecord& from, TDbRecord* old, const std::vector<TPgnSlot>& keptTags) {
    const TIndexArray map = MapRecordFields(pattern_, from);
    std::string out;
    std::string result = "*";
    std::string moves;
    bool haveMoves = false;
    for (std::int32_t i = 0; i < pattern_.Count(); ++i) {
        const TFieldDesc& d = pattern_.Item(i);
        const std::int32_t meaning = UnpackFieldMeaning(d.name);
        if (meaning == kPgnMovesMeaning && haveMoves) continue;
        TDbField* source = nullptr;
        if (map.At(i) >= 0)
            source = &from.GetField(map.At(i));
        else if (old)
            source = &old->GetField(i);
        std::unique_ptr<TDbField> made;
        if (!source) {
            made = CreateField(d);
        } else if (source->Type() != d.type) {
            made = CreateField(d);
            made->Assign(*source);
        }
        TDbField& field = made ? *made : *source;
        // A tag of later games only is written when the game has it.
        if (i >= firstGameFields_ && meaning != kPgnMovesMeaning && field.IsEmpty()) continue;
        // A game read only up to a move the reader could not read is not
        // written: its cut text would replace the whole game of a file.
        if (field.Type() == kChessField && !static_cast<TDbChessField&>(field).ReadWhole())
            FatalError(Err::RecordIllegalChessElementType, "game text not read whole");
        const TByteBuffer packed = field.PackForBase(kPgnBase, d.subtype);
        std::string value(reinterpret_cast<const char*>(packed.Data()),
                          static_cast<std::size_t>(packed.Length()));
        if (oemCoding_) AnsiToOemInPlace(value.data(), value.size());
        if (meaning == kPgnMovesMeaning) {
            moves = std::move(value);
            haveMoves = true;
            continue;
        }
        const std::string escaped = EscapeValue(value);
        const TPgnTag* row = FindPgnTagByMeaning(meaning);
        AppendTagLine(out, row ? std::string_view(row->tag) : d.name.View(), escaped);
        // Behind the moves only a game end stands: any other text there
        // (a "{" opening a comment) could hide the games after this one.
        if (meaning == kResultMeaning) result = IsGameEnd(value) ? value : "*";
    }
    for (const TPgnSlot& tag : keptTags) {
        // Values of kept tags are written as they stand in the file.
        AppendTagLine(out, tag.name, EscapeValue(tag.value));
    }
    const std::string safeMoves = SafeMovesText(moves);
    // Only a "[" makes a game that the index finds again: a game of no tag
    // line gets the standard's unknown Event.
    if (out.empty() && safeMoves[0] != '[') AppendTagLine(out, "Event", "?");
    out += safeMoves;
    out += ' ';
    out += result;
    out += "\r\n\r\n";
    return out;
}

std::int32_t TPgnBase::Write(std::int32_t record, TDbRecord& from) {
    if (record == kWriteAppend || record == kWriteInKeyOrder) record = recordCount_;
    if (record < 0 || record > recordCount_) FatalError(Err::BaseInvalidRecordNumber);
    std::unique_ptr<TDbRecord> old;
    std::vector<TPgnSlot> kept;
    if (record < recordCount_) {
        old = std::make_unique<TDbRecord>(pattern_);
        Read(record, *old);
        // The old game's tags that no field holds stay with the game.
        std::vector<TPgnSlot> slots = ReadSlots(record);
        slots.pop_back();
        for (TPgnSlot& slot : slots) {
            bool held = false;
            for (std::int32_t i = 0; i < pattern_.Count() && !held; ++i)
                held = slot.name == pattern_.Item(i).name.View();
            if (held || IsSetUpTag(slot.name)) continue;
            // Slots of table tags carry the meaning name; the tag is written.
            const std::int32_t meaning = UnpackFieldMeaning(NameText(slot.name));
            if (const TPgnTag* row = FindPgnTagByMeaning(meaning);
                row && !slot.name.empty() && slot.name[0] == '~')
                slot.name = row->tag;
            kept.push_back(std::move(slot));
        }
    }
    const std::string game = GameText(from, old.get(), kept);
    if (record == recordCount_)
        Append(game);
    else
        Rewrite(record, game);
    return record;
}

void TPgnBase::Append(const std::string& game) {
    std::int64_t at = text_->Count();
    // A game starts on a line of its own.
    std::string head;
    if (at > 0) {
        std::uint8_t last = 0;
        text_->Read(static_cast<std::int32_t>(at - 1), &last, 1);
        if (!IsLineEndByte(last)) head = "\r\n\r\n";
    }
    if (at + static_cast<std::int64_t>(head.size() + game.size()) > 0x7FFFFFFF)
        FatalError(Err::ArrayBoundsViolation);
    WriteBytes(*text_, at, head);
    const auto offset = static_cast<std::uint32_t>(at);
    WriteBytes(*text_, at, game);
    // In the file now; synced once by Update or the close, not per game.
    static_cast<TBufArray&>(text_->File()).WriteBack();
    unsynced_ = true;
    index_->File().WriteAt(recordCount_, &offset, 1);
    ++recordCount_;
    reader_->Reload();
}

void TPgnBase::Update() {
    if (!unsynced_ || !text_) return;
    if (!temporary_) text_->File().Flush();
    unsynced_ = false;
}

void TPgnBase::Rewrite(std::int32_t record, const std::string& game) {
    const std::string path = FileName();
    const std::int64_t start = GameOffset(record);
    const std::int64_t size = text_->Count();
    const std::int64_t next = record + 1 < recordCount_ ? GameOffset(record + 1) : size;
    if (size - (next - start) + static_cast<std::int64_t>(game.size()) > 0x7FFFFFFF)
        FatalError(Err::ArrayBoundsViolation);
    const std::string fresh = MakeSiblingName(path);
    try {
        TArray copy(TBufArray::Create(OpenDiskFile(0, fresh, kAccessReadWrite, kShareNone), kPgnTextBuffer,
                                      kTextReadAhead),
                    1);
        copy.File().AutoExtend(1);
        std::vector<std::uint8_t> buffer;
        std::int64_t at = 0;
        CopyText(*text_, 0, start, copy, at, buffer);
        WriteBytes(copy, at, game);
        CopyText(*text_, next, size, copy, at, buffer);
        if (!temporary_) copy.File().Flush();
        copy.Close();
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) ::chmod(fresh.c_str(), st.st_mode & 07777);
    } catch (...) {
        ::unlink(fresh.c_str());
        throw;
    }
    reader_.reset();
    text_->Close();
    text_.reset();
    const bool renamed = RenameFile(fresh, path);
    if (!renamed) ::unlink(fresh.c_str());
    OpenText(false);
    if (!renamed) FatalError(Err::ArrayRenameOrMoveFileError, path.c_str());
    if (!temporary_) unsynced_ = false;
    // The games behind move by the change in length.
    const std::int64_t shift = start + static_cast<std::int64_t>(game.size()) - next;
    for (std::int32_t g = record + 1; g < recordCount_; ++g) {
        std::uint32_t offset = 0;
        index_->Read(g, &offset, 1);
        offset = static_cast<std::uint32_t>(offset + shift);
        index_->File().WriteAt(g, &offset, 1);
    }
}

}  // namespace vqdb
