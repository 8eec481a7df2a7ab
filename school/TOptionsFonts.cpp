// The options dialog's notation fonts page.
#include "school/TOptionsFonts.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QKeyEvent>

#include "chess/TextStyles.h"
#include "platform/ChessFonts.h"
#include "platform/SystemColors.h"
#include "school/TCourseForm.h"
#include "school/TOptionsPages.h"
#include "views/EstimationGamer.h"
#include "views/StyledTextRenderer.h"

namespace vqschool {

using namespace options_ui;

namespace {

// The sample game of the preview: every text style shows in it.
constexpr const char kSampleMoves[] =
    "1. d4 d5 {~ Highlight ~ text comment} (1... Nf6 {Text comment} 2. g3 g6 (2... Nc6 3. c4)) \n"
    "2. e3 e6 (2...Nc6) (2... Qd6) *";

}  // namespace

// Builds and wires the controls but leaves them unfilled: the preview game and the style values
// come with Load(). A flag or color edit is written straight into the shared style table, then the
// base size is passed to the renderer and the preview is refreshed.
TOptionsFontsPage::TOptionsFontsPage(TOptionsState& state) : state_(state) {
    QWidget* p = this;
    PlaceControl(ChessList1, p, QRect(8, 8, 260, 344));
    ChessList1.Widget()->setObjectName("ChessList1");
    ChessList1.Widget()->setToolTip(Q(Options::Preview));
    ChessList1.DialogForm = true;
    ChessList1.Widget()->installEventFilter(this);
    auto* styles = Place(new QGroupBox(Q(Options::AvailableStyles), p), "StylesRG", QRect(276, 8, 220, 170));
    // The ids 0 to 5 follow the text rows from Options::MainBody on, so those rows have to stay
    // consecutive. idClicked fires for user clicks only; code that calls setChecked() must call
    // ShowStyle() itself.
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
        // filling_ is up while code sets the box, so only a user's change goes on to the renderer.
        if (!filling_) SizeSEDblClick();
    };
    bbDefNota = Place(new QPushButton(Q(Options::SetDefaults), p), "bbDefNota", QRect(376, 320, 120, 28));
    connect(bbDefNota, &QPushButton::clicked, this, [this] { bbDefNotaClick(); });
}

TOptionsFontsPage::~TOptionsFontsPage() {
    // The list's widget is a child of the page; it goes with the list.
    ChessList1.Widget()->removeEventFilter(this);
    // Members are destroyed before the QWidget base deletes its children, so the widget is
    // detached here and left to the list.
    ChessList1.Widget()->setParent(nullptr);
}

void TOptionsFontsPage::Load() {
    filling_ = true;
    BuildPreviewGame();
    SizeSE->SetValue(vqchess::StyleBaseSize);
    // This reads the checked style, which is the first one at opening because the constructor
    // checks button 0.
    ShowStyle();
    filling_ = false;
}

// Returning true keeps the key from reaching the list. While OnEscape is unset, Escape takes the
// ordinary path like any other event.
bool TOptionsFontsPage::eventFilter(QObject* watched, QEvent* event) {
    // The notation list would take Escape for itself: it closes the
    // dialog, as Close does.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        watched == ChessList1.Widget() && OnEscape) {
        OnEscape();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TOptionsFontsPage::BuildPreviewGame() {
    // The sample game is read from memory: no file is written.
    auto holder = std::make_unique<vqviews::EstimationGamer>();
    // The game must exist before Game() is dereferenced below. g refers to what the holder
    // provides, so parsing and rewinding are finished before Attach() takes the holder over.
    holder->NewOwnGame();
    vqchess::VVQGamer& g = *holder->Game();
    g.ParseMovesText(kSampleMoves);
    g.GoToStart();
    ChessList1.TildeOn = true;
    ChessList1.Quiet = true;
    ChessList1.Attach(false, std::move(holder), nullptr);
    ChessList1.Rebuild(10, 1);
}

void TOptionsFontsPage::RefreshPreview() {
    // The sample nests its variations two deep (2... Nc6 inside 1... Nf6), so a depth of 10 is
    // more than it needs.
    ChessList1.SetVariationDepth(10);
}

// Buttons count from 0 and styles from 1, so the third button gives style 3. With no button
// checked the answer is style 1. Styles 7 to 11 have no button and change on this page only
// through bbDefNotaClick().
int TOptionsFontsPage::CheckedStyle() const {
    for (int i = 0; i < 6; ++i)
        if (StylesRG[static_cast<std::size_t>(i)]->isChecked()) return i + 1;
    return 1;
}

void TOptionsFontsPage::ShowStyle() {
    const vqchess::THtextStyle& s = vqchess::TextStyle(CheckedStyle());
    ColorCB->SetSelected(s.Color);
    BoldSB->setChecked(s.Flags & vqchess::fsBold);
    ItalicSB->setChecked(s.Flags & vqchess::fsItalic);
    UnderlineSB->setChecked(s.Flags & vqchess::fsUnderline);
}

void TOptionsFontsPage::StylesRGClick() {
    ShowStyle();
}

// Sets or clears one bit of the checked style and keeps the others: switching bold off in a bold
// italic style leaves italic. The tool button has already toggled when its click handler passes
// isChecked() as the new state.
void TOptionsFontsPage::SetStyleFlag(std::uint8_t flag, bool on) {
    vqchess::THtextStyle& s = vqchess::TextStyle(CheckedStyle());
    s.Flags = static_cast<std::uint8_t>(on ? (s.Flags | flag) : (s.Flags & ~flag));
    vqviews::SetStyledTextBaseSize(static_cast<std::uint8_t>(vqchess::StyleBaseSize));
    RefreshPreview();
}

void TOptionsFontsPage::BoldSBClick() {
    SetStyleFlag(vqchess::fsBold, BoldSB->isChecked());
}
void TOptionsFontsPage::ItalicSBClick() {
    SetStyleFlag(vqchess::fsItalic, ItalicSB->isChecked());
}
void TOptionsFontsPage::UnderLineSBClick() {
    SetStyleFlag(vqchess::fsUnderline, UnderlineSB->isChecked());
}

void TOptionsFontsPage::ColorCBChange() {
    vqchess::TextStyle(CheckedStyle()).Color = ColorCB->Selected();
    vqviews::SetStyledTextBaseSize(static_cast<std::uint8_t>(vqchess::StyleBaseSize));
    RefreshPreview();
}

void TOptionsFontsPage::SizeSEDblClick() {
    // The value is brought between MinValue() and MaxValue() before the cast, because a byte holds
    // at most 255: 300 cast as it stands would become 44.
    const int size = std::clamp(SizeSE->Value(), SizeSE->MinValue(), SizeSE->MaxValue());
    vqviews::SetStyledTextBaseSize(static_cast<std::uint8_t>(size));
    RefreshPreview();
}

void TOptionsFontsPage::bbDefNotaClick() {
    static constexpr const char* kDefaults[11] = {
        "VQ Chess/12//0",           "VQ Chess/12//32768",        "VQ Chess/12//32896",
        "VQ Chess/12//8388736",     "VQ Chess/12//16711680",     "VQ Chess/12//8421376",
        "VQ Chess/12//-2147483640", "KVDiagram/12//-2147483640", "VQ Chess/9//-2147483640",
        "VQ Chess/9//-2147483640",  "VQ Chess/9//-2147483640"};
    // Styles are numbered from 1 and the array from 0, hence n - 1. All eleven styles are reset,
    // including the five that have no button here.
    for (int n = 1; n <= 11; ++n) vqchess::ParseTextStyle(n, kDefaults[n - 1]);
    // Checking the button from code does not raise idClicked, so ShowStyle() has to follow to
    // bring the color and the flag buttons into line.
    StylesRG[0]->setChecked(true);
    ShowStyle();
    // The guard keeps SetValue() from running SizeSEDblClick(); the base size is set and the
    // preview refreshed once, below.
    filling_ = true;
    SizeSE->SetValue(12);
    filling_ = false;
    vqviews::SetStyledTextBaseSize(12);
    RefreshPreview();
    state_.changes |= 0x003;
}

}  // namespace vqschool
