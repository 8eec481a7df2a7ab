// Handles handed out by the exports, and the text-result buffer.
#include "db/exports/ExportFrame.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace vqdb {
namespace {

// Keeps the table of objects given to the host and the ownership between them. One map leads from
// an object to its kind, owner and destroy function, the other from an owner to its children, and
// AddHandle and Drop keep the two in step. CheckHandle reads the first map through a cache of one
// entry. All of this is global state, used here without a lock.
struct THandle {
    THandleKind kind;
    const void* owner;
    THandleDestroy destroy;
};

std::unordered_map<const void*, THandle> handles;
// A list in this map is never left empty: whoever removes the last child erases the entry.
// ReleaseOwnedBy relies on that when it calls back().
std::unordered_map<const void*, std::vector<const void*>> ownedBy;
const char* currentExport = "";
// The handle checked last: calls in a row on one object skip the lookup.
const void* lastChecked = nullptr;
THandleKind lastKind = THandleKind::Record;
char resultBuffer[TString::kMaxLength + 1];

void Unlink(const void* object, const void* owner) {
    const auto it = ownedBy.find(owner);
    if (it == ownedBy.end()) return;
    std::erase(it->second, object);
    if (it->second.empty()) ownedBy.erase(it);
}

// Forgets the object and, before it, what it owns; frees what may be freed.
void Drop(const void* object, bool freeObject, bool unlink) {
    // A new object may get the address of a freed one, and a stale cache entry would then pass
    // CheckHandle without a lookup.
    lastChecked = nullptr;
    ReleaseOwnedBy(object);
    const auto it = handles.find(object);
    if (it == handles.end()) return;
    // Copied because the entry is erased before the destroy function runs; a lookup made during
    // the destruction no longer finds the object.
    const THandle handle = it->second;
    handles.erase(it);
    if (unlink && handle.owner) Unlink(object, handle.owner);
    if (freeObject && handle.destroy) handle.destroy(const_cast<void*>(object));
}

}  // namespace

const char* CurrentExport() {
    return currentExport;
}

void SetCurrentExport(const char* name) {
    currentExport = name;
}

void IllegalHandle() {
    FatalError(Err::RamIllegalPointer, currentExport);
}

void AddHandle(const void* object, THandleKind kind, const void* owner, THandleDestroy destroy) {
    // The first registration wins, so an export may register the same inner object on every call
    // without adding a second child entry.
    if (!object || handles.contains(object)) return;
    handles.emplace(object, THandle{kind, owner, destroy});
    if (owner) ownedBy[owner].push_back(object);
}

void* CheckHandle(const void* object, THandleKind kind) {
    // The null test is needed because the cache itself holds null at the start and after each
    // Drop, and null would otherwise match it.
    if (object != lastChecked || kind != lastKind || !object) {
        const auto it = object ? handles.find(object) : handles.end();
        if (it == handles.end() || it->second.kind != kind) IllegalHandle();
        lastChecked = object;
        lastKind = kind;
    }
    return const_cast<void*>(object);
}

bool IsDestroyable(const void* object) {
    const auto it = handles.find(object);
    return it != handles.end() && it->second.destroy != nullptr;
}

void ReleaseHandle(const void* object) {
    Drop(object, true, true);
}

void ForgetHandle(const void* object) {
    Drop(object, false, true);
}

void ReleaseOwnedBy(const void* object) {
    // Looks the owner up afresh each round, since Drop works recursively and may change the map,
    // which makes old iterators useless.
    for (auto it = ownedBy.find(object); it != ownedBy.end(); it = ownedBy.find(object)) {
        const void* child = it->second.back();
        it->second.pop_back();
        if (it->second.empty()) ownedBy.erase(it);
        // The child has already left its owner's list, so Drop need not unlink it.
        Drop(child, true, false);
    }
}

const char* ResultText(const TString& text) {
    return ResultText(text.View());
}

const char* ResultText(std::string_view text) {
    // A TString holds at most kMaxLength characters: every text fits.
    const std::size_t n = std::min<std::size_t>(text.size(), TString::kMaxLength);
    std::copy_n(text.data(), n, resultBuffer);
    resultBuffer[n] = 0;
    return resultBuffer;
}

void CopyBounded(const TString& text, char* out, std::uint32_t size) {
    if (!out || size == 0) return;
    // Size 0 has returned above, so size - 1 cannot wrap. Five characters into a buffer of 4 give
    // three characters and the terminator.
    const std::uint32_t n = std::min<std::uint32_t>(text.Length(), size - 1);
    std::copy_n(text.Text(), n, out);
    out[n] = 0;
}

}  // namespace vqdb
