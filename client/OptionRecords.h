// The family's option records with their defaults: global options (column
// lists, display size values, tree configurations), print options for a
// game fragment, study-opponent options, and the tree configurations. The
// application state makes one of each; no file holds them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/EngineDecls.h"

namespace vqclient {

// Six groups of tree configuration items, each in increasing item kind.
class TVqTreeConfigs {
public:
    struct TGroup {
        std::string Name;
        std::vector<TConfigItem> Items;
    };
    // The folder of the kind-8 items is `programFolder` + "Bases/Temporary/".
    explicit TVqTreeConfigs(const std::string& programFolder);

    std::vector<TGroup> Groups;
};

class TGlobalOptions {
public:
    // The meaning codes of the three column lists.
    static constexpr std::array<std::uint8_t, 10> kColumnsA = {0, 1, 13, 17, 14, 10, 18, 15, 16, 19};
    static constexpr std::array<std::uint8_t, 10> kColumnsB = {0, 1, 13, 17, 14, 10, 21, 18, 15, 16};
    static constexpr std::array<std::uint8_t, 14> kColumnsC = {0,  1,  13, 17, 10, 14, 15,
                                                               21, 16, 19, 18, 20, 8,  9};

    // Column names asked of the client hooks (empty when unanswered); size
    // values by the screen height.
    TGlobalOptions(int screenHeight, const std::string& programFolder);

    // The six size values for a screen height in pixels.
    static std::array<std::uint8_t, 6> SizeValuesFor(int screenHeight);

    std::vector<std::string> ListColumnsA, ListColumnsB, ListColumnsC;
    std::array<std::uint8_t, 6> SizeValues{};
    TVqTreeConfigs TreeConfigs;
};

class TVQPrintOptions {
public:
    // The fields below hold their defaults from the start.
    void SetDefaults();

    std::int32_t GetStartMoveNumber() const { return FromStartMove ? StartMoveNumber : 1; }
    bool StartsWithWhite() const { return !(FromStartMove && StartWithBlack != 0); }
    std::int32_t GetVariationDepth() const { return ShowVariations ? VariationDepth : 0; }
    bool DiagramAtFragmentStart() const { return ShowDiagrams && DiagramAtStart; }
    bool DiagramAtFoundPosition() const {
        return ShowDiagrams && DiagramAtFound && (!FromStartMove || DiagramAtMarks);
    }
    bool CommentsOnNewLine() const { return ShowComments && CommentEachOnNewLine; }
    bool VariationsOnNewLine() const { return ShowVariations && VariationEachOnNewLine; }
    bool VariationsInBrackets() const { return ShowVariations && VariationBrackets; }
    bool VariationLabels() const { return ShowVariations && VariationLabelsOn; }
    bool DiagramsAtMarkedMoves() const { return ShowDiagrams && DiagramAtMarks; }

    std::int32_t StartMoveNumber = 1;
    std::int32_t StartWithBlack = 0;
    bool FromStartMove = true;
    std::int32_t MoveCount = 999;
    bool ShowComments = true;
    bool CommentEachOnNewLine = false;
    bool ShowVariations = true;
    bool VariationEachOnNewLine = false;
    bool VariationBrackets = true;
    bool VariationLabelsOn = true;
    std::uint8_t VariationDepth = 10;
    bool DiagramAtFound = true;
    bool DiagramAtStart = false;
    bool ShowDiagrams = true;
    bool DiagramAtMarks = true;
    bool ShowHeader = true;
    bool ShowFooter = true;
    std::array<std::string, 4> LineTemplates{"[{~S}]", "{~#1}{Tab}{Tab}{~I}", "{Tab}{~F}",
                                             "{Tab}{~P}, {~C}, {~Y}"};
};

class TStudyOpponentOptions {
public:
    std::array<bool, 3> Options{false, false, true};
};

}  // namespace vqclient
