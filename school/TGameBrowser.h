// The game browser: the exercises of one theme as small diagrams, eight at a
// time in two rows of four, each with the side-to-move arrow, the rating,
// the maximum score and the name; a scroll bar pages through them. A click
// on a slot closes the browser and selects that exercise in the contents
// tree it was opened for. The program makes one browser at start-up.
#pragma once

#include <QLabel>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "chess/TChessPosition.h"
#include "chess/TLine.h"
#include "platform/TBitmap.h"
#include "platform/TVertScrollBar.h"
#include "school/TCourseForm.h"
#include "views/TBitmapCache.h"

namespace vqschool {

class ExerciseSource;
class TContents;
struct TContentsNode;
class TContentsModel;

// One exercise of the list: its node text and its flags (bits 0-1 the
// state: 1 worked or solved, 2 done in a test; bit 5 once it was read).
struct TBrowserItem {
    std::string Text;
    int Flags = 0;
};
inline constexpr int kBrowserItemRead = 32;

struct TBrowserItems {
    std::vector<TBrowserItem> Items;
    int Current = 0;  // list position of the tree's selection, 0 when not listed
};

// The state of an exercise node by its state image: 1 for 7 or 9, 2 for 6,
// else 0.
int BrowserItemState(const TContentsNode& node);
// The exercises the browser lists for the tree's selection: a theme's
// subtree; for a top-level exercise the whole course (groups by their
// leaves); for any other exercise its parent's subtree. Without a
// selection the whole course, current index 0.
TBrowserItems CollectBrowserItems(const TContentsModel& tree);
// The node SelectByText selects: searched depth first in the subtree of the
// selection (or of its parent), else among the top-level nodes; exact text.
TContentsNode* FindBrowserNode(const TContentsModel& tree, std::string_view text);

class TGameBrowser : public TCourseForm {
public:
    static constexpr int kSlotCount = 8;
    static constexpr int kDiagram = 144;  // a diagram's edge in pixels

    struct TSlot {
        vqviews::TBgrPanel* Panel = nullptr;
        vqviews::TBgrPanel* Strip = nullptr;
        QLabel* Image = nullptr;
        vqplatform::TBitmap Picture;  // what Image shows
        QLabel* ImageMove = nullptr;
        QLabel* Label = nullptr;
        QLabel* LabelS = nullptr;          // rating
        QLabel* LabelS_ = nullptr;         // maximum score
        std::string ArrowName;             // resource name of the arrow shown
        vqchess::TChessPosition Position;  // the position drawn
    };

    explicit TGameBrowser(QWidget* parent = nullptr);
    ~TGameBrowser() override;

    std::array<TSlot, kSlotCount> Slots;
    vqviews::TBgrPanel* PanelScrollBar = nullptr;
    vqplatform::TVertScrollBar ScrollBar1;
    // The background type the diagrams are drawn on (the main board's).
    vqviews::TBoardBackground Background = vqviews::bbgColor;

    // Shows the browser modally over the tree's exercises of the course;
    // the record index of the chosen exercise, or -1.
    int Browse(TContents& tree, bool showRatings, ExerciseSource* course);

    // The steps of Browse before and after the modal loop (tests drive them).
    void Open(TContents& tree, bool showRatings, ExerciseSource* course);
    int Finish();

    void CollectItems();
    void SelectByText(TContents& tree, std::string_view text);
    void ShowSlot(int slot, bool on);
    void FillSlot(int item, int slot);
    void ShowPage(int first);
    // A click on slot 1..8: the chosen index and the dialog closes.
    void PanelClick(int slot);
    void ScrollBar1Change() { ShowPage(ScrollBar1.Position()); }

    const std::vector<TBrowserItem>& Items() const { return items_; }
    int CurrentIndex() const { return current_; }
    int ChosenIndex() const { return chosen_; }
    QPoint DiagramOffset() const { return offset_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TContents* tree_ = nullptr;
    ExerciseSource* course_ = nullptr;
    std::vector<TBrowserItem> items_;
    int current_ = 0;
    int chosen_ = -1;
    vqchess::TLine line_;
    QPoint offset_;
};

// The program's one browser (null outside the program block).
TGameBrowser* GameBrowser();
void SetGameBrowser(TGameBrowser* browser);

}  // namespace vqschool
