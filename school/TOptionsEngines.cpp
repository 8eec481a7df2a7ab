// The options dialog's playing modules page.
#include "school/TOptionsEngines.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <algorithm>
#include <filesystem>

#include "client/SystemUtils.h"
#include "platform/TFileDialogs.h"
#include "school/TMsgFrm.h"
#include "school/TOptionsPages.h"
#include "school/core/TCourseCfg.h"

namespace vqschool {

using namespace options_ui;
using vqplatform::FromAnsi;
using vqplatform::ToAnsi;

namespace {

constexpr const char kSeparator[] = "---------------------------------------------------------";

std::string Upper(std::string s) {
    // The cast matters for letters above 127: a negative char passed to toupper is undefined
    // behaviour.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

TOptionsEnginesPage::TOptionsEnginesPage(TOptionsState& state) : state_(state) {
    QWidget* p = this;
    auto* gb = Place(new QGroupBox(Q(Options::AvailablePrograms), p), "ProgramsGB", QRect(8, 8, 488, 150));
    lbPrograms = Place(new QListWidget(gb), "lbPrograms", QRect(8, 20, 380, 122));
    lbPrograms->installEventFilter(this);
    // This signal also comes when code sets a tick, hence the filling_ test. The row is made
    // current first because lbProgramsClickCheck works on the current row.
    connect(lbPrograms, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (filling_) return;
        lbPrograms->setCurrentItem(item);
        lbProgramsClickCheck();
    });
    // Clicking an entry shows its properties; it is the tick that makes it the current engine.
    connect(lbPrograms, &QListWidget::itemClicked, this, [this] {
        ShowProgram(lbPrograms->currentRow());
        cbTypeChange();
    });
    btAdd = Place(new QPushButton(Q(Options::New), gb), "btAdd", QRect(396, 20, 84, 26));
    btDelete = Place(new QPushButton(Q(Options::Delete), gb), "btDelete", QRect(396, 52, 84, 26));
    btSearch = Place(new QPushButton(Q(Options::Search), gb), "btSearch", QRect(396, 84, 84, 26));
    connect(btAdd, &QPushButton::clicked, this, [this] { btAddClick(); });
    connect(btDelete, &QPushButton::clicked, this, [this] { btDeleteClick(); });
    connect(btSearch, &QPushButton::clicked, this, [this] { btSearchClick(); });
    auto* props = Place(new QGroupBox(p), "PropertiesGB", QRect(8, 164, 488, 110));
    edName = Place(new QLineEdit(props), "edName", QRect(70, 12, 160, 24));
    Label(props, Q(Options::Name), QRect(8, 14, 60, 20), edName);
    cbType = Place(new QComboBox(props), "cbType", QRect(310, 12, 170, 24));
    Label(props, Q(Options::Type), QRect(250, 14, 58, 20), cbType);
    edPath = Place(new QLineEdit(props), "edPath", QRect(70, 44, 310, 24));
    Label(props, Q(Options::Path), QRect(8, 46, 60, 20), edPath);
    btBrowse = Place(new QPushButton(Q(Options::Browse), props), "btBrowse", QRect(388, 42, 92, 28));
    connect(btBrowse, &QPushButton::clicked, this, [this] { btBrowseClick(); });
    connect(edName, &QLineEdit::textChanged, this, [this] { UpdateProgramButtons(); });
    connect(edPath, &QLineEdit::textChanged, this, [this] { UpdateProgramButtons(); });
    connect(cbType, &QComboBox::activated, this, [this] { cbTypeChange(); });
    CbxBook = Place(new QComboBox(p), "CbxBook", QRect(130, 284, 170, 24));
    Label(p, Q(Options::LinesFromBook), QRect(16, 286, 112, 20), CbxBook);
    // Relies on five consecutive text rows from Strongest on, in the same order as kBookStyles,
    // since CbxBookChange uses the box index directly.
    for (int i = 0; i < 5; ++i) CbxBook->addItem(Q(static_cast<Options::Row>(Options::Strongest + i)));
    connect(CbxBook, &QComboBox::activated, this, [this] { CbxBookChange(); });
    CbxScoreA = Place(new QComboBox(p), "CbxScoreA", QRect(130, 314, 170, 24));
    Label(p, Q(Options::ShowScore), QRect(16, 316, 112, 20), CbxScoreA);
    CbxScoreA->addItem(Q(Options::Symbol));
    CbxScoreA->addItem(Q(Options::AbsoluteNumber));
    connect(CbxScoreA, &QComboBox::activated, this, [this] { CbxScoreAChange(); });
    bbDefGame = Place(new QPushButton(Q(Options::SetDefaults), p), "bbDefGame", QRect(376, 320, 120, 28));
    connect(bbDefGame, &QPushButton::clicked, this, [this] { bbDefGameClick(); });
}

// Filling an empty combo box selects its first item, so the type is set back to none. A book width
// without a matching style shows as kSometimesWeak. The boxes report activated only for the user's
// own choice, so loading writes nothing back to the configuration.
void TOptionsEnginesPage::Load() {
    cbType->addItems({"Zarkov5", "Shredder 3/4", "Crafty"});
    cbType->setCurrentIndex(-1);
    const int book = BookIndexOf(state_.cfg.BookLineWidth);
    CbxBook->setCurrentIndex(book < 0 ? kSometimesWeak : book);
    CbxScoreA->setCurrentIndex(state_.cfg.MoveEvalSimbol ? 0 : 1);
}

bool TOptionsEnginesPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lbPrograms && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Both keys are consumed even when their button is disabled, so the list itself does not
        // see them; other keys pass through.
        if (key == Qt::Key_Delete || key == Qt::Key_Insert) {
            lbProgramsKeyDown(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Rebuilds the list so that row i is Engines[i], which deleting, ticking and ShowProgram depend
// on; call it after each change to the vector. Entry 0 is the built-in engine and shows no path.
// filling_ stays set throughout, because setting the ticks would otherwise run
// lbProgramsClickCheck on a half-filled list.
void TOptionsEnginesPage::FillPrograms() {
    filling_ = true;
    lbPrograms->clear();
    for (std::size_t i = 0; i < state_.cfg.Engines.size(); ++i) {
        const TEngineConfig& e = state_.cfg.Engines[i];
        const std::string text = i == 0 ? e.Name + " Built in" : e.Name + " " + e.Path;
        auto* item = new QListWidgetItem(FromAnsi(text), lbPrograms);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // A stored index outside the list falls back to the built-in engine: 3 with rows 0 to 2
    // becomes 0.
    if (state_.cfg.Current < 0 || state_.cfg.Current >= lbPrograms->count()) state_.cfg.Current = 0;
    if (QListWidgetItem* item = lbPrograms->item(state_.cfg.Current)) {
        item->setCheckState(Qt::Checked);
        lbPrograms->setCurrentRow(state_.cfg.Current);
    }
    ShowProgram(state_.cfg.Current);
    filling_ = false;
    UpdateProgramButtons();
}

// A row outside the engine list leaves the fields as they are. Setting cbType from code does not
// run cbTypeChange, so the callers update the buttons themselves afterwards.
void TOptionsEnginesPage::ShowProgram(int row) {
    if (row < 0 || row >= static_cast<int>(state_.cfg.Engines.size())) return;
    const TEngineConfig& e = state_.cfg.Engines[static_cast<std::size_t>(row)];
    edName->setText(FromAnsi(e.Name));
    edPath->setText(FromAnsi(e.Path));
    // The types list only the library engines (kind 1) and the Crafty-like
    // programs (kind 3).
    int type = -1;
    // Kind 1 covers two types, told apart by how the name begins, in either case: "Shreder3" gives
    // 1, "Zarkov5" gives 0. Other kinds leave the type empty.
    if (e.Kind == 3)
        type = 2;
    else if (e.Kind == 1)
        type = Upper(e.Name).rfind("SHRED", 0) == 0 ? 1 : 0;
    cbType->setCurrentIndex(type);
}

void TOptionsEnginesPage::UpdateProgramButtons() {
    // Only checks that the fields are filled; whether the path names a file is tested in
    // btAddClick.
    btAdd->setEnabled(!edName->text().isEmpty() && cbType->currentIndex() >= 0 && !edPath->text().isEmpty());
    // Row 0 is the built-in engine and cannot be deleted.
    btDelete->setEnabled(lbPrograms->currentRow() > 0);
}

// Makes the ticks work like radio buttons: all are cleared, then the current row is ticked and
// stored as Current. With row 0 ticked, ticking row 2 leaves only 2; unticking the current engine
// ticks it again. filling_ keeps these changes from calling the method again.
void TOptionsEnginesPage::lbProgramsClickCheck() {
    filling_ = true;
    for (int i = 0; i < lbPrograms->count(); ++i) lbPrograms->item(i)->setCheckState(Qt::Unchecked);
    int selected = lbPrograms->currentRow();
    QListWidgetItem* item = lbPrograms->currentItem();
    if (item == nullptr || item->text() == kSeparator) selected = 0;
    if (selected < 0) selected = 0;
    if (QListWidgetItem* it = lbPrograms->item(selected)) it->setCheckState(Qt::Checked);
    state_.cfg.Current = lbPrograms->currentRow() < 0 ? 0 : lbPrograms->currentRow();
    ShowProgram(state_.cfg.Current);
    filling_ = false;
    UpdateProgramButtons();
}

// The keys follow the buttons' enabled state, so Delete on the built-in engine does nothing.
void TOptionsEnginesPage::lbProgramsKeyDown(int key) {
    if (key == Qt::Key_Delete && btDelete->isEnabled()) btDeleteClick();
    if (key == Qt::Key_Insert && btAdd->isEnabled()) btAddClick();
}

void TOptionsEnginesPage::btBrowseClick() {
    const std::string path = ToAnsi(edPath->text());
    std::string folder, file = "*.EXE";
    // The path already entered sets the starting point: /opt/crafty/crafty.exe gives folder
    // /opt/crafty and file crafty.exe. With no path the folder stays empty, and the *.EXE pattern
    // goes only to BrowseEngine, not to the file dialog.
    if (!path.empty()) {
        const std::filesystem::path p(path);
        folder = p.parent_path().string();
        file = p.filename().string();
    }
    std::string chosen;
    if (BrowseEngine) {
        chosen = BrowseEngine(folder, file);
    } else {
        vqplatform::TFileDialogRequest request;
        request.Filter = "EXE files|*.EXE;*.exe|ENG files|*.ENG;*.eng";
        request.DefaultExt = "EXE";
        request.InitialDir = folder;
        if (!path.empty()) request.FileName = file;
        chosen = vqplatform::OpenFileDialog(this, request);
    }
    // An empty choice means nothing was picked, and the fields keep their values.
    if (chosen.empty()) return;
    edPath->setText(FromAnsi(chosen));
    // The file's name without extension is offered only when no name was typed, so the user's own
    // name survives.
    if (edName->text().isEmpty()) edName->setText(FromAnsi(std::filesystem::path(chosen).stem().string()));
    UpdateProgramButtons();
}

void TOptionsEnginesPage::btAddClick() {
    const std::string path = ToAnsi(edPath->text());
    std::error_code ec;
    // The error code overload does not throw for a path that cannot be examined; it gives false,
    // and the entry is refused with the message.
    if (edName->text().isEmpty() || cbType->currentIndex() < 0 ||
        !std::filesystem::is_regular_file(path, ec)) {
        ShowCourseMessage(this, T(Options::IncorrectPathForProgram), 1, 2);
        return;
    }
    TEngineConfig e;
    e.Valid = 1;
    e.Name = ToAnsi(edName->text());
    e.Path = path;
    // Only the kind is kept, not the type: Crafty gets 3 and the other two share 1, so ShowProgram
    // later tells those apart by the name.
    e.Kind = cbType->currentText() == "Crafty" ? 3 : 1;
    e.SearchMode = 0;
    state_.cfg.Engines.push_back(std::move(e));
    // Number leaves out the built-in entry: four engines give 3.
    state_.cfg.Number = static_cast<std::int32_t>(state_.cfg.Engines.size()) - 1;
    FillPrograms();
}

void TOptionsEnginesPage::btDeleteClick() {
    const int i = lbPrograms->currentRow();
    // Repeats the button's rule, so the built-in entry stays whoever calls this. The row can serve
    // as the vector index because FillPrograms keeps the two in step.
    if (i <= 0 || i >= static_cast<int>(state_.cfg.Engines.size())) return;
    state_.cfg.Engines.erase(state_.cfg.Engines.begin() + i);
    state_.cfg.Number = static_cast<std::int32_t>(state_.cfg.Engines.size()) - 1;
    FillPrograms();
}

// Adds the engine files found that are not yet listed and gives how many were added. It changes
// only the configuration; btSearchClick refills the list.
int TOptionsEnginesPage::SearchEngines() {
    const std::vector<vqclient::TFoundFile> found = vqclient::FindFilesOnFixedDrives(
        {{"Shred3.eng", 0}, {"Shred4.eng", 0}, {"zarkov5.eng", 0}}, MountsFile);
    int added = 0;
    for (const vqclient::TFoundFile& f : found) {
        const std::string upper = Upper(f.Path);
        // Paths are compared without regard to case. New entries go into the same vector, so a
        // path found twice in one search is added once.
        const bool known = std::any_of(state_.cfg.Engines.begin(), state_.cfg.Engines.end(),
                                       [&](const TEngineConfig& e) { return Upper(e.Path) == upper; });
        if (known) continue;
        const std::string file = Upper(std::filesystem::path(f.Path).filename().string());
        // The names must go on beginning with "Shred", as ShowProgram recognises the type by that.
        std::string name = file == "ZARKOV5.ENG" ? "Zarkov5" : file == "SHRED3.ENG" ? "Shreder3" : "Shreder4";
        TEngineConfig e;
        e.Valid = 1;
        e.Kind = 1;
        e.Name = name;
        e.Path = f.Path;
        state_.cfg.Engines.push_back(std::move(e));
        ++added;
    }
    state_.cfg.Number = static_cast<std::int32_t>(state_.cfg.Engines.size()) - 1;
    return added;
}

void TOptionsEnginesPage::btSearchClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int n = SearchEngines();
    // Override cursors are stacked, so each set needs its restore; it is done before the message
    // so that the wait cursor is gone while the user answers.
    QApplication::restoreOverrideCursor();
    if (n > 0)
        ShowCourseMessage(this, std::to_string(n) + " " + T(Options::NewProgramsAreInstalled), 2, 2);
    else
        ShowCourseMessage(this, T(Options::NewPlayingModulesAreNotFound), 2, 2);
    FillPrograms();
}

void TOptionsEnginesPage::CbxBookChange() {
    const int i = CbxBook->currentIndex();
    // The inverse of the lookup in Load; with no selection the width becomes 0.
    state_.cfg.BookLineWidth = i >= 0 && i < 5 ? kBookStyles[i] : 0;
}

void TOptionsEnginesPage::CbxScoreAChange() {
    state_.cfg.MoveEvalSimbol = CbxScoreA->currentIndex() == 0;
}

// The listed engines stay; only the choice returns to the built-in one. The configuration is
// written here next to each box, because setting an index from code does not run the change
// handlers.
void TOptionsEnginesPage::bbDefGameClick() {
    state_.cfg.Current = 0;
    FillPrograms();
    lbPrograms->setFocus();
    CbxBook->setCurrentIndex(1);
    state_.cfg.BookLineWidth = kBookStyles[1];
    CbxScoreA->setCurrentIndex(0);
    state_.cfg.MoveEvalSimbol = true;
    UpdateProgramButtons();
}

}  // namespace vqschool
