// Start and end of the application state.
#include "client/TVQState.h"

#include <langinfo.h>

#include <cctype>

#include "chess/CommonX.h"
#include "client/ClientFields.h"
#include "client/SystemUtils.h"
#include "client/TClientHooks.h"

namespace vqclient {

// Brings the application state up in a fixed order and takes it down again. The constructor splits
// the program path first, because the temporary-file cleanup and the settings lookup both use the
// folder and name it yields. The locale's date format is scanned once for its order and once for
// its separator, and both are handed to the client. Release does the teardown and may be called
// early, since the destructor calls it again without effect.
TVQState* TVQState::global_ = nullptr;

std::uint8_t DateOrderFromFormat(std::string_view format) {
    for (char c : format) {
        // The cast matters because toupper is undefined for negative char values. "%d.%m.%Y" skips
        // the percent sign, meets the d and gives 2; "%Y-%m-%d" gives 1.
        switch (std::toupper(static_cast<unsigned char>(c))) {
            case 'D':
                return 2;
            case 'M':
                return 0;
            case 'Y':
                return 1;
            default:
                break;
        }
    }
    return 0;
}

char DateSeparatorFromFormat(std::string_view format) {
    // "%d.%m.%Y" passes over the percent sign and the d, then returns the dot.
    for (char c : format)
        if (!std::isalpha(static_cast<unsigned char>(c)) && c != '%') return c;
    return '/';
}

std::string SystemDateFormat() {
    const char* format = ::nl_langinfo(D_FMT);
    return format != nullptr ? format : "";
}

std::string TVQState::DefaultProgramPath() {
    return RunningProgramPath();
}

TVQState::TVQState(const std::string& programPath, const std::string& dateFormat) {
    const vqchess::TFileNameParts parts = vqchess::SplitFileName(programPath);
    programFolder_ = parts.Folder.empty() ? "/" : parts.Folder;
    programName_ = parts.Name;
    RegisterDatabaseFileTypes(programPath);
    DeleteTempFiles();
    LoadSettings();
    ProgramsList = std::make_unique<TChessProgramsList>();
    GlobalOptions = std::make_unique<TGlobalOptions>(ScreenHeight(), programFolder_);
    PrintOptions = std::make_unique<TVQPrintOptions>();
    RegisterPieceCursors();
    DateOrder = DateOrderFromFormat(dateFormat);
    SetDateFormat({DateSeparatorFromFormat(dateFormat), DateOrder});
    StudyOpponentOptions = std::make_unique<TStudyOpponentOptions>();
    // Set last, so a constructor that throws leaves no pointer to a half-made object. A second
    // state does not replace the first.
    if (global_ == nullptr) global_ = this;
}

TVQState::~TVQState() {
    Release();
    if (global_ == this) global_ = nullptr;
}

void TVQState::LoadSettings() {
    settingsFile_ = FindFileAnyCase(programFolder_, programName_ + ".ini");
    if (!settingsFile_.empty()) {
        // A file of another format (such as the course INI of the same
        // name) or of another version gives an empty tree.
        try {
            Settings = std::make_unique<TRegistry>(settingsFile_);
            if (Settings->Root().Find("DesktopVersion", ekInteger, true)->IntValue != kDesktopVersion)
                throw EEntryNotFound();
        } catch (const std::exception&) {
            // Needed for a wrong version, where the tree has already been loaded and assigned.
            Settings.reset();
        }
    }
    if (!Settings) Settings = std::make_unique<TRegistry>();
    // Stamps a fresh tree too, so the one in use carries the number checked above.
    Settings->Root().SetInteger("DesktopVersion", kDesktopVersion);
}

void TVQState::Release() {
    if (Released) return;
    // Set before the work, so a repeated call returns at once.
    Released = true;
    ProgramsList.reset();
    Settings.reset();
    GlobalOptions.reset();
    DeleteTempFiles();
    PrintOptions.reset();
    StudyOpponentOptions.reset();
}

void TVQState::DeleteTempFiles() const {
    vqchess::DeleteFilesByMask(programFolder_, "vqt*.TMP");
}

}  // namespace vqclient
