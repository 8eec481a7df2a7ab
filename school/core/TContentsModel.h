// The contents model: a course contents file (".CS", ".CP", ".CT") read into
// a tree of themes, sub-themes and exercises, one item per exercise key; the
// tree's expansion, selection and state images; moving between exercises,
// the pupil's marks and statistics per theme, and the choice of test
// exercises. The TContents widget shows this model and mirrors it.
//
// File lines: empty or "%" ignored; "@@" title; "@" letter ["(" n ["," m]
// ")"] keys: exercise items of the theme above; anything else a theme whose
// level is its number of leading ">".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vqschool {

class TCourseUser;

inline constexpr std::size_t kContentsKeyMax = 80;

// A node text that ends in this names no record: the pupil sets up a
// position of his own.
inline constexpr std::string_view kOwnPositionSuffix = " 1111";
inline bool IsOwnPositionText(std::string_view text) {
    return text.size() >= kOwnPositionSuffix.size() && text.ends_with(kOwnPositionSuffix);
}
// The text the pupil reads for a node: without the own-position suffix.
inline std::string_view NodeDisplayText(std::string_view text) {
    return IsOwnPositionText(text) ? text.substr(0, text.size() - kOwnPositionSuffix.size()) : text;
}

// State images of the nodes.
enum TContentsImage : int {
    ciNone = -1,
    ciImage0 = 0,
    ciImage1 = 1,
    ciStudy = 2,
    ciPractice = 3,
    ciTypical = 4,
    ciTest = 5,
    ciTestDone = 6,      // "V_Test"
    ciPracticeDone = 7,  // "User_PLUS"
    ciPointsLost = 8,    // "User_MINUS"
    ciWorked = 9,        // "V_PRACTICE"
    ciImageCount = 10
};

// One exercise key of a contents file.
struct TContentsItem {
    std::int16_t Number = 0;  // running "P" number since the last "@@" line, from 1; 0 for others
    std::string Key;          // at most 80 characters
    char Letter = 0;          // upper case
    std::uint16_t MaxPoints = 0;
    std::uint16_t Second = 0;
    std::uint16_t Elo = 0;
    std::uint16_t Reserved = 0;
};

struct TContentsNode {
    std::string Text;
    TContentsNode* Parent = nullptr;
    std::vector<std::unique_ptr<TContentsNode>> Children;
    int Index = 0;  // among its siblings, from 0
    int StateIndex = ciNone;
    int OverlayIndex = ciNone;
    bool Expanded = false;
    // An exercise node's item (not owned).
    TContentsItem* Item = nullptr;
    // A theme that carries item lines: its entry in ThemeNodes, from 0.
    int ThemeEntry = -1;

    bool HasChildren() const { return !Children.empty(); }
};

struct TThemeStatistics {
    int Count = 0;
    int Worked = 0;  // stored with a time: solved or failed
    int Percent = 0;
    int Solved = 0;  // worked with points earned
};

class TContentsModel {
public:
    // Kinds of LoadFromFile.
    static constexpr std::uint8_t kThemesOnly = 0;
    static constexpr std::uint8_t kEveryItem = 8;

    TContentsModel() = default;
    TContentsModel(const TContentsModel&) = delete;
    TContentsModel& operator=(const TContentsModel&) = delete;

    // Loads the tree. Kind 2, 3 or 4 reads the file with the extension
    // ".CS", ".CP" or ".CT"; an empty name reloads FileName. False with
    // LastError set (and an empty tree) when the file is missing or a group
    // is malformed.
    bool LoadFromFile(std::string_view name, std::uint8_t kind);
    // The same from text already read (FileName names it in errors).
    bool LoadFromText(std::string_view text, std::uint8_t kind);
    void Clear();

    std::string TreeTitle = "Chess course";
    std::string FileName;
    std::int16_t PracticeCount = 0;
    std::int16_t ExerciseOffset = 0;
    std::uint8_t Kind = 0;
    std::string LastError;

    const std::vector<std::unique_ptr<TContentsNode>>& TopNodes() const { return top_; }
    const std::vector<TContentsNode*>& ThemeNodes() const { return themes_; }
    // The items of ThemeNodes entry t (from 0).
    const std::vector<TContentsItem*>& ThemeItems(int t) const { return lists_[static_cast<std::size_t>(t)]; }
    int NodeCount() const { return nodeCount_; }

    TContentsNode* Selected() const { return selected_; }
    void Select(TContentsNode* node) { selected_ = node; }
    static void Expand(TContentsNode* node, bool recurse);
    static void Collapse(TContentsNode* node, bool recurse);
    // Tree order, whatever is expanded.
    TContentsNode* First() const { return top_.empty() ? nullptr : top_.front().get(); }
    TContentsNode* Next(const TContentsNode* node) const;
    TContentsNode* Prev(const TContentsNode* node) const;

    std::string SelectedThemeName() const;
    std::int16_t SelectedThemeNumber() const;
    std::int16_t SelectedSubThemeNumber() const;
    void SelectTheme(int theme, int subTheme);
    void SelectSubTheme(int n);
    void OpenTheme(int n, bool select, bool toFirstOpen);
    // (index from 1, count) of the selection among its siblings; (0, 0)
    // without one.
    std::pair<int, int> SelectionPosition() const;
    TContentsNode* PrevOpenNode() const;
    TContentsNode* NextOpenNode() const;
    bool HasPrevOpen() const { return PrevOpenNode() != nullptr; }
    bool HasNextOpen() const { return NextOpenNode() != nullptr; }

    void MarkForPractice(TCourseUser& user);
    void MarkForStatistics(TCourseUser& user);
    // Entry t from 1 of ThemeNodes; worked and percent 0 past the last.
    TThemeStatistics ThemeStatistics(TCourseUser& user, int t) const;
    // Nothing when the node is no theme of ThemeNodes and no group of them.
    std::optional<TThemeStatistics> NodeStatistics(TCourseUser& user, const TContentsNode* node) const;
    std::optional<TThemeStatistics> SelectionStatistics(TCourseUser& user) const {
        return NodeStatistics(user, selected_);
    }
    // (percent, average points) over the top-level nodes of a test tree.
    std::pair<int, int> TestPercent(TCourseUser& user) const;

    // Adds a top-level node for an item of another tree (a test exercise).
    TContentsNode* AddTopNode(std::string_view text, TContentsItem* item, int state);

private:
    TContentsNode* AddNode(TContentsNode* parent, std::string_view text);
    // The steps of LoadFromText: an item line ("@", the letter, an optional
    // group, the keys) adds its items to the theme read last; a theme line
    // (">" per level) adds a node and closes the theme before it.
    struct TReading;
    bool ReadItemLine(std::string_view line, TReading& reading);
    void AddItem(std::string_view key, char letter, int points, int second, TReading& reading);
    void ReadThemeLine(std::string_view line, TReading& reading);
    void CloseTheme(TReading& reading);
    // The node that shows the item among the theme node's children.
    static TContentsNode* NodeOfItem(const TContentsNode* theme, const TContentsItem* item);
    void Mark(TCourseUser& user, int pointsOverlay, int timeState);
    struct TSlotView;
    std::optional<TSlotView> SlotOf(TCourseUser& user, const TContentsItem* item) const;

    std::vector<std::unique_ptr<TContentsNode>> top_;
    std::vector<TContentsNode*> themes_;
    std::vector<std::vector<TContentsItem*>> lists_;
    std::vector<std::unique_ptr<TContentsItem>> items_;
    TContentsNode* selected_ = nullptr;
    int nodeCount_ = 0;
};

// The items of the tree's themes (all, or ThemeNodes entry `theme` from 1)
// whose Elo (with `useElo`, else MaxPoints) lies in from..to (unsigned
// 16-bit); with a pupil, only erroneous ones or only new ones when asked.
std::vector<TContentsItem*> CollectTestCandidates(const TContentsModel& tree, TCourseUser* user, bool newOnly,
                                                  bool erroneousOnly, bool useElo, int theme,
                                                  std::uint16_t eloFrom, std::uint16_t eloTo);

// Replaces the target's nodes by `count` exercises drawn from the
// candidates (at most as many as there are), each removed from the list;
// `pick(n)` gives an index in 0..n-1.
void DrawTestExercises(TContentsModel& target, std::vector<TContentsItem*>& candidates, int count,
                       const std::function<std::size_t(std::size_t)>& pick);

}  // namespace vqschool
