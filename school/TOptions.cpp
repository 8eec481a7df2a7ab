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
#include "school/core/LangText.h"
#include "school/core/TCourseCfg.h"
#include "views/EstimationGamer.h"
#include "views/StyledTextRenderer.h"

namespace vqschool {

using vqplatform::FromAnsi;
using vqplatform::ToAnsi;

namespace {

constexpr int kHelpOptions = 1020;
constexpr int kPageLanguage = 2;
constexpr int kPageEngines = 3;
constexpr int kPagePrint = 4;
constexpr int kUserRow = 9;
// The style values of the five book-line choices (as the opening book
// weighs its moves: strongest, good, average but solid, sometimes weak,
// random).
constexpr std::int32_t kBookStyles[5] = {0, 80, 88, 94, 99};
constexpr int kSometimesWeak = 3;
constexpr const char kSeparator[] = "---------------------------------------------------------";

// The sample game of the preview: every text style shows in it.
constexpr const char kSampleMoves[] =
    "1. d4 d5 {~ Highlight ~ text comment} (1... Nf6 {Text comment} 2. g3 g6 (2... Nc6 3. c4)) \n"
    "2. e3 e6 (2...Nc6) (2... Qd6) *";

const char* const kLevels[16] = {"",          "",          "",          "40/3 min",  "60/5 min",  "40/10 min",
                                 "60/10 min", "40/25 min", "60/25 min", "40/1 hour", "60/1 hour", "40/90 min",
                                 "60/90 min", "40/2 hour", "60/2 hour", "40/150 min"};

const std::string& T(Options::Row row) {
    return OptionsTexts[row];
}
QString Q(Options::Row row) {
    return FromAnsi(T(row));
}

QLabel* Label(QWidget* parent, const QString& text, QRect at, QWidget* buddy = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(at);
    if (buddy) l->setBuddy(buddy);
    return l;
}
template <class W>
W* Place(W* w, const char* name, QRect at) {
    w->setObjectName(name);
    w->setGeometry(at);
    return w;
}

// The letter edits show the figurine font's codes as its glyphs.
QString LetterText(std::string_view bytes) {
    return vqplatform::FigurineText(bytes);
}
std::string LetterBytes(const QString& text) {
    std::string out;
    for (int i = 0; i < text.size();) {
        bool found = false;
        for (int code = 128; code < 256 && !found; ++code) {
            const QString sign = vqplatform::FigurineSign(static_cast<std::uint8_t>(code));
            if (!sign.isEmpty() && text.mid(i, sign.size()) == sign) {
                out += static_cast<char>(code);
                i += static_cast<int>(sign.size());
                found = true;
            }
        }
        if (!found) out += ToAnsi(text.mid(i++, 1));
    }
    return out;
}

// The first two characters of an edit (program code page).
std::string Cut2(const QLineEdit* e) {
    std::string bytes = LetterBytes(e->text());
    if (bytes.size() > 2) bytes.resize(2);
    return bytes;
}

int BookIndexOf(std::int32_t value) {
    for (int i = 0; i < 5; ++i)
        if (kBookStyles[i] == value) return i;
    return -1;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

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

void TOptions::BuildFonts(QWidget* p) {
    PlaceControl(ChessList1, p, QRect(8, 8, 260, 344));
    ChessList1.Widget()->setObjectName("ChessList1");
    ChessList1.Widget()->setToolTip(Q(Options::Preview));
    ChessList1.DialogForm = true;
    auto* styles = Place(new QGroupBox(Q(Options::AvailableStyles), p), "StylesRG", QRect(276, 8, 220, 170));
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 6; ++i) {
        StylesRG[static_cast<std::size_t>(i)] =
            Place(new QRadioButton(Q(static_cast<Options::Row>(Options::MainBody + i)), styles),
                  "StylesRG_item", QRect(10, 22 + 24 * i, 200, 20));
        group->addButton(StylesRG[static_cast<std::size_t>(i)], i);
    }
    StylesRG[0]->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this, [this] { StylesRGClick(); });
    auto* details = Place(new QGroupBox(Q(Options::Details), p), "DetailsGB", QRect(276, 184, 220, 90));
    BoldSB = Place(new QToolButton(details), "BoldSB", QRect(10, 22, 28, 26));
    ItalicSB = Place(new QToolButton(details), "ItalicSB", QRect(42, 22, 28, 26));
    UnderlineSB = Place(new QToolButton(details), "UnderlineSB", QRect(74, 22, 28, 26));
    const char* letters[3] = {"B", "I", "U"};
    const Options::Row hints[3] = {Options::Bold, Options::Italic, Options::Underline};
    QToolButton* buttons[3] = {BoldSB, ItalicSB, UnderlineSB};
    for (int i = 0; i < 3; ++i) {
        QToolButton* b = buttons[i];
        b->setCheckable(true);  // each its own group: any may be up
        b->setText(letters[i]);
        b->setToolTip(Q(hints[i]));
        QFont f = b->font();
        f.setBold(i == 0);
        f.setItalic(i == 1);
        f.setUnderline(i == 2);
        b->setFont(f);
    }
    connect(BoldSB, &QToolButton::clicked, this, [this] { BoldSBClick(); });
    connect(ItalicSB, &QToolButton::clicked, this, [this] { ItalicSBClick(); });
    connect(UnderlineSB, &QToolButton::clicked, this, [this] { UnderLineSBClick(); });
    ColorCB = Place(new vqplatform::TColorBox(details), "ColorCB", QRect(10, 54, 200, 26));
    ColorCB->setToolTip(Q(Options::Color));
    ColorCB->OnChange = [this] { ColorCBChange(); };
    SizeSE = Place(new vqplatform::TSpinEdit(p), "SizeSE", QRect(380, 284, 60, 24));
    SizeSE->SetLimits(5, 120);
    SizeSE->setRange(1, 999);
    Label(p, Q(Options::FontSize), QRect(280, 286, 96, 20), SizeSE)->setObjectName("lblFontSize");
    SizeSE->OnChange = [this] {
        if (!filling_) SizeSEDblClick();
    };
    bbDefNota = Place(new QPushButton(Q(Options::SetDefaults), p), "bbDefNota", QRect(376, 320, 120, 28));
    connect(bbDefNota, &QPushButton::clicked, this, [this] { bbDefNotaClick(); });
}

void TOptions::BuildLanguage(QWidget* p) {
    auto* lbl = Label(p, Q(Options::Language2), QRect(8, 6, 200, 18), LanguagesXGrid.Widget());
    lbl->setObjectName("lblLanguage");
    PlaceControl(LanguagesXGrid, p, QRect(8, 26, 90 + 6 * 44, 10 * 20));
    LanguagesXGrid.Widget()->setObjectName("LanguagesXGrid");
    LanguagesXGrid.SetColCount(7);
    LanguagesXGrid.SetRowCount(10);
    LanguagesXGrid.SetDefaultColWidth(44);
    LanguagesXGrid.SetColWidth(0, 90);
    LanguagesXGrid.SetDefaultRowHeight(20);
    LanguagesXGrid.Widget()->installEventFilter(this);
    LanguagesXGrid.OnGetCellColor = [this](vqclient::TXStrGrid&, int row, int col, std::uint8_t,
                                           vqplatform::TBrush& brush, vqplatform::TFont& font) {
        font.Size = 10;
        if (row == languageRow_ && row > 0)
            brush.Color = vqplatform::clRed;
        else if (row == 0 || col == 0)
            brush.Color = vqplatform::clBtnFace;
        else
            brush.Color = vqplatform::SystemColor(5);
        font.Name = "VQ Chess";  // the first language's letters are figurines
        if (col == 0) {
            font.Name = "MS Sans Serif";
            font.Size = 8;
            font.Bold = true;
        }
    };
    LanguagesXGrid.OnGetAlignment = [](vqclient::TXStrGrid&, int, int col, vqclient::TAlignment& a) {
        a = col == 0 ? vqclient::TAlignment::taLeftJustify : vqclient::TAlignment::taCenter;
    };
    auto* nota = Place(new QGroupBox(Q(Options::NotationType), p), "NotationRG", QRect(370, 26, 126, 100));
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        NotationRG[static_cast<std::size_t>(i)] =
            Place(new QRadioButton(Q(static_cast<Options::Row>(Options::Short + i)), nota), "NotationRG_item",
                  QRect(10, 22 + 24 * i, 110, 20));
        group->addButton(NotationRG[static_cast<std::size_t>(i)], i);
    }
    QLineEdit** signs[3] = {&CheckE, &MateE, &CaptureE};
    const char* names[3] = {"CheckE", "MateE", "CaptureE"};
    for (int i = 0; i < 3; ++i) {
        *signs[i] = Place(new QLineEdit(p), names[i], QRect(460, 136 + 28 * i, 36, 24));
        (*signs[i])->setMaxLength(2);
        Label(p, Q(static_cast<Options::Row>(Options::CheckSign + i)), QRect(370, 138 + 28 * i, 88, 20),
              *signs[i]);
    }
    UserDefineGB =
        Place(new QGroupBox(" " + Q(Options::UserDefined) + " ", p), "UserDefineGB", QRect(8, 236, 352, 84));
    PlaceControl(UserPiecesXGrid, UserDefineGB, QRect(8, 20, 6 * 40 + 2, 22));
    UserPiecesXGrid.Widget()->setObjectName("UserPiecesXGrid");
    UserPiecesXGrid.SetColCount(6);
    UserPiecesXGrid.SetRowCount(1);
    UserPiecesXGrid.FixedCols = 0;
    UserPiecesXGrid.SetDefaultColWidth(40);
    UserPiecesXGrid.SetDefaultRowHeight(20);
    UserPiecesXGrid.Alignment = vqclient::TAlignment::taCenter;
    UserPiecesXGrid.OnGetCellColor = [](vqclient::TXStrGrid&, int, int, std::uint8_t,
                                        vqplatform::TBrush& brush, vqplatform::TFont& font) {
        font.Name = "VQ Chess";
        font.Size = 10;
        font.Color = vqplatform::clBlack;
        brush.Color = vqplatform::clSilver;
    };
    const char* pieceNames[6] = {"PawnE", "KnightE", "BishopE", "RookE", "QueenE", "KingE"};
    vqplatform::TFont figurine;
    figurine.Name = "VQ Chess";
    figurine.Size = 10;
    for (int i = 0; i < 6; ++i) {
        QLineEdit* e = Place(new QLineEdit(UserDefineGB), pieceNames[i], QRect(8 + 40 * i, 48, 38, 24));
        e->setMaxLength(2);
        e->setFont(vqplatform::FontOf(figurine));
        connect(e, &QLineEdit::editingFinished, this, [this, i] { PieceEExit(i + 1); });
        PieceE[static_cast<std::size_t>(i)] = e;
    }
    UserDefineGB->hide();
    UserDefineGB->setEnabled(false);
    bbDefLang = Place(new QPushButton(Q(Options::SetDefaults), p), "bbDefLang", QRect(376, 320, 120, 28));
    connect(bbDefLang, &QPushButton::clicked, this, [this] { bbDefLangClick(); });
}

void TOptions::BuildEngines(QWidget* p) {
    auto* gb = Place(new QGroupBox(Q(Options::AvailablePrograms), p), "ProgramsGB", QRect(8, 8, 488, 150));
    lbPrograms = Place(new QListWidget(gb), "lbPrograms", QRect(8, 20, 380, 122));
    lbPrograms->installEventFilter(this);
    connect(lbPrograms, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (filling_) return;
        lbPrograms->setCurrentItem(item);
        lbProgramsClickCheck();
    });
    connect(lbPrograms, &QListWidget::itemClicked, this, [this] { cbTypeChange(); });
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

// Notation fonts.

void TOptions::BuildPreviewGame() {
    // The sample game is read from memory: no file is written.
    auto holder = std::make_unique<vqviews::EstimationGamer>();
    holder->NewOwnGame();
    vqchess::VVQGamer& g = *holder->Game();
    g.ParseMovesText(kSampleMoves);
    g.GoToStart();
    ChessList1.TildeOn = true;
    ChessList1.Quiet = true;
    ChessList1.Attach(false, std::move(holder), nullptr);
    ChessList1.Rebuild(10, 1);
}

void TOptions::RefreshPreview() {
    ChessList1.SetVariationDepth(10);
}

int TOptions::CheckedStyle() const {
    for (int i = 0; i < 6; ++i)
        if (StylesRG[static_cast<std::size_t>(i)]->isChecked()) return i + 1;
    return 1;
}

void TOptions::ShowStyle() {
    const vqchess::THtextStyle& s = vqchess::TextStyle(CheckedStyle());
    ColorCB->SetSelected(s.Color);
    BoldSB->setChecked(s.Flags & vqchess::fsBold);
    ItalicSB->setChecked(s.Flags & vqchess::fsItalic);
    UnderlineSB->setChecked(s.Flags & vqchess::fsUnderline);
}

void TOptions::StylesRGClick() {
    ShowStyle();
}

void TOptions::SetStyleFlag(std::uint8_t flag, bool on) {
    vqchess::THtextStyle& s = vqchess::TextStyle(CheckedStyle());
    s.Flags = static_cast<std::uint8_t>(on ? (s.Flags | flag) : (s.Flags & ~flag));
    vqviews::SetStyledTextBaseSize(static_cast<std::uint8_t>(vqchess::StyleBaseSize));
    RefreshPreview();
}

void TOptions::BoldSBClick() {
    SetStyleFlag(vqchess::fsBold, BoldSB->isChecked());
}
void TOptions::ItalicSBClick() {
    SetStyleFlag(vqchess::fsItalic, ItalicSB->isChecked());
}
void TOptions::UnderLineSBClick() {
    SetStyleFlag(vqchess::fsUnderline, UnderlineSB->isChecked());
}

void TOptions::ColorCBChange() {
    vqchess::TextStyle(CheckedStyle()).Color = ColorCB->Selected();
    vqviews::SetStyledTextBaseSize(static_cast<std::uint8_t>(vqchess::StyleBaseSize));
    RefreshPreview();
}

void TOptions::SizeSEDblClick() {
    const int size = std::clamp(SizeSE->Value(), SizeSE->MinValue(), SizeSE->MaxValue());
    vqviews::SetStyledTextBaseSize(static_cast<std::uint8_t>(size));
    RefreshPreview();
}

void TOptions::bbDefNotaClick() {
    static constexpr const char* kDefaults[11] = {
        "VQ Chess/12//0",           "VQ Chess/12//32768",        "VQ Chess/12//32896",
        "VQ Chess/12//8388736",     "VQ Chess/12//16711680",     "VQ Chess/12//8421376",
        "VQ Chess/12//-2147483640", "KVDiagram/12//-2147483640", "VQ Chess/9//-2147483640",
        "VQ Chess/9//-2147483640",  "VQ Chess/9//-2147483640"};
    for (int n = 1; n <= 11; ++n) vqchess::ParseTextStyle(n, kDefaults[n - 1]);
    StylesRG[0]->setChecked(true);
    ShowStyle();
    filling_ = true;
    SizeSE->SetValue(12);
    filling_ = false;
    vqviews::SetStyledTextBaseSize(12);
    RefreshPreview();
    changes_ |= 0x003;
}

// Language.

void TOptions::FillLanguageGrid() {
    std::vector<std::string> heads{""};
    for (int i = 1; i <= 6; ++i) heads.push_back(vqchess::GetPieceLetter(0, i));
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i) names.push_back(T(static_cast<Options::Row>(Options::Chess + i)));
    LanguagesXGrid.SetHCol(heads);
    LanguagesXGrid.SetHRow(names);
    LanguagesXGrid.Loaded();
    for (int row = 1; row <= 9; ++row)
        for (int col = 1; col <= 6; ++col)
            LanguagesXGrid.SetCell(col, row, vqchess::GetPieceLetter(row, col));
    for (int col = 0; col < 6; ++col) UserPiecesXGrid.SetCell(col, 0, vqchess::GetPieceLetter(0, col + 1));
    UserPiecesXGrid.Invalidate();
}

bool TOptions::eventFilter(QObject* watched, QEvent* event) {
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

void TOptions::LanguagesXGridSelectCell(int, int row) {
    if (row <= 0 || row > 9) return;
    languageRow_ = row;
    vqchess::SetPieceLanguage(static_cast<std::uint8_t>(row));
    LanguagesXGrid.Invalidate();
}

void TOptions::LanguagesXGridClick() {
    if (languageRow_ == kUserRow) {
        const bool on = !UserDefineGB->isVisible();
        UserDefineGB->setEnabled(on);
        UserDefineGB->setVisible(on);
    } else {
        UserDefineGB->setEnabled(false);
        UserDefineGB->hide();
    }
    for (int i = 0; i < 6; ++i) vqchess::SetUserPieceLetter(i + 1, Cut2(PieceE[static_cast<std::size_t>(i)]));
}

void TOptions::PieceEExit(int piece) {
    if (piece < 1 || piece > 6) return;
    LanguagesXGrid.SetCell(piece, kUserRow, Cut2(PieceE[static_cast<std::size_t>(piece - 1)]));
    LanguagesXGrid.Invalidate();
}

void TOptions::ShowNotation() {
    const int style = vqchess::GetNotationStyle();
    NotationRG[static_cast<std::size_t>(style == 1 || style == 2 ? style : 0)]->setChecked(true);
    CheckE->setText(FromAnsi(vqchess::CheckSign()));
    MateE->setText(FromAnsi(vqchess::MateSign()));
    CaptureE->setText(FromAnsi(vqchess::CaptureSign()));
}

void TOptions::StoreLanguage() {
    vqchess::SetPieceLanguage(static_cast<std::uint8_t>(languageRow_));
    int style = 0;
    for (int i = 0; i < 3; ++i)
        if (NotationRG[static_cast<std::size_t>(i)]->isChecked()) style = i;
    vqchess::SetNotationStyle(static_cast<std::uint8_t>(style));
    for (int i = 0; i < 6; ++i) vqchess::SetUserPieceLetter(i + 1, Cut2(PieceE[static_cast<std::size_t>(i)]));
    vqchess::SetNotationSigns(Cut2(CheckE), Cut2(MateE), Cut2(CaptureE));
    vqchess::ApplyPieceLanguage();
}

void TOptions::PageControl1Changing(int leaving) {
    if (leaving != kPageLanguage) return;
    StoreLanguage();
    BuildPreviewGame();
    notationChanged_ = true;
}

void TOptions::bbDefLangClick() {
    languageRow_ = 1;
    NotationRG[0]->setChecked(true);
    CheckE->setText("");
    MateE->setText("#");
    CaptureE->setText("");
    for (int i = 1; i <= 6; ++i) vqchess::SetUserPieceLetter(i, vqchess::GetPieceLetter(1, i));
    for (int i = 1; i <= 6; ++i) {
        const std::string letter = vqchess::GetPieceLetter(kUserRow, i);
        LanguagesXGrid.SetCell(i, kUserRow, letter);
        PieceE[static_cast<std::size_t>(i - 1)]->setText(LetterText(letter));
    }
    LanguagesXGrid.Invalidate();
    changes_ |= 0x003;
}

// Playing modules.

void TOptions::FillPrograms() {
    filling_ = true;
    lbPrograms->clear();
    for (std::size_t i = 0; i < cfg_.Engines.size(); ++i) {
        const TEngineConfig& e = cfg_.Engines[i];
        const std::string text = i == 0 ? e.Name + " Built in" : e.Name + " " + e.Path;
        auto* item = new QListWidgetItem(FromAnsi(text), lbPrograms);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    if (cfg_.Current < 0 || cfg_.Current >= lbPrograms->count()) cfg_.Current = 0;
    if (QListWidgetItem* item = lbPrograms->item(cfg_.Current)) {
        item->setCheckState(Qt::Checked);
        lbPrograms->setCurrentRow(cfg_.Current);
    }
    filling_ = false;
    UpdateProgramButtons();
}

void TOptions::UpdateProgramButtons() {
    btAdd->setEnabled(!edName->text().isEmpty() && cbType->currentIndex() >= 0 && !edPath->text().isEmpty());
    btDelete->setEnabled(lbPrograms->currentRow() > 0);
}

void TOptions::lbProgramsClickCheck() {
    filling_ = true;
    for (int i = 0; i < lbPrograms->count(); ++i) lbPrograms->item(i)->setCheckState(Qt::Unchecked);
    int selected = lbPrograms->currentRow();
    QListWidgetItem* item = lbPrograms->currentItem();
    if (item == nullptr || item->text() == kSeparator) selected = 0;
    if (selected < 0) selected = 0;
    if (QListWidgetItem* it = lbPrograms->item(selected)) it->setCheckState(Qt::Checked);
    cfg_.Current = lbPrograms->currentRow() < 0 ? 0 : lbPrograms->currentRow();
    filling_ = false;
    UpdateProgramButtons();
}

void TOptions::lbProgramsKeyDown(int key) {
    if (key == Qt::Key_Delete && btDelete->isEnabled()) btDeleteClick();
    if (key == Qt::Key_Insert && btAdd->isEnabled()) btAddClick();
}

void TOptions::btBrowseClick() {
    const std::string path = ToAnsi(edPath->text());
    std::string folder, file = "*.EXE";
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
    if (chosen.empty()) return;
    edPath->setText(FromAnsi(chosen));
    if (edName->text().isEmpty()) edName->setText(FromAnsi(std::filesystem::path(chosen).stem().string()));
    UpdateProgramButtons();
}

void TOptions::btAddClick() {
    const std::string path = ToAnsi(edPath->text());
    std::error_code ec;
    if (edName->text().isEmpty() || cbType->currentIndex() < 0 ||
        !std::filesystem::is_regular_file(path, ec)) {
        ShowCourseMessage(this, T(Options::IncorrectPathForProgram), 1, 2);
        return;
    }
    TEngineConfig e;
    e.Valid = 1;
    e.Name = ToAnsi(edName->text());
    e.Path = path;
    e.Kind = cbType->currentText() == "Crafty" ? 3 : 1;
    e.SearchMode = 0;
    cfg_.Engines.push_back(std::move(e));
    cfg_.Number = static_cast<std::int32_t>(cfg_.Engines.size()) - 1;
    FillPrograms();
}

void TOptions::btDeleteClick() {
    const int i = lbPrograms->currentRow();
    if (i <= 0 || i >= static_cast<int>(cfg_.Engines.size())) return;
    cfg_.Engines.erase(cfg_.Engines.begin() + i);
    cfg_.Number = static_cast<std::int32_t>(cfg_.Engines.size()) - 1;
    FillPrograms();
}

int TOptions::SearchEngines() {
    const std::vector<vqclient::TFoundFile> found = vqclient::FindFilesOnFixedDrives(
        {{"Shred3.eng", 0}, {"Shred4.eng", 0}, {"zarkov5.eng", 0}}, MountsFile);
    int added = 0;
    for (const vqclient::TFoundFile& f : found) {
        const std::string upper = Upper(f.Path);
        const bool known = std::any_of(cfg_.Engines.begin(), cfg_.Engines.end(),
                                       [&](const TEngineConfig& e) { return Upper(e.Path) == upper; });
        if (known) continue;
        const std::string file = Upper(std::filesystem::path(f.Path).filename().string());
        std::string name = file == "ZARKOV5.ENG" ? "Zarkov5" : file == "SHRED3.ENG" ? "Shreder3" : "Shreder4";
        TEngineConfig e;
        e.Valid = 1;
        e.Kind = 1;
        e.Name = name;
        e.Path = f.Path;
        cfg_.Engines.push_back(std::move(e));
        ++added;
    }
    cfg_.Number = static_cast<std::int32_t>(cfg_.Engines.size()) - 1;
    return added;
}

void TOptions::btSearchClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int n = SearchEngines();
    QApplication::restoreOverrideCursor();
    if (n > 0)
        ShowCourseMessage(this, std::to_string(n) + " " + T(Options::NewProgramsAreInstalled), 2, 2);
    else
        ShowCourseMessage(this, T(Options::NewPlayingModulesAreNotFound), 2, 2);
    FillPrograms();
}

void TOptions::CbxBookChange() {
    const int i = CbxBook->currentIndex();
    cfg_.BookLineWidth = i >= 0 && i < 5 ? kBookStyles[i] : 0;
}

void TOptions::CbxScoreAChange() {
    cfg_.MoveEvalSimbol = CbxScoreA->currentIndex() == 0;
}

void TOptions::bbDefGameClick() {
    cfg_.Current = 0;
    FillPrograms();
    lbPrograms->setFocus();
    CbxBook->setCurrentIndex(1);
    cfg_.BookLineWidth = kBookStyles[1];
    CbxScoreA->setCurrentIndex(0);
    cfg_.MoveEvalSimbol = true;
    UpdateProgramButtons();
}

// Print.

namespace {

// [x]: to the nearest integer, halves to the even neighbour.
int Round(double x) {
    return static_cast<int>(std::lrint(x));
}

vqprint::TPrinterDevice* Device() {
    return vqprint::CurrentPrinter();
}

}  // namespace

void TOptions::BuildPrint(QWidget* p) {
    using vqviews::TFractionSpinEdit;
    cbxPrinters = Place(new QComboBox(p), "cbxPrinters", QRect(110, 6, 290, 24));
    Label9 = Label(p, "Printer name:", QRect(8, 10, 100, 18), cbxPrinters);
    btnPrinterSetup = Place(new QPushButton("Setup...", p), "btnPrinterSetup", QRect(408, 5, 88, 26));
    Label16 = Label(p, "Page size: ", QRect(8, 38, 100, 18));
    lblPageSize = Place(new QLabel(p), "lblPageSize", QRect(110, 38, 386, 18));
    Label18 = Label(p, " Margins (cm)   ", QRect(8, 64, 200, 18));
    auto margin = [&](const char* name, QRect at) {
        auto* e = Place(new TFractionSpinEdit(p), name, at);
        e->Increment = 0.1;
        e->SetDecimals(1);
        e->MaxLength = 4;
        e->OnValueChanged = [this](TFractionSpinEdit&) { seLeftMarginValueChanged(); };
        return e;
    };
    seLeftMargin = margin("seLeftMargin", QRect(70, 86, 64, 24));
    seTopMargin = margin("seTopMargin", QRect(70, 116, 64, 24));
    seRightMargin = margin("seRightMargin", QRect(204, 86, 64, 24));
    seBottomMargin = margin("seBottomMargin", QRect(204, 116, 64, 24));
    Label10 = Label(p, "&Left:", QRect(16, 90, 52, 18), seLeftMargin);
    Label12 = Label(p, "&Top:", QRect(16, 120, 52, 18), seTopMargin);
    Label11 = Label(p, "&Right:", QRect(146, 90, 56, 18), seRightMargin);
    Label13 = Label(p, "&Bottom:", QRect(146, 120, 56, 18), seBottomMargin);
    Label19 = Label(p, " Columns   ", QRect(8, 152, 200, 18));
    seNColumns = Place(new vqplatform::TSpinEdit(p), "seNColumns", QRect(130, 174, 52, 24));
    seNColumns->setRange(1, 6);
    seNColumns->SetLimits(1, 6);
    Label14 = Label(p, "N&umber: ", QRect(16, 178, 110, 18), seNColumns);
    seInterColWidth = margin("seInterColWidth", QRect(130, 204, 64, 24));
    seInterColWidth->SetMinValue(0.001);
    Label15 = Label(p, "Sp&ace between: ", QRect(16, 208, 110, 18), seInterColWidth);
    Label25 = Label(p, "cm", QRect(200, 208, 30, 18));
    cbLineBetweenColumns = Place(new QCheckBox("&Draw a line between the columns", p), "cbLineBetweenColumns",
                                 QRect(16, 236, 260, 22));
    Label17 = Label(p, "Page preview: ", QRect(290, 64, 200, 18));
    PlaceControl(pnlPagePreview, p, QRect(290, 84, 200, 230));
    pnlPagePreview.Widget()->setObjectName("pnlPagePreview");
    pnlPagePreview.OnDraw = [this](vqplatform::TCanvas& canvas, const vqplatform::TRect& rect) {
        pnlPagePreviewPaint(canvas, rect);
    };
    bbDefPrint = Place(new QPushButton(Q(Options::SetDefaults), p), "bbDefPrint", QRect(376, 320, 120, 28));
    connect(btnPrinterSetup, &QPushButton::clicked, this, [this] { btnPrinterSetupClick(); });
    connect(cbxPrinters, &QComboBox::activated, this, [this] { cbxPrintersChange(); });
    seNColumns->OnChange = [this] {
        if (printReady_) seNColumnsChange();
    };
    connect(cbLineBetweenColumns, &QCheckBox::clicked, this, [this] { seLeftMarginValueChanged(); });
}

void TOptions::InitPrintPage() {
    printCopy_ = std::make_unique<vqprint::TNewPrintOptions>();
    printReady_ = true;
    UpdateMarginMinima();
    ShowPageSize();
    seNColumnsChange();
    cbxPrinters->clear();
    const std::vector<std::string> names = vqprint::Printers();
    for (const std::string& n : names) cbxPrinters->addItem(QString::fromStdString(n));
    const auto it = std::find(names.begin(), names.end(), vqprint::CurrentPrinterName());
    cbxPrinters->setCurrentIndex(it == names.end() ? -1 : static_cast<int>(it - names.begin()));
}

double TOptions::MarginValue(vqviews::TFractionSpinEdit* edit) {
    const std::string text = edit->Text();
    double value = 0;
    const char* first = text.data();
    while (first != text.data() + text.size() && *first == ' ') ++first;
    if (first != text.data() + text.size() && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    const double last = edit->property("lastValue").isValid() ? edit->property("lastValue").toDouble() : 0.0;
    if (first == text.data() + text.size() || error != std::errc() || !std::isfinite(value) ||
        std::string_view(end, static_cast<std::size_t>(text.data() + text.size() - end))
                .find_first_not_of(' ') != std::string_view::npos) {
        edit->SetText(vqviews::TFractionSpinEdit::Format(last, edit->Decimals()));
        return last;
    }
    edit->setProperty("lastValue", value);
    return value;
}

void TOptions::LoadPrintOptions(const vqprint::TNewPrintOptions& options) {
    if (!printCopy_) return;
    printCopy_->Assign(options);
    const bool ready = printReady_;
    printReady_ = false;  // one repaint at the end
    auto set = [](vqviews::TFractionSpinEdit* e, int mm) {
        e->SetValue(mm / 10.0);
        e->setProperty("lastValue", e->Value());
    };
    set(seRightMargin, options.MarginRight);
    set(seLeftMargin, options.MarginLeft);
    set(seTopMargin, options.MarginTop);
    set(seBottomMargin, options.MarginBottom);
    printReady_ = ready;
    UpdateMarginMinima();
    seNColumns->SetValue(options.Columns);
    set(seInterColWidth, options.ColumnGap);
    cbLineBetweenColumns->setChecked(options.ColumnLines);
    seNColumnsChange();
    SelectOptionsPrinter();
}

void TOptions::SelectOptionsPrinter() {
    const std::vector<std::string> names = vqprint::Printers();
    const auto it =
        std::find(names.begin(), names.end(), printCopy_ ? printCopy_->PrinterName : std::string());
    int index = -1;
    if (it != names.end()) {
        index = static_cast<int>(it - names.begin());
        vqprint::SetCurrentPrinterIndex(index);
    } else {
        vqprint::SetCurrentPrinterIndex(-1);
        index = vqprint::CurrentPrinterIndex();
        if (index < 0) {
            const auto def = std::find(names.begin(), names.end(), vqprint::CurrentPrinterName());
            if (def != names.end()) index = static_cast<int>(def - names.begin());
        }
    }
    cbxPrinters->setCurrentIndex(index);
    cbxPrintersChange();
}

void TOptions::StorePrintOptions(vqprint::TNewPrintOptions& options) {
    if (!printCopy_) return;
    printCopy_->PrinterName = vqprint::CurrentPrinterName();
    printCopy_->MarginLeft = Round(MarginValue(seLeftMargin) * 10);
    printCopy_->MarginTop = Round(MarginValue(seTopMargin) * 10);
    printCopy_->MarginRight = Round(MarginValue(seRightMargin) * 10);
    printCopy_->MarginBottom = Round(MarginValue(seBottomMargin) * 10);
    printCopy_->Columns = seNColumns->Value();
    printCopy_->ColumnGap = Round(MarginValue(seInterColWidth) * 10);
    printCopy_->ColumnLines = cbLineBetweenColumns->isChecked();
    options.Assign(*printCopy_);
}

void TOptions::UpdateMarginMinima() {
    if (!printReady_) return;
    vqprint::TPrinterDevice* device = Device();
    if (device == nullptr) return;
    const vqprint::TPrinterCaps c = device->Caps();
    // A printer gone since it was listed reports no resolution.
    if (c.LogPixelsX > 0 && c.LogPixelsY > 0) {
        MinLeft = Round(c.PhysicalOffsetX * 25.4 / c.LogPixelsX);
        MinRight = Round((c.PhysicalWidth - c.PageWidth - c.PhysicalOffsetX) * 25.4 / c.LogPixelsX);
        MinTop = Round(c.PhysicalOffsetY * 25.4 / c.LogPixelsY);
        MinBottom = Round((c.PhysicalHeight - c.PageHeight - c.PhysicalOffsetY) * 25.4 / c.LogPixelsY);
    } else {
        MinLeft = MinRight = MinTop = MinBottom = 0;
    }
    auto raise = [this](vqviews::TFractionSpinEdit* e, int mm) {
        const double value = MarginValue(e);
        e->SetMinValue(mm / 10.0);
        e->SetValue(std::max(value, mm / 10.0));
        e->setProperty("lastValue", e->Value());
    };
    raise(seLeftMargin, MinLeft);
    raise(seTopMargin, MinTop);
    raise(seRightMargin, MinRight);
    raise(seBottomMargin, MinBottom);
}

void TOptions::ShowPageSize() {
    vqprint::TPrinterDevice* device = Device();
    if (device == nullptr) {
        lblPageSize->clear();
        return;
    }
    const vqprint::TPrinterCaps c = device->Caps();
    lblPageSize->setText(QString::fromStdString(vqprint::PaperSizeText(c.PaperCode, c.HorzSize, c.VertSize)));
}

void TOptions::btnPrinterSetupClick() {
    vqprint::TPrinterDevice* device = Device();
    if (device == nullptr || !vqprint::PrinterSetupDialog(*device)) return;
    UpdateMarginMinima();
    ShowPageSize();
    pnlPagePreview.Invalidate();
}

void TOptions::cbxPrintersChange() {
    if (cbxPrinters->currentIndex() >= 0) vqprint::SetCurrentPrinterIndex(cbxPrinters->currentIndex());
    UpdateMarginMinima();
    ShowPageSize();
    pnlPagePreview.Invalidate();
}

void TOptions::seNColumnsChange() {
    const bool many = seNColumns->Value() >= 2;
    for (QWidget* w :
         std::initializer_list<QWidget*>{seInterColWidth, Label15, Label25, cbLineBetweenColumns})
        w->setVisible(many);
    pnlPagePreview.Invalidate();
}

void TOptions::seLeftMarginValueChanged() {
    if (printReady_) pnlPagePreview.Invalidate();
}

void TOptions::pnlPagePreviewPaint(vqplatform::TCanvas& canvas, const vqplatform::TRect& rect) {
    const int W = rect.Width(), H = rect.Height();
    vqprint::TPrinterDevice* device = Device();
    if (device == nullptr) return;
    const vqprint::TPrinterCaps caps = device->Caps();
    const int pw = caps.PageWidth, ph = caps.PageHeight;
    // A printer that reports no page or resolution: the panel only.
    if (pw <= 0 || ph <= 0 || caps.LogPixelsX <= 0 || caps.LogPixelsY <= 0) return;
    canvas.Pen.Color = vqplatform::clBlack;
    canvas.Pen.Style = vqplatform::TPenStyle::psSolid;
    canvas.Pen.Width = 1;
    canvas.Brush.Color = vqplatform::clWhite;
    canvas.Brush.Style = vqplatform::TBrushStyle::bsSolid;
    double c = 0;
    int x1 = 0, y1 = 0, x2 = W, y2 = H;
    if (device->Orientation() == vqprint::TPrinterOrientation::poLandscape) {
        c = static_cast<double>(W) / pw;
        const int h = Round(ph * c);
        y2 = (H + h) / 2;
        y1 = y2 - h;
    } else {
        c = static_cast<double>(H) / ph;
        const int w = Round(pw * c);
        x2 = (W + w) / 2;
        x1 = x2 - w;
    }
    canvas.Rectangle(vqplatform::TRect{x1, y1, x2, y2});
    canvas.Brush.Color = vqplatform::clSilver;
    const double mx = caps.LogPixelsX / 25.4, my = caps.LogPixelsY / 25.4;
    int x = x1 + Round(MarginValue(seLeftMargin) * 10 * mx * c);
    const int t = x2 - Round(c * mx * MarginValue(seRightMargin) * 10) - x;
    const int g = Round(c * mx * MarginValue(seInterColWidth) * 10);
    const int n = std::max(1, seNColumns->Value());
    const int free = t - g * (n - 1);
    const int cw = free / n, r = free % n;
    const int top = y1 + Round(c * MarginValue(seTopMargin) * 10 * my);
    const int bottom = y2 - Round(c * my * MarginValue(seBottomMargin) * 10);
    // Margins wider than the page leave no room for columns.
    if (t < 1 || cw < 1 || bottom <= top) return;
    for (int i = 1; i <= n; ++i) {
        canvas.FillRect(vqplatform::TRect{x, top, x + cw, bottom});
        if (i < n && cbLineBetweenColumns->isChecked()) {
            canvas.MoveTo(x + cw + g / 2 - 1, top);
            canvas.LineTo(x + cw + g / 2 - 1, bottom);
        }
        x += cw + g + (r >= i ? 1 : 0);
    }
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
