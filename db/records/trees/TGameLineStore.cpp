// The game lines of a direct tree and the paths of a tree's games.
#include "db/records/trees/TGameLineStore.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "db/core/FileUtils.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageFormat.h"
#include "db/core/MessageTable.h"
#include "db/core/TArrayFile.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TBaseType.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/fields/TFieldDesc.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/trees/BaseTree.h"

namespace vqdb {
namespace {

// Prepares a comment line and a move path for each game of a tree and serves them by game-list
// index. Fill walks the list in order, reads each record from the base, builds its text with
// MakeLine and takes its path from TGamePathReader, which follows the tree stream in step.
// StoreGame appends both to a data file and a fixed-size entry to an index file. Afterwards
// GetLine and GetGame find their bytes through Load, which keeps the last entry. Fill must have
// succeeded before lines or games are asked for.
constexpr int kAbort = 3;
// A rough allowance for line, path and index entry together, used only for the free-space
// question.
constexpr std::uint64_t kBytesPerGame = 80;
constexpr std::uint32_t kRecordMask = 0xFFFFFF;
// 8 bytes of offset plus two 4-byte lengths.
constexpr std::size_t kEntryBytes = 16;

// The seven fields of the line: type, meaning, subtype.
struct TLineField {
    std::int32_t type, meaning;
    const char* subtype;
};
// The order is fixed: kSeparators and the field numbers tested in MakeLine refer to these
// positions.
constexpr TLineField kLineFields[7] = {
    {kResultField, 14, ""}, {kStringField, 1, ""},  {kIntField, 9, "2u"},  {kStringField, 2, ""},
    {kIntField, 10, "2u"},  {kStringField, 11, ""}, {kDateField, 15, "F"},
};
// Written before fields 1-6.
constexpr const char* kSeparators[7] = {"", ", ", " ", " - ", " ", ", ", " "};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// ---- paths ----------------------------------------------------------------

TGamePathReader::TGamePathReader() = default;
TGamePathReader::~TGamePathReader() = default;

bool TGamePathReader::Open(TBaseDriver& base) {
    data_.reset(OpenBaseTreeData(base));
    list_.reset(OpenBaseTreeIndex(base));
    if (!data_ || !list_) return false;
    Open(*data_, list_->Count());
    return true;
}

// If the stream does not open it is dropped, and ReadPath then returns 0 for every index.
void TGamePathReader::Open(TArrayFile& data, std::int32_t games) {
    games_ = games;
    stream_ = std::make_unique<TTreeStream>();
    if (!stream_->Open(data, games)) {
        stream_.reset();
        return;
    }
    Restart();
}

void TGamePathReader::Restart() {
    length_ = 0;
    levels_.clear();
    pending_ = false;
    atEnd_ = !stream_;
    first_ = ended_ = pops_ = floor_ = 0;
    if (!stream_) return;
    stream_->Rewind();
    Step();
}

// Reads one step but does not apply it. The games that ended in it belong to nodes before its
// move, so length_, levels_ and path_ must keep the old state until EndLength has been asked.
void TGamePathReader::Step() {
    const std::int32_t flags = stream_->NextMove(move_);
    atEnd_ = (flags & TTreeStream::kEnd) != 0;
    first_ = stream_->FirstEnded();
    ended_ = stream_->Ended();
    pops_ = stream_->Pops();
    // With list start 12 and 2 ended games the floor is 10: games below 10 are already behind the
    // stream.
    floor_ = stream_->GetListStart() - ended_;
    pending_ = !atEnd_;
}

// Example with length_ 9, two pops, an outer level {2, 10} and an inner level {5, 6}: game 5 ended
// at length 9, game 8 at 5 after the inner branch closed, and game 10 at 2 after both closed.
std::int32_t TGamePathReader::EndLength(std::int32_t g) const {
    // Games that end before the step's k-th branch close lie below the end
    // of that branch; after it they end at the node that opened it.
    const auto depth = static_cast<std::int32_t>(levels_.size());
    const std::int32_t pops = std::min(pops_, depth);
    for (std::int32_t j = 0; j < pops; ++j) {
        const TLevel& level = levels_[static_cast<std::size_t>(depth - 1 - j)];
        if (g < level.end) return j == 0 ? length_ : levels_[static_cast<std::size_t>(depth - j)].length;
    }
    return pops == 0 ? length_ : levels_[static_cast<std::size_t>(depth - pops)].length;
}

// The order matters: pops bring length_ back to the branching node, the push records that length,
// and only then is the move appended. Pushing after the append would make a later pop keep the
// move.
void TGamePathReader::Apply() {
    const std::int32_t pops = std::min(pops_, static_cast<std::int32_t>(levels_.size()));
    for (std::int32_t j = 0; j < pops; ++j) {
        length_ = levels_.back().length;
        levels_.pop_back();
    }
    if (stream_->Pushes() > 0)
        levels_.push_back({length_, stream_->GetListStart() + stream_->GetGameCount()});
    // move_ holds three bytes, so the step size is kept within 1 to 3.
    const std::int32_t bytes = std::clamp(stream_->StepBytes(), 1, 3);
    if (path_.size() < static_cast<std::size_t>(length_ + bytes))
        path_.resize(std::max<std::size_t>(path_.size() * 2, static_cast<std::size_t>(length_ + bytes)));
    std::memcpy(path_.data() + length_, move_, static_cast<std::size_t>(bytes));
    length_ += bytes;
    pending_ = false;
}

// Ascending requests share one walk of the stream. The result may be shorter than length_, yet the
// bytes at Path() are right, since each ancestor's path is a prefix of path_.
std::int32_t TGamePathReader::ReadPath(std::int32_t target) {
    if (!stream_ || target < 0 || target >= games_) return 0;
    if (target < floor_) Restart();
    for (;;) {
        if (ended_ > 0 && target >= first_ && target < first_ + ended_) return EndLength(target);
        if (atEnd_) return 0;
        if (pending_) Apply();
        Step();
    }
}

// ---- lines ------------------------------------------------------------------

TGameLineStore::TGameLineStore() = default;

TGameLineStore::~TGameLineStore() {
    RemoveFiles();
}

// Names are cleared after the unlink, so a second call, such as the destructor's after a failed
// Fill, does nothing.
void TGameLineStore::RemoveFiles() {
    if (data_) std::fclose(data_);
    if (index_) std::fclose(index_);
    data_ = index_ = nullptr;
    if (!dataName_.empty()) ::unlink(dataName_.c_str());
    if (!indexName_.empty()) ::unlink(indexName_.c_str());
    dataName_.clear();
    indexName_.clear();
}

bool TGameLineStore::OpenFiles(bool showProgress) {
    dataName_ = MakeTempFileName().ToStdString();
    indexName_ = MakeTempFileName().ToStdString();
    // Widened before multiplying, as 32 bits would overflow near 27 million games. One million
    // games need 80000000 bytes, shown as 78125 KB.
    const std::uint64_t need = static_cast<std::uint64_t>(games_) * kBytesPerGame;
    if (GetFreeSpaceForPath(dataName_) < need) {
        const std::string text = FormatMessage(Number(Err::NoTempSpace), need / 1024);
        // Only the abort answer stops the run; with any other the files are created in spite of
        // the shortage.
        if (ShowMessageDlg(text.c_str(), 0, 20) == kAbort) {
            if (showProgress) {
                ProgressStart("", 1);
                ProgressEnd();
            }
            return false;
        }
    }
    data_ = std::fopen(dataName_.c_str(), "w+b");
    index_ = std::fopen(indexName_.c_str(), "w+b");
    if (!data_ || !index_) FatalError(Err::ArrayCreationOfArrayFromNull);
    written_ = 0;
    return true;
}

std::string TGameLineStore::MakeLine(TDbRecord& record) {
    std::string line;
    for (std::int32_t f = 0; f < 7 && f < record.Count(); ++f) {
        TDbField& field = record.GetField(f);
        // An empty rating is left out together with its separator, while the other fields keep
        // theirs. R, A, nothing, B, 2400, S, 1999 becomes "R, A - B 2400, S 1999".
        if ((f == 2 || f == 4) && field.IsEmpty()) continue;
        const TByteBuffer packed = field.PackForBase(kPgnBase, field.Desc().subtype);
        std::string text(reinterpret_cast<const char*>(packed.Data()), packed.Length());
        if (f == 6) {
            for (int cut = 0; cut < 2 && !text.empty() && !IsDigit(text.back()); ++cut)
                text.resize(text.size() >= 3 ? text.size() - 3 : 0);
            if (text.empty() || !IsDigit(text.back())) text.clear();
        }
        line += kSeparators[f];
        line += text;
    }
    return line;
}

// Must be called once for every index in ascending order, because an entry's place in the index
// file is its only link to the game.
void TGameLineStore::StoreGame(std::int32_t i) {
    const std::string line = MakeLine(*record_);
    const std::int32_t path = paths_.ReadPath(i);
    std::uint8_t entry[kEntryBytes];
    const auto lineLength = static_cast<std::uint32_t>(line.size());
    // written_ still holds the start of this game's data here. At 1000, with a line of 40 and a
    // path of 25 bytes, the path starts at 1040 and the next game at 1065.
    std::memcpy(entry, &written_, 8);
    std::memcpy(entry + 8, &lineLength, 4);
    std::memcpy(entry + 12, &path, 4);
    if (std::fwrite(entry, 1, kEntryBytes, index_) != kEntryBytes ||
        std::fwrite(line.data(), 1, line.size(), data_) != line.size() ||
        (path > 0 && std::fwrite(paths_.Path(), 1, static_cast<std::size_t>(path), data_) !=
                         static_cast<std::size_t>(path)))
        FatalError(Err::ArrayErrorWritingFile, dataName_.c_str());
    written_ += line.size() + static_cast<std::uint64_t>(path);
}

bool TGameLineStore::Fill(TBaseDriver& base, TArrayFile& list, bool showProgress, std::int32_t pass) {
    games_ = list.Count();
    if (!OpenFiles(showProgress)) {
        RemoveFiles();
        return false;
    }
    if (!paths_.Open(base)) {
        RemoveFiles();
        return false;
    }
    pattern_ = std::make_unique<TDbRecordPattern>();
    // Fields are added in table order, so that GetField(f) in MakeLine matches kLineFields[f].
    for (const TLineField& f : kLineFields) {
        TFieldDesc d;
        d.type = f.type;
        d.name = PackMeaningName(f.meaning, TString());
        d.subtype = TString::Copy(f.subtype);
        pattern_->Add(d);
    }
    record_ = std::make_unique<TDbRecord>(*pattern_);
    TFieldDesc chess;
    chess.type = kChessField;
    chess.name = PackMeaningName(22, TString());
    chess_.reset(static_cast<TDbChessField*>(CreateField(chess).release()));

    const bool native = base.BaseType() == kNativeBase;
    // Switched off again on each way out below: normal end, cancel and exception.
    if (native) base.EnableFastAccess(record_.get());
    if (showProgress) ProgressStart(FormatMessage(2000, pass - 1, pass).c_str(), 1);
    bool cancelled = false;
    std::vector<std::uint32_t> entries(4096);
    try {
        // The list is read in blocks; 10000 games come as 4096, 4096 and 1808 entries.
        for (std::int32_t at = 0; at < games_ && !cancelled; at += 4096) {
            const std::int32_t n = std::min(4096, games_ - at);
            list.ReadAt(at, entries.data(), static_cast<std::uint32_t>(n));
            for (std::int32_t k = 0; k < n; ++k) {
                const std::int32_t i = at + k;
                if (showProgress && ProgressStep(i, games_) != 0) {
                    cancelled = true;
                    break;
                }
                // The top byte of the entry is masked off: 0x05000012 is record 18.
                const auto record =
                    static_cast<std::int32_t>(entries[static_cast<std::size_t>(k)] & kRecordMask);
                if (record < base.RecordCount()) {
                    base.Read(record, *record_);
                } else {
                    // A record number past the base's end still gets an entry, made from empty
                    // fields, so that later games keep their index.
                    record_->SetEmpty();
                }
                StoreGame(i);
            }
        }
    } catch (...) {
        if (showProgress) ProgressEnd();
        if (native) base.DisableFastAccess();
        RemoveFiles();
        throw;
    }
    if (showProgress) ProgressEnd();
    if (native) base.DisableFastAccess();
    // An entry cached from an earlier fill would describe files that are gone.
    cachedIndex_ = -1;
    if (cancelled) {
        RemoveFiles();
        return false;
    }
    // C streams opened for update need a flush or a seek between writing and reading.
    std::fflush(data_);
    std::fflush(index_);
    return true;
}

bool TGameLineStore::Load(std::int32_t i) {
    // GetLine followed by GetGame for the same game reads the index file only once.
    if (i == cachedIndex_) return true;
    if (!index_ || i < 0 || i >= games_) return false;
    std::uint8_t entry[kEntryBytes];
    ++indexReads_;
    // Entry 3 starts at byte 48; the cast to off_t comes before the product so that long lists do
    // not overflow.
    if (::fseeko(index_, static_cast<off_t>(i) * static_cast<off_t>(kEntryBytes), SEEK_SET) != 0 ||
        std::fread(entry, 1, kEntryBytes, index_) != kEntryBytes)
        FatalError(Err::ArrayErrorReadingFile, indexName_.c_str());
    std::memcpy(&cached_.offset, entry, 8);
    std::memcpy(&cached_.line, entry + 8, 4);
    std::memcpy(&cached_.path, entry + 12, 4);
    // Set only after a complete read, so a failed one is not taken for a cached entry.
    cachedIndex_ = i;
    return true;
}

const char* TGameLineStore::GetLine(std::int32_t i) {
    // Leaves an empty string to return when the entry cannot be loaded.
    line_.assign(1, '\0');
    if (!Load(i)) return line_.data();
    // One byte more than stored, for the terminator that the data file does not hold.
    line_.resize(cached_.line + std::size_t{1});
    if (::fseeko(data_, static_cast<off_t>(cached_.offset), SEEK_SET) != 0 ||
        std::fread(line_.data(), 1, cached_.line, data_) != cached_.line)
        FatalError(Err::ArrayErrorReadingFile, dataName_.c_str());
    line_[cached_.line] = '\0';
    return line_.data();
}

// Returns null until Fill has created the chess field. A game without a path is unpacked from an
// empty body.
VQGM_Game* TGameLineStore::GetGame(std::int32_t i) {
    if (!chess_) return nullptr;
    body_.clear();
    if (Load(i) && cached_.path > 0) {
        body_.resize(cached_.path);
        // The path lies directly behind the line, so the line's length is added to the record's
        // offset.
        if (::fseeko(data_, static_cast<off_t>(cached_.offset + cached_.line), SEEK_SET) != 0 ||
            std::fread(body_.data(), 1, cached_.path, data_) != cached_.path)
            FatalError(Err::ArrayErrorReadingFile, dataName_.c_str());
    }
    chess_->UnpackFromBase(kNativeBase, body_.data(), static_cast<std::int32_t>(body_.size()), TString());
    return chess_->GetGame();
}

}  // namespace vqdb
