// The options dialog's playing modules page: the engine list of the course
// configuration, adding, deleting and searching engines, the book lines and
// the score shown.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>

#include "school/TOptionsPages.h"

namespace vqschool {

// The file dialog of Browse: given the start folder and file, the chosen
// path or empty.
using TBrowseEngine = std::function<std::string(const std::string& folder, const std::string& file)>;

class TOptionsEnginesPage : public QWidget {
public:
    explicit TOptionsEnginesPage(TOptionsState& state);

    QListWidget* lbPrograms;
    QPushButton* btAdd;
    QPushButton* btDelete;
    QPushButton* btSearch;
    QLineEdit* edName;
    QComboBox* cbType;
    QLineEdit* edPath;
    QPushButton* btBrowse;
    QComboBox* CbxBook;
    QComboBox* CbxScoreA;
    QPushButton* bbDefGame;

    // The mounts file SearchEngines reads; the file dialog of Browse.
    std::string MountsFile = "/proc/self/mounts";
    TBrowseEngine BrowseEngine;

    // The types, the book line and score boxes at opening.
    void Load();
    void FillPrograms();
    void UpdateProgramButtons();
    // The entry's name, type and path in the properties group.
    void ShowProgram(int row);
    void lbProgramsClickCheck();
    void cbTypeChange() { UpdateProgramButtons(); }
    void lbProgramsKeyDown(int key);
    void btBrowseClick();
    void btAddClick();
    void btDeleteClick();
    void btSearchClick();
    int SearchEngines();
    void CbxBookChange();
    void CbxScoreAChange();
    void bbDefGameClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TOptionsState& state_;
    bool filling_ = false;  // the program sets the list: no handlers
};

}  // namespace vqschool
