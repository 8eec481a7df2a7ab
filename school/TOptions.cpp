// The options dialog.
#include "school/TOptions.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "base/Files.h"
#include "chess/NotationSettings.h"
#include "chess/TextStyles.h"
#include "client/SystemUtils.h"
#include "platform/AnsiText.h"
#include "platform/ChessFonts.h"
#include "platform/FigurineCodec.h"
#include "platform/SystemColors.h"
#include "platform/TFileDialogs.h"
#include "print/PaperSizes.h"
#include "print/TNewPrintOptions.h"
#include "print/TPrinterDevice.h"
#include "school/TCourseForm.h"
#include "school/TMainForm.h"
#include "school/TMsgFrm.h"
#include "school/TOptionsPages.h"
#include "school/core/LangText.h"
#include "school/core/TCourseCfg.h"
#include "views/EstimationGamer.h"
#include "views/StyledTextRenderer.h"

namespace vqschool {

using namespace options_ui;
using vqplatform::FromAnsi;

namespace {

const char* const kLevels[16] = {"",          "",          "",          "40/3 min",  "60/5 min",  "40/10 min",
                                 "60/10 min", "40/25 min", "60/25 min", "40/1 hour", "60/1 hour", "40/90 min",
                                 "60/90 min", "40/2 hour", "60/2 hour", "40/150 min"};

}  // namespace

TOptions::TOptions(QWidget* owner, TCourseCfg& cfg, TOptionsOpener opener, bool printingEnabled)
    : TModalDialog(owner), cfg_(cfg), opener_(opener), printingEnabled_(printingEnabled) {
    setObjectName("Options");
    setFixedSize(520, 440);
    PageControl1 = Place(new QTabWidget(this), "PageControl1", QRect(6, 6, 508, 388));
    for (int i = 0; i < 5; ++i) {
        Pages[i] = new QWidget;
        PageControl1->addTab(Pages[i], QString());
    }
    BuildPreferences(Pages[0]);
    BuildFonts(Pages[1]);
    BuildLanguage(Pages[2]);
    BuildEngines(Pages[3]);
    BuildPrint(Pages[4]);
    OkBB = Place(new QPushButton(this), "OkBB", QRect(344, 402, 80, 28));
    HelpBB = Place(new QPushButton(this), "HelpBB", QRect(432, 402, 80, 28));
    connect(OkBB, &QPushButton::clicked, this, [this] { done(1); });
    connect(HelpBB, &QPushButton::clicked, this, [] { vqplatform::ShowHelp(kHelpOptions); });
    SetDefaultButton(OkBB);
    SetCancelButton(OkBB);
    FormCreate();
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        PageControl1Changing(currentPage_);
        currentPage_ = index;
    });
}

TOptions::~TOptions() {
    // The list's widget is a child of a page; it goes with the list.
    ChessList1.Widget()->removeEventFilter(this);
    ChessList1.Widget()->setParent(nullptr);
    LanguagesXGrid.Widget()->setParent(nullptr);
    UserPiecesXGrid.Widget()->setParent(nullptr);
    pnlPagePreview.Widget()->setParent(nullptr);
}

void TOptions::BuildPreferences(QWidget* p) {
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
    MoveTimeTB->OnChange = [this] {
        if (!filling_) MoveTimeTBChange();
    };
    MoveDelayTB->OnChange = [this] {
        if (!filling_) MoveDelayTBChange();
    };
    auto* board = Place(new QGroupBox(T(Options::Board).c_str(), p), "gbBoard", QRect(250, 8, 246, 146));
    board->setTitle(Q(Options::Board));
    cbColoredBoard =
        Place(new QCheckBox(Q(Options::Colored), board), "cbColoredBoard", QRect(8, 22, 230, 20));
    cbInvertBlack =
        Place(new QCheckBox(Q(Options::InvertBoardForBlack), board), "cbInvertBlack", QRect(8, 46, 230, 20));
    cbBoardSize = Place(new QComboBox(board), "cbBoardSize", QRect(60, 72, 80, 24));
    Label(board, Q(Options::Size), QRect(8, 74, 50, 20), cbBoardSize)->setObjectName("lblBoardSize");
    CBAniMarkers =
        Place(new QCheckBox(Q(Options::AnimatedMarkers), board), "CBAniMarkers", QRect(8, 104, 230, 20));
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

void TOptions::FormCreate() {
    filling_ = true;
    HelpContext = kHelpOptions;
    setWindowTitle(Q(Options::Options));
    PageControl1->setTabText(0, Q(Options::Preferences));
    PageControl1->setTabText(1, Q(Options::NotationFonts));
    PageControl1->setTabText(2, Q(Options::Language));
    PageControl1->setTabText(3, Q(Options::PlayingModules));
    PageControl1->setTabText(4, "Print");
    OkBB->setText("&Close");
    HelpBB->setText("&Help");
    for (Options::Row r : {Options::Simple, Options::Wooden, Options::Marble}) CBIntType->addItem(Q(r));
    for (Options::Row r : {Options::Standard, Options::Modern}) CbPieces->addItem(Q(r));
    for (int i = 0; i < 16; ++i) PlaySetCB->addItem(kLevels[i]);
    PlaySetCB->setItemText(0, FromAnsi(CommonTexts[Common::AmateurLevel]));
    PlaySetCB->setItemText(1, FromAnsi(CommonTexts[Common::IntermediateLevel]));
    PlaySetCB->setItemText(2, FromAnsi(CommonTexts[Common::MastersLevel]));

    // Preferences.
    std::size_t from = 0;
    while (from < BoardSizeList.size()) {
        std::size_t to = BoardSizeList.find('\r', from);
        if (to == std::string::npos) to = BoardSizeList.size();
        if (to > from) cbBoardSize->addItem(FromAnsi(BoardSizeList.substr(from, to - from)));
        from = to + 1;
    }
    cbBoardSize->setCurrentIndex(static_cast<int>(cfg_.BoardSize) - 3);
    MoveTimeTB->SetPosition((cfg_.MoveTime - 1) * Frequency() / 10);
    MoveDelayTB->SetPosition(cfg_.MoveDelay < 2 ? 0 : (cfg_.MoveDelay - 1) * Frequency() / 10);
    cbColoredBoard->setChecked(cfg_.ColoredBoard);
    cbInvertBlack->setChecked(cfg_.InvertBlack);
    cbPrompt->setChecked(cfg_.PromptOnErrors);
    CBAniMarkers->setChecked(cfg_.AnimationStopped);
    CBIntType->setCurrentIndex(cfg_.InterfaceType >= 0 && cfg_.InterfaceType <= 2 ? cfg_.InterfaceType : -1);
    CbPieces->setCurrentIndex(cfg_.PiecesType >= 0 && cfg_.PiecesType <= 1 ? cfg_.PiecesType : -1);
    PlaySetCB->setCurrentIndex(cfg_.TEngThinkInt >= 0 && cfg_.TEngThinkInt <= 15 ? cfg_.TEngThinkInt : -1);

    // The notation at opening.
    language0_ = vqchess::ApplyPieceLanguage();
    style0_ = vqchess::GetNotationStyle();
    userLetters0_ = vqchess::GetUserPieceLettersText();
    check0_ = vqchess::CheckSign();
    mate0_ = vqchess::MateSign();
    capture0_ = vqchess::CaptureSign();

    BuildPreviewGame();
    SizeSE->SetValue(vqchess::StyleBaseSize);
    ShowStyle();
    FillLanguageGrid();
    for (int i = 0; i < 6; ++i)
        PieceE[static_cast<std::size_t>(i)]->setText(LetterText(vqchess::GetPieceLetter(kUserRow, i + 1)));
    ShowNotation();
    cbType->addItems({"Zarkov5", "Shredder 3/4", "Crafty"});
    cbType->setCurrentIndex(-1);
    PageControl1->setTabVisible(kPagePrint, printingEnabled_);
    if (printingEnabled_) InitPrintPage();

    const int book = BookIndexOf(cfg_.BookLineWidth);
    CbxBook->setCurrentIndex(book < 0 ? kSometimesWeak : book);
    CbxScoreA->setCurrentIndex(cfg_.MoveEvalSimbol ? 0 : 1);
    cbColoredBoard->setEnabled(cfg_.InterfaceType == 0);

    if (opener_ == TOptionsOpener::PlayWindow) {
        cfg_.PageIndex = 1;
        PageControl1->setTabVisible(kPageEngines, false);
    }
    filling_ = false;
}

void TOptions::showEvent(QShowEvent* event) {
    TModalDialog::showEvent(event);
    if (!shown_) FormShow();
}

void TOptions::FormShow() {
    shown_ = true;
    filling_ = true;
    languageRow_ = language0_ >= 1 && language0_ <= 9 ? language0_ : 1;
    LanguagesXGrid.Invalidate();
    int page = cfg_.PageIndex;
    if (page < 0 || page > 4 || !PageControl1->isTabVisible(page)) page = 0;
    PageControl1->setCurrentIndex(page);
    currentPage_ = page;
    filling_ = false;
    FillPrograms();
}

bool TOptions::eventFilter(QObject* watched, QEvent* event) {
    // The notation list and the grid would take Escape for themselves: it
    // closes the dialog, as Close does.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        (watched == ChessList1.Widget() || watched == LanguagesXGrid.Widget())) {
        done(1);
        return true;
    }
    if (watched == LanguagesXGrid.Widget() && event->type() == QEvent::MouseButtonPress) {
        const auto* me = static_cast<QMouseEvent*>(event);
        int col = -1, row = -1;
        if (LanguagesXGrid.MouseToCell(me->position().toPoint().x(), me->position().toPoint().y(), col,
                                       row)) {
            LanguagesXGridSelectCell(col, row);
            LanguagesXGridClick();
        }
        return true;
    }
    if (watched == lbPrograms && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Insert) {
            lbProgramsKeyDown(key);
            return true;
        }
    }
    return TModalDialog::eventFilter(watched, event);
}

std::uint16_t TOptions::Result() const {
    return static_cast<std::uint16_t>(changes_ | (notationChanged_ ? 2 : 1));
}

// Preferences.

void TOptions::MoveTimeTBChange() {
    cfg_.MoveTime = static_cast<std::uint16_t>(MoveTimeTB->Position() * 10 / Frequency() + 1);
    changes_ |= 0x004;
}

void TOptions::MoveDelayTBChange() {
    const int pos = MoveDelayTB->Position();
    cfg_.MoveDelay = static_cast<std::uint16_t>(pos <= 0 ? 1 : pos * 10 / Frequency() + 1);
    changes_ |= 0x008;
}

void TOptions::cbColoredBoardClick() {
    cfg_.ColoredBoard = cbColoredBoard->isChecked();
    changes_ |= 0x010;
}

void TOptions::cbInvertBlackClick() {
    cfg_.InvertBlack = cbInvertBlack->isChecked();
    changes_ |= 0x020;
}

void TOptions::cbBoardSizeClick() {
    if (cbBoardSize->currentIndex() < 0) return;
    cfg_.BoardSize = static_cast<std::uint8_t>(cbBoardSize->currentIndex() + 3);
    changes_ |= 0x040;
}

void TOptions::CBAniMarkersClick() {
    changes_ |= 0x200;
}

void TOptions::CBIntTypeChange() {
    changes_ |= 0x400;
    cbColoredBoard->setEnabled(CBIntType->currentIndex() == 0);
}

void TOptions::cbPromptClick() {
    cfg_.PromptOnErrors = cbPrompt->isChecked();
}

void TOptions::CbPiecesChange() {
    changes_ |= 0x800;
}

void TOptions::PlaySetCBChange() {
    if (PlaySetCB->currentIndex() >= 0) cfg_.TEngThinkInt = PlaySetCB->currentIndex();
}

void TOptions::bbDefPrefClick() {
    cbColoredBoard->setChecked(true);
    cfg_.ColoredBoard = true;
    cbInvertBlack->setChecked(false);
    cfg_.InvertBlack = false;
    cbBoardSize->setCurrentIndex(0);
    cfg_.BoardSize = 3;
    cbPrompt->setChecked(true);
    cfg_.PromptOnErrors = true;
    CBIntType->setCurrentIndex(1);
    cfg_.InterfaceType = 1;
    cbColoredBoard->setEnabled(false);
    CbPieces->setCurrentIndex(1);
    cfg_.PiecesType = 1;
    CBAniMarkers->setChecked(false);
    cfg_.AnimationStopped = false;
    filling_ = true;
    MoveTimeTB->SetPosition(2);
    MoveDelayTB->SetPosition(3);
    filling_ = false;
    MoveTimeTBChange();
    MoveDelayTBChange();
    changes_ |= 0x0FC;
}

// Closing.

void TOptions::FormClose() {
    if (closed_) return;
    closed_ = true;
    if (changes_ & 0x200) cfg_.AnimationStopped = CBAniMarkers->isChecked();
    if (changes_ & 0x400) cfg_.InterfaceType = std::max(0, CBIntType->currentIndex());
    if (changes_ & 0x800) cfg_.PiecesType = std::max(0, CbPieces->currentIndex());
    StoreLanguage();
    if (vqchess::GetPieceLanguage() != language0_ || vqchess::GetNotationStyle() != style0_ ||
        vqchess::GetUserPieceLettersText() != userLetters0_ || vqchess::CheckSign() != check0_ ||
        vqchess::MateSign() != mate0_ || vqchess::CaptureSign() != capture0_)
        notationChanged_ = true;
    cfg_.PageIndex = PageControl1->currentIndex();
}

void TOptions::done(int result) {
    FormClose();
    TModalDialog::done(result);
}

std::uint16_t ShowOptions(QWidget* owner, TOptionsOpener opener) {
    if (CourseCfg == nullptr) return 0;
    auto* main = dynamic_cast<TMainForm*>(owner);
    vqprint::TNewPrintOptions* print = vqprint::PrintOptions();
    const bool printing = main != nullptr && main->PrintingEnabled != 0 && print != nullptr;
    TOptions dialog(owner, *CourseCfg, opener, printing);
    if (printing) dialog.LoadPrintOptions(*print);
    dialog.ShowModal();
    dialog.FormClose();
    if (printing) dialog.StorePrintOptions(*print);
    return dialog.Result();
}

}  // namespace vqschool
