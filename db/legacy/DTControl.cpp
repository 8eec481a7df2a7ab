// The older build's position lookups: the tree library bound at run time,
// the base's union tree name + "_ut" and a trace of every search.
#include "db/records/trees/DTControl.h"

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"
#include "db/legacy/ModuleLoader.h"
#include "db/legacy/TraceLines.h"

namespace vqdb {
namespace {

// Turns a position into the list of tree nodes where it was met. Open loads the library, binds
// four entries and opens the index; Find, Search and SearchPos then look a packed key up, and
// TakeAnswer decodes the element data into entries_. Find appends those entries to the caller's
// list, while SearchPos leaves them in entries_ and logs each step. bound_.Search is reached only
// with a non-null index_, so a lookup before Open or after Close finds nothing.
constexpr std::int32_t kIndexBudget = 250000;
constexpr std::uint32_t kTwoNodes = 0x80000000u;
constexpr std::int32_t kKeyBytes = 100;

}  // namespace

DTControl::~DTControl() {
    Close();
}

bool DTControl::Open(const std::string& name, std::int32_t) {
    Close();
    module_ = LoadTreeLibrary();
    BindEntry(module_, "PackPosition", bound_.PackPosition);
    BindEntry(module_, "OpenTree", bound_.OpenTree);
    BindEntry(module_, "CloseTree", bound_.CloseTree);
    BindEntry(module_, "Search", bound_.Search);
    index_ = bound_.OpenTree((name + "_ut").c_str(), kIndexBudget, 1, 0);
    return index_ != nullptr;
}

void DTControl::Close() {
    // The tree is closed while the module is still loaded, because CloseTree is code inside that
    // module; FreeLibrary has to come later.
    if (index_ && bound_.CloseTree) bound_.CloseTree(index_);
    index_ = nullptr;
    full_ = false;
    entries_.clear();
    FreeLibrary(module_);
    module_ = nullptr;
    // The old pointers lead into the unloaded module. Cleared, they make Find and SearchPos take a
    // key length of 0 instead of calling them.
    bound_ = TArborEntries{};
}

bool DTControl::TakeAnswer(const std::uint8_t* data, std::int32_t bytes) {
    entries_.clear();
    if (!data || bytes < 4) return false;
    const std::uint32_t first = vqbytes::LoadLE32(data);
    // The top bit of the first word marks the two-node form: {0x80000005, 9} gives entries 5 and
    // 9. With fewer than 8 bytes only the first node is taken.
    if (first & kTwoNodes) {
        entries_.push_back(first & ~kTwoNodes);
        if (bytes >= 8) entries_.push_back(vqbytes::LoadLE32(data + 4));
        return true;
    }
    // A count beyond the words present takes the words present.
    const std::uint32_t n = std::min<std::uint32_t>(first, static_cast<std::uint32_t>(bytes / 4 - 1));
    // Nodes start after the count word: the 16 bytes {3, 5, 9, 12} hold 16 / 4 - 1 = 3 nodes, so n
    // is 3 and 5, 9 and 12 are taken.
    for (std::uint32_t i = 0; i < n; ++i)
        entries_.push_back(vqbytes::LoadLE32(data + 4 * (i + 1)) & ~kTwoNodes);
    return true;
}

bool DTControl::Find(const ARBOR_Position& position, std::vector<std::uint32_t>& out) {
    std::uint8_t key[kKeyBytes] = {};
    const std::int32_t length = bound_.PackPosition ? bound_.PackPosition(&position, key) : 0;
    if (Search(key, length) == 0) return false;
    out.insert(out.end(), entries_.begin(), entries_.end());
    return true;
}

std::int32_t DTControl::Search(const std::uint8_t* key, std::int32_t length) {
    // This return leaves entries_ as the previous lookup filled it, so callers must go by the 0,
    // as Find does.
    if (!index_ || !key || length <= 0) return 0;
    std::int32_t bytes = 0;
    const std::uint8_t* data = bound_.Search(index_, key, length, &bytes);
    TakeAnswer(data, bytes);
    return Count();
}

std::int32_t DTControl::SearchPos(ARBOR_Position& position) {
    TTraceFile trace;
    trace.SetFileName(SearchTraceFile());
    std::uint8_t key[kKeyBytes] = {};
    trace.WriteLine("DTControl::SearchPos trace:");
    // The length is held to 0..100, so the hex dump and the search read no further than key
    // reaches.
    const std::int32_t length =
        std::clamp(bound_.PackPosition ? bound_.PackPosition(&position, key) : 0, 0, kKeyBytes);
    trace.WriteLine("lenIn: ");
    WriteNumber(trace, length);
    WriteText(trace, ", Packed position:");
    WriteHex(trace, key, length);
    trace.WriteLine("Black: ");
    WriteNumber(trace, position.side & 1);
    WriteText(trace, ",  EnPassant: ");
    WriteNumber(trace, position.ep);
    std::int32_t bytes = 0;
    const std::uint8_t* data = index_ && length > 0 ? bound_.Search(index_, key, length, &bytes) : nullptr;
    // True means that data holds at least 4 bytes, which the read of the first word below needs.
    // That word is logged as signed, so a two-node head such as 0x80000005 shows as -2147483643.
    if (TakeAnswer(data, bytes)) {
        trace.WriteLine("ResData[0]: ");
        WriteNumber(trace, static_cast<std::int32_t>(vqbytes::LoadLE32(data)));
    } else {
        trace.WriteLine("tData == NULL");
    }
    trace.WriteLine("SearchPos returns: ");
    WriteNumber(trace, Count());
    return Count();
}

}  // namespace vqdb
