// The base of the exercise script components. A script is a sequence of
// blocks "{#KEYWORD … KEYWORD#}"; each keyword has a class derived from
// TCourseGameComponent that reads the block's body lines and writes itself
// back as script text. Texts are Windows-1251 bytes and are never converted.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vqschool {

// Lines of script text: a block's body, or what Write produces.
using TScriptLines = std::vector<std::string>;

class TCourseGameComponent {
public:
    TCourseGameComponent() : Name("COMPONENT") {}
    explicit TCourseGameComponent(std::string name) : Name(std::move(name)) {}
    TCourseGameComponent(const TCourseGameComponent&) = delete;
    TCourseGameComponent& operator=(const TCourseGameComponent&) = delete;
    virtual ~TCourseGameComponent() = default;

    // Takes the fields from the block's body: line 1 is the rest of the
    // opening line after the keyword, the last line is the closing line
    // without its end tag. The base class reads nothing.
    virtual void Read(const TScriptLines& body);
    // Clears `out`, then adds the block's text. The base class adds nothing.
    virtual void Write(TScriptLines& out) const;

    // The keyword the class stands for ("COMPONENT" for an unknown one).
    std::string Name;
};

// An owning list of components, in script order.
using TComponentList = std::vector<std::unique_ptr<TCourseGameComponent>>;

// The component of a keyword (compared without regard to letter case), which
// reads `body`; an unknown keyword gives a plain TCourseGameComponent named
// "COMPONENT" that reads nothing.
std::unique_ptr<TCourseGameComponent> CreateCourseGameComponent(std::string_view keyword);
std::unique_ptr<TCourseGameComponent> CreateCourseGameComponent(std::string_view keyword,
                                                                const TScriptLines& body);

// "{#" and the keyword; the keyword and "#}".
std::string OpeningTag(std::string_view keyword);
std::string EndTag(std::string_view keyword);

}  // namespace vqschool
