// Names, presence and deletion of a base's tree files.
#include "db/records/trees/TTreeFileSet.h"

#include "db/core/FileUtils.h"
#include "db/core/MessageTable.h"
#include "db/core/TArray.h"
#include "db/core/TDiskFile.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/trees/BaseTree.h"
#include "db/records/trees/TreeFiles.h"

#include <array>
#include <cstring>

namespace vqdb {
namespace {

// A tree file is named by a path, an extension and the base type digit, so the name and digit
// together identify one set of files.
struct TSource {
    std::string name;
    std::int32_t digit = 0;
};

bool Exists(const TSource& s, const char* extension) {
    return FileExists(s.name + extension + std::string(1, static_cast<char>('0' + s.digit)));
}

bool Pair(const TSource& s, const char* a, const char* b) {
    return Exists(s, a) && Exists(s, b);
}

// Half a pair does not count as an index: both the element file and its hash file must be there.
bool HasIndex(const TSource& s) {
    return Pair(s, ".ue", ".uh") || Pair(s, ".fe", ".fh");
}

void Delete(const TSource& s, const char* extension) {
    DeleteFileNamed(s.name + extension + std::string(1, static_cast<char>('0' + s.digit)));
}

TSource Own(TBaseDriver& base, const TBaseInfo& info) {
    return {info.path.ToStdString(), base.BaseType()};
}

// The alternative source; the own one when the information names none.
TSource Alternative(TBaseDriver& base, const TBaseInfo& info) {
    // Falling back to the own source makes Same true, so GetTreeStatus does not report one set of
    // files twice.
    if (info.treePath.View().empty() || info.treeBaseType < 0 || info.treeBaseType > 9)
        return Own(base, info);
    return {info.treePath.ToStdString(), info.treeBaseType};
}

bool Same(const TSource& a, const TSource& b) {
    return a.name == b.name && a.digit == b.digit;
}

bool ValidDigit(std::int32_t digit) {
    return digit >= 0 && digit <= 9;
}

}  // namespace

// Each constant sets a bit for the kind in the low byte and the same bit in the own-source byte: a
// user index gives 0x202. The direct tree has no digit in its name, yet a digit outside 0..9 still
// gives 0 for it.
std::uint32_t TTreeFileSet::Status(const std::string& name, std::int32_t digit) const {
    if (name.empty() || !ValidDigit(digit)) return 0;
    const TSource s{name, digit};
    std::uint32_t mask = 0;
    if (Pair(s, ".td", ".ti")) mask |= kOwnTreeFiles;
    if (Pair(s, ".ue", ".uh")) mask |= kUserIndexFiles;
    if (Pair(s, ".fe", ".fh")) mask |= kFullIndexFiles;
    if (FileExists(name + ".elm") && FileExists(name + ".hsh")) mask |= kDirectTreeFiles;
    return mask;
}

std::uint32_t TTreeFileSet::GetTreeStatus(TBaseDriver& base) const {
    const TBaseInfo info = base.GetBaseInfo();
    const TSource own = Own(base, info), alternative = Alternative(base, info);
    const std::uint32_t mine = Status(own.name, own.digit);
    if (Same(own, alternative)) return mine;
    const std::uint32_t other = Status(alternative.name, alternative.digit);
    // The alternative's own-source byte moves up to bits 16..23. With 0x101 under the own source
    // and 0x202 under the alternative, the result is 0x20103.
    return mine | (other & 0xFF) | ((other & 0xFF00) << 8);
}

std::uint32_t TTreeFileSet::GetAloneTreeStatus(const std::string& name, std::int32_t digit) const {
    return Status(name, digit);
}

// The alternative source can only supply the index; the tree itself must be the own one and valid.
std::int32_t TTreeFileSet::CheckTree(TBaseDriver& base) const {
    const std::int32_t r = CheckBaseTree(base);
    if (r == 0) return 0;
    if (r != 1) return -1;
    const TBaseInfo info = base.GetBaseInfo();
    return HasIndex(Own(base, info)) || HasIndex(Alternative(base, info)) ? 1 : 0;
}

bool TTreeFileSet::IsFullTree(TBaseDriver& base) const {
    if (CheckBaseTree(base) != 1) return false;
    const TBaseInfo info = base.GetBaseInfo();
    return Pair(Own(base, info), ".fe", ".fh") || Pair(Alternative(base, info), ".fe", ".fh");
}

std::int32_t TTreeFileSet::CheckTreeAlone(const std::string& name, std::int32_t digit) const {
    if (name.empty() || !ValidDigit(digit)) return 0;
    const TSource s{name, digit};
    if (!Pair(s, ".ti", ".td")) return 0;
    TArray data(TDiskFile::OpenNamed(-1, name + ".td" + std::string(1, static_cast<char>('0' + digit)),
                                     kAccessRead, kShareRead),
                1);
    std::array<char, 128> header{};
    bool right = false;
    // A file too short for the 128-byte header leaves right false and so counts as a wrong banner,
    // with the result -1.
    if (data.Count() >= 128) {
        data.Read(0, header.data(), 128);
        // The banner fills the second half of the header. strnlen stops at 64 bytes, so text
        // without a terminating zero is not read past the buffer, and the whole text must match,
        // not just its beginning.
        right = std::string_view(header.data() + 64, strnlen(header.data() + 64, 64)) == kTreeBanner;
    }
    data.Close();
    if (!right) return -1;
    return HasIndex(s) ? 1 : 0;
}

// The user and the full index are looked up separately, so one may go from the own source and the
// other from the alternative. Where both sources hold the same kind, only the own one is deleted.
std::int32_t TTreeFileSet::DeleteTree(TBaseDriver& base) const {
    const TBaseInfo info = base.GetBaseInfo();
    const TSource own = Own(base, info), alternative = Alternative(base, info);
    for (const auto& [element, index] : {std::pair{".ue", ".uh"}, std::pair{".fe", ".fh"}}) {
        const TSource* s = Exists(own, element)           ? &own
                           : Exists(alternative, element) ? &alternative
                                                          : nullptr;
        if (!s) continue;
        // The element file decides which source is chosen, so it goes last: if the work stops
        // between the two, a later call still finds the source.
        Delete(*s, index);
        Delete(*s, element);
    }
    DeleteBaseTree(base);
    return 1;
}

}  // namespace vqdb
