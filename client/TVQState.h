// TVQState: the trainer's application state from start to end. Made once by
// main after the database client: it registers the database file types,
// clears leftover temporary files, loads the settings key tree (the program
// name + ".ini" beside the program), makes the option records and the
// engine list, registers the piece drag cursors and sets the client's date
// format from the system's. Other parts read its closing flag and date
// order. Release frees what it owns once and clears the temporary files
// again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "client/OptionRecords.h"
#include "client/TChessProgramsList.h"
#include "client/TRegistry.h"

namespace vqclient {

// The date order of a short date format: the first of D, M and Y among its
// letters (upper-cased) gives 2, 0 or 1; none gives 0.
std::uint8_t DateOrderFromFormat(std::string_view format);
// The first character that is neither a letter nor "%"; "/" when none.
char DateSeparatorFromFormat(std::string_view format);
// The locale's short date format (nl_langinfo(D_FMT)).
std::string SystemDateFormat();

class TVQState {
public:
    static constexpr std::int32_t kDesktopVersion = 55;

    explicit TVQState(const std::string& programPath = DefaultProgramPath(),
                      const std::string& dateFormat = SystemDateFormat());
    ~TVQState();
    TVQState(const TVQState&) = delete;
    TVQState& operator=(const TVQState&) = delete;

    // Frees the owned objects and clears the temporary files, once.
    void Release();
    // Deletes the files "vqt*.TMP" (any letter case) in the program folder.
    void DeleteTempFiles() const;

    const std::string& ProgramFolder() const { return programFolder_; }
    const std::string& ProgramName() const { return programName_; }
    // The settings file found (exactly, then ignoring case); empty when none.
    const std::string& SettingsFile() const { return settingsFile_; }

    // The live object made first; null when there is none.
    static TVQState* Global() { return global_; }
    static std::string DefaultProgramPath();

    std::unique_ptr<TRegistry> Settings;
    std::unique_ptr<TGlobalOptions> GlobalOptions;
    std::unique_ptr<TChessProgramsList> ProgramsList;
    std::unique_ptr<TVQPrintOptions> PrintOptions;
    std::unique_ptr<TStudyOpponentOptions> StudyOpponentOptions;
    std::uint8_t DateOrder = 0;
    bool Closing = false;
    bool Released = false;

private:
    void LoadSettings();

    std::string programFolder_;
    std::string programName_;
    std::string settingsFile_;
    static TVQState* global_;
};

}  // namespace vqclient
