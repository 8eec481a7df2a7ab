// The text reader of the PGN base: line ends (CR, LF, the pairs and the
// folded three-byte runs), comments, and the index of the games.
#include "db/bases/TPgnText.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/Cores.h"
#include "base/PgnLayout.h"
#include "db/bases/PgnSlots.h"
#include "db/core/MessageTable.h"
#include "db/core/TFileMap.h"

namespace vqdb {
namespace {

std::atomic<int> gSplitUse{-1};
std::atomic<std::int64_t> gSplitAt{-1};

#ifndef VQ_DB_LEGACY
// A thread that lasts milliseconds may stay on the core of the thread that
// started it, both sharing the core to the end: it gets the other cores.
void KeepOffThisCore(std::jthread& thread) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int here = ::sched_getcpu();
    if (here < 0 || here >= CPU_SETSIZE || ::sched_getaffinity(0, sizeof cores, &cores) != 0) return;
    CPU_CLR(here, &cores);
    if (CPU_COUNT(&cores) > 0) ::pthread_setaffinity_np(thread.native_handle(), sizeof cores, &cores);
}
#endif

// The rows of the tag table that name `name`, as bits.
std::uint32_t PgnTableRowsNamed(std::string_view name) {
    static const std::vector<std::string_view> tags = [] {
        std::size_t rows = 0;
        const TPgnTag* table = PgnTagTable(rows);
        std::vector<std::string_view> made;
        for (std::size_t row = 0; row < rows; ++row) made.emplace_back(table[row].tag);
        return made;
    }();
    std::uint32_t rows = 0;
    for (std::size_t row = 0; row < tags.size(); ++row)
        if (tags[row] == name) rows |= 1u << row;
    return rows;
}

// As PgnTableRowsNamed, through the rows of each first byte (the index's
// twin keeps the scan of every row).
std::uint32_t PgnTableRowsNamedFast(std::string_view name) {
    struct TRows {
        std::array<std::uint32_t, 256> byFirst{};
        std::vector<std::string_view> tags;
    };
    static const TRows rows = [] {
        TRows made;
        std::size_t count = 0;
        const TPgnTag* table = PgnTagTable(count);
        for (std::size_t row = 0; row < count; ++row) {
            made.tags.emplace_back(table[row].tag);
            made.byFirst[static_cast<unsigned char>(table[row].tag[0])] |= 1u << row;
        }
        return made;
    }();
    if (name.empty()) return 0;
    std::uint32_t found = 0;
    for (std::uint32_t left = rows.byFirst[static_cast<unsigned char>(name[0])]; left != 0;
         left &= left - 1) {
        const int row = std::countr_zero(left);
        if (rows.tags[static_cast<std::size_t>(row)] == name) found |= 1u << row;
    }
    return found;
}

}  // namespace

TPgnText::TPgnText(TArray* array) : array_(array) {
    Reload();
}

TPgnText::TPgnText(const std::uint8_t* bytes, std::size_t size)
    : memory_(bytes),
      data_(bytes),
      windowStart_(0),
      windowLength_(static_cast<std::int64_t>(size)),
      size_(static_cast<std::int64_t>(size)),
      end_(size_) {}

TPgnText::TPgnText(std::shared_ptr<const TFileMap> file)
    : file_(std::move(file)), size_(file_->Size()), end_(size_) {}

void TPgnText::Reload() {
    if (!array_) return;
    windowStart_ = 0;
    windowLength_ = 0;
    size_ = array_->Count();
    end_ = size_;
}

int TPgnText::LoadAt(std::int64_t position) {
    if (position < 0 || position >= size_) return -2;
    if (memory_) return memory_[position];
    const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(size_ - position, kPgnTextBuffer));
    window_.resize(kPgnTextBuffer);
    data_ = window_.data();
    windowLength_ = 0;
    if (file_) {
        if (!file_->Read(position, window_.data(), n)) FatalError(Err::ArrayErrorReadingFile);
    } else {
        array_->Read(static_cast<std::int32_t>(position), window_.data(), n);
    }
    windowStart_ = position;
    windowLength_ = n;
    return window_[0];
}

template <bool kRuns>
bool TPgnText::IndexGamesOf(std::vector<std::uint32_t>& offsets, std::uint32_t* tableTags, std::int64_t from,
                            std::int64_t stop) {
    const auto onTag = [tableTags](std::string_view name, bool fast) {
        if (tableTags) *tableTags |= fast ? PgnTableRowsNamedFast(name) : PgnTableRowsNamed(name);
    };
    return TPgnTextScan(*this).IndexGames<kRuns>(offsets, onTag, from, stop);
}

void TPgnText::IndexGames(std::vector<std::uint32_t>& offsets, std::uint32_t* tableTags) {
    IndexGamesOf<true>(offsets, tableTags, 0, -1);
}

void TPgnText::IndexGamesPlain(std::vector<std::uint32_t>& offsets, std::uint32_t* tableTags) {
    IndexGamesOf<false>(offsets, tableTags, 0, -1);
}

bool TPgnText::IndexGamesSplit(TPgnText& second, std::int64_t split, std::vector<std::uint32_t>& offsets,
                               std::uint32_t* tableTags) {
#ifdef VQ_DB_LEGACY
    static_cast<void>(second);
    static_cast<void>(split);
    IndexGamesOf<true>(offsets, tableTags, 0, -1);
    return false;
#else
    if (split <= 0 || split >= size_) {
        IndexGamesOf<true>(offsets, tableTags, 0, -1);
        return false;
    }
    std::vector<std::uint32_t> later;
    std::uint32_t laterTags = 0;
    bool laterDone = false;
    // Declared after what it writes: it is joined before they go.
    std::jthread worker;
    try {
        worker = std::jthread([&] {
            // A failure there only drops its games: this reader reads
            // that part again and meets the failure itself.
            try {
                second.IndexGamesOf<true>(later, &laterTags, split, -1);
                laterDone = true;
            } catch (...) {}
        });
    } catch (...) {
        IndexGamesOf<true>(offsets, tableTags, 0, -1);
        return false;
    }
    KeepOffThisCore(worker);
    if (!IndexGamesOf<true>(offsets, tableTags, 0, split)) return false;
    worker.join();
    if (!laterDone) {
        IndexGamesOf<true>(offsets, tableTags, split, -1);
        return false;
    }
    offsets.insert(offsets.end(), later.begin(), later.end());
    if (tableTags) *tableTags |= laterTags;
    // Where the index on one thread leaves the reader.
    pos_ = size_;
    return true;
#endif
}

std::int64_t TPgnText::SplitPoint() {
    if (const std::int64_t forced = gSplitAt.load(); forced >= 0) return forced;
    // Line-end bytes just before: two LF or two CR make an empty line.
    int lf = 0, cr = 0;
    const std::int64_t last = std::min(size_, size_ / 2 + kPgnSplitSearch);
    for (std::int64_t p = size_ / 2; p < last; ++p) {
        const int b = ByteAt(p);
        if (b == 10) {
            ++lf;
        } else if (b == 13) {
            ++cr;
        } else {
            if (b == '[' && (lf >= 2 || cr >= 2)) return p;
            lf = cr = 0;
        }
    }
    return -1;
}

bool TPgnText::SplitIndexFor(std::int64_t size) {
#ifdef VQ_DB_LEGACY
    // The older build keeps no threads of its own.
    static_cast<void>(size);
    return false;
#else
    if (const int forced = gSplitUse.load(); forced >= 0) return forced == 1;
    return size >= kPgnSplitLeastBytes && vqbase::UsableCores() >= 2;
#endif
}

void TPgnText::OverrideSplitForTests(int use, std::int64_t at) {
    gSplitUse = use >= 0 ? use : -1;
    gSplitAt = at >= 0 ? at : -1;
}

}  // namespace vqdb
