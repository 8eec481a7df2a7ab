// Engines.ini, the settings file of all engines in the program's folder: its
// name and lock, the default text written when it is missing, and the
// readers of the hash options and of an engine's own section.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace vqengines {

inline constexpr std::string_view kEnginesIniName = "Engines.ini";

// The folder followed by "Engines.ini", or by the name of a file there that
// differs from it only in letter case.
std::string EnginesIniPath(const std::string& folder);
// Held around every read of the file by the engine threads.
std::mutex& EnginesIniLock();

// The default file: 17 groups of lines, each line ended by CR LF.
std::string_view DefaultEnginesIniText();

// How the hash size reaches a WinBoard engine, from the section "Hash
// Options " + the engine's file name without folder and extension.
struct THashOptions {
    int Mode = 2;  // 0 its own INI file, 1 a command at start, 2 not passed
    std::string IniFile;
    std::string IniString = "No string";  // keeps its trailing blanks
    std::string Command;
    int Units = 0;  // 0 megabytes, 1 kilobytes, 2 bytes
};
THashOptions ReadHashOptions(const std::string& iniPath, const std::string& enginePath);

// The keys of the section named by the engine's display name.
struct TEngineSettings {
    std::string Parameters;
    bool LogToFile = false;
    std::string LogFileName;  // empty in the file: engine path + ".vqlog"
    int SendCommandInterval = 0;
    std::string Values;
    std::string Types;
    std::string Data;
};
// A missing file gives a send interval of 0.
TEngineSettings ReadWinboardSettings(const std::string& iniPath, const std::string& displayName,
                                     const std::string& enginePath);

// The hash size in the units of the hash options; empty for unknown units.
std::string HashSizeText(int megabytes, int units);

}  // namespace vqengines
