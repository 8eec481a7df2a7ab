// A compiled exercise: its name and the script whose components the runner
// walks (the exercise compiler fills them from the game's annotations).
#pragma once

#include <memory>
#include <string>

#include "school/core/TCourseGameScript.h"

namespace vqschool {

class TCourseGame {
public:
    explicit TCourseGame(std::string name)
        : Name(std::move(name)), Script(std::make_unique<TCourseGameScript>()) {}
    TCourseGame(const TCourseGame&) = delete;
    TCourseGame& operator=(const TCourseGame&) = delete;

    std::string Name;
    std::unique_ptr<TCourseGameScript> Script;
};

}  // namespace vqschool
