// Evaluation records of game text and their sign glyphs.
#include "chess/TNotaEval.h"

#include <array>
#include <limits>

#include "base/ByteOrder.h"
#include "chess/LiteralTables.h"

namespace vqchess {

namespace {

// Entry i is the exclusive upper bound of percent index i, so the values must stay ascending for
// the first-match scan to work. A score of 0 passes -5 at index 49 and stops at 4, giving index
// 50.
constexpr std::array<int, 101> kPercentThresholds = {
    -30000, -1301, -1001, -801, -601, -501, -401, -351, -301, -276,  -251,  -226, -201, -186, -171,
    -161,   -151,  -141,  -133, -126, -119, -113, -107, -101, -96,   -91,   -86,  -81,  -76,  -71,
    -67,    -63,   -59,   -55,  -51,  -47,  -44,  -41,  -38,  -35,   -32,   -29,  -26,  -23,  -20,
    -17,    -14,   -11,   -8,   -5,   4,    7,    10,   13,   16,    19,    22,   25,   28,   31,
    34,     37,    40,    43,   46,   50,   54,   58,   62,   66,    70,    75,   80,   85,   90,
    95,     100,   106,   112,  118,  125,  132,  140,  150,  160,   170,   185,  200,  225,  250,
    275,    300,   350,   400,  500,  600,  800,  1000, 1300, 30000, 33000,
};

// The score that stands for each index, the reverse of the thresholds. Index 51 covers scores 4 to
// 6 and gives 6. The extra last entry belongs to the unclear index 101 and is 0.
constexpr std::array<int, kPercentIndexCount> kPercentScores = {
    -30000, -15650, -1150, -900, -700, -550, -450, -375, -325, -288,  -263,  -238, -213, -193, -178,
    -165,   -155,   -145,  -136, -129, -122, -115, -109, -103, -98,   -93,   -88,  -83,  -78,  -73,
    -68,    -64,    -60,   -56,  -52,  -48,  -45,  -42,  -39,  -36,   -33,   -30,  -27,  -24,  -21,
    -18,    -15,    -12,   -9,   -6,   0,    6,    9,    12,   15,    18,    21,   24,   27,   30,
    33,     36,     39,    42,   45,   48,   52,   56,   60,   64,    68,    73,   78,   83,   88,
    93,     98,     103,   109,  115,  122,  129,  136,  145,  155,   165,   178,  193,  213,  238,
    263,    288,    325,   375,  450,  550,  700,  900,  1150, 15650, 30000, 0,
};

// Glyphs of sign codes 1…8; code 0 is "=".
constexpr std::array<unsigned char, 9> kSignGlyphs = {'=', 178, 179, 177, 181, 157, 176, 169, 155};

constexpr std::size_t kMaxEngineName = 30;
// The longest text the decoder builds from a 16-bit score, such as "-327.68|d126", has 12
// characters and fits.
constexpr std::size_t kMaxScoreText = 15;
constexpr std::string_view kBraceCode = "^125";

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Out-of-range values on either side become the top index, not the nearest end. A negative index
// is how EvaluationToPercent reports a score past its table, so -1 has to mean 100 here. The
// unclear index 101 passes through.
int ClampPercent(int index) {
    return index < 0 || index > kUnclearPercent ? kTopPercent : index;
}

// A nonzero number takes its name from the engine table and the following bytes are ignored; with
// 0 those bytes are the name. Both are cut to the same limit.
std::string EngineName(int engine, std::span<const std::uint8_t> rest) {
    std::string name;
    if (engine != 0) {
        name = EvalEngineName(engine);
    } else {
        name.assign(rest.begin(), rest.end());
    }
    if (name.size() > kMaxEngineName) name.resize(kMaxEngineName);
    return name;
}

}  // namespace

// Yields 0 to 100, never the unclear index. Scores from 33000 up give -1, which no 16-bit score
// can reach.
int EvaluationToPercent(int score) {
    for (std::size_t i = 0; i < kPercentThresholds.size(); ++i)
        if (score < kPercentThresholds[i]) return static_cast<int>(i);
    return -1;
}

int PercentToScore(int index) {
    return kPercentScores[static_cast<std::size_t>(ClampPercent(index))];
}

// Works on the digits as text. The sign is taken off first so that the padding counts digits only:
// "-5" becomes "-0.05". The characters are not checked, and empty input gives "0.0".
std::string FormatCentipawns(std::string_view number) {
    std::string sign;
    if (!number.empty() && number[0] == '-') {
        sign = "-";
        number.remove_prefix(1);
    }
    std::string digits(number);
    if (digits.size() >= 3)
        return sign + digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
    if (digits.size() == 2) return sign + "0." + digits;
    return sign + "0.0" + digits;
}

std::string SignCodeToText(int code) {
    if (code < 0 || code >= static_cast<int>(kSignGlyphs.size())) return {};
    return std::string(1, static_cast<char>(kSignGlyphs[static_cast<std::size_t>(code)]));
}

// The bands mirror each other around 50: up to 14 faces 86 and above, 15 to 29 faces 71 to 85.
// Index 101 has no case of its own here and falls in the last band.
int PercentToSignCode(int percent) {
    if (percent <= 14) return 6;
    if (percent <= 29) return 4;
    if (percent <= 44) return 2;
    if (percent <= 55) return 0;
    if (percent <= 70) return 1;
    if (percent <= 85) return 3;
    return 5;
}

// Finer bands than PercentToSignCode, each ending at its inclusive Last, so the table must stay
// ascending. Unclear is class 13; class 14 means no sign, and SignClassToText gives an empty text
// for it.
int PercentToSignClass(int percent) {
    struct Band {
        int Last;
        int Class;
    };
    static constexpr Band kBands[] = {{9, 0},  {15, 1}, {24, 2}, {30, 3},  {39, 4},  {45, 5},  {54, 6},
                                      {60, 7}, {70, 8}, {75, 9}, {84, 10}, {90, 11}, {100, 12}};
    if (percent < 0) return 14;
    for (const Band& b : kBands)
        if (percent <= b.Last) return b.Class;
    return percent == 101 ? 13 : 14;
}

// In-between classes join two glyphs with a slash: percent 12 is class 1, written as the glyphs of
// codes 4 and 6.
std::string SignClassToText(int cls) {
    struct Pair {
        int First;
        int Second;
    };  // Second −1: a single sign
    static constexpr Pair kClasses[] = {{6, -1}, {4, 6},  {4, -1}, {2, 4},  {2, -1}, {0, 2},  {0, -1},
                                        {1, 0},  {1, -1}, {1, 3},  {3, -1}, {3, 5},  {5, -1}, {8, -1}};
    if (cls < 0 || cls >= static_cast<int>(std::size(kClasses))) return {};
    const Pair& p = kClasses[cls];
    std::string text = SignCodeToText(p.First);
    if (p.Second >= 0) text += "/" + SignCodeToText(p.Second);
    return text;
}

// Missing optional bytes count as 0. For kind 29 the bytes 7B 00 0C give score 123, depth 12 and
// the text "+1.23|d12".
TEvaluation DecodeEvaluationText(int kind, std::span<const std::uint8_t> data) {
    TEvaluation e;
    auto byteAt = [&](std::size_t i) -> int { return i < data.size() ? data[i] : 0; };
    // Starting at the end means "no engine byte"; other kinds and records too short to decode keep
    // it and skip the engine step.
    std::size_t engineByte = data.size();
    e.Percent = EvaluationToPercent(0);
    if (kind == 6 && !data.empty()) {
        e.Percent = ClampPercent(data[0]);
        e.Score = PercentToScore(e.Percent);
        e.Depth = byteAt(1);
        engineByte = 2;
    } else if (kind == 29 && data.size() >= 2) {
        // The cast through a signed 16-bit type restores negative scores.
        e.Score = static_cast<std::int16_t>(vqbytes::LoadLE16(data.data()));
        e.Percent = ClampPercent(EvaluationToPercent(e.Score));
        e.Depth = byteAt(2);
        engineByte = 3;
    }
    if (engineByte < data.size()) {
        e.Flag = (data[engineByte] & 0x40) != 0;
        e.Engine = EngineName(data[engineByte] & 0x3F, data.subspan(engineByte + 1));
    }
    e.ScoreText = FormatCentipawns(std::to_string(e.Score));
    if (e.Score > 0) e.ScoreText.insert(0, "+");
    if (kind == 29 && e.Depth >= 1 && e.Depth <= kMaxDepthText) e.ScoreText += "|d" + std::to_string(e.Depth);
    if (e.ScoreText.size() > kMaxScoreText) e.ScoreText.resize(kMaxScoreText);
    return e;
}

// The trailing blank separates the record from the text after it. The unclear index is tested
// first because its score is 0 and would otherwise be written like an equal position.
std::string EvaluationText(int kind, std::span<const std::uint8_t> data) {
    const TEvaluation e = DecodeEvaluationText(kind, data);
    if (kind == 6 && e.Percent == kUnclearPercent) return "$13 ";
    if (e.Engine.empty()) return "{" + e.ScoreText + "} ";
    // A "}" of the name would end the comment: it is written as its code.
    std::string name;
    for (char c : e.Engine) {
        if (c == '}')
            name += kBraceCode;
        else
            name += c;
    }
    return "{" + e.ScoreText + " " + name + "} ";
}

// On false, kind and data are left untouched, so the caller can keep the body as text.
bool ParseEvaluationComment(std::string_view body, std::uint8_t& kind, std::string& data) {
    std::size_t i = 0;
    bool negative = false;
    bool sign = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        sign = true;
        i = 1;
    }
    // Up to four digits are taken so that a four-digit whole part is noticed and refused by the
    // next check, which also makes sure that three more characters can be read.
    const std::size_t intStart = i;
    while (i < body.size() && IsDigit(body[i]) && i - intStart < 4) ++i;
    const std::size_t intDigits = i - intStart;
    if (intDigits < 1 || intDigits > 3 || i + 2 >= body.size()) return false;
    if (body[i] != '.' || !IsDigit(body[i + 1]) || !IsDigit(body[i + 2])) return false;
    if (i + 3 < body.size() && IsDigit(body[i + 3])) return false;
    int score = 0;
    for (std::size_t k = intStart; k < i; ++k) score = score * 10 + (body[k] - '0');
    // "+1.23" gives 1 * 100 + 2 * 10 + 3 = 123.
    score = score * 100 + (body[i + 1] - '0') * 10 + (body[i + 2] - '0');
    // The writer gives a zero score no sign; other unsigned numbers are text.
    if (!sign && score != 0) return false;
    // Tested before the sign is applied, so "-327.68" is refused along with "+327.68".
    if (score > std::numeric_limits<std::int16_t>::max()) return false;
    if (negative) score = -score;
    i += 3;

    int depth = 0;
    if (i + 1 < body.size() && body[i] == '|' && body[i + 1] == 'd') {
        i += 2;
        for (int n = 0; n < 3 && i < body.size() && IsDigit(body[i]); ++n, ++i)
            depth = depth * 10 + (body[i] - '0');
        // The depth is stored in one byte.
        if (depth > 255) depth = 255;
    }
    std::string_view name = body.substr(i);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // A raw "}" (a line comment's) stays text, which is written back whole;
    // the name's own are written as their code.
    if (name.find('}') != std::string_view::npos) return false;
    std::string engine;
    // The loop's own step adds the fourth character of the code to the three skipped here.
    for (std::size_t k = 0; k < name.size(); ++k) {
        if (name.substr(k).starts_with(kBraceCode)) {
            engine += '}';
            k += kBraceCode.size() - 1;
        } else {
            engine += name[k];
        }
    }
    // A name longer than an engine name is a remark after a score: it stays
    // text, which is written back whole.
    if (engine.size() > kMaxEngineName) return false;

    data.clear();
    // Kind 29 is needed only to hold a name or a writable depth; a bare score becomes a kind 6
    // record.
    if (!engine.empty() || (depth >= 1 && depth <= kMaxDepthText)) {
        kind = 29;
        std::uint8_t scoreBytes[2];
        // Negative scores are stored in two's complement, low byte first: -30 becomes E2 FF, which
        // the decoder's signed cast turns back.
        vqbytes::StoreLE16(scoreBytes, static_cast<std::uint16_t>(score));
        data += static_cast<char>(scoreBytes[0]);
        data += static_cast<char>(scoreBytes[1]);
        data += static_cast<char>(depth);
        if (!engine.empty()) {
            // Engine number 0 with the flag clear, telling the decoder that the name follows.
            // Names are stored in full, even those the engine table may know.
            data += '\0';
            data += engine;
        }
    } else {
        kind = 6;
        // Only the index is kept, so the score moves to the one its index stands for: "+0.05" is
        // stored as 51 and is written back as "+0.06".
        data += static_cast<char>(ClampPercent(EvaluationToPercent(score)));
    }
    return true;
}

}  // namespace vqchess
