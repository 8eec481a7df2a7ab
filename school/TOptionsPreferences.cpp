// The options dialog's preferences page.
#include "school/TOptionsPreferences.h"

#include <QGroupBox>
#include <algorithm>
#include <string>

#include "platform/AnsiText.h"
#include "school/TCourseForm.h"
#include "school/core/LangText.h"
#include "school/core/TCourseCfg.h"

namespace vqschool {

using namespace options_ui;
using vqplatform::FromAnsi;

namespace {

// The position in this list is the value kept in TEngThinkInt, so the order must not change. The
// three empty entries are replaced by translated level names in Load().
const char* const kLevels[16] = {"",          "",          "",          "40/3 min",  "60/5 min",  "40/10 min",
                                 "60/10 min", "40/25 min", "60/25 min", "40/1 hour", "60/1 hour", "40/90 min",
                                 "60/90 min", "40/2 hour", "60/2 hour", "40/150 min"};

}  // namespace

// Creates the controls and connects them; the lists and current values come with Load(). Most
// handlers write the configuration at once, while the markers, interface type and pieces only
// raise a change bit and wait for Store().
TOptionsPreferencesPage::TOptionsPreferencesPage(TOptionsState& state) : state_(state) {
    QWidget* p = this;
    auto* timeGB = Place(new QGroupBox(Q(Options::MoveTimeSec), p), "MoveTimeGB", QRect(8, 8, 230, 70));
    MoveTimeTB = Place(new vqplatform::TTrackBar(timeGB), "MoveTimeTB", QRect(8, 20, 214, 26));
    auto* delayGB =
        Place(new QGroupBox(Q(Options::DelayBetweenMovesSec), p), "MoveDelayGB", QRect(8, 84, 230, 70));
    MoveDelayTB = Place(new vqplatform::TTrackBar(delayGB), "MoveDelayTB", QRect(8, 20, 214, 26));
    for (QGroupBox* gb : {timeGB, delayGB}) {
        Label(gb, "0", QRect(12, 48, 20, 16));
        Label(gb, "1", QRect(111, 48, 20, 16));
        Label(gb, "2", QRect(210, 48, 20, 16));
    }
    for (vqplatform::TTrackBar* tb : {MoveTimeTB, MoveDelayTB}) {
        tb->SetMin(0);
        tb->SetMax(20);
        tb->setTickInterval(Frequency());
        tb->setTickPosition(QSlider::TicksBelow);
    }
    // filling_ keeps positions set by code from being written back to the configuration as if the
    // user had moved the slider.
    MoveTimeTB->OnChange = [this] {
        if (!filling_) MoveTimeTBChange();
    };
    MoveDelayTB->OnChange = [this] {
        if (!filling_) MoveDelayTBChange();
    };
    auto* board = Place(new QGroupBox(T(Options::Board).c_str(), p), "gbBoard", QRect(250, 8, 246, 146));
    // The constructor was given the table's raw bytes; Q() converts them from the program code
    // page, so the title is set again.
    board->setTitle(Q(Options::Board));
    cbColoredBoard =
        Place(new QCheckBox(Q(Options::Colored), board), "cbColoredBoard", QRect(8, 22, 230, 20));
    cbInvertBlack =
        Place(new QCheckBox(Q(Options::InvertBoardForBlack), board), "cbInvertBlack", QRect(8, 46, 230, 20));
    cbBoardSize = Place(new QComboBox(board), "cbBoardSize", QRect(60, 72, 80, 24));
    Label(board, Q(Options::Size), QRect(8, 74, 50, 20), cbBoardSize)->setObjectName("lblBoardSize");
    CBAniMarkers =
        Place(new QCheckBox(Q(Options::AnimatedMarkers), board), "CBAniMarkers", QRect(8, 104, 230, 20));
    // clicked, and activated for the lists, fire on user action only. Code can therefore set these
    // controls without the filling_ guard, but has to update the configuration itself.
    connect(cbColoredBoard, &QCheckBox::clicked, this, [this] { cbColoredBoardClick(); });
    connect(cbInvertBlack, &QCheckBox::clicked, this, [this] { cbInvertBlackClick(); });
    connect(cbBoardSize, &QComboBox::activated, this, [this] { cbBoardSizeClick(); });
    connect(CBAniMarkers, &QCheckBox::clicked, this, [this] { CBAniMarkersClick(); });

    auto* style = Place(new QGroupBox(Q(Options::InterfaceType), p), "GbStyle", QRect(8, 162, 230, 56));
    CBIntType = Place(new QComboBox(style), "CBIntType", QRect(8, 22, 214, 24));
    auto* pieces = Place(new QGroupBox(Q(Options::Pieces), p), "GroupBox1", QRect(250, 162, 246, 56));
    CbPieces = Place(new QComboBox(pieces), "CbPieces", QRect(8, 22, 230, 24));
    connect(CBIntType, &QComboBox::activated, this, [this] { CBIntTypeChange(); });
    connect(CbPieces, &QComboBox::activated, this, [this] { CbPiecesChange(); });
    cbPrompt = Place(new QCheckBox(Q(Options::PromptsAfterErrors), p), "cbPrompt", QRect(16, 226, 222, 20));
    connect(cbPrompt, &QCheckBox::clicked, this, [this] { cbPromptClick(); });
    auto* game = Place(new QGroupBox("&Playing module", p), "GBGameBlock", QRect(250, 226, 246, 56));
    PlaySetCB = Place(new QComboBox(game), "PlaySetCB", QRect(8, 22, 230, 24));
    connect(PlaySetCB, &QComboBox::activated, this, [this] { PlaySetCBChange(); });
    bbDefPref = Place(new QPushButton(Q(Options::SetDefaults), p), "bbDefPref", QRect(376, 320, 120, 28));
    connect(bbDefPref, &QPushButton::clicked, this, [this] { bbDefPrefClick(); });
}

// Items are appended without clearing the lists, so a second call would double them. The item
// orders are the stored values: Simple, Wooden, Marble are 0, 1, 2 and Standard, Modern are 0, 1.
void TOptionsPreferencesPage::Load() {
    filling_ = true;
    for (Options::Row r : {Options::Simple, Options::Wooden, Options::Marble}) CBIntType->addItem(Q(r));
    for (Options::Row r : {Options::Standard, Options::Modern}) CbPieces->addItem(Q(r));
    for (int i = 0; i < 16; ++i) PlaySetCB->addItem(kLevels[i]);
    PlaySetCB->setItemText(0, FromAnsi(CommonTexts[Common::AmateurLevel]));
    PlaySetCB->setItemText(1, FromAnsi(CommonTexts[Common::IntermediateLevel]));
    PlaySetCB->setItemText(2, FromAnsi(CommonTexts[Common::MastersLevel]));
    TCourseCfg& cfg = state_.cfg;
    std::size_t from = 0;
    // Splits the list at carriage returns and skips empty pieces. For "A\rB" the first pass adds A
    // and moves from to 2, the second adds B up to the end of the text.
    while (from < BoardSizeList.size()) {
        std::size_t to = BoardSizeList.find('\r', from);
        if (to == std::string::npos) to = BoardSizeList.size();
        if (to > from) cbBoardSize->addItem(FromAnsi(BoardSizeList.substr(from, to - from)));
        from = to + 1;
    }
    // Stored sizes start at 3, so 3 selects the first entry and 5 the third.
    cbBoardSize->setCurrentIndex(static_cast<int>(cfg.BoardSize) - 3);
    // The reverse of MoveTimeTBChange(). Were Frequency() 5, position 2 would be stored as 2 * 10
    // / 5 + 1 = 5 and come back as 4 * 5 / 10 = 2.
    MoveTimeTB->SetPosition((cfg.MoveTime - 1) * Frequency() / 10);
    // Delays of 0 and 1 both show position 0; subtracting 1 from a stored 0 would go negative.
    MoveDelayTB->SetPosition(cfg.MoveDelay < 2 ? 0 : (cfg.MoveDelay - 1) * Frequency() / 10);
    cbColoredBoard->setChecked(cfg.ColoredBoard);
    cbInvertBlack->setChecked(cfg.InvertBlack);
    cbPrompt->setChecked(cfg.PromptOnErrors);
    CBAniMarkers->setChecked(cfg.AnimationStopped);
    // A value outside the list leaves nothing selected instead of showing a wrong entry.
    CBIntType->setCurrentIndex(cfg.InterfaceType >= 0 && cfg.InterfaceType <= 2 ? cfg.InterfaceType : -1);
    CbPieces->setCurrentIndex(cfg.PiecesType >= 0 && cfg.PiecesType <= 1 ? cfg.PiecesType : -1);
    // A stored value outside the list shows the level the engine plays at.
    PlaySetCB->setCurrentIndex(cfg.EngineLevel());
    cbColoredBoard->setEnabled(cfg.InterfaceType == 0);
    filling_ = false;
}

// Copies the three settings whose handlers only raise a bit. A setting whose bit is clear keeps
// its stored value, even one the lists could not show. With nothing selected the index is -1, and
// max() stores 0.
void TOptionsPreferencesPage::Store() {
    if (state_.changes & 0x200) state_.cfg.AnimationStopped = CBAniMarkers->isChecked();
    if (state_.changes & 0x400) state_.cfg.InterfaceType = std::max(0, CBIntType->currentIndex());
    if (state_.changes & 0x800) state_.cfg.PiecesType = std::max(0, CbPieces->currentIndex());
}

void TOptionsPreferencesPage::MoveTimeTBChange() {
    // The added 1 makes the leftmost position store 1, not 0. Frequency() is the divisor and must
    // not be zero.
    state_.cfg.MoveTime = static_cast<std::uint16_t>(MoveTimeTB->Position() * 10 / Frequency() + 1);
    state_.changes |= 0x004;
}

void TOptionsPreferencesPage::MoveDelayTBChange() {
    const int pos = MoveDelayTB->Position();
    state_.cfg.MoveDelay = static_cast<std::uint16_t>(pos <= 0 ? 1 : pos * 10 / Frequency() + 1);
    state_.changes |= 0x008;
}

void TOptionsPreferencesPage::cbColoredBoardClick() {
    state_.cfg.ColoredBoard = cbColoredBoard->isChecked();
    state_.changes |= 0x010;
}

void TOptionsPreferencesPage::cbInvertBlackClick() {
    state_.cfg.InvertBlack = cbInvertBlack->isChecked();
    state_.changes |= 0x020;
}

void TOptionsPreferencesPage::cbBoardSizeClick() {
    // Without this check an index of -1 would be stored as size 2, below the smallest size of 3.
    if (cbBoardSize->currentIndex() < 0) return;
    state_.cfg.BoardSize = static_cast<std::uint8_t>(cbBoardSize->currentIndex() + 3);
    state_.changes |= 0x040;
}

// Only the bit is raised here; Store() reads the box later.
void TOptionsPreferencesPage::CBAniMarkersClick() {
    state_.changes |= 0x200;
}

void TOptionsPreferencesPage::CBIntTypeChange() {
    state_.changes |= 0x400;
    // Coloring applies to interface type 0 alone, so the box follows the list at once although the
    // type itself is stored later.
    cbColoredBoard->setEnabled(CBIntType->currentIndex() == 0);
}

// Written straight to the configuration, with no change bit, as the playing level is.
void TOptionsPreferencesPage::cbPromptClick() {
    state_.cfg.PromptOnErrors = cbPrompt->isChecked();
}

void TOptionsPreferencesPage::CbPiecesChange() {
    state_.changes |= 0x800;
}

void TOptionsPreferencesPage::PlaySetCBChange() {
    if (PlaySetCB->currentIndex() >= 0) state_.cfg.TEngThinkInt = PlaySetCB->currentIndex();
}

// Setting a control from code raises neither clicked nor activated, so each control is paired with
// its configuration field and the two must be kept in step.
void TOptionsPreferencesPage::bbDefPrefClick() {
    cbColoredBoard->setChecked(true);
    state_.cfg.ColoredBoard = true;
    cbInvertBlack->setChecked(false);
    state_.cfg.InvertBlack = false;
    cbBoardSize->setCurrentIndex(0);
    state_.cfg.BoardSize = 3;
    cbPrompt->setChecked(true);
    state_.cfg.PromptOnErrors = true;
    CBIntType->setCurrentIndex(1);
    state_.cfg.InterfaceType = 1;
    // The default interface type is 1, and the coloring box is enabled for type 0 only.
    cbColoredBoard->setEnabled(false);
    CbPieces->setCurrentIndex(1);
    state_.cfg.PiecesType = 1;
    CBAniMarkers->setChecked(false);
    state_.cfg.AnimationStopped = false;
    // The sliders move silently, then the two handlers are called once each to work out the stored
    // times from the new positions.
    filling_ = true;
    MoveTimeTB->SetPosition(2);
    MoveDelayTB->SetPosition(3);
    filling_ = false;
    MoveTimeTBChange();
    MoveDelayTBChange();
    // 0x0FC covers the six bits from 0x004 to 0x080, including the two that the slider handlers
    // have just set.
    state_.changes |= 0x0FC;
}

}  // namespace vqschool
