// Engines.ini: lookup, default text and readers.
#include "engines/EnginesIni.h"

#include <dirent.h>

#include <memory>

#include "base/Files.h"
#include "base/TIniFile.h"

namespace vqengines {

namespace {

// Finds the engines' settings file whatever the case of its name, supplies its default text and
// reads hash and start settings from it. The path comes from EnginesIniPath and is handed to the
// readers, which open the file anew on each call. Both readers take EnginesIniLock themselves; the
// mutex is not recursive, so a caller must not already hold it.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// An empty folder gives the bare name, which is then relative to the working directory.
std::string Join(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    return folder.back() == '/' ? folder + std::string(name) : folder + "/" + std::string(name);
}

// File name without folder and extension; "\" separates folders too.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only the last extension goes, and a dot in first place is kept: "C:\Eng\wcrafty.exe" gives
    // "wcrafty", ".crafty" stays whole.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

}  // namespace

std::string EnginesIniPath(const std::string& folder) {
    const std::string exact = Join(folder, kEnginesIniName);
    if (vqbase::PathExists(exact)) return exact;
    // The smart pointer closes the folder on every way out; for a failed opendir it is empty and
    // closedir is not called.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir) return exact;
    std::string found;
    while (const dirent* e = ::readdir(dir.get())) {
        // readdir promises no order, so among several matching names the smallest by byte value
        // wins: "ENGINES.INI" comes before "engines.ini". The name is copied because the next
        // readdir may overwrite the entry.
        if (SameIgnoringAsciiCase(e->d_name, kEnginesIniName) && (found.empty() || found > e->d_name))
            found = e->d_name;
    }
    // Without a match the exact name is returned, so the result may name a file that does not
    // exist.
    return found.empty() ? exact : Join(folder, found);
}

std::mutex& EnginesIniLock() {
    // One mutex for the whole process, built on the first call; C++ makes that first call
    // thread-safe.
    static std::mutex lock;
    return lock;
}

std::string_view DefaultEnginesIniText() {
    // Adjacent literals join, so a header split over two source lines is one line of the file. The
    // view stays valid for the whole run.
    static constexpr std::string_view text =
        "[Hash Options wcrafty]\r\nMode=1\r\nCommand=hash\r\nUnits=2\r\n"
        "[Hash Options "
        "WbNimzo2000]\r\nMode=0\r\nIniFile=WbNimzo2000.ini\r\nIniString=HashMemKB=\r\nUnits=1\r\n"
        "[Hash Options "
        "WbNimzo2000b]\r\nMode=0\r\nIniFile=WbNimzo2000b.ini\r\nIniString=HashMemKB=\r\nUnits=1\r\n"
        "[Hash Options lg2000]\r\nMode=0\r\nIniFile=goliath.ini\r\nIniString=HASHSIZE [0 - 64 "
        "MB]=\r\nUnits=0\r\n"
        "[Hash Options comet-wb]\r\nMode=0\r\nIniFile=comet.ics\r\nIniString=MAX_HASH [nr of megabytes]: "
        "\r\nUnits=0\r\n"
        "[Hash Options anmon505]\r\nMode=0\r\nIniFile=anmon.ini\r\nIniString=SIZE_HT       = \r\nUnits=0\r\n"
        "[AnMon505]\r\nParameters=xboard\r\n"
        "[Ant361]\r\nParameters=-l\r\n"
        "[Bringer]\r\nParameters=/winboard\r\n"
        "[Cilian]\r\nParameters=-easy -xboard -mvnw\r\n"
        "[Dragon311]\r\nParameters=xboard\r\n"
        "[EXchess]\r\nParameters=xb\r\n"
        "[faile]\r\nParameters=-xboard\r\n"
        "[Gromit_30]\r\nParameters=gromit.cui\r\n"
        "[LarsenVB]\r\nParameters=-xboard\r\n"
        "[LDB]\r\nParameters=xb\r\n"
        "[olithink]\r\nParameters=-t\r\n";
    return text;
}

THashOptions ReadHashOptions(const std::string& iniPath, const std::string& enginePath) {
    std::lock_guard lock(EnginesIniLock());
    // Trailing blanks matter here: the default IniString of comet-wb ends in a blank after the
    // colon.
    const vqbase::TIniFile ini(iniPath, {.KeepTrailingBlanks = true});
    const std::string section = "Hash Options " + BaseName(enginePath);
    THashOptions o;
    // The struct's initial values serve as fallbacks, so their defaults are kept in one place.
    o.Mode = ini.ReadInteger(section, "Mode", o.Mode);
    o.IniFile = ini.ReadString(section, "IniFile", "");
    o.IniString = ini.ReadString(section, "IniString", o.IniString);
    o.Command = ini.ReadString(section, "Command", "");
    o.Units = ini.ReadInteger(section, "Units", o.Units);
    return o;
}

TEngineSettings ReadWinboardSettings(const std::string& iniPath, const std::string& displayName,
                                     const std::string& enginePath) {
    std::lock_guard lock(EnginesIniLock());
    TEngineSettings s;
    // Set before the file is looked for, so a missing file still yields a log name; an empty
    // LogFileName below leaves it in place too.
    s.LogFileName = enginePath + ".vqlog";
    if (!vqbase::PathExists(iniPath)) {
        s.SendCommandInterval = 0;
        return s;
    }
    const vqbase::TIniFile ini(iniPath);
    s.Parameters = ini.ReadString(displayName, "Parameters", "");
    s.LogToFile = ini.ReadBool(displayName, "LogToFile", false);
    const std::string log = ini.ReadString(displayName, "LogFileName", "");
    if (!log.empty()) s.LogFileName = log;
    s.SendCommandInterval = ini.ReadInteger(displayName, "SendCommandInterval", 0);
    s.Values = ini.ReadString(displayName, "Values", "");
    s.Types = ini.ReadString(displayName, "Types", "");
    s.Data = ini.ReadString(displayName, "data", "");
    return s;
}

std::string HashSizeText(int megabytes, int units) {
    // Widened before multiplying: 2048 megabytes are 2147483648 bytes, one more than a 32-bit int
    // holds.
    const long long mb = megabytes;
    switch (units) {
        case 0:
            return std::to_string(mb);
        case 1:
            return std::to_string(mb * 1024);
        case 2:
            return std::to_string(mb * 1048576);
        default:
            return {};
    }
}

}  // namespace vqengines
