// Conversions between internal and exported record patterns.
#include "db/records/fields/PatternExport.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "db/core/Memory.h"
#include "db/core/MessageTable.h"

namespace vqdb {
namespace {

// The exported records keep their field order with pointer-width fields:
// 8 and 20 bytes with 32-bit pointers, 16 and 40 with 64-bit ones.
static_assert(sizeof(int) == 4, "exported counts, types and flags are 32-bit");
// These checks stop the build if packing or a changed field would shift what a host reads. With
// 64-bit pointers the flags lie at offset 16 and the subpattern at 32; with 32-bit ones at 8 and
// 16.
static_assert(sizeof(TExportPattern) == 2 * sizeof(void*));
static_assert(sizeof(TExportPatternEntry) == 5 * sizeof(void*));
static_assert(offsetof(TExportPatternEntry, flags) == 2 * sizeof(void*));
static_assert(offsetof(TExportPatternEntry, subpattern) == 4 * sizeof(void*));

// A string_view must not be built from a null pointer, so a missing text from the host reads as an
// empty one.
std::string_view TextOf(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

// An empty text still yields a one-byte block holding the terminator, so exported names and
// subtypes are not null.
char* ExportText(const TString& text) {
    auto* block = static_cast<char*>(MemAlloc(text.Length() + 1u));
    std::memcpy(block, text.Text(), text.Length());
    block[text.Length()] = '\0';
    return block;
}

void FreeEntries(TExportPatternEntry* entries, int count) noexcept {
    for (int i = 0; i < count; ++i) {
        MemFree(entries[i].name);
        MemFree(entries[i].subtype);
        // Mirrors ExportRecordPattern, which sets a subpattern for this type only. It recurses
        // through DestroyExportPattern, which accepts the null left in an entry without one.
        if (entries[i].type == kLibRefField) DestroyExportPattern(entries[i].subpattern);
    }
    MemFree(entries);
}

// Levels of subpatterns an imported pattern may have; a host's pattern that
// refers back to itself would otherwise never end.
constexpr int kMaxPatternDepth = 64;

std::unique_ptr<TDbRecordPattern> Import(const TExportPattern* pattern, int depth) {
    auto result = std::make_unique<TDbRecordPattern>();
    if (pattern == nullptr) return result;
    // The outermost pattern has depth 0, so depth 64 is still read and 65 is refused.
    if (depth > kMaxPatternDepth) FatalError(Err::RamArrayBoundsViolation);
    if (pattern->count < 0) FatalError(Err::RamSizeLessThanZero);
    // A null entry array is accepted only with a count of 0.
    if (pattern->count > 0 && pattern->entries == nullptr) FatalError(Err::RamArrayBoundsViolation);
    for (int i = 0; i < pattern->count; ++i) {
        const TExportPatternEntry& entry = pattern->entries[i];
        auto desc = std::make_unique<TFieldDesc>();
        desc->type = entry.type;
        desc->name = TString::Copy(TextOf(entry.name));
        desc->flags = entry.flags;
        desc->subtype = TString::Copy(TextOf(entry.subtype));
        // An entry with a null subpattern keeps none, whereas a null pattern at the top becomes an
        // empty one.
        if (entry.type == kLibRefField && entry.subpattern != nullptr)
            desc->subpattern = Import(entry.subpattern, depth + 1);
        result->Add(std::move(desc));
    }
    return result;
}

}  // namespace

std::unique_ptr<TDbRecordPattern> ImportRecordPattern(const TExportPattern* pattern) {
    return Import(pattern, 0);
}

TExportPattern* ExportRecordPattern(const TDbRecordPattern& pattern) {
    auto* result = static_cast<TExportPattern*>(MemAlloc(sizeof(TExportPattern)));
    // Both fields are set before anything can fail, since the handler below passes this block to
    // DestroyExportPattern, which reads them.
    result->count = 0;
    result->entries = nullptr;
    const int count = pattern.Count();
    if (count == 0) return result;
    try {
        // Entries are zeroed first, so that a failure part way frees exactly
        // what was made.
        result->entries = static_cast<TExportPatternEntry*>(MemAlloc(static_cast<std::uint32_t>(
            std::min<std::uint64_t>(sizeof(TExportPatternEntry) * std::uint64_t(count), 0xFFFFFFFFu))));
        std::memset(result->entries, 0, sizeof(TExportPatternEntry) * static_cast<std::size_t>(count));
        // Set only once the entries are zeroed, so that cleanup doesn't walk uninitialised
        // pointers. If the allocation throws, the count is still 0.
        result->count = count;
        for (int i = 0; i < count; ++i) {
            const TFieldDesc& desc = pattern.Item(i);
            TExportPatternEntry& entry = result->entries[i];
            // The type must be in place before the subpattern is made, because FreeEntries uses it
            // to decide whether to free one.
            entry.type = desc.type;
            entry.flags = desc.flags;
            entry.name = ExportText(desc.name);
            entry.subtype = ExportText(desc.subtype);
            if (desc.type == kLibRefField && desc.subpattern)
                entry.subpattern = ExportRecordPattern(*desc.subpattern);
        }
    } catch (...) {
        // A nested export that fails frees its own blocks before rethrowing, and the entry's
        // subpattern stays null here, so nothing is freed twice.
        DestroyExportPattern(result);
        throw;
    }
    return result;
}

bool PatternsEqual(const TDbRecordPattern& a, const TDbRecordPattern& b) {
    // Equal counts also keep b.Item(i) within range in the loop.
    if (a.Count() != b.Count()) return false;
    for (std::int32_t i = 0; i < a.Count(); ++i) {
        const TFieldDesc& x = a.Item(i);
        const TFieldDesc& y = b.Item(i);
        if (x.name.View() != y.name.View() || x.type != y.type || x.subtype.View() != y.subtype.View() ||
            x.flags != y.flags)
            return false;
    }
    return true;
}

// Frees the tree from the inside out: FreeEntries calls back here for each subpattern, and the
// outer block goes last because it holds the entry pointer and the count.
void DestroyExportPattern(TExportPattern* pattern) noexcept {
    if (pattern == nullptr) return;
    if (pattern->entries != nullptr) FreeEntries(pattern->entries, pattern->count);
    MemFree(pattern);
}

}  // namespace vqdb
