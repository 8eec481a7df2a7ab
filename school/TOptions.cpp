// The options dialog: its pages, the notation at opening and the closing.
#include "school/TOptions.h"

#include "chess/NotationSettings.h"
#include "print/TNewPrintOptions.h"
#include "school/TCourseForm.h"
#include "school/TMainForm.h"
#include "school/TOptionsEngines.h"
#include "school/TOptionsFonts.h"
#include "school/TOptionsLanguage.h"
#include "school/TOptionsPreferences.h"
#include "school/TOptionsPrint.h"
#include "school/core/TCourseCfg.h"

namespace vqschool {

using namespace options_ui;

TOptions::TOptions(QWidget* owner, TCourseCfg& cfg, TOptionsOpener opener, bool printingEnabled)
    : TModalDialog(owner), state_{cfg}, opener_(opener), printingEnabled_(printingEnabled) {
    setObjectName("Options");
    setFixedSize(520, 440);
    PageControl1 = Place(new QTabWidget(this), "PageControl1", QRect(6, 6, 508, 388));
    Preferences = new TOptionsPreferencesPage(state_);
    Fonts = new TOptionsFontsPage(state_);
    Language = new TOptionsLanguagePage(state_);
    Engines = new TOptionsEnginesPage(state_);
    Print = new TOptionsPrintPage;
    // The order of the pages fixes their indexes, 0 for Preferences to 4 for Print. The tab texts
    // in FormCreate and the saved PageIndex rely on it.
    for (QWidget* page : std::initializer_list<QWidget*>{Preferences, Fonts, Language, Engines, Print})
        PageControl1->addTab(page, QString());
    Fonts->OnEscape = [this] { done(1); };
    Language->OnEscape = [this] { done(1); };
    OkBB = Place(new QPushButton(this), "OkBB", QRect(344, 402, 80, 28));
    HelpBB = Place(new QPushButton(this), "HelpBB", QRect(432, 402, 80, 28));
    connect(OkBB, &QPushButton::clicked, this, [this] { done(1); });
    connect(HelpBB, &QPushButton::clicked, this, [] { vqplatform::ShowHelp(kHelpOptions); });
    SetDefaultButton(OkBB);
    // Close is the default and the cancel button at once, since the pages edit the configuration
    // directly and there is nothing to take back.
    SetCancelButton(OkBB);
    FormCreate();
    // The signal comes after the switch and carries only the new index, so currentPage_ remembers
    // the page being left: going from 2 to 3 calls PageControl1Changing(2). It is connected after
    // FormCreate so that hiding tabs there cannot reach the handler.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        PageControl1Changing(currentPage_);
        currentPage_ = index;
    });
}

TOptions::~TOptions() = default;

void TOptions::FormCreate() {
    HelpContext = kHelpOptions;
    setWindowTitle(Q(Options::Options));
    PageControl1->setTabText(0, Q(Options::Preferences));
    PageControl1->setTabText(1, Q(Options::NotationFonts));
    PageControl1->setTabText(2, Q(Options::Language));
    PageControl1->setTabText(3, Q(Options::PlayingModules));
    PageControl1->setTabText(4, "Print");
    OkBB->setText("&Close");
    HelpBB->setText("&Help");
    Preferences->Load();

    // The notation at opening.
    language0_ = vqchess::ApplyPieceLanguage();
    // Together with language0_ these values are what FormClose compares with the notation at
    // closing, so they must be taken before the pupil can edit anything.
    style0_ = vqchess::GetNotationStyle();
    userLetters0_ = vqchess::GetUserPieceLettersText();
    check0_ = vqchess::CheckSign();
    mate0_ = vqchess::MateSign();
    capture0_ = vqchess::CaptureSign();

    Fonts->Load();
    Language->Load();
    Engines->Load();
    PageControl1->setTabVisible(kPagePrint, printingEnabled_);
    if (printingEnabled_) Print->InitPrintPage();

    // The fonts page is chosen through the saved PageIndex, which FormShow reads later; FormClose
    // then overwrites it with the page open at the end.
    if (opener_ == TOptionsOpener::PlayWindow) {
        state_.cfg.PageIndex = 1;
        PageControl1->setTabVisible(kPageEngines, false);
    }
}

void TOptions::showEvent(QShowEvent* event) {
    TModalDialog::showEvent(event);
    // A window can receive more than one show event; shown_ keeps a later one from resetting the
    // page.
    if (!shown_) FormShow();
}

void TOptions::FormShow() {
    shown_ = true;
    Language->Show(language0_);
    int page = state_.cfg.PageIndex;
    // A saved index that is out of range or names a hidden tab falls back to page 0, for instance
    // 4 when printing is disabled.
    if (page < 0 || page > 4 || !PageControl1->isTabVisible(page)) page = 0;
    PageControl1->setCurrentIndex(page);
    currentPage_ = page;
    Engines->FillPrograms();
}

std::uint16_t TOptions::Result() const {
    // One of the two low bits is set in either case, so the result is not 0: changes of 0x010 give
    // 0x012 with a changed notation, and no changes at all give 1.
    return static_cast<std::uint16_t>(state_.changes | (notationChanged_ ? 2 : 1));
}

// Leaving the language page counts as a notation change without comparing values. The settings are
// stored first so that the preview game is built after them.
void TOptions::PageControl1Changing(int leaving) {
    if (leaving != kPageLanguage) return;
    Language->StoreLanguage();
    Fonts->BuildPreviewGame();
    notationChanged_ = true;
}

// Runs once, although both done and ShowOptions call it. The language page is stored before the
// comparison, because the dialog may be closed while that page is still open and its edits would
// otherwise be missed.
void TOptions::FormClose() {
    if (closed_) return;
    closed_ = true;
    Preferences->Store();
    Language->StoreLanguage();
    if (vqchess::GetPieceLanguage() != language0_ || vqchess::GetNotationStyle() != style0_ ||
        vqchess::GetUserPieceLettersText() != userLetters0_ || vqchess::CheckSign() != check0_ ||
        vqchess::MateSign() != mate0_ || vqchess::CaptureSign() != capture0_)
        notationChanged_ = true;
    state_.cfg.PageIndex = PageControl1->currentIndex();
}

void TOptions::done(int result) {
    // The settings are stored before the base class ends the dialog, whatever the result.
    FormClose();
    TModalDialog::done(result);
}

// Gives 0 only when there is no course configuration; otherwise the value comes from Result.
std::uint16_t ShowOptions(QWidget* owner, TOptionsOpener opener) {
    if (CourseCfg == nullptr) return 0;
    auto* main = dynamic_cast<TMainForm*>(owner);
    vqprint::TNewPrintOptions* print = vqprint::PrintOptions();
    // Printing needs a TMainForm as owner, its flag set and existing print options. The same
    // condition guards loading before and storing after the dialog, so the two stay paired.
    const bool printing = main != nullptr && main->PrintingEnabled != 0 && print != nullptr;
    TOptions dialog(owner, *CourseCfg, opener, printing);
    if (printing) dialog.Print->LoadPrintOptions(*print);
    dialog.ShowModal();
    dialog.FormClose();
    if (printing) {
        dialog.Print->StorePrintOptions(*print);
        KeepPrintPageSettings(*print, CourseCfg->PrintPage);
    }
    return dialog.Result();
}

}  // namespace vqschool
