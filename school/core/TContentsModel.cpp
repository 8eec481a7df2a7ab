// The contents model: reading contents files, moving in the tree, marks,
// statistics and test exercises.
#include "school/core/TContentsModel.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

#include "chess/CommonX.h"
#include "school/core/CourseFiles.h"
#include "school/core/LangText.h"
#include "school/core/TCourseUser.h"

namespace vqschool {

namespace {

// Limits the text after the letter and the group in ReadItemLine: words past it are dropped, and a
// word lying across it is cut short.
constexpr std::size_t kItemTextMax = 255;

// Expects the letter in upper case, as ReadItemLine hands it to AddItem.
int LetterImage(char letter) {
    switch (letter) {
        case 'S':
            return ciStudy;
        case 'P':
            return ciPractice;
        case 'T':
            return ciTypical;
        default:
            return ciNone;
    }
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// A decimal integer of 16 bits (signed or unsigned range).
std::optional<int> GroupNumber(std::string_view text) {
    text = TrimLeft(text);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // from_chars takes a minus sign but no plus sign, so the plus is removed first. It must also
    // stop exactly at the end of the text: " +12 " gives 12, while "12x" is refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // The bounds join the signed and the unsigned range, so -1 and 65535 both pass. AddItem casts
    // the second number to 16 unsigned bits, where -1 is stored as 65535.
    if (value < -32768 || value > 65535) return std::nullopt;
    return value;
}

// The group of a practice item, "n" or "n,m": its points (at least 10) and
// its second number; the error when a part is no 16-bit number.
const char* ReadPointsGroup(std::string_view group, int& points, int& second) {
    const char* const kBad = "A group that is no 16-bit decimal number";
    // Only the first comma divides the group. "25,3" gives 25 and 3; "25,3,1" fails because "3,1"
    // is no number.
    const std::size_t comma = group.find(',');
    const auto first = GroupNumber(group.substr(0, comma));
    if (!first) return kBad;
    // The floor also makes the points positive whenever a group was read, and that is how AddItem
    // knows that there was one. A group "5" gives 10 points.
    points = std::max(*first, 10);
    if (comma != std::string_view::npos) {
        const auto next = GroupNumber(group.substr(comma + 1));
        if (!next) return kBad;
        second = *next;
    }
    return nullptr;
}

// The keys of an item line: every word for a lower-case letter, else the
// whole rest without its leading blanks (none when blank).
std::vector<std::string_view> ItemKeys(std::string_view keys, bool words) {
    // The views point into the caller's line and are valid only as long as it is; AddItem copies
    // them. For the rest "a1 b2", a lower-case letter gives the two keys "a1" and "b2", an
    // upper-case one the single key "a1 b2".
    std::vector<std::string_view> list;
    if (words) {
        for (std::size_t i = 0; i < keys.size();) {
            while (i < keys.size() && keys[i] == ' ') ++i;
            std::size_t j = i;
            while (j < keys.size() && keys[j] != ' ') ++j;
            if (j > i) list.push_back(keys.substr(i, j - i));
            i = j;
        }
    } else if (!TrimLeft(keys).empty()) {
        list.push_back(TrimLeft(keys));
    }
    return list;
}

bool HasState(const TContentsNode* node, std::initializer_list<int> states) {
    return std::find(states.begin(), states.end(), node->StateIndex) != states.end();
}

}  // namespace

// Holds copies of the slot's values, so callers of SlotOf keep no pointer into the user's results.
struct TContentsModel::TSlotView {
    std::int16_t Points;
    std::int16_t Errors;
    std::int16_t Time;
};

// The selection, the theme list and the item lists hold plain pointers to nodes and items, so they
// must be emptied together with the owners, top_ and items_. FileName stays, because ReadItemLine
// still needs it for its error text after clearing.
void TContentsModel::Clear() {
    selected_ = nullptr;
    top_.clear();
    themes_.clear();
    lists_.clear();
    items_.clear();
    nodeCount_ = 0;
}

TContentsNode* TContentsModel::AddNode(TContentsNode* parent, std::string_view text) {
    auto node = std::make_unique<TContentsNode>();
    node->Text = std::string(text);
    node->Parent = parent;
    auto& siblings = parent ? parent->Children : top_;
    // Index must equal the node's place among its siblings, since Next and Prev step by it. Nodes
    // are only ever appended here, which keeps it true. Each node is allocated on its own, so
    // pointers to it survive the growth of the sibling vector.
    node->Index = static_cast<int>(siblings.size());
    siblings.push_back(std::move(node));
    ++nodeCount_;
    return siblings.back().get();
}

TContentsNode* TContentsModel::AddTopNode(std::string_view text, TContentsItem* item, int state) {
    TContentsNode* node = AddNode(nullptr, text);
    node->Item = item;
    node->StateIndex = state;
    return node;
}

bool TContentsModel::LoadFromFile(std::string_view name, std::uint8_t kind) {
    // An empty name loads the file of the last call again. Kinds 2, 3 and 4 then replace the
    // extension, so "Course.CS" read with kind 3 becomes "Course.CP"; other kinds keep the name as
    // it is.
    if (!name.empty()) FileName = std::string(name);
    if (kind == 2) FileName = ChangeFileExt(FileName, ".CS");
    if (kind == 3) FileName = ChangeFileExt(FileName, ".CP");
    if (kind == 4) FileName = ChangeFileExt(FileName, ".CT");
    FileName = FindFileNoCase(FileName);
    std::ifstream in(FileName, std::ios::binary);
    if (!in) {
        Kind = kind;
        Clear();
        LastError = CourseDataTexts[CourseData::UnableToReadFile] + FileName;
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return LoadFromText(text, kind);
}

// Where the reading of a contents text has got to.
struct TContentsModel::TReading {
    std::uint8_t Kind = 0;
    char TreeLetter = 0;  // the items this tree shows (with Kind)
    int LineNumber = 0;
    int Level = 0;  // the depth of the last theme line
    // The items of the theme read last; none before the first theme.
    std::vector<TContentsItem*>* List = nullptr;
    // The list is made only when an item line comes, so a theme that merely holds subthemes gets
    // neither a list nor an entry in themes_. This keeps lists_[i] the items of themes_[i].
    bool NewList = false;  // the next item line opens the theme's list
    bool Pending = false;  // the theme has an item line and is not closed
};

// Reads line by line: "%" lines are skipped, "@@" sets the title, "@" adds items to the theme read
// last, and any other line opens a theme. While reading, selected_ is the theme that new nodes
// hang from; only at the end does it become the user's selection.
bool TContentsModel::LoadFromText(std::string_view text, std::uint8_t kind) {
    Kind = kind;
    Clear();
    LastError.clear();
    TReading reading;
    reading.Kind = kind;
    reading.TreeLetter = KindToLetter(kind);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        const std::string_view line = text.substr(start, end - start);
        // "\r\n" is one line end, and a lone "\r" or "\n" is one too. Counting the pair twice
        // would put the line numbers in error texts out of step.
        start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
        ++reading.LineNumber;

        if (line.empty() || line.front() == '%') continue;
        // Has to be tested before the single "@", which would match this line as well.
        if (line.substr(0, 2) == "@@") {
            TreeTitle = vqchess::TrimBlanks(line.substr(2));
            PracticeCount = 0;
            reading.Level = 0;
        } else if (line.front() == '@') {
            if (!ReadItemLine(line, reading)) return false;
        } else {
            // The finished theme is still selected_ here. ReadThemeLine moves selected_ on, so
            // closing afterwards would enter the wrong node.
            CloseTheme(reading);
            ReadThemeLine(line, reading);
        }
    }
    // The last theme has no theme line after it to close it.
    CloseTheme(reading);
    for (auto& node : top_) Collapse(node.get(), true);
    selected_ = First();
    return true;
}

bool TContentsModel::ReadItemLine(std::string_view line, TReading& reading) {
    if (reading.NewList) {
        lists_.emplace_back();
        reading.List = &lists_.back();
        reading.NewList = false;
    }
    if (reading.List) reading.Pending = true;
    const char letter = line.size() > 1 ? line[1] : '\0';
    const char upper = vqchess::UpperChar1251(letter);
    // A line holding just "@" has length 1; without the minimum, the substr below would start past
    // its end and throw.
    std::size_t rest = std::min<std::size_t>(2, line.size());
    int points = 0;
    int second = 0;
    if (line.size() > 2 && line[2] == '(') {
        // For "@P(25,3)abc" the bracket closes at 7, the group "25,3" gives points 25 and second
        // 3, and the keys start at 8. Groups of letters other than P are skipped without being
        // read.
        const std::size_t close = line.find(')', 3);
        const char* error = close == std::string_view::npos ? "A group without \")\""
                            : upper == 'P' ? ReadPointsGroup(line.substr(3, close - 3), points, second)
                                           : nullptr;
        if (error) {
            // A failed load leaves an empty tree, not half of one. Clearing also destroys the list
            // that `reading` points to, so the reading has to stop here.
            Clear();
            LastError =
                std::string(error) + " in line " + std::to_string(reading.LineNumber) + " of " + FileName;
            return false;
        }
        rest = close + 1;
    }
    // A letter that differs from its upper-case form is lower case and asks for one item per word.
    // All items of the line share its points and second number.
    for (std::string_view key : ItemKeys(line.substr(rest).substr(0, kItemTextMax), letter != upper))
        AddItem(key, upper, points, second, reading);
    return true;
}

void TContentsModel::AddItem(std::string_view key, char letter, int points, int second, TReading& reading) {
    auto item = std::make_unique<TContentsItem>();
    item->Key = std::string(key.substr(0, kContentsKeyMax));
    item->Letter = letter;
    if (letter == 'P') {
        // The number is the item's link to the user's results, see SlotOf. It therefore counts
        // every practice item since the last "@@" line, including those before the first theme and
        // those this tree does not show.
        item->Number = ++PracticeCount;
        if (points > 0) {
            item->MaxPoints = static_cast<std::uint16_t>(points);
            item->Second = static_cast<std::uint16_t>(second);
            // 25 points give 25 * 10 + 1100 = 1350, and the smallest group value of 10 gives 1200.
            // Without a group the item keeps its defaults.
            item->Elo = static_cast<std::uint16_t>(points * 10 + 1100);
        }
    }
    if (!reading.List) return;  // before the first theme: numbered only
    reading.List->push_back(item.get());
    // The list takes the item in any case, the tree only when the kind shows its letter. So an
    // item can be in lists_ without a node, and NodeOfItem then returns null.
    if (reading.Kind != kThemesOnly && (reading.Kind == kEveryItem || letter == reading.TreeLetter)) {
        TContentsNode* node = AddNode(selected_, item->Key);
        node->Item = item.get();
        node->StateIndex = LetterImage(letter);
    }
    // The node and the list hold plain pointers to the item, and items_ is its owner. Moving the
    // unique_ptr does not change the item's address.
    items_.push_back(std::move(item));
}

void TContentsModel::ReadThemeLine(std::string_view line, TReading& reading) {
    std::size_t depth = 0;
    while (depth < line.size() && line[depth] == '>') ++depth;
    // The number of ">" is the level. A deeper line becomes a child of the theme before it, even
    // if it is deeper by more than one.
    const int level = static_cast<int>(depth);
    TContentsNode* parent = nullptr;
    if (level == reading.Level) {
        parent = selected_ ? selected_->Parent : nullptr;
    } else if (level > reading.Level) {
        parent = selected_;
    } else {
        TContentsNode* node = selected_;
        // Climbs to the earlier theme on the same level, whose parent is the one wanted. From
        // level 2 to level 1 it climbs once, and the new theme becomes the sibling of the node
        // reached. At a top node the climb ends.
        for (int l = reading.Level; l > level && node && node->Parent; --l) node = node->Parent;
        parent = node ? node->Parent : nullptr;
    }
    selected_ = AddNode(parent, line.substr(depth));
    reading.Level = level;
    reading.NewList = true;
    reading.List = nullptr;
}

void TContentsModel::CloseTheme(TReading& reading) {
    // Pending is set only when a list exists, so reading.List is not null below, and a theme
    // without item lines is not entered.
    if (!reading.Pending) return;
    reading.Pending = false;
    if (!selected_) return;
    // The list is empty only when the item lines held no keys. Items hidden by the kind still fill
    // it and bring no placeholder.
    if (reading.List->empty()) AddNode(selected_, "???");
    // The zero-based index into both themes_ and lists_; ThemeStatistics counts from 1, so
    // NodeStatistics adds one.
    selected_->ThemeEntry = static_cast<int>(themes_.size());
    themes_.push_back(selected_);
}

void TContentsModel::Expand(TContentsNode* node, bool recurse) {
    if (!node) return;
    // A node without children is never marked expanded.
    node->Expanded = node->HasChildren();
    if (recurse)
        for (auto& child : node->Children) Expand(child.get(), true);
}

void TContentsModel::Collapse(TContentsNode* node, bool recurse) {
    if (!node) return;
    node->Expanded = false;
    if (recurse)
        for (auto& child : node->Children) Collapse(child.get(), true);
}

// Walks in reading order, a parent before its children, whether or not branches are expanded.
// After the last child it climbs until an ancestor has a following sibling; null means the end of
// the tree.
TContentsNode* TContentsModel::Next(const TContentsNode* node) const {
    if (!node) return nullptr;
    if (node->HasChildren()) return node->Children.front().get();
    for (; node; node = node->Parent) {
        const auto& siblings = node->Parent ? node->Parent->Children : top_;
        if (node->Index + 1 < static_cast<int>(siblings.size()))
            return siblings[static_cast<std::size_t>(node->Index + 1)].get();
    }
    return nullptr;
}

// The exact reverse of Next: the node before is the last and deepest one under the previous
// sibling, or the parent for a first child.
TContentsNode* TContentsModel::Prev(const TContentsNode* node) const {
    if (!node) return nullptr;
    if (node->Index == 0) return node->Parent;
    const auto& siblings = node->Parent ? node->Parent->Children : top_;
    TContentsNode* p = siblings[static_cast<std::size_t>(node->Index - 1)].get();
    while (p->HasChildren()) p = p->Children.back().get();
    return p;
}

std::string TContentsModel::SelectedThemeName() const {
    if (!selected_) return {};
    // A leaf below a theme is an item and takes its parent's name; a node with children or at the
    // top gives its own.
    if (selected_->HasChildren() || !selected_->Parent) return selected_->Text;
    return selected_->Parent->Text;
}

std::int16_t TContentsModel::SelectedThemeNumber() const {
    if (!selected_) return 0;
    const TContentsNode* node = selected_;
    while (node->Parent) node = node->Parent;
    return static_cast<std::int16_t>(node->Index + 1);
}

std::int16_t TContentsModel::SelectedSubThemeNumber() const {
    if (!selected_ || !selected_->Parent) return 0;
    const TContentsNode* node = selected_;
    while (node->Parent->Parent) node = node->Parent;
    return static_cast<std::int16_t>(node->Index + 1);
}

void TContentsModel::SelectTheme(int theme, int subTheme) {
    if (theme < 1 || theme > static_cast<int>(top_.size())) return;
    TContentsNode* node = top_[static_cast<std::size_t>(theme - 1)].get();
    Expand(node, true);
    // The second level holds subthemes only if its first node has children itself; otherwise those
    // nodes are items and the theme is selected. A subtheme number out of range leaves the
    // selection as it was.
    if (subTheme != 0 && node->HasChildren() && node->Children.front()->HasChildren()) {
        if (subTheme >= 1 && subTheme <= static_cast<int>(node->Children.size()))
            selected_ = node->Children[static_cast<std::size_t>(subTheme - 1)].get();
    } else {
        selected_ = node;
    }
    for (int i = 0; i < theme - 1; ++i) Collapse(top_[static_cast<std::size_t>(i)].get(), true);
}

void TContentsModel::SelectSubTheme(int n) {
    if (!selected_ || n < 1 || n > static_cast<int>(selected_->Children.size())) return;
    selected_ = selected_->Children[static_cast<std::size_t>(n - 1)].get();
}

void TContentsModel::OpenTheme(int n, bool select, bool toFirstOpen) {
    if (n < 1 || n > static_cast<int>(top_.size())) return;
    TContentsNode* theme = top_[static_cast<std::size_t>(n - 1)].get();
    Expand(theme, false);
    if (select) {
        selected_ = theme;
        if (toFirstOpen && theme->HasChildren()) {
            // The walk stops at the first node that has children or is in neither of the two
            // states, and it may run on into later themes. ciPointsLost is not among the states
            // here, unlike in NextOpenNode, so such an item counts as a stop. With no stop found,
            // the theme itself is selected.
            TContentsNode* node = Next(theme);
            while (node && !node->HasChildren() && HasState(node, {ciTestDone, ciWorked})) node = Next(node);
            selected_ = node ? node : theme;
            // The selected node may lie deeper than the one level expanded above, or in another
            // theme, so all its ancestors are opened.
            for (TContentsNode* p = selected_->Parent; p; p = p->Parent) p->Expanded = true;
        }
    }
    for (int i = 0; i < n - 1; ++i) Collapse(top_[static_cast<std::size_t>(i)].get(), true);
    if (selected_ && selected_ != theme) {
        const auto& siblings = selected_->Parent ? selected_->Parent->Children : top_;
        for (std::size_t i = static_cast<std::size_t>(selected_->Index) + 1; i < siblings.size(); ++i)
            Collapse(siblings[i].get(), true);
    }
}

std::pair<int, int> TContentsModel::SelectionPosition() const {
    if (!selected_) return {0, 0};
    const auto& siblings = selected_->Parent ? selected_->Parent->Children : top_;
    return {selected_->Index + 1, static_cast<int>(siblings.size())};
}

TContentsNode* TContentsModel::PrevOpenNode() const {
    TContentsNode* node = Prev(selected_);
    // Starts beside the selection, not on it. A node with children ends the walk too, whatever its
    // state; null means that nothing open lies that way.
    while (node && !node->HasChildren() && HasState(node, {ciTestDone, ciPointsLost, ciWorked}))
        node = Prev(node);
    return node;
}

TContentsNode* TContentsModel::NextOpenNode() const {
    TContentsNode* node = Next(selected_);
    while (node && !node->HasChildren() && HasState(node, {ciTestDone, ciPointsLost, ciWorked}))
        node = Next(node);
    return node;
}

TContentsNode* TContentsModel::NodeOfItem(const TContentsNode* theme, const TContentsItem* item) {
    // Looks at direct children only and compares addresses, so two items with the same key are
    // kept apart.
    for (const auto& child : theme->Children)
        if (child->Item == item) return child.get();
    return nullptr;
}

std::optional<TContentsModel::TSlotView> TContentsModel::SlotOf(TCourseUser& user,
                                                                const TContentsItem* item) const {
    // Only practice items are numbered from 1 up; the others have no slot. ExerciseOffset shifts
    // the number to this tree's part of the user's slots.
    if (!item || item->Number <= 0) return std::nullopt;
    const TResultSlot* slot = user.ResultSlot(ExerciseOffset + item->Number);
    if (!slot) return std::nullopt;
    return TSlotView{slot->Points, slot->Errors, slot->Time};
}

void TContentsModel::Mark(TCourseUser& user, int pointsOverlay, int timeState) {
    for (std::size_t t = 0; t < themes_.size(); ++t)
        for (const TContentsItem* item : lists_[t]) {
            TContentsNode* node = NodeOfItem(themes_[t], item);
            const auto slot = SlotOf(user, item);
            if (!node || !slot) continue;
            // Points decide the overlay and time the state, independently of each other. A zero
            // sets ciNone, so marking again removes old marks; nodes without a slot keep theirs.
            node->OverlayIndex = slot->Points != 0 ? pointsOverlay : ciNone;
            node->StateIndex = slot->Time != 0 ? timeState : ciNone;
        }
}

void TContentsModel::MarkForPractice(TCourseUser& user) {
    Mark(user, ciPointsLost, ciPracticeDone);
}

void TContentsModel::MarkForStatistics(TCourseUser& user) {
    Mark(user, ciTestDone, ciWorked);
}

TThemeStatistics TContentsModel::ThemeStatistics(TCourseUser& user, int t) const {
    TThemeStatistics s;
    if (t < 1 || t > static_cast<int>(themes_.size())) return s;
    const auto& list = lists_[static_cast<std::size_t>(t - 1)];
    s.Count = static_cast<int>(list.size());
    long long points = 0;
    long long max = 0;
    for (const TContentsItem* item : list) {
        const auto slot = SlotOf(user, item);
        // An item without a node, a slot or any time is not worked. It stays in Count but adds
        // nothing to the points or the maximum.
        if (!NodeOfItem(themes_[static_cast<std::size_t>(t - 1)], item) || !slot || slot->Time == 0) continue;
        ++s.Worked;
        if (slot->Points > 0) ++s.Solved;
        points += slot->Points;
        max += item->MaxPoints;
    }
    // The maximum covers worked items only: 10 of 10 and 20 of 30 points give 30 * 100 / 40 = 75.
    // When no worked item has a maximum, the share of worked items is used, so 1 of 4 gives 25.
    const long long percent = max > 0 ? points * 100 / max : s.Count > 0 ? s.Worked * 100LL / s.Count : 0;
    s.Percent = static_cast<int>(std::min<long long>(percent, 100));
    return s;
}

std::optional<TThemeStatistics> TContentsModel::NodeStatistics(TCourseUser& user,
                                                               const TContentsNode* node) const {
    if (!node) return std::nullopt;
    if (node->ThemeEntry >= 0) return ThemeStatistics(user, node->ThemeEntry + 1);
    // A node without an entry of its own stands for its direct subthemes. The sum starts at the
    // first of them in themes_ and ends at the first theme with another parent.
    std::size_t t = 0;
    while (t < themes_.size() && themes_[t]->Parent != node) ++t;
    if (t == themes_.size()) return std::nullopt;
    TThemeStatistics sum;
    int percents = 0;
    int counted = 0;
    for (; t < themes_.size() && themes_[t]->Parent == node; ++t) {
        const TThemeStatistics s = ThemeStatistics(user, static_cast<int>(t) + 1);
        sum.Count += s.Count;
        sum.Worked += s.Worked;
        sum.Solved += s.Solved;
        if (s.Worked > 0) {
            percents += s.Percent;
            ++counted;
        }
    }
    // A plain mean over the subthemes with worked items, not weighted by size: 50 and 80 give 65,
    // and an untouched third one does not lower it.
    sum.Percent = counted > 0 ? percents / counted : 0;
    return sum;
}

std::pair<int, int> TContentsModel::TestPercent(TCourseUser& user) const {
    const int count = static_cast<int>(top_.size());
    long long max = 0;
    long long points = 0;
    int done = 0;
    for (const auto& node : top_) {
        // Every exercise adds to the maximum, done or not, so open ones lower the percentage. Of
        // four exercises worth 25 each, two done with 25 and 15 points give 40 percent and a mean
        // of 40 / 4 = 10 points.
        if (node->Item) max += node->Item->MaxPoints;
        if (!HasState(node.get(), {ciTestDone, ciPointsLost})) continue;
        ++done;
        if (const auto slot = SlotOf(user, node->Item)) points += slot->Points;
    }
    long long percent = max >= 1 ? points * 100 / max : count > 0 ? done * 100LL / count : 0;
    percent = std::min<long long>(percent, 100);
    return {static_cast<int>(percent), count > 0 ? static_cast<int>(points / count) : 0};
}

std::vector<TContentsItem*> CollectTestCandidates(const TContentsModel& tree, TCourseUser* user, bool newOnly,
                                                  bool erroneousOnly, bool useElo, int theme,
                                                  std::uint16_t eloFrom, std::uint16_t eloTo) {
    std::vector<TContentsItem*> list;
    const int themes = static_cast<int>(tree.ThemeNodes().size());
    for (int t = 1; t <= themes; ++t) {
        // Theme 0 takes all themes; other values count from 1, while ThemeItems counts from 0.
        if (theme != 0 && theme != t) continue;
        for (TContentsItem* item : tree.ThemeItems(t - 1)) {
            const std::uint16_t value = useElo ? item->Elo : item->MaxPoints;
            if (value < eloFrom || value > eloTo) continue;
            if (user) {
                const TResultSlot* slot =
                    item->Number > 0 ? user->ResultSlot(tree.ExerciseOffset + item->Number) : nullptr;
                // An item without a slot counts as having no errors and no time, so it passes
                // `newOnly` and fails `erroneousOnly`. Without a user, neither flag has an effect.
                const std::int16_t errors = slot ? slot->Errors : 0;
                const std::int16_t time = slot ? slot->Time : 0;
                if (erroneousOnly && errors == 0) continue;
                if (newOnly && time != 0) continue;
            }
            list.push_back(item);
        }
    }
    return list;
}

void DrawTestExercises(TContentsModel& target, std::vector<TContentsItem*>& candidates, int count,
                       const std::function<std::size_t(std::size_t)>& pick) {
    if (count <= 0) return;
    // Clearing destroys the items `target` owns, so the candidates must belong to another model.
    // That model must outlive the drawn nodes, which only point to its items.
    target.Clear();
    const std::size_t n = std::min(static_cast<std::size_t>(count), candidates.size());
    for (std::size_t i = 0; i < n; ++i) {
        // `pick` gets the number of candidates left, and a result past the end is taken as the
        // last one. Since n is at most the starting size, the list is not empty here.
        const std::size_t index = std::min(pick(candidates.size()), candidates.size() - 1);
        TContentsItem* item = candidates[index];
        item->Reserved = 0;
        target.AddTopNode(item->Key, item, ciTest);
        // Removing the drawn item prevents repeats, and the caller's list shrinks with it. Asking
        // for 10 out of 5 candidates gives 5 nodes and leaves the list empty.
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(index));
    }
    target.Select(target.First());
}

}  // namespace vqschool
