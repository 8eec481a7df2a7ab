// The game printer's own default styles are the program's default display
// styles, kind by kind, for every kind the printer draws with.
#include <gtest/gtest.h>

#include "client/TOptionsItem.h"
#include "print/TPrintStyles.h"

namespace vqschool {
namespace {

TEST(PrintStyles, DefaultsAreTheProgramDefaults) {
    const std::unique_ptr<vqclient::TOptionsItem> program = vqclient::BuildDefaultStyles();
    for (int kind : {3, 16, 17, 18, 19, 31, 33, 35}) {
        const vqclient::TOptionsItem* item = program->FindByKind(static_cast<std::uint8_t>(kind));
        ASSERT_NE(item, nullptr) << "kind " << kind;
        const std::optional<vqprint::TPrintStyle> printed = vqprint::PrintStyles().Style(kind);
        ASSERT_TRUE(printed.has_value()) << "kind " << kind;
        const vqprint::TPrintStyle expected{item->GetFontName(), item->GetFontSize(), item->GetCharSet(),
                                            item->GetFontStyle(), item->GetTextColor()};
        EXPECT_EQ(*printed, expected) << "kind " << kind << " (" << item->Name << ")";
    }
}

}  // namespace
}  // namespace vqschool
