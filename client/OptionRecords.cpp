// Defaults of the option records.
#include "client/OptionRecords.h"

#include "client/TClientHooks.h"

namespace vqclient {
namespace {

// Fills the option records with their defaults. The tree configurations come from a table of
// groups, each with pairs of item kind and file name, from which flags, size and folder are
// derived. The global options turn column codes into names and the screen height into size values
// while they are constructed, so the client hooks must be set before that or the names stay empty.
struct TDefaultItem {
    std::uint8_t Kind;
    const char* File;
};
struct TDefaultGroup {
    const char* Name;
    std::vector<TDefaultItem> Items;
};

// Sizes by item kind 0 to 11.
constexpr std::int32_t kSizeByKind[12] = {1024, 200, 200, 200, 1024, 200, 500, 500, 200, 200, 200, 200};

// Kind 8 with file "Analyzed" gets 0x0F in the first three groups and 0x0B in the fifth; kind 0
// with "Huge" gets 0x1B.
std::uint8_t ItemFlags(std::size_t group, std::uint8_t kind, const std::string& file) {
    std::uint8_t flags = 0;
    if (kind != 4) flags |= 0x01;
    if (kind == 0 || kind == 5 || kind == 7 || kind == 8 || kind == 10) flags |= 0x02;
    // The group is its position in the table of defaults, so a group inserted ahead of the third
    // would shift this flag.
    if (kind == 8 && group < 3) flags |= 0x04;
    // The engine book's update item has 0x04 in place of 0x08.
    flags |= kind == 11 ? 0x04 : 0x08;
    if (file.empty() || file == "Huge") flags |= 0x10;
    return flags;
}

std::vector<std::string> ColumnNames(const std::uint8_t* codes, std::size_t n) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) names.push_back(ColumnName(codes[i]));
    return names;
}

}  // namespace

TVqTreeConfigs::TVqTreeConfigs(const std::string& programFolder) {
    const TDefaultItem tail[] = {{5, "userbook"}, {6, "eval"}, {7, "cap"}, {8, "Analyzed"}};
    const std::vector<TDefaultGroup> defaults = {
        {"Current base tree", {{0, ""}, {4, ""}, tail[0], tail[1], tail[2], tail[3]}},
        {"Huge base tree", {{0, "Huge"}, {4, "Huge"}, tail[0], tail[1], tail[2], tail[3]}},
        {"Direct tree", {{0, "D1200000"}, {4, "D1200000"}, tail[0], tail[1], tail[2], tail[3]}},
        {"Engine book", {{0, "Vqbook"}, {2, "Vqbook"}, {3, "Vqbook"}, {11, "EbookUpd"}}},
        {"Evaluations",
         {{0, "eval"}, {6, "eval"}, {7, "cap"}, {8, "Analyzed"}, {9, "medium"}, {10, "quick"}}},
        {"Indexer", {{0, "INDEX4"}, {1, "INDEX4"}}},
    };
    for (std::size_t g = 0; g < defaults.size(); ++g) {
        TGroup group{defaults[g].Name, {}};
        for (const TDefaultItem& kindAndFile : defaults[g].Items) {
            TConfigItem item;
            item.ItemKind = kindAndFile.Kind;
            item.FileName = kindAndFile.File;
            // Plain joining: the program folder has to end in "/".
            if (kindAndFile.Kind == 8) item.Folder = programFolder + "Bases/Temporary/";
            item.Flags = ItemFlags(g, kindAndFile.Kind, item.FileName);
            // The kind indexes the table unchecked, so a new kind above 11 needs a size there
            // first.
            item.Size = kSizeByKind[kindAndFile.Kind];
            group.Items.push_back(item);
        }
        Groups.push_back(std::move(group));
    }
}

std::array<std::uint8_t, 6> TGlobalOptions::SizeValuesFor(int h) {
    // Each bound belongs to its own row: 768 takes the third, 769 the fourth.
    if (h <= 480) return {2, 4, 3, 2, 1, 3};
    if (h <= 600) return {3, 5, 5, 4, 3, 4};
    if (h <= 768) return {6, 7, 7, 6, 5, 6};
    if (h <= 864) return {6, 7, 7, 6, 6, 7};
    return {8, 8, 8, 8, 8, 8};
}

TGlobalOptions::TGlobalOptions(int screenHeight, const std::string& programFolder)
    : ListColumnsA(ColumnNames(kColumnsA.data(), kColumnsA.size())),
      ListColumnsB(ColumnNames(kColumnsB.data(), kColumnsB.size())),
      ListColumnsC(ColumnNames(kColumnsC.data(), kColumnsC.size())),
      SizeValues(SizeValuesFor(screenHeight)),
      TreeConfigs(programFolder) {}

void TVQPrintOptions::SetDefaults() {
    *this = TVQPrintOptions{};
}

}  // namespace vqclient
