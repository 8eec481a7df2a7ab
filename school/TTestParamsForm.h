// The test parameters: the themes of the current course, an ELO range, new,
// all or erroneous exercises and the number of exercises; the exercises that
// qualify are counted while the pupil edits, and Test Start draws the test
// into the main window's test tree. The random draw is injected.
#pragma once

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/TSpinControls.h"
#include "school/TCourseForm.h"

namespace vqschool {

class TContents;
class TCourseData;
class TCourseUser;
struct TCourseUserCfg;

// Gives an index in 0..n-1.
using TTestPick = std::function<std::size_t(std::size_t n)>;

class TTestParamsForm : public TCourseForm {
public:
    // Runs FormCreate. `current` is the main window's tree in use (none:
    // the first theme is preselected).
    TTestParamsForm(QWidget* owner, TCourseData& data, TCourseUser& pupil, const TCourseUserCfg& cfg,
                    TContents* current, TContents& practice, TContents& test, TTestPick pick);

    QLabel* lblThemes;
    QTreeWidget* tvThemes;
    QLabel* ThemeLbl;
    QLabel* LT0;
    QRadioButton* RBT0;
    QLabel* LT1;
    QRadioButton* RBT1;
    QLabel* GamesLbl;
    QLabel* Lg0;
    QRadioButton* RbG0;
    QLabel* Lg1;
    QRadioButton* Rbg1;
    QLabel* Lg2;
    QRadioButton* RBg2;
    QLabel* TestELOGB;
    QLabel* lblTestELOFrom;
    QLineEdit* TestELOfrom;
    QLabel* lblTestELOTo;
    QLineEdit* TestELOto;
    QLabel* TestNumGamesGB;
    vqplatform::TTrackBar* TestNumGamesTB;
    QLabel* TestNGamesLbl;
    QLabel* lblTestMaxGames;
    QLabel* lblStartWhy;
    vqviews::TMyBitBtn* TestStartBtn;
    vqviews::TMyBitBtn* btCancel;
    vqviews::TMyBitBtn* btHelp;

    void FormCreate();
    // Fills the theme list, preselects, loads the settings and counts.
    void FormShow();
    // Stores the settings back into the course configuration.
    void FormClose();
    void RefreshSelection(bool pick);
    void ParamsChange() { RefreshSelection(false); }
    void TestNumGamesTBChange();
    // Start enabled for a count above 0; otherwise the reason shows.
    void ShowStartState(int count, int max);
    void TestStartBtnClick() { RefreshSelection(true); }

    // The list's entries (program code page) and the selected one (-1: none).
    std::vector<std::string> ThemeEntries() const;
    int SelectedTheme() const;
    void SelectTheme(int index);
    bool StartEnabled() const;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* AddRadioPair(QWidget* parent, const char* label, const char* radio, QRadioButton*& button,
                         QRect at);
    int ReadElo(const QLineEdit* edit, int fallback) const;

    TCourseData& data_;
    TCourseUser& pupil_;
    const TCourseUserCfg& cfg_;
    TContents* current_;
    TContents& practice_;
    TContents& test_;
    TTestPick pick_;
    bool shown_ = false;
    bool filling_ = false;  // the settings go in: no recount per control
    bool closed_ = false;
};

// True when the dialog closed by Test Start (the test tree then holds the
// drawn test).
bool ShowTestParameters(QWidget* owner, TCourseData& data, TCourseUser& pupil, const TCourseUserCfg& cfg,
                        TContents* current, TContents& practice, TContents& test, TTestPick pick = {});

}  // namespace vqschool
