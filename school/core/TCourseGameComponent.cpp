// The component base, the keyword factory and the tag texts.
#include "school/core/TCourseGameComponent.h"

#include <array>

#include "school/core/CourseGameComponents.h"
#include "school/core/TCourseGameMove.h"
#include "school/core/TCourseGameScript.h"

namespace vqschool {

namespace {

// Turns a keyword into a component object by searching a fixed table that pairs each keyword with
// an instance of this template. The two-argument factory builds on the one-argument one and then
// lets the new object read its body through the virtual Read. The tag functions supply the
// delimiters that the Write methods put around a block.
template <class T>
std::unique_ptr<TCourseGameComponent> Make() {
    return std::make_unique<T>();
}

// A new block type needs a row in the table below; without one its keyword yields the plain
// component.
struct TKind {
    std::string_view Keyword;
    std::unique_ptr<TCourseGameComponent> (*Create)();
};

// In the order keywords are tried.
constexpr std::array<TKind, 17> kKinds{{
    {"OPTIONS", Make<TCourseGameOptions>},
    {"POSITION", Make<TCourseGamePosition>},
    {"ASSGAME", Make<TCourseGameAssGame>},
    {"MARKERS", Make<TCourseGameMarkers>},
    {"ANIMARKERS", Make<TCourseGameAniMarkers>},
    {"MOVE", Make<TCourseGameMove>},
    {"TASK", Make<TCourseGameTask>},
    {"TEXT", Make<TCourseGameTexts>},
    {"TEXT_BTN", Make<TCourseGameTextsBtn>},
    {"QUESTION", Make<TCourseGameQuestion>},
    {"BLINK", Make<TCourseGameBlink>},
    {"DELAY", Make<TCourseGameDelay>},
    {"NOTATION", Make<TCourseGameNotation>},
    {"LANGUAGE", Make<TCourseGameLanguage>},
    {"ERROR", Make<TCourseGameUserError>},
    {"HELP", Make<TCourseGameUserHelp>},
    {"SCRIPT", Make<TCourseGameScript>},
}};

// Changes only a to z, so Windows-1251 letters pass through untouched whatever the locale.
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Comparing lengths first keeps b[i] in range and stops "TEXT" from matching "TEXT_BTN".
bool SameKeyword(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

}  // namespace

void TCourseGameComponent::Read(const TScriptLines&) {}

void TCourseGameComponent::Write(TScriptLines& out) const {
    out.clear();
}

std::unique_ptr<TCourseGameComponent> CreateCourseGameComponent(std::string_view keyword) {
    for (const TKind& kind : kKinds)
        if (SameKeyword(keyword, kind.Keyword)) return kind.Create();
    // The result is never null, so callers can call Read on it without a test.
    return std::make_unique<TCourseGameComponent>();
}

std::unique_ptr<TCourseGameComponent> CreateCourseGameComponent(std::string_view keyword,
                                                                const TScriptLines& body) {
    auto component = CreateCourseGameComponent(keyword);
    component->Read(body);  // the plain component reads nothing
    return component;
}

std::string OpeningTag(std::string_view keyword) {
    return "{#" + std::string(keyword);
}

std::string EndTag(std::string_view keyword) {
    return std::string(keyword) + "#}";
}

}  // namespace vqschool
