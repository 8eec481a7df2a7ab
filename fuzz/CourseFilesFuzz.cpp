// The trainer's course files from outside: a contents file (themes and
// exercise items) read into the contents model and numbered as the course
// data module numbers Practice files, a key list with its lookups, or a
// users file whose pupils are listed. Each is read or refused with a
// message; a refused contents file leaves an empty tree.
#include <cstdint>
#include <string_view>

#include "FuzzInput.h"
#include "TempFile.h"
#include "school/core/ExerciseHeader.h"
#include "school/core/TContentsModel.h"
#include "school/core/TCourseData.h"
#include "school/core/TCourseKeys.h"
#include "school/core/TCourseUser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    ++data;
    --size;
    if (selector & 1) {
        vqschool::TCourseUser users;
        users.SetUsersFile(vqfuzz::WriteInputFile("USERS.DAT", data, size));
        users.SetTotalGames(static_cast<std::uint16_t>(1 + (selector >> 1) % 40));
        users.UserNames(true);
        users.UserSummaries();
    } else {
        vqschool::TContentsModel model;
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        const std::uint8_t kind =
            (selector & 2) ? vqschool::TContentsModel::kEveryItem : vqschool::TContentsModel::kThemesOnly;
        if (!model.LoadFromText(text, kind) && (model.NodeCount() != 0 || !model.TopNodes().empty()))
            vqfuzz::Broken("a refused contents file left nodes");
        vqschool::TPracticeLists lists;
        vqschool::ReadPracticeText(text, lists);
        for (const auto& e : lists.Exercises)
            if (e.Number < 0 || e.Number > 0xFFFF) vqfuzz::Broken("an exercise rating outside 16 bits");
        vqschool::ParseExerciseHeader(text.substr(0, 64));
        vqschool::TCourseKeys keys;
        keys.LoadFromText(text);
        for (int i = 0; i < keys.Count(); ++i) {
            const std::string& key = keys.Keys()[static_cast<std::size_t>(i)];
            if (key.find_first_of("\r\n") != std::string::npos) vqfuzz::Broken("a line end in a key");
            const int found = keys.IndexOfKey(key);
            if (found < 0 || found > i) vqfuzz::Broken("a key of the list not found first");
        }
    }
    return 0;
}
