// The base's own position tree, written once for every driver: the builder
// (three passes over a disk key index of the game lines), the banner check,
// the deletion and the two openers of the tree files.
//
// Data file (".td" + type digit), little-endian:
//   offset 0    64 bytes  "Velmarquistovan 4.0 database." and zeros
//   offset 64   64 bytes  kTreeBanner and zeros
//   offset 128  int32     the longest key (main line and result byte)
//   offset 132  ...       the stream of the root's items
// A line end is 237. A child is its move element followed by its own items;
// a child that is not the last item of its node is wrapped: 231, a 32-bit
// offset of the byte after the closing 232, a 32-bit count of the lines
// below it, the element and items, 232. Every stream byte b at offset x is
// stored as EncodeTreeByte(b, x); the two 32-bit fields are plain.
// Index file (".ti" + digit): one 32-bit entry per line in stream order,
// result << 24 | record number.
//
// A new pair is written beside the old one under temporary names and takes
// its place only when complete, so a failed or cancelled build leaves the
// old tree as it was.
#include "db/records/trees/BaseTree.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "db/core/BaseTypes.h"
#include "db/core/FileOpener.h"
#include "db/core/FileUtils.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageFormat.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveByteTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TArray.h"
#include "db/core/TBufArray.h"
#include "db/core/TDiskFile.h"
#include "db/core/TKeyIndex.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TBaseType.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/fields/TFieldDesc.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/record/TReadAhead.h"
#include "db/records/trees/TTreeBodySource.h"
#include "db/records/trees/TreeFiles.h"

namespace vqdb {
namespace {

constexpr std::int32_t kMaxTreeRecords = 0xFFFFFF;
constexpr std::uint64_t kBaseBytesPerRecord = 84;
constexpr std::uint64_t kTempBytesPerRecord = 93;
constexpr int kAbort = 3;
constexpr std::int32_t kHeaderBytes = 128;
constexpr std::int32_t kRunKeys = 10000;
constexpr const char* kFirstBanner = "Velmarquistovan 4.0 database.";
// Keys carry the record number behind the result byte (big-endian), so that
// equal lines leave the key index in ascending record order.
constexpr std::int32_t kRecordSuffix = 4;

void EmptyProgress() {
    TProgressRun run("", 1);
}

// Asks whether to go on with too little space; false for Abort.
bool EnoughSpace(std::uint64_t available, std::uint64_t need, Err message) {
    if (available >= need) return true;
    const std::string text = FormatMessage(Number(message), need / 1024);
    return ShowMessageDlg(text.c_str(), 0, 20) != kAbort;
}

std::string Digit(std::int32_t type) {
    return std::string(1, static_cast<char>('0' + type));
}

// Reads the second header field of a data file: 1 the banner, -1 another
// text or a file too short for a header.
std::int32_t BannerOf(TArrayFile& data) {
    if (data.Count() < kHeaderBytes) return -1;
    std::array<char, kHeaderBytes> header{};
    data.ReadAt(0, header.data(), kHeaderBytes);
    const char* field = header.data() + 64;
    const std::size_t length = strnlen(field, 64);
    return std::string_view(field, length) == kTreeBanner ? 1 : -1;
}

// Buffered sequential writer of one new tree file, with write-back of
// fields already written.
class TTreeFileWriter {
public:
    explicit TTreeFileWriter(const std::string& name)
        : name_(name), file_(OpenDiskFile(0, name, kAccessReadWrite, kShareNone), 1) {
        buffer_.reserve(kBuffer);
    }
    std::int64_t Length() const { return flushed_ + static_cast<std::int64_t>(buffer_.size()); }
    void Put(std::uint8_t byte) {
        buffer_.push_back(byte);
        if (buffer_.size() >= kBuffer) Flush();
    }
    void PutCode(std::uint8_t code) { Put(EncodeTreeByte(code, static_cast<std::uint64_t>(Length()))); }
    void Put32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i) Put(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void Patch32(std::int64_t at, std::uint32_t value) {
        std::uint8_t bytes[4];
        vqbytes::StoreLE32(bytes, value);
        for (int i = 0; i < 4; ++i, ++at) {
            if (at >= flushed_)
                buffer_[static_cast<std::size_t>(at - flushed_)] = bytes[i];
            else
                file_.File().WriteAt(static_cast<std::int32_t>(at), bytes + i, 1);
        }
    }
    void Flush() {
        if (buffer_.empty()) return;
        if (Length() > INT32_MAX) FatalError(Err::ArrayBoundsViolation);
        file_.File().WriteAt(static_cast<std::int32_t>(flushed_), buffer_.data(),
                             static_cast<std::uint32_t>(buffer_.size()));
        flushed_ += static_cast<std::int64_t>(buffer_.size());
        buffer_.clear();
    }
    void Close() {
        Flush();
        file_.File().Flush();
        file_.Close();
    }

private:
    static constexpr std::size_t kBuffer = 1 << 16;
    std::string name_;
    TArray file_;
    std::vector<std::uint8_t> buffer_;
    std::int64_t flushed_ = 0;
};

// The temporary pair, deleted unless it took the place of the old one.
struct TNewPair {
    std::string data, index;
    bool kept = false;
    ~TNewPair() {
        if (kept) return;
        DeleteFileNamed(data);
        DeleteFileNamed(index);
    }
};

// One game line of the key index: its main line, result and record.
struct TLine {
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;  // the main line
    std::uint8_t result = 0;
    std::int32_t record = 0;
};

TLine LineOf(const TKeyEntry& e) {
    if (e.length < 1 + kRecordSuffix) throw TBException();
    TLine line;
    line.bytes = e.key;
    line.length = static_cast<std::size_t>(e.length - 1 - kRecordSuffix);
    line.result = e.key[line.length];
    line.record = e.value;
    return line;
}

// The start offsets of the elements of a main line from `from` on.
void ElementStarts(const std::uint8_t* bytes, std::size_t length, std::size_t from,
                   std::vector<std::size_t>& starts) {
    starts.clear();
    for (std::size_t at = from; at < length;) {
        starts.push_back(at);
        const std::size_t size = ElementSize(bytes, length, at);
        at += size ? size : length - at;
    }
}

// Marks of the elements that are not the last item of their node, one bit
// per tree node in the order the nodes first appear.
class TNodeMarks {
public:
    std::uint64_t Add() {
        if (count_ % 64 == 0) bits_.push_back(0);
        return count_++;
    }
    void Set(std::uint64_t n) { bits_[n / 64] |= std::uint64_t{1} << (n % 64); }
    bool Get(std::uint64_t n) const { return (bits_[n / 64] >> (n % 64)) & 1; }

private:
    std::vector<std::uint64_t> bits_;
    std::uint64_t count_ = 0;
};

}  // namespace

std::int32_t CheckBaseTree(TBaseDriver& base) {
    TTreeFileNames names;
    if (!FindTreeFiles(base, names)) return 0;
    TArray data(TDiskFile::OpenNamed(-1, names.data, kAccessRead, kShareRead), 1);
    const std::int32_t banner = BannerOf(data.File());
    data.Close();
    return banner;
}

void DeleteBaseTree(TBaseDriver& base) {
    const TBaseInfo info = base.GetBaseInfo();
    if (info.path.View().empty()) return;
    const std::string path = info.path.ToStdString();
    DeleteFileNamed(path + ".ti" + Digit(base.BaseType()));
    DeleteFileNamed(path + ".td" + Digit(base.BaseType()));
}

TArrayFile* OpenBaseTreeData(TBaseDriver& base) {
    TTreeFileNames names;
    if (!FindTreeFiles(base, names)) return nullptr;
    std::unique_ptr<TDiskFile> file = TDiskFile::OpenNamed(-1, names.data, kAccessRead, kShareRead);
    if (!file) FatalError(Err::ArrayCreationOfArrayFromNull);
    file->SetRecordSize(1);
    if (BannerOf(*file) != 1) {
        file->Close();
        return nullptr;
    }
    file->SetPosition(kHeaderBytes);
    return file.release();
}

TArrayFile* OpenBaseTreeIndex(TBaseDriver& base) {
    TTreeFileNames names;
    if (!FindTreeFiles(base, names)) return nullptr;
    // The game list is whole 4-byte entries or it is damaged.
    struct stat st {};
    if (::stat(names.index.c_str(), &st) == 0 && st.st_size % 4 != 0) throw TBException();
    std::unique_ptr<TArrayFile> file =
        TBufArray::Create(TDiskFile::OpenNamed(-1, names.index, kAccessRead, kShareRead), 10000, 10000);
    if (!file) FatalError(Err::ArrayCreationOfArrayFromNull);
    file->SetRecordSize(4);
    return file.release();
}

namespace {

// Whether the base can have a tree, and the path it goes under; a base that
// cannot shows an empty progress run (and, over the game limit, the error).
bool TreeBuildAllowed(TBaseDriver& base, std::string& path) {
    const std::int32_t n = base.RecordCount();
    if (n < 1) {
        EmptyProgress();
        return false;
    }
    if (n > kMaxTreeRecords) {
        EmptyProgress();
        Error(Err::TreeOver16MillionGames, nullptr, 0);
        return false;
    }
    path = base.GetBaseInfo().path.ToStdString();
    // A base without a path has nowhere to keep its tree.
    if (path.empty() ||
        !EnoughSpace(GetFreeSpaceForPath(path), std::uint64_t(n) * kBaseBytesPerRecord,
                     Err::NoDiskSpaceForBase) ||
        !EnoughSpace(GetTempFreeSpace(), std::uint64_t(n) * kTempBytesPerRecord, Err::NoTempSpace)) {
        EmptyProgress();
        return false;
    }
    return true;
}

// Pass 1: the key of every game line (main line without variations, result
// byte, record number) into `keys`; false when cancelled.
bool KeyTreeLines(TBaseDriver& base, TKeyIndex& keys) {
    const std::int32_t n = base.RecordCount();
    const std::int32_t type = base.BaseType();
    const bool storedBodies = type == kNativeBase || type == kCdRefBase;
    TDbRecordPattern pattern;
    {
        TFieldDesc d;
        d.type = kChessField;
        d.name = PackMeaningName(22, TString());
        if (storedBodies) d.flags = kFlagRawBody;
        pattern.Add(d);
        TFieldDesc r;
        r.type = kResultField;
        r.name = PackMeaningName(14, TString());
        pattern.Add(r);
    }
    TDbRecord record(pattern);
    record.SetEmpty();
    std::vector<std::uint8_t> key;
    const auto insert = [&](std::int32_t i, std::uint8_t result) {
        std::size_t length = key.size();
        StripVariations(key.data(), length);
        key.resize(length);
        key.push_back(result);
        for (int b = 3; b >= 0; --b) key.push_back(static_cast<std::uint8_t>(std::uint32_t(i) >> (8 * b)));
        keys.Insert(key.data(), static_cast<std::int32_t>(key.size()), i);
    };
    TProgressRun progress(GetMessageText(Number(Err::ProcessingBasePass1Of3)).c_str(),
                          type == kNativeBase ? 5000 : 500);
    keys.BeginInsert(kRunKeys);
    TTreeBodySource* fast = nullptr;
    std::int32_t bodyLength = 0;
    struct TFastOff {
        TBaseDriver* base = nullptr;
        ~TFastOff() {
            if (base) RunInDestructor([this] { base->DisableFastAccess(); });
        }
    } fastOff;
    if (storedBodies) {
        base.EnableFastAccess(&record);
        fastOff.base = &base;
        fast = base.GetTreeBodySource();
        if (fast && !fast->BeginTreeRead(&bodyLength)) fast = nullptr;
    }
    // Records read whole are decoded and packed ahead on worker threads
    // when the driver gives their stored forms.
    std::unique_ptr<TReadAhead> ahead;
    if (const int workers = fast ? 0 : TReadAhead::WorkersFor(n); workers > 0)
        ahead = std::make_unique<TReadAhead>(
            base, n, [](std::int32_t k) { return k; },
            [&pattern] { return std::make_unique<TDbRecord>(pattern); },
            [](TDbRecord& r) { static_cast<TDbChessField&>(r.GetField(0)).KeepNativeBody(); }, workers,
            TReadAhead::BatchSize());
    for (std::int32_t i = 0; i < n; ++i) {
        if (ProgressStep(i, n)) return false;
        if (fast) {
            if (base.IsDeleted(i)) continue;
            const std::uint8_t* body = fast->ReadTreeGameBody(i);
            if (!body) continue;
            key.assign(body, body + bodyLength);
            insert(i, fast->ReadTreeFixedByte(i));
            continue;
        }
        TDbRecord* read = &record;
        if (ahead) {
            read = ahead->Take(i);
        } else {
            base.Read(i, record);
        }
        auto& chess = static_cast<TDbChessField&>(read->GetField(0));
        if (chess.StartsWithPosition() || base.IsDeleted(i)) continue;
        const TByteBuffer packed = chess.PackForBase(kNativeBase, TString());
        key.assign(packed.Data(), packed.Data() + packed.Length());
        insert(i, static_cast<std::uint8_t>(read->GetField(1).GetInt()));
    }
    keys.EndInsert();
    return true;
}

// The previous line of a pass over the lines in key order, and the tree
// node of each of its elements.
struct TLineWalk {
    explicit TLineWalk(std::size_t depth) : node(depth + 1), previous(depth) {}
    // The bytes line k shares with the previous line (none for the first).
    std::size_t Common(const TLine& line, std::int32_t k) const {
        return k == 0 ? 0 : CommonCodePrefix(previous.data(), previousLength, line.bytes, line.length);
    }
    // The line becomes the previous one; its first `common` bytes are there.
    void Take(const TLine& line, std::size_t common) {
        std::copy(line.bytes + common, line.bytes + line.length,
                  previous.begin() + static_cast<std::ptrdiff_t>(common));
        previousLength = line.length;
    }

    std::vector<std::uint64_t> node;
    std::vector<std::uint8_t> previous;
    std::size_t previousLength = 0;
    std::vector<std::size_t> starts;
};

// Pass 2: marks the elements that are not the last item of their node;
// false when cancelled.
bool MarkTreeSiblings(TKeyIndex& keys, std::int32_t n, std::size_t depth, TNodeMarks& marks) {
    TLineWalk walk(depth);
    TProgressRun progress(GetMessageText(Number(Err::ProcessingBasePass2Of3)).c_str(), 5000);
    keys.BeginRead();
    for (std::int32_t k = 0; keys.HasMore(); ++k, keys.Next()) {
        if (ProgressStep(k, n)) return false;
        const TLine line = LineOf(keys.Current());
        const std::size_t c = walk.Common(line, k);
        if (k > 0 && c < walk.previousLength) marks.Set(walk.node[c]);
        ElementStarts(line.bytes, line.length, c, walk.starts);
        for (std::size_t e : walk.starts) walk.node[e] = marks.Add();
        walk.Take(line, c);
    }
    keys.EndRead();
    return true;
}

void PutTreeHeader(TTreeFileWriter& data, std::int32_t longest) {
    std::array<std::uint8_t, kHeaderBytes> header{};
    std::memcpy(header.data(), kFirstBanner, std::strlen(kFirstBanner));
    std::memcpy(header.data() + 64, kTreeBanner, std::strlen(kTreeBanner));
    for (std::uint8_t b : header) data.Put(b);
    data.Put32(static_cast<std::uint32_t>(longest));
}

// The previous line's elements from `from` on, each that is not the last
// item of its node opened as a wrapped child (offsets patched later), then
// the line end. offset[e] := where element e's item starts.
void PutLineRest(TTreeFileWriter& data, TLineWalk& walk, std::size_t from, const TNodeMarks& marks,
                 std::vector<std::int64_t>& offset) {
    ElementStarts(walk.previous.data(), walk.previousLength, from, walk.starts);
    for (std::size_t e : walk.starts) {
        offset[e] = data.Length();
        if (marks.Get(walk.node[e])) {
            data.PutCode(kCodeVariationStart);
            data.Put32(0xFFFFFFFFu);
            data.Put32(0xFFFFFFFFu);
        }
        const std::size_t size = ElementSize(walk.previous.data(), walk.previousLength, e);
        for (std::size_t b = 0; b < (size ? size : walk.previousLength - e); ++b)
            data.PutCode(walk.previous[e + b]);
    }
    data.PutCode(kCodeEnd);
}

// Pass 3: the data and index files of the new pair; false when cancelled.
bool WriteTreeFiles(TKeyIndex& keys, std::int32_t n, std::int32_t longest, const TNodeMarks& marks,
                    const TNewPair& pair) {
    TProgressRun progress(GetMessageText(Number(Err::ProcessingBasePass3Of3)).c_str(), 5000);
    TTreeFileWriter data(pair.data);
    TTreeFileWriter index(pair.index);
    PutTreeHeader(data, longest);

    const auto depth = static_cast<std::size_t>(longest);
    TLineWalk walk(depth);
    std::vector<std::int64_t> offset(depth + 1);
    std::vector<std::int32_t> first(depth + 1);
    TNodeMarks replay;
    std::size_t previousCommon = 0;
    keys.BeginRead();
    for (std::int32_t k = 0;; ++k) {
        const bool more = keys.HasMore();
        TLine line;
        std::size_t c = 0;
        if (more) {
            line = LineOf(keys.Current());
            c = walk.Common(line, k);
        }
        if (k > 0) PutLineRest(data, walk, previousCommon, marks, offset);
        if (!more) break;
        if (ProgressStep(k, n)) return false;
        index.Put32(static_cast<std::uint32_t>(line.result) << 24 |
                    (static_cast<std::uint32_t>(line.record) & 0xFFFFFFu));
        if (k > 0 && c < walk.previousLength) {
            // The wrapped child the line leaves closes here.
            data.PutCode(kCodeVariationEnd);
            const std::int64_t at = offset[c];
            data.Patch32(at + 1, static_cast<std::uint32_t>(data.Length()));
            data.Patch32(at + 5, static_cast<std::uint32_t>(k - first[c]));
        }
        ElementStarts(line.bytes, line.length, c, walk.starts);
        for (std::size_t e : walk.starts) {
            walk.node[e] = replay.Add();
            first[e] = k;
        }
        walk.Take(line, c);
        previousCommon = c;
        keys.Next();
    }
    keys.EndRead();
    data.Close();
    index.Close();
    return true;
}

// Both files complete: they take the place of the old pair.
void ReplaceTreePair(TNewPair& pair, const std::string& dataName, const std::string& indexName) {
    if (!RenameFile(pair.data, dataName)) FatalError(Err::ArrayRenameOrMoveFileError);
    if (!RenameFile(pair.index, indexName)) {
        // Half a pair is no tree.
        DeleteFileNamed(dataName);
        FatalError(Err::ArrayRenameOrMoveFileError);
    }
    pair.kept = true;
}

}  // namespace

std::int32_t BuildBaseTree(TBaseDriver& base) {
    std::string path;
    if (!TreeBuildAllowed(base, path)) return 0;
    // The tree describes committed records only: a rollback after a
    // stopped writer must not leave it answering for games the base lost.
    base.Update();
    TKeyIndex keys;
    if (!KeyTreeLines(base, keys)) return 0;
    // No game line at all gives a tree of the header alone.
    const std::int32_t longest = std::max(0, keys.BeginRead() - kRecordSuffix);
    keys.EndRead();
    TNodeMarks marks;
    if (!MarkTreeSiblings(keys, base.RecordCount(), static_cast<std::size_t>(longest), marks)) return 0;
    const std::string digit = Digit(base.BaseType());
    TNewPair pair{path + ".td" + digit + ".new", path + ".ti" + digit + ".new"};
    if (!WriteTreeFiles(keys, base.RecordCount(), longest, marks, pair)) return 0;
    ReplaceTreePair(pair, path + ".td" + digit, path + ".ti" + digit);
    return 1;
}

}  // namespace vqdb
