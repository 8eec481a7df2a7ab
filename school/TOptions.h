// The options dialog: preferences, notation fonts, language and signs, and
// the playing modules. It edits the course configuration while it is open
// (there is no cancel) and returns the set of changed option groups for the
// caller to refresh: 0x001 notation styles, 0x002 notation rebuilt, 0x004
// move time, 0x008 move delay, 0x010 coloured board, 0x020 invert for
// Black, 0x040 board size, 0x080 preferences defaults, 0x200 animated
// markers, 0x400 interface type, 0x800 piece set. Each page is a widget of
// its own (TOptionsPreferences.h, TOptionsFonts.h, TOptionsLanguage.h,
// TOptionsEngines.h, TOptionsPrint.h); the dialog holds the pages, the
// notation at opening and the closing.
#pragma once

#include <QPushButton>
#include <QTabWidget>
#include <cstdint>
#include <string>

#include "platform/TModalDialog.h"
#include "school/TOptionsPages.h"

namespace vqschool {

class TOptionsPreferencesPage;
class TOptionsFontsPage;
class TOptionsLanguagePage;
class TOptionsEnginesPage;
class TOptionsPrintPage;

// Who opens the dialog: the play window shows the fonts page first and
// hides the playing modules.
enum class TOptionsOpener { MainWindow, PlayWindow };

class TOptions : public vqplatform::TModalDialog {
public:
    // The print page shows only with printingEnabled.
    TOptions(QWidget* owner, TCourseCfg& cfg, TOptionsOpener opener = TOptionsOpener::MainWindow,
             bool printingEnabled = false);
    ~TOptions() override;

    QTabWidget* PageControl1;
    // The pages, in page-index order; children of the tab widget.
    TOptionsPreferencesPage* Preferences;
    TOptionsFontsPage* Fonts;
    TOptionsLanguagePage* Language;
    TOptionsEnginesPage* Engines;
    TOptionsPrintPage* Print;
    QPushButton* OkBB;
    QPushButton* HelpBB;

    std::uint16_t ChangeFlags() const { return state_.changes; }
    bool NotationChanged() const { return notationChanged_; }
    // The result once closed: the flags with 2 when the notation changed, else 1.
    std::uint16_t Result() const;
    bool PrintingEnabled() const { return printingEnabled_; }

    // Leaving a page (index): the language page stores its settings.
    void PageControl1Changing(int leaving);
    void FormClose();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();

    TOptionsState state_;
    TOptionsOpener opener_;
    bool notationChanged_ = false;
    bool shown_ = false;
    bool closed_ = false;
    int currentPage_ = 0;
    bool printingEnabled_ = false;
    // The notation at opening.
    std::uint8_t language0_ = 0;
    std::uint8_t style0_ = 0;
    std::string userLetters0_;
    std::string check0_, mate0_, capture0_;
};

// Opens the dialog modally on the course configuration and gives the
// change set (never 0).
std::uint16_t ShowOptions(QWidget* owner, TOptionsOpener opener = TOptionsOpener::MainWindow);

}  // namespace vqschool
