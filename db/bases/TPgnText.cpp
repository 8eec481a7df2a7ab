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

bool IsTextLineEndByte(int b) {
    return b == 10 || b == 13;
}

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

bool TPgnText::TakeIndexTag(std::string_view& name) {
    const std::int64_t windowEnd = windowStart_ + windowLength_;
    const std::int64_t limit = end_ < windowEnd ? end_ : windowEnd;
    if (pos_ < windowStart_ || pos_ >= limit) return false;
    const std::uint8_t* p = data_ + (pos_ - windowStart_);
    const std::uint8_t* const last = data_ + (limit - windowStart_);
    // Blanks and control bytes other than the line ends (which the reading
    // byte by byte sees as -1).
    const auto blank = [](std::uint8_t b) { return b <= 32 && b != 10 && b != 13; };
    while (p < last && blank(*p)) ++p;
    const std::uint8_t* const nameStart = p;
    while (p < last && kPgnIndexNameStops.table[*p] == 0) ++p;
    const std::uint8_t* const nameEnd = p;
    while (p < last && *p != '"') {
        if (*p == 10 || *p == 13) return false;
        ++p;
    }
    if (p == last) return false;
    ++p;
    p += RunLength(p, last, kPgnValueStops);
    if (p == last || *p != '"') return false;
    ++p;
    // Blanks after the value, byte 0 not among them, and the "]" (a quote
    // without it is read byte by byte: it may stand inside the value).
    while (p < last && *p != 0 && blank(*p)) ++p;
    if (p == last || *p != ']') return false;
    pos_ = windowStart_ + (p - data_) + 1;
    name = {reinterpret_cast<const char*>(nameStart), static_cast<std::size_t>(nameEnd - nameStart)};
    return true;
}

bool TPgnText::TakeLineEndBeforeBracket() {
    const std::int64_t windowEnd = windowStart_ + windowLength_;
    const std::int64_t limit = end_ < windowEnd ? end_ : windowEnd;
    if (pos_ < windowStart_ || limit - pos_ < 2) return false;
    const std::uint8_t* const p = data_ + (pos_ - windowStart_);
    if (p[0] != '\n' || p[1] != '[') return false;
    pos_ += 2;
    return true;
}

std::int64_t TPgnText::PassMoveLines(std::int64_t stop, std::int64_t& last) {
    const std::int64_t windowEnd = windowStart_ + windowLength_;
    const std::int64_t limit = end_ < windowEnd ? end_ : windowEnd;
    last = pos_;
    if (pos_ < windowStart_ || pos_ >= limit) return pos_;
    const std::uint8_t* p = data_ + (pos_ - windowStart_);
    const std::uint8_t* const end = data_ + (limit - windowStart_);
    const std::uint8_t* lastLine = p;
    while (p != end && *p > 32 && *p != '%') {
        const std::uint8_t* const lf = p + IndexRunLength(p, end);
        if (end - lf < 2 || *lf != '\n' || lf[1] == '\n' || lf[1] == '\r') break;
        if (stop >= 0 && windowStart_ + (lf + 1 - data_) >= stop) break;
        lastLine = p;
        p = lf + 1;
    }
    last = windowStart_ + (lastLine - data_);
    return windowStart_ + (p - data_);
}

bool TPgnText::FoldTripleLineEnd(int first) {
    // pos_ stands just behind `first`.
    if (end_ - pos_ < 3) return false;
    const int b1 = ByteAt(pos_), b2 = ByteAt(pos_ + 1);
    if (!IsTextLineEndByte(b1) || !IsTextLineEndByte(b2)) return false;
    const bool hasCr = first == 13 || b1 == 13 || b2 == 13;
    const bool hasLf = first == 10 || b1 == 10 || b2 == 10;
    if (!hasCr || !hasLf) return false;
    if (IsTextLineEndByte(ByteAt(pos_ + 2))) return false;
    if (pos_ >= 2 && IsTextLineEndByte(ByteAt(pos_ - 2))) return false;
    pos_ += 2;
    return true;
}

int TPgnText::ReadLineEnd(int b) {
    // A line end alone (the next byte is none) neither pairs nor folds.
    if (pos_ >= end_) return -1;
    const int next = ByteAt(pos_);
    if (!IsTextLineEndByte(next)) return -1;
    if (FoldTripleLineEnd(b)) return -1;
    if (b + next == 23) ++pos_;
    return -1;
}

int TPgnText::ReadPgnChar() {
    for (;;) {
        int c = ReadTextChar();
        if (c == ';') {
            do c = ReadTextChar();
            while (c >= 0);
            return c;
        }
        if (c != '{') return c;
        do c = ReadTextChar();
        while (c != '}' && c != -2);
        if (c == -2) return -2;
    }
}

bool TPgnText::LineEndsWithResult(std::int64_t lineStart, std::int64_t lineEnd) {
    // A result and the byte before it are the last 8 bytes of the line's
    // text at most.
    std::int64_t p = lineEnd;
    while (p > lineStart && ByteAt(p - 1) <= 32) --p;
    std::uint8_t tail[8];
    const std::int64_t from = std::max(lineStart, p - 8);
    for (std::int64_t i = from; i < p; ++i) tail[i - from] = static_cast<std::uint8_t>(ByteAt(i));
    return vqbytes::EndsWithResult(tail, tail + (p - from));
}

bool TPgnText::LineEndsWithResultFast(std::int64_t lineStart, std::int64_t lineEnd) {
    // The line's bytes at hand when its end is: a line of the index lies in
    // one window unless it crosses the window's start.
    if (lineStart < windowStart_ || lineEnd > windowStart_ + windowLength_ || lineEnd <= lineStart)
        return LineEndsWithResult(lineStart, lineEnd);
    return vqbytes::EndsWithResult(data_ + (lineStart - windowStart_), data_ + (lineEnd - windowStart_));
}

bool TPgnText::StartsMovesAt(std::int64_t at) {
    const int first = ByteAt(at);
    if (first >= '1' && first <= '9') return true;
    // Moves are a few bytes long: a longer token is none.
    char token[16];
    std::size_t n = 0;
    for (std::int64_t p = at; p < end_ && n < sizeof token; ++p) {
        const int b = ByteAt(p);
        if (b < 0 || vqbytes::EndsMoveToken(static_cast<std::uint8_t>(b))) break;
        token[n++] = static_cast<char>(b);
    }
    return n < sizeof token && vqbytes::StartsMoves(std::string_view(token, n));
}

std::int64_t TPgnText::TagEndAt(std::int64_t bracket, bool* closed) {
    // The tag's line, as far as a tag line reaches.
    constexpr std::int64_t kLongestTag = 1024;
    std::string line;
    for (std::int64_t p = bracket; p < end_ && p - bracket < kLongestTag; ++p) {
        const int b = ByteAt(p);
        if (b < 0 || b == 10 || b == 13) break;
        line += static_cast<char>(b);
    }
    const std::size_t end = vqbytes::TagEnd(line, 0);
    if (closed) *closed = end > 0 && end <= line.size() && line[end - 1] == ']';
    return bracket + static_cast<std::int64_t>(end);
}

bool TPgnText::QuoteEndsValueAt(std::int64_t at) {
    constexpr auto kLookAhead = static_cast<std::int64_t>(vqbytes::kValueLookAhead);
    // The usual tag first: its "]" right behind the quote, blanks between.
    for (std::int64_t p = at; p < end_ && p - at < kLookAhead; ++p) {
        const int b = ByteAt(p);
        if (b == ']') return true;
        if (b < 0 || b > 32 || b == 10 || b == 13) break;
    }
    // Else the rest of the line, as far as the rule looks.
    std::string rest;
    for (std::int64_t p = at; p < end_ && p - at < kLookAhead; ++p) {
        const int b = ByteAt(p);
        if (b < 0 || b == 10 || b == 13) break;
        rest += static_cast<char>(b);
    }
    return vqbytes::QuoteEndsValue(rest);
}

// The index of games; with kRuns the bytes it ignores go by in runs
// (TakeRun), else one by one. Comments are skipped as ReadPgnChar skips them.
//
// A game starts at the first "[" of its header, or, when no game is open
// (at the start of the text, or after a line that ends with a result and an
// empty line), at the start of a line whose text begins with moves
// (numbered or not), or of a comment line before such a line. Empty lines
// and escape lines ("%" in the first column) between tag lines keep the
// header open, unless the tag after them names a tag the header has
// already: that starts a game. A tag behind a game's result on its line
// starts a game, and a line that ends in tags leaves the header open.
//
// At the start of a line out of a header, the flags of the line are clear
// and `names` and `blankInHeader` are not read before the next "[" starts a
// game, which sets them anew. `ended` only serves to close an open game,
// and is set anew before it is read once a game opens. So the index goes on
// from there as from the start of a text when no game is open and no
// comment line waits for its game, or when the line begins with "[" (which
// then starts a game whatever was open): that is where it may stop for a
// second reader that starts there.
struct TPgnText::TIndexState {
    TIndexState(std::vector<std::uint32_t>& into, std::uint32_t* tags, std::int64_t stopAt, std::int64_t from)
        : offsets(into), tableTags(tags), stop(stopAt), lineStart(from) {}
    std::vector<std::uint32_t>& offsets;
    std::uint32_t* tableTags;
    std::int64_t stop;
    bool lineHasBracket = false;
    bool lineHasText = false;
    bool textAfterTag = false;  // text on the line behind its last tag
    bool inHeader = false;
    bool blankInHeader = false;
    bool open = false;
    bool ended = false;  // the last line with text ended with a result
    // The start of a comment line out of a game: a game of moves without
    // tags that starts on a later line starts there.
    std::int64_t waiting = -1;
    std::vector<std::string> names;
    std::int64_t lineStart = 0;
};

void TPgnText::StartIndexGame(TIndexState& s, std::int64_t at) {
    s.offsets.push_back(static_cast<std::uint32_t>(at));
    s.names.clear();
    s.open = true;
    s.waiting = -1;
}

// Text (a byte above 32 at `at`, outside tags and comments): the first of a
// line starts a game when none is open and the line begins with moves;
// other text out of a game (a note before the games) drops a comment line
// that waited.
void TPgnText::NoteIndexText(TIndexState& s, std::int64_t at) {
    s.textAfterTag = true;
    if (s.lineHasText) return;
    s.lineHasText = true;
    if (s.inHeader || s.open) return;
    if (StartsMovesAt(at))
        StartIndexGame(s, s.waiting >= 0 ? s.waiting : s.lineStart);
    else
        s.waiting = -1;
}

bool TPgnText::AtIndexSplit(const TIndexState& s) {
    return s.lineStart == s.stop && !s.inHeader && ((!s.open && s.waiting < 0) || ByteAt(s.stop) == '[');
}

// At a line end: the state of the header and of the game after the line.
template <bool kRuns>
void TPgnText::EndIndexLine(TIndexState& s, std::int64_t at) {
    if (s.lineHasText) {
        // A line that ends in tags leaves its header open.
        s.inHeader = s.inHeader && s.lineHasBracket && !s.textAfterTag;
        if constexpr (kRuns)
            s.ended = s.open && LineEndsWithResultFast(s.lineStart, at);
        else
            s.ended = s.open && LineEndsWithResult(s.lineStart, at);
    } else if (s.lineHasBracket) {
        s.blankInHeader = false;
    } else if (s.inHeader) {
        s.blankInHeader = true;
    } else if (s.ended) {
        s.open = false;
    }
    s.lineHasBracket = false;
    s.lineHasText = false;
    s.textAfterTag = false;
    s.lineStart = pos_;
}

// A tag named `name` whose "[" is at `bracket`: it starts a game when no
// header is open, when it repeats a tag of the header after an empty line,
// or when it stands behind the game's result on its line.
void TPgnText::NoteIndexTag(TIndexState& s, std::int64_t bracket, std::string_view name, bool fast) {
    if (!s.inHeader ||
        (s.blankInHeader && std::find(s.names.begin(), s.names.end(), name) != s.names.end()) ||
        (s.textAfterTag && s.open && LineEndsWithResult(s.lineStart, bracket)))
        StartIndexGame(s, bracket);
    s.inHeader = true;
    s.blankInHeader = false;
    s.lineHasBracket = true;
    s.textAfterTag = false;
    if (s.tableTags) *s.tableTags |= fast ? PgnTableRowsNamedFast(name) : PgnTableRowsNamed(name);
    s.names.emplace_back(name);
}

// Tags of the usual shape read at once from the bytes at hand, the "[" of
// the first at `bracket` read; false when the first is not of that shape
// (the byte-by-byte reading then reads it).
bool TPgnText::TakeIndexTags(TIndexState& s, std::int64_t bracket) {
    std::string_view tag;
    bool taken = false;
    while (TakeIndexTag(tag)) {
        NoteIndexTag(s, bracket, tag, true);
        taken = true;
        // A line of this tag alone, a lone LF and a tag line behind: that
        // line end leaves a header line's state (no split in a header), and
        // the next "[" is read here.
        if (s.lineHasText || !TakeLineEndBeforeBracket()) break;
        s.lineHasBracket = false;
        s.lineStart = bracket = pos_ - 1;
        taken = false;
    }
    return taken;
}

// The tag whose "[" at `bracket` was read, byte by byte: the name and the
// value are raw; the line end (when the tag is cut) is read by the loop.
template <bool kRuns>
void TPgnText::ReadIndexTag(TIndexState& s, std::int64_t bracket) {
    std::string name;
    int d;
    std::int64_t before;
    do {
        before = pos_;
        d = ReadTextChar();
    } while (d >= 0 && d <= 32);
    while (d > 32 && d != '"') {
        name += static_cast<char>(d);
        if constexpr (kRuns) name += TakeTableRun(kPgnIndexNameStops);
        before = pos_;
        d = ReadTextChar();
    }
    NoteIndexTag(s, bracket, name, kRuns);
    while (d >= 0 && d != '"') {
        before = pos_;
        d = ReadTextChar();
    }
    if (d < 0) {
        pos_ = before;
        return;
    }
    PassIndexTagValue<kRuns>(bracket);
}

// The value behind its opening quote, and the "]" that closes the tag
// after blanks, or the rest of the tag (up to its "]" or its line end) when
// other bytes follow the value; the position is left on a line end that
// cuts it.
template <bool kRuns>
void TPgnText::PassIndexTagValue(std::int64_t bracket) {
    int d;
    std::int64_t before;
    for (;;) {
        if constexpr (kRuns) TakeRun(kPgnValueStops);
        before = pos_;
        d = ReadTextChar();
        if (d < 0) {
            pos_ = before;
            return;
        }
        if (d == '"' && QuoteEndsValueAt(pos_)) break;
        if (d == '\\') {
            before = pos_;
            if (ReadTextChar() < 0) {
                pos_ = before;
                return;
            }
        }
    }
    do {
        before = pos_;
        d = ReadTextChar();
    } while (d > 0 && d <= 32);
    if (d == ']') return;
    pos_ = d < 0 ? before : TagEndAt(bracket);
}

// A comment whose "{" was read: up to its "}"; false at the end of the text.
template <bool kRuns>
bool TPgnText::PassIndexComment() {
    int c;
    do {
        if constexpr (kRuns) TakeRun(kPgnCommentStops);
        c = ReadTextChar();
    } while (c != '}' && c != -2);
    return c != -2;
}

// The rest of the line after an escape "%" or a ";"; the line end that
// ends it (-1), or -2 at the end of the text.
template <bool kRuns>
int TPgnText::PassIndexLineRest() {
    if constexpr (kRuns) TakeRun(kPgnLineEndStops);
    int d;
    do d = ReadTextChar();
    while (d >= 0);
    return d;
}

template <bool kRuns>
bool TPgnText::IndexGamesOf(std::vector<std::uint32_t>& offsets, std::uint32_t* tableTags, std::int64_t from,
                            std::int64_t stop) {
    TIndexState s(offsets, tableTags, stop, from);
    pos_ = from;
    end_ = size_;
    // A UTF-8 byte-order mark that opens the text is not text of its first
    // line (that would close the first header after its first tag line).
    if (from == 0 && size_ >= 3 && ByteAt(0) == 0xEF && ByteAt(1) == 0xBB && ByteAt(2) == 0xBF)
        pos_ = s.lineStart = 3;
    for (;;) {
        if constexpr (kRuns) {
            // Lines of moves leave the state as the last of them leaves it.
            if (pos_ == s.lineStart && s.open && !s.inHeader) {
                std::int64_t last = 0;
                if (const std::int64_t next = PassMoveLines(stop, last); next > pos_) {
                    s.ended = LineEndsWithResultFast(last, next - 1);
                    pos_ = s.lineStart = next;
                    continue;
                }
            }
        }
        if (pos_ == s.lineStart && pos_ < end_ && ByteAt(pos_) == '%') {
            ++pos_;
            if (PassIndexLineRest<kRuns>() == -2) break;
            s.lineStart = pos_;
            if (AtIndexSplit(s)) return true;
            continue;
        }
        if constexpr (kRuns) {
            // Bytes other than line ends, "[", "{" and ";" are text or blanks.
            const std::string_view run = TakeIndexRun();
            if (!s.textAfterTag)
                for (std::size_t i = 0; i < run.size(); ++i)
                    if (static_cast<unsigned char>(run[i]) > 32) {
                        NoteIndexText(s, pos_ - static_cast<std::int64_t>(run.size() - i));
                        break;
                    }
        }
        const std::int64_t at = pos_;
        int c = ReadTextChar();
        if (c == ';' || c == '{') {
            // A comment line out of a game may open the game of the next.
            if (!s.lineHasText && !s.open && !s.inHeader && s.waiting < 0) s.waiting = s.lineStart;
            if (c == '{') {
                // A comment ends at its "}"; the line ends in it fold into nothing.
                if (!PassIndexComment<kRuns>()) break;
                continue;
            }
            c = PassIndexLineRest<kRuns>();
        }
        if (c == -2) break;
        if (c == -1) {
            EndIndexLine<kRuns>(s, at);
            if (AtIndexSplit(s)) return true;
        } else if (c == '[') {
            s.waiting = -1;
            if constexpr (kRuns)
                if (TakeIndexTags(s, pos_ - 1)) continue;
            ReadIndexTag<kRuns>(s, pos_ - 1);
        } else if (c > 32) {
            NoteIndexText(s, at);
        }
    }
    return false;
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
