// The user dialog: the list of pupils of the users file, in file order, with
// Select, New (a name and a starting rating), Delete, Rename and Up/Down;
// or, opened for a new pupil, only the new-pupil panel. Inserts, deletes and
// renames reach the users file at once through the data module's pupil; a
// new order when the dialog closes. A change the file refuses (it cannot be
// written) is shown, and the list is filled again from the file.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "school/TCourseForm.h"

namespace vqschool {

class TCourseData;

class TUserOpenForm : public TCourseForm {
public:
    // Runs FormCreate.
    TUserOpenForm(QWidget* owner, TCourseData& data);

    QTreeWidget* tvUserList;
    vqviews::TBgrPanel* pnlButtons;
    vqviews::TMyBitBtn* btSelect;
    vqviews::TMyBitBtn* btAdd;
    vqviews::TMyBitBtn* btDelete;
    vqviews::TMyBitBtn* btRename;
    vqviews::TMyBitBtn* btUp;
    vqviews::TMyBitBtn* btDown;
    vqviews::TMyBitBtn* btCancel;
    vqviews::TMyBitBtn* btHelp;
    vqviews::TBgrPanel* pnlNewUser;
    QLabel* lblNewUser;
    QLineEdit* edNewUserName;
    QGroupBox* gbELO;
    QLabel* lblELO;
    QLineEdit* edELO;
    QLabel* lblMinMax;
    vqviews::TMyBitBtn* btNewOK;
    vqviews::TMyBitBtn* btNewCancel;
    vqviews::TMyBitBtn* btELOtest;  // hidden; does nothing

    std::uint8_t Reordered = 0;

    void FormCreate();
    // Hands a new order to the users file.
    void FormCloseQuery();
    // Escape closes the dialog; true when the key was used.
    bool FormKeyPress(int key);
    void btAddClick();
    void btDeleteClick();
    void btRenameClick();
    void tvUserListDblClick();
    void btNewOKClick();
    void btNewCancelClick();
    void btUpClick();
    void btDownClick();
    void tvUserListChange();
    // False for a node that cannot be selected (its text begins with "*").
    bool tvUserListChanging(const QTreeWidgetItem* node) const;

    void SetPanelMode(bool newPupil);
    // Fills the list, shows the dialog modally; the selected name after OK,
    // else empty.
    std::string FillAndShow(bool newPupil);
    bool ValidateName(const std::string& name);
    // False, with a message naming them, when the users file cannot keep
    // every letter of the name (it holds Windows-1251 bytes).
    bool LettersKept(const QString& name);

    // The node texts in list order.
    std::vector<std::string> Names() const;
    // The selected node's text; empty without one.
    std::string SelectedName() const;
    // Selects the node of that text as the pupil does (refused for a name
    // that begins with "*"); false when there is none.
    bool SelectName(const std::string& name);

    // One node per name of the users file, in file order, the current
    // pupil's own "*" name without its "*"; selects `select`.
    void FillList(const std::string& select);

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Runs a change of the users file. A failure to write is shown (kind 1);
    // on any failure the list is filled again from the file.
    bool ChangeFile(const std::function<bool()>& change);
    void UpdateMoveButtons();
    // Moves a top-level node to `index`, keeping it selected.
    void MoveNode(QTreeWidgetItem* node, int index);

    TCourseData& data_;
    bool moving_ = false;  // nodes move: no selection checks
};

// Opens the user dialog (help context 1024 for a new pupil, else 1015) and
// returns the chosen name, or empty.
std::string ShowUserDialog(QWidget* owner, TCourseData& data, bool newPupil);

// A pupil's name edit: at most the users file's 41 characters; typing or
// pasting beyond says so beside the edit instead of cutting silently.
void LimitPupilNameEdit(QLineEdit* edit);
// The letters of a name that the users file's code page cannot keep, as
// "letter 3 (U+00D6), letter 5 (U+1F600)"; empty when it keeps them all.
std::string LettersOutsideCodePage(const QString& text);
// The note shown then.
extern const char* const kPupilNameTooLong;

}  // namespace vqschool
