// The practice results window: the course's practice contents with the
// pupil's marks on the left; on the right the theme bars with a radio button
// per visible row and their scroll bar, and the figures of the selected
// theme (solved, success) or exercise (score, penalty, time). A menu on the
// tree opens the game browser. The window's rectangle and the contents
// width live in the course configuration's PracticeWindow; closing it
// stores the selected theme as the pupil's current theme.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMenu>

#include "platform/TBitmapRadioGroup.h"
#include "platform/TVertScrollBar.h"
#include "school/TCourseForm.h"
#include "school/TUserStatThemes.h"

namespace vqschool {

class TBaseCourse;
class TContents;
class TCourseUser;
class TMainForm;

// The main window's pointing-hand cursor in the cursor table.
inline constexpr int kPointingHandCursor = -17;

class TPractResultForm : public TCourseForm {
public:
    // FormCreate: the components and the rectangle of PracticeWindow.
    explicit TPractResultForm(TMainForm* owner);
    // FormDestroy: PracticeWindow and the current theme stored.
    ~TPractResultForm() override;

    vqviews::TBgrPanel* pnlContents;
    TContents* Contents;
    QMenu* ContentsMenu;
    QAction* miBrowse;
    vqviews::TBgrPanel* pnlRight;
    QLabel* lblStatThemes;
    TUserStatThemes UserStatThemes1;
    vqplatform::TVertScrollBar SB1;
    vqplatform::TBitmapRadioGroup rgStatTheme;
    vqviews::TBgrPanel* pnlInfo;
    QLabel* GameInfo_Title;
    vqviews::TBgrPanel* pnlUserThemeInfo;
    QLabel* lblSolvedCount;  // n of "Solved: n from m"
    QLabel* lblThemeCount;   // m
    QLabel* lblSuccess;      // "p%"
    vqviews::TBgrPanel* pnlUserGameInfo;
    QLabel* lblScore;
    QLabel* lblMaxScore;
    QLabel* lblPenalty;
    QLabel* lblTime;
    QLabel* lblSeconds;
    QLabel* GameInfo_NoPlay;
    vqviews::TMyBitBtn* btClose;

    // Steps 2 to 6 of the opening: the course's contents, marks and bars,
    // the radio items and the skin. False when there is no such course.
    bool Open(int course, int theme, TCourseUser& pupil);
    // From step 4 on, over the tree already loaded: the pupil's marks, the
    // bars, the first node selected, the radio items and the skin.
    void ShowTree(int theme, TCourseUser& pupil);

    void ContentsChange();
    void ContentsMouseUp(QPoint at);
    void rgStatThemeClick();
    void SB1Change();
    void btBrowseClick();
    void FormResize();

    int Course() const { return course_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Layout();
    void CheckThemeItem();
    void DressRadioItems();
    void SelectNode(const struct TContentsNode* node);

    TMainForm* owner_;
    TBaseCourse* base_ = nullptr;
    TCourseUser* pupil_ = nullptr;
    int course_ = 0;
    // The contents panel's width as set, kept while the window is too
    // narrow to show it whole.
    int contentsWidth_ = 177;
    bool hooked_ = false;        // ContentsChange follows the tree
    bool radioHooked_ = true;    // rgStatThemeClick follows the group
    vqplatform::TBitmap brush_;  // the radio buttons' brush
};

// Opens the window for a course with its theme marked and the pupil's
// results; shown modally and freed.
void ShowPracticeResults(TMainForm* owner, int course, int theme, TCourseUser& pupil);

}  // namespace vqschool
