// Splitting the name texts of .cbf records. Positions are indices into the
// text; npos stands for "not found" and is never used as an index.
#include "db/core/CbfNames.h"

namespace vqdb {
namespace {

// Turns a record's player text and event text into separate game fields. Each text is cut at its
// punctuation, then the last function runs both splitters and merges their results. A source word
// at the end of the event text decides which piece becomes the event and which the site. The
// cutting works on views into the caller's text, which must stay alive during the call.
constexpr auto npos = std::string_view::npos;

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The run of digits and "." at the start of s.
std::size_t RoundRun(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && (IsDigit(s[n]) || s[n] == '.')) ++n;
    return n;
}

// Digits of value below 90, one "/", then at least one character without
// "/", three characters at least.
bool IsSourceWord(std::string_view word) {
    std::size_t digits = 0;
    int value = 0;
    while (digits < word.size() && IsDigit(word[digits])) {
        // Adding stops once value reaches 90, so a long run of digits cannot overflow the int;
        // value never exceeds 899.
        if (value < 90) value = value * 10 + (word[digits] - '0');
        ++digits;
    }
    if (digits == 0 || value >= 90 || digits >= word.size() || word[digits] != '/') return false;
    const std::string_view after = word.substr(digits + 1);
    return word.size() >= 3 && !after.empty() && after.find('/') == npos;
}

}  // namespace

// The first "-" ends white, and without one the whole text is white. "A-B (5.1) x" gives A, B,
// round 5.1 and rest x.
TCbfPlayersText SplitCbfPlayers(std::string_view text) {
    TCbfPlayersText out;
    const std::size_t dash = text.find('-');
    out.white = TrimBlanks(text.substr(0, dash));
    if (dash == npos) return out;
    const std::string_view after = text.substr(dash + 1);
    const std::size_t mark = after.find_first_of("(/");
    out.black = TrimBlanks(after.substr(0, mark));
    if (mark == npos) return out;
    const std::string_view tail = after.substr(mark + 1);
    if (after[mark] == '(') {
        out.round = TrimBlanks(tail.substr(0, RoundRun(tail)));
        // Without a ")" the rest stays empty, but the round already read is kept.
        const std::size_t close = tail.find(')');
        if (close != npos) out.rest = TrimBlanks(tail.substr(close + 1));
    } else {
        out.rest = TrimBlanks(tail);
    }
    return out;
}

TCbfEventText SplitCbfEvent(std::string_view text) {
    TCbfEventText out;
    std::string_view main = text;
    const std::size_t close = text.rfind(']');
    if (close != npos) {
        const std::size_t open = text.rfind('[', close);
        out.bracketRest = TrimBlanks(text.substr(close + 1));
        if (open != npos) {
            out.annotator = text.substr(open + 1, close - open - 1);
            main = text.substr(0, open);
        } else {
            // A "]" with no "[" before it still ends the main text; the annotator stays empty.
            main = text.substr(0, close);
        }
    }
    // A trailing blank would make the last word empty and hide a source word.
    main = TrimRight(main);

    const std::size_t blank = main.rfind(' ');
    const std::string_view word = blank == npos ? main : main.substr(blank + 1);
    const bool haveSource = IsSourceWord(word);
    if (haveSource) {
        out.source = word;
        main = main.substr(0, main.size() - word.size());
    }

    std::string cut(main);
    const std::size_t right = main.rfind(')');
    // For a ")" at index 0, right - 1 would wrap round and the search would cover the whole text.
    const std::size_t left = right == npos || right == 0 ? npos : main.rfind('(', right - 1);
    if (left != npos) {
        const std::string_view inside = main.substr(left + 1, right - left - 1);
        const std::size_t slash = inside.rfind('/');
        // The split point as an index into `inside` (inside.size() is the ")").
        const std::size_t split = slash != npos ? slash : haveSource ? inside.size() : npos;
        // With a source but no slash, split is inside.size() and the whole inside becomes the
        // name. The min keeps the start in range, as substr throws beyond the end.
        const std::string_view afterSplit =
            split == npos ? inside : inside.substr(std::min(split + 1, inside.size()));
        const std::size_t run = RoundRun(afterSplit);
        const std::string innerRound(afterSplit.substr(0, run));
        const std::string innerRest(TrimBlanks(afterSplit.substr(run)));
        const std::string innerName(TrimBlanks(split == npos ? std::string_view() : inside.substr(0, split)));
        const std::string parenthesisRest(TrimBlanks(main.substr(right + 1)));
        if (haveSource) {
            cut = main.substr(0, left);
        } else if (!innerRound.empty() && innerRest.empty()) {
            if (innerName.empty()) {
                cut = main.substr(0, left);
            } else {
                // "Open (Cup/3)" is cut to "Open (Cup"; the blank written over "(" then joins the
                // name to the main text.
                cut = std::string(main.substr(0, left + 1 + split));
                cut[left] = ' ';
            }
        }
        // Without a source, "Open (3rd)" leaves "rd" after the round, so the parenthesis stays in
        // the main text and none of its parts are reported.
        if (haveSource || (!innerRound.empty() && innerRest.empty())) {
            out.innerName = innerName;
            out.innerRound = innerRound;
            out.innerRest = innerRest;
            out.parenthesisRest = parenthesisRest;
        }
    }
    out.main = TrimBlanks(cut);
    return out;
}

TCbfGameNames CbfGameNames(std::string_view players, std::string_view event, bool copyEventToSite) {
    const TCbfPlayersText p = SplitCbfPlayers(players);
    const TCbfEventText e = SplitCbfEvent(event);
    TCbfGameNames out;
    out.white = p.white;
    out.black = p.black;
    const bool haveSource = !e.source.empty();
    // "Paris (Cup/3) 12/ab" ends in a source, so Cup is the event and Paris the site.
    out.event = haveSource ? e.innerName : e.main;
    out.site = haveSource || copyEventToSite ? e.main : std::string();
    // A round in the event text wins over one in the players text.
    out.round = e.innerRound.empty() ? p.round : e.innerRound;
    out.annotator = e.annotator;
    out.source = e.source;
    out.remark = p.rest + e.innerRest + e.parenthesisRest + e.bracketRest;
    return out;
}

}  // namespace vqdb
