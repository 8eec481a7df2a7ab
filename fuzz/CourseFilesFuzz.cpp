// The trainer's course files from outside: a contents file (themes and
// exercise items) read into the contents model, or a users file whose
// pupils are listed. Each is read or refused with a message; a refused
// contents file leaves an empty tree.
#include <cstdint>
#include <string_view>

#include "FuzzInput.h"
#include "TempFile.h"
#include "school/core/TContentsModel.h"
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
    }
    return 0;
}
