// The user dialog.
#include "school/TUserOpenForm.h"

#include <QToolTip>

#include <QHeaderView>
#include <QKeyEvent>

#include <cstdio>

#include "base/ParseInt.h"
#include "base/Text.h"
#include "platform/AnsiText.h"
#include "platform/FormParts.h"
#include "platform/TInputBox.h"
#include "school/MyMessag.h"
#include "school/core/LangText.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "school/core/TCourseUser.h"

namespace vqschool {

using vqplatform::FromAnsi;
using vqplatform::ToAnsi;
using vqviews::Btn;

namespace {

// Runs the dialog in which a pupil is chosen, added, deleted, renamed or moved in the list.
// ShowUserDialog creates the form and FillAndShow fills the list, picks one of two panels and
// returns the selected name if the dialog ends with result 1. Adding, deleting and renaming go
// through ChangeFile, which changes the stored users first; the list follows after success. Moves
// change just the list and set Reordered, and the new order is stored when the dialog closes. The
// flag moving_ silences the selection handler while code rearranges the rows.
constexpr int kHelpList = 1015;
constexpr int kHelpNewPupil = 1024;
constexpr int kEloMin = 800;
constexpr int kEloMax = 2800;

std::string Trimmed(const std::string& text) {
    return std::string(vqbase::Trim(text, vqbase::Blanks::Controls));
}

using vqplatform::MakeLabel;

QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect bounds) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(bounds);
    return edit;
}

}  // namespace

// The two panels share one rectangle, and SetPanelMode decides which is visible. The window flags
// leave out the close button of the title bar, so the dialog is left through its own buttons, a
// double click or Escape. FormCreate runs last because it needs the controls.
TUserOpenForm::TUserOpenForm(QWidget* owner, TCourseData& data) : TCourseForm(owner), data_(data) {
    setObjectName("UserOpenForm");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(392, 425);
    tvUserList = new QTreeWidget(this);
    tvUserList->setObjectName("tvUserList");
    tvUserList->setGeometry(8, 8, 200, 409);
    tvUserList->setHeaderHidden(true);
    tvUserList->setColumnCount(1);
    tvUserList->setRootIsDecorated(false);
    tvUserList->setItemsExpandable(false);
    tvUserList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvUserList->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(tvUserList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                // Setting the current item from code fires this signal again. The flag stops that
                // nested call, both for the step back below and for FillList and MoveNode.
                if (moving_) return;
                if (current != nullptr && !tvUserListChanging(current)) {
                    moving_ = true;
                    // Qt reports the change after it has happened, so a refused row is undone by
                    // going back to the previous one.
                    tvUserList->setCurrentItem(previous);
                    moving_ = false;
                    return;
                }
                tvUserListChange();
            });
    connect(tvUserList, &QTreeWidget::itemDoubleClicked, this, [this] { tvUserListDblClick(); });

    pnlButtons = AddPanel("pnlButtons", this, QRect(216, 0, 176, 425));
    QWidget* p = pnlButtons->Widget();
    btSelect = AddButton("btSelect", p, QRect(12, 8, 152, 26), "", 1);
    btAdd = AddButton("btAdd", p, QRect(12, 44, 152, 26), "", 0, [this] { btAddClick(); });
    btDelete = AddButton("btDelete", p, QRect(12, 80, 152, 26), "", 0, [this] { btDeleteClick(); });
    btRename = AddButton("btRename", p, QRect(12, 116, 152, 26), "", 0, [this] { btRenameClick(); });
    btUp = AddButton("btUp", p, QRect(12, 164, 152, 26), "Up", 0, [this] { btUpClick(); });
    btDown = AddButton("btDown", p, QRect(12, 200, 152, 26), "Down", 0, [this] { btDownClick(); });
    btCancel = AddButton("btCancel", p, QRect(12, 355, 152, 26), "", 2);
    btHelp = AddButton("btHelp", p, QRect(12, 391, 152, 26), "");
    btHelp->SetKind(vqviews::bkHelp);

    pnlNewUser = AddPanel("pnlNewUser", this, QRect(216, 0, 176, 425));
    QWidget* n = pnlNewUser->Widget();
    lblNewUser = MakeLabel(n, "lblNewUser", QRect(12, 8, 152, 18));
    edNewUserName = MakeEdit(n, "edNewUserName", QRect(12, 28, 152, 24));
    LimitPupilNameEdit(edNewUserName);
    lblNewUser->setBuddy(edNewUserName);
    gbELO = new QGroupBox(n);
    gbELO->setObjectName("gbELO");
    gbELO->setGeometry(12, 64, 152, 96);
    lblELO = MakeLabel(gbELO, "lblELO", QRect(8, 12, 136, 18));
    edELO = MakeEdit(gbELO, "edELO", QRect(8, 32, 136, 24));
    edELO->setToolTip("800 - 2800");
    lblELO->setBuddy(edELO);
    lblMinMax = MakeLabel(gbELO, "lblMinMax", QRect(8, 64, 140, 18));
    lblMinMax->setText("Min=800   Max=2800");
    btNewOK = AddButton("btNewOK", n, QRect(12, 355, 152, 26), "", 0, [this] { btNewOKClick(); });
    btNewCancel = AddButton("btNewCancel", n, QRect(12, 391, 152, 26), "", 2);
    btELOtest = AddButton("btELOtest", n, QRect(12, 170, 152, 26), "");
    btELOtest->Widget()->hide();
    pnlNewUser->Widget()->hide();
    SetCancelSkinButton(btCancel);
    FormCreate();
}

void TUserOpenForm::FormCreate() {
    HelpContext = kHelpList;
    setWindowTitle(FromAnsi(NavigatorTexts[Navigator::ListOfUsers2]));
    btSelect->Caption = NavigatorTexts[Navigator::Select];
    btAdd->Caption = NavigatorTexts[Navigator::New];
    btDelete->Caption = NavigatorTexts[Navigator::Delete];
    btRename->Caption = NavigatorTexts[Navigator::Rename];
    lblNewUser->setText(FromAnsi(NavigatorTexts[Navigator::NewUser]));
    lblELO->setText(FromAnsi(NavigatorTexts[Navigator::ELO]));
    btELOtest->Caption = NavigatorTexts[Navigator::ELOTest];
    btCancel->Caption = CommonTexts[Common::Close];
    btHelp->Caption = CommonTexts[Common::Help2];
    btNewOK->Caption = CommonTexts[Common::OK];
    btNewCancel->Caption = CommonTexts[Common::Cancel];
    for (vqviews::TMyBitBtn* b :
         {btSelect, btAdd, btDelete, btRename, btCancel, btHelp, btNewOK, btNewCancel})
        b->Invalidate();
    edNewUserName->clear();
    Reordered = 0;
}

// Stores a changed order in one call, however many moves were made. The flag is cleared first, so
// a failure is reported once and a second call does nothing.
void TUserOpenForm::FormCloseQuery() {
    if (Reordered == 0) return;
    Reordered = 0;
    const std::vector<std::string> names = Names();
    try {
        data_.User.ReorderUsers(names);
    } catch (const EUsersFileError& e) {
        mymessag::MyMessageDlg(e.what(), vqviews::mkError, Btn(vqviews::mbOK), 0);
    }
}

// The order is stored before the base class closes the dialog and for whatever result it closes
// with, so leaving by Cancel or Escape keeps the moves too.
void TUserOpenForm::done(int result) {
    FormCloseQuery();
    TCourseForm::done(result);
}

// Escape closes the dialog with result 2 in both panel modes. Returning true tells keyPressEvent
// not to pass the key on to the base class.
bool TUserOpenForm::FormKeyPress(int key) {
    if (key != Qt::Key_Escape) return false;
    btNewCancelClick();
    return true;
}

void TUserOpenForm::keyPressEvent(QKeyEvent* event) {
    if (FormKeyPress(event->key())) return;
    TCourseForm::keyPressEvent(event);
}

void TUserOpenForm::btAddClick() {
    SetPanelMode(true);
    edNewUserName->setFocus();
}

void TUserOpenForm::btNewCancelClick() {
    done(2);
}

void TUserOpenForm::tvUserListDblClick() {
    // The double click counts as Select, so it must do nothing when Select is disabled or the
    // new-pupil panel is showing. isHidden reports the panel's own state, whether or not the
    // window around it is visible.
    if (btSelect->Enabled && !pnlButtons->Widget()->isHidden()) btSelect->Click();
}

// Runs one change of the stored users and returns true if it succeeded. When the change returns
// false or throws, the list is read again so that it matches what is stored. That refill destroys
// every list item, so after false a caller must not touch an item pointer it obtained earlier.
// Reading again can fail as well and is then reported separately.
bool TUserOpenForm::ChangeFile(const std::function<bool()>& change) {
    const auto report = [](const EUsersFileError& e) {
        mymessag::MyMessageDlg(e.what(), vqviews::mkError, Btn(vqviews::mbOK), 0);
    };
    try {
        if (change()) return true;
    } catch (const EUsersFileError& e) {
        report(e);
    }
    try {
        FillList(SelectedName());
    } catch (const EUsersFileError& e) {
        report(e);
    }
    return false;
}

void TUserOpenForm::btNewOKClick() {
    // Text that is not a number becomes 0, which lies below 800 and so gets the same warning as a
    // rating out of range. Past this check the value fits the 16-bit type it is cast to below.
    const int rating =
        vqbase::ParseInt32(ToAnsi(edELO->text()),
                           vqbase::IntRules{.blanks = vqbase::Blanks::Spaces, .hex = vqbase::Dollar})
            .value_or(0);
    if (rating < kEloMin || rating > kEloMax) {
        mymessag::MyMessageDlg(NavigatorTexts[Navigator::InvalidValueForELOOutOf], vqviews::mkWarning,
                               Btn(vqviews::mbOK), 0);
        return;
    }
    // Must look at the text before ToAnsi, because the conversion loses the very letters this
    // check reports.
    if (!LettersKept(edNewUserName->text())) return;
    const std::string name = Trimmed(ToAnsi(edNewUserName->text()));
    if (!ValidateName(name)) return;
    QTreeWidgetItem* selected = tvUserList->currentItem();
    // The new pupil goes in after the selected row. With the second of three rows selected,
    // position is 1 and the new row is inserted at index 2; with no selection, position is -1 and
    // the row goes to the end.
    const int position = selected != nullptr ? tvUserList->indexOfTopLevelItem(selected) : -1;
    if (!ChangeFile(
            [&] { return data_.User.InsertUser(position, name, false, static_cast<std::int16_t>(rating)); }))
        return;
    auto* node = new QTreeWidgetItem(QStringList{FromAnsi(name)});
    tvUserList->insertTopLevelItem(position >= 0 ? position + 1 : tvUserList->topLevelItemCount(), node);
    // The new row has to be current before done(1), because FillAndShow returns the name of the
    // selected row.
    tvUserList->setCurrentItem(node);
    TCourseUserCfg& cfg = CourseCfg->CurrentConfig;
    cfg.CurrentUser = name;
    cfg.CurrentBase = 1;
    cfg.Mode = 2;
    cfg.nTheme[0] = 1;
    cfg.nSubTheme[0] = 0;
    done(1);
}

// Expects a name already trimmed and shows the reason itself when it returns false, so callers
// just stop. The leading star of a listed name is left out of the comparison: a row "*Anna" blocks
// a new "Anna".
bool TUserOpenForm::ValidateName(const std::string& name) {
    if (Trimmed(name).empty()) {
        mymessag::MyMessageDlg(NavigatorTexts[Navigator::EditUsersName], vqviews::mkInformation,
                               Btn(vqviews::mbOK), 0);
        return false;
    }
    for (const std::string& text : Names()) {
        const std::string_view shown =
            !text.empty() && text.front() == '*' ? std::string_view(text).substr(1) : std::string_view(text);
        // The users file tells names apart only beyond letter case.
        if (SameUserName(shown, name)) {
            mymessag::MyMessageDlg(
                NavigatorTexts[Navigator::UserWithSuchNameAlreadyExists] + ": \"" + name + "\"",
                vqviews::mkWarning, Btn(vqviews::mbOK), 0);
            return false;
        }
    }
    return true;
}

void TUserOpenForm::btDeleteClick() {
    QTreeWidgetItem* node = tvUserList->currentItem();
    if (node == nullptr) return;
    const std::string name = ToAnsi(node->text(0));
    // 6 is the Yes answer; any other way of closing the question leaves the pupil alone.
    if (mymessag::MyMessageDlg(NavigatorTexts[Navigator::DoYouReallyWantToDelete] + " \"" + name + "\" ?",
                               vqviews::mkConfirmation, Btn(vqviews::mbYes) | Btn(vqviews::mbNo), 0) != 6)
        return;
    // This return protects the delete below: after a failure the list has been refilled and node
    // no longer exists. Deleting the item on success also takes it out of the tree.
    if (!ChangeFile([&] { return data_.User.DeleteUser(name); })) return;
    delete node;
    // Sets the buttons again, since the last pupil may just have gone and Select, Delete and
    // Rename need at least one row.
    SetPanelMode(false);
}

void TUserOpenForm::btRenameClick() {
    QTreeWidgetItem* node = tvUserList->currentItem();
    if (node == nullptr) return;
    const std::string oldName = ToAnsi(node->text(0));
    const QString title = FromAnsi(NavigatorTexts[Navigator::EditUsersName]);
    QString text = node->text(0);
    if (!vqplatform::InputQuery(title, title, text, kUserNameMax, this)) return;
    if (!LettersKept(text)) return;
    const std::string newName = Trimmed(ToAnsi(text));
    if (newName.empty() || !ValidateName(newName)) return;
    // On failure node has been destroyed by the refill, so nothing may be written to it.
    if (!ChangeFile([&] { return data_.User.RenameUser(oldName, newName); })) return;
    node->setText(0, FromAnsi(newName));
    // The configuration refers to the pupil by name and must follow the rename; FillList also
    // compares against this name to recognise the current pupil.
    if (CourseCfg->CurrentConfig.CurrentUser == oldName) CourseCfg->CurrentConfig.CurrentUser = newName;
}

// The index is the row's place after it has been taken out. Moving B down in A, B, C removes B,
// leaving A, C, and inserts it at 2, which gives A, C, B. Taking a row out changes the current
// item, hence the flag and the explicit selection afterwards.
void TUserOpenForm::MoveNode(QTreeWidgetItem* node, int index) {
    moving_ = true;
    tvUserList->takeTopLevelItem(tvUserList->indexOfTopLevelItem(node));
    tvUserList->insertTopLevelItem(index, node);
    tvUserList->setCurrentItem(node);
    moving_ = false;
}

void TUserOpenForm::btUpClick() {
    // Marks the order as changed; nothing is stored until FormCloseQuery.
    Reordered = 1;
    QTreeWidgetItem* node = tvUserList->currentItem();
    if (node != nullptr) {
        const int i = tvUserList->indexOfTopLevelItem(node);
        if (i > 0) MoveNode(node, i - 1);
    }
    UpdateMoveButtons();
}

void TUserOpenForm::btDownClick() {
    Reordered = 1;
    QTreeWidgetItem* node = tvUserList->currentItem();
    if (node != nullptr) {
        const int i = tvUserList->indexOfTopLevelItem(node);
        if (i + 1 < tvUserList->topLevelItemCount()) MoveNode(node, i + 1);
    }
    UpdateMoveButtons();
}

void TUserOpenForm::tvUserListChange() {
    UpdateMoveButtons();
}

// Rows that still carry a star cannot be selected, and so cannot be deleted, renamed or moved
// either. FillList removes the star from the current pupil's row, which keeps that one selectable.
bool TUserOpenForm::tvUserListChanging(const QTreeWidgetItem* node) const {
    return node == nullptr || !node->text(0).startsWith('*');
}

// With no selection the index is -1 and both buttons go off. In a list of three, the first row
// allows Down, the last allows Up and the middle one both.
void TUserOpenForm::UpdateMoveButtons() {
    QTreeWidgetItem* node = tvUserList->currentItem();
    const int i = node != nullptr ? tvUserList->indexOfTopLevelItem(node) : -1;
    btUp->Enabled = i > 0;
    btDown->Enabled = i >= 0 && i + 1 < tvUserList->topLevelItemCount();
    btUp->Invalidate();
    btDown->Invalidate();
}

// In new-pupil mode the list is disabled, so the selected row stays fixed as the place for the new
// pupil. This mode also clears the data of the shared pupil object, so it is more than a change of
// display. The list mode enables its buttons by the number of rows, so the list must be filled
// before the call.
void TUserOpenForm::SetPanelMode(bool newPupil) {
    pnlButtons->Widget()->setVisible(!newPupil);
    pnlNewUser->Widget()->setVisible(newPupil);
    tvUserList->setEnabled(!newPupil);
    SetDefaultSkinButton(newPupil ? btNewOK : nullptr);
    SetCancelSkinButton(newPupil ? btNewCancel : btCancel);
    if (newPupil) {
        data_.User.ClearData();
        return;
    }
    const bool any = tvUserList->topLevelItemCount() > 0;
    for (vqviews::TMyBitBtn* b : {btSelect, btDelete, btRename}) {
        b->Enabled = any;
        b->Invalidate();
    }
    UpdateMoveButtons();
}

void TUserOpenForm::FillList(const std::string& select) {
    // Read before the list is cleared: if this throws, the old rows and moving_ stay as they were.
    const std::vector<std::string> names = data_.UserNameList(false);
    const std::string& current = CourseCfg->CurrentConfig.CurrentUser;
    moving_ = true;
    tvUserList->clear();
    QTreeWidgetItem* selected = nullptr;
    for (const std::string& name : names) {
        // With "Anna" as the current user, the stored "*Anna" is listed as "Anna", while "*Bob"
        // keeps its star.
        const bool own = !name.empty() && name.front() == '*' && std::string_view(name).substr(1) == current;
        const std::string shown = own ? name.substr(1) : name;
        auto* node = new QTreeWidgetItem(QStringList{FromAnsi(shown)});
        tvUserList->addTopLevelItem(node);
        if (selected == nullptr && shown == select) selected = node;
    }
    // Without a match this clears the selection. The handler is silenced here, so the move buttons
    // are updated by hand below.
    tvUserList->setCurrentItem(selected);
    moving_ = false;
    UpdateMoveButtons();
}

// An empty result means that the dialog ended with something other than 1, or that no row was
// selected. Errors from reading the users pass through to ShowUserDialog.
std::string TUserOpenForm::FillAndShow(bool newPupil) {
    FillList(CourseCfg->CurrentConfig.CurrentUser);
    SetPanelMode(newPupil);
    if (ShowCourseModal() != 1) return {};
    return SelectedName();
}

std::vector<std::string> TUserOpenForm::Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < tvUserList->topLevelItemCount(); ++i)
        names.push_back(ToAnsi(tvUserList->topLevelItem(i)->text(0)));
    return names;
}

// Lists the letters that do not survive a round trip through the code page, or returns an empty
// string if all do. Working on UCS-4 makes a letter outside the basic plane count as one position.
// If the third letter is lost and is U+03B1, the result is "letter 3 (U+03B1)"; further ones
// follow after a comma.
std::string LettersOutsideCodePage(const QString& text) {
    std::string out;
    int position = 0;
    for (const char32_t c : text.toUcs4()) {
        ++position;
        const QString letter = QString::fromUcs4(&c, 1);
        if (vqplatform::FromAnsi(ToAnsi(letter)) == letter) continue;
        // The letter itself cannot be written in the message's code page.
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        out +=
            (out.empty() ? "" : ", ") + std::string("letter ") + std::to_string(position) + " (" + code + ")";
    }
    return out;
}

bool TUserOpenForm::LettersKept(const QString& name) {
    const std::string lost = LettersOutsideCodePage(name);
    if (lost.empty()) return true;
    mymessag::MyMessageDlg(std::string(Notice::LettersNotKept) + lost + ". Write the name without them.",
                           vqviews::mkWarning, Btn(vqviews::mbOK), 0);
    return false;
}

const char* const kPupilNameTooLong = "A pupil's name has at most 41 characters.";

// Qt drops the characters beyond the maximum length without a word, so the edit explains the limit
// in a tooltip when input is rejected. The assertion ties the number written in the note to
// kUserNameMax: whoever changes one has to change the other.
void LimitPupilNameEdit(QLineEdit* edit) {
    static_assert(kUserNameMax == 41, "the note names the limit");
    // The users file keeps names of up to 41 characters.
    edit->setMaxLength(kUserNameMax);
    edit->setToolTip(kPupilNameTooLong);
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit] {
        // Input can be rejected for other reasons than length, so the note appears only when the
        // edit is full.
        if (edit->text().size() < kUserNameMax) return;
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), kPupilNameTooLong, edit);
        edit->setProperty("pupilNameTooLong", true);
    });
}

std::string TUserOpenForm::SelectedName() const {
    const QTreeWidgetItem* node = tvUserList->currentItem();
    return node != nullptr ? ToAnsi(node->text(0)) : std::string();
}

// Compares the complete row text, including letter case and any star. Without a match the
// selection stays as it is.
bool TUserOpenForm::SelectName(const std::string& name) {
    for (int i = 0; i < tvUserList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = tvUserList->topLevelItem(i);
        if (ToAnsi(node->text(0)) == name) {
            tvUserList->setCurrentItem(node);
            return true;
        }
    }
    return false;
}

std::string ShowUserDialog(QWidget* owner, TCourseData& data, bool newPupil) {
    TUserOpenForm form(owner, data);
    // Has to follow the constructor, where FormCreate sets the help page of the list.
    if (newPupil) form.HelpContext = kHelpNewPupil;
    try {
        return form.FillAndShow(newPupil);
    } catch (const EUsersFileError& e) {
        mymessag::MyMessageDlg(e.what(), vqviews::mkError, Btn(vqviews::mbOK), 0);
        // A failure to read the users looks to the caller like a cancelled dialog; the message has
        // already been shown.
        return {};
    }
}

}  // namespace vqschool
