// The exercise header of a course base record.
#include "school/core/ExerciseHeader.h"

#include <charconv>

#include "school/core/LangText.h"

namespace vqschool {
namespace {

// Reads the mode letter and the optional bracketed points group of a header. ParseExerciseHeader
// cuts the group at its first comma and gives each part to DecimalOr, which trims it again, so
// blanks inside the brackets do no harm.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// A decimal integer (optional sign, blanks around it allowed) in the 16-bit
// range; `fallback` for anything else.
std::int16_t DecimalOr(std::string_view text, std::int16_t fallback) {
    const std::string_view t = Trimmed(text);
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // std::from_chars takes a minus sign but no plus, so a leading plus is skipped by hand.
    if (first != last && *first == '+') ++first;
    std::int16_t value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    // The whole text must be used up: "12a" and 40000 both give the fallback.
    if (first == last || ec != std::errc() || end != last) return fallback;
    return value;
}

}  // namespace

TExerciseHeader ParseExerciseHeader(std::string_view text) {
    TExerciseHeader h;
    const std::string_view t = Trimmed(text);
    if (t.empty()) return h;
    h.Kind = LetterToKind(t[0]);
    if (t.size() < 2 || t[1] != '(') return h;
    const std::size_t close = t.find(')', 2);
    // Without a closing bracket the group runs to the end of the text.
    const std::string_view group =
        t.substr(2, close == std::string_view::npos ? std::string_view::npos : close - 2);
    const std::size_t comma = group.find(',');
    h.MaxPoints = DecimalOr(group.substr(0, comma), 0);
    if (comma != std::string_view::npos) h.Second = DecimalOr(group.substr(comma + 1), 1);
    // "P(5,2)" gives 5 points, Second 2 and rating 1150.
    h.Rating = EloOfPoints(h.MaxPoints);
    return h;
}

}  // namespace vqschool
