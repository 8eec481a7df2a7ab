// TIniFile: an INI file held in memory and written back whole. Lines end in
// CR LF, LF or CR when read and in CR LF when written; section and key names
// compare ignoring letter case (ASCII and Windows-1251 letters); the value is
// what follows the first "=", trimmed (or only left-trimmed when trailing
// blanks are kept); the first of duplicate sections or keys wins; comments
// and lines that are neither headers nor keys survive byte for byte.
//
// A new key goes after its section's last key, a new section at the end
// after one empty line; erasing a section takes every line up to the next
// header. UpdateFile writes a new file beside the old one, syncs it and
// renames it over the old, so a crash leaves one of the two whole.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/EInOutError.h"

namespace vqbase {

// The file could not be written.
class EIniFileError : public EInOutError {
public:
    using EInOutError::EInOutError;
};

struct TIniOptions {
    // Values keep their trailing blanks ("SIZE_HT       = ").
    bool KeepTrailingBlanks = false;
};

class TIniFile {
public:
    // Reads the file when it exists; a missing file is an empty INI.
    explicit TIniFile(std::string path, TIniOptions options = {});
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const { return path_; }
    // The file exists but could not be read: reads give their defaults and
    // UpdateFile refuses, so the file is never replaced by an empty one.
    bool ReadFailed() const { return readFailed_; }
    const std::string& ReadError() const { return readError_; }

    // Replaces the contents by this text; Text gives them back, every line
    // ended by CR LF.
    void LoadFromText(std::string_view text);
    std::string Text() const;

    int LineCount() const { return static_cast<int>(lines_.size()); }
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // Decimal with an optional sign, or hexadecimal after "$" or "0x"; the
    // default for anything else or a value outside int.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // An integer (nonzero is true) or "True"/"False" in any case.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    // Section names in file order (each once), a section's keys, or its
    // keys with their values.
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(std::string_view section) const;
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;

    // CR and LF in names and values are written as blanks, so a value
    // never adds lines.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    // "1" or "0".
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

    // Throws EIniFileError naming the file and the system's reason.
    void UpdateFile() const;

private:
    enum class TKind { Other, Header, Key };
    struct TParsed {
        TKind Kind = TKind::Other;
        std::string_view Name;   // section or key name, trimmed
        std::string_view Value;  // key value
    };

    TParsed Parse(const std::string& line) const;
    // Index of the first header of the section, or -1.
    int FindSection(std::string_view section) const;
    // End of the section that starts at header h: the next header or the end.
    int SectionEnd(int h) const;
    int FindKey(int h, std::string_view key) const;

    std::string path_;
    TIniOptions options_;
    bool readFailed_ = false;
    std::string readError_;
    std::vector<std::string> lines_;
};

// Writes bytes to an open file as write(2) does: the count written or -1
// with errno set. Tests inject one that fails part of the way.
using TFileWriter = long (*)(int fd, const void* data, std::size_t size);

// Writes the bytes to a new file in the target's folder, syncs it, renames it
// over the target and syncs the folder. Throws EIniFileError on failure and
// leaves the target as it was, with no stray file.
void ReplaceFileContents(const std::string& path, std::string_view bytes, TFileWriter writer = nullptr);

}  // namespace vqbase
