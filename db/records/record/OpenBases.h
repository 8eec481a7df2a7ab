// Opening, creating, closing and erasing bases by type and name: the drivers
// of each base type, the open-base table's life from start-up to shut-down,
// embedded bases by their comma names, and the read-only detour through
// reference bases in the program folder's "CD-Refer" folder.
//
// A base is named by its path without the default extension. An embedded
// base is named by its parent's name, a comma and its own name; a comma
// counts only after the last "/". Names compare by the canonical absolute
// path of their top-level part, so "B" and "./B" name one base.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "db/core/TString.h"
#include "db/records/record/TBaseDriver.h"

namespace vqdb {

class TDbRecordPattern;
class TOpenBaseTable;

// How a base type makes its driver: on an existing base, on a new one, and
// the short information read from the files of a base that is not open. A
// missing operation makes the type unsupported for it (Error 907).
struct TBaseDriverFactory {
    std::function<std::unique_ptr<TBaseDriver>(const TString& name)> open;
    std::function<std::unique_ptr<TBaseDriver>(const TString& name, const TDbRecordPattern& pattern)> create;
    std::function<TShortInfo(const TString& name)> shortInfo;
};
// Replaces the factory of the type (Error 901 outside 0-5).
void SetBaseDriverFactory(std::int32_t type, TBaseDriverFactory factory);
// The factory a type falls back on while its own has no operation (the
// library's built-in drivers; Error 901 outside 0-5).
void SetDefaultBaseDriverFactory(std::int32_t type, TBaseDriverFactory factory);

// Called with every driver just before the table destroys it.
using TBaseDestroyedHook = void (*)(TBaseDriver* base);
void SetBaseDestroyedHook(TBaseDestroyedHook hook);
void NotifyBaseDestroyed(TBaseDriver* base);

// The table exists from start-up (room for 50 entries) to shut-down; null
// outside that span.
void CreateOpenBaseTable();
TOpenBaseTable* OpenBaseTable();
// One non-fatal Error 916 (with the base's name) and one close per handle
// still out, then the table is freed.
void ShutdownOpenBases();
// The driver is registered in the table.
bool IsRegisteredBase(const void* base);

// The top-level part made canonical and absolute, the comma tail kept.
std::string CanonicalBaseName(std::string_view name);

// The shared open: Error 901 for a bad type, 913 for an empty name; a base
// already registered gives its driver; otherwise the top-level base's driver
// is made and registered with all its embedded bases, and the entry of the
// full name gives the result (914 when there is none). Null when the driver
// did not open.
TBaseDriver* OpenBaseByType(std::int32_t type, std::string_view name);
// OpenBaseByType with the read-only detour: a main file (top-level name and
// the type's extension) on read-only media opens a reference base kept in
// the program folder. A missing main file reports 503.
TBaseDriver* OpenBase(std::int32_t type, std::string_view name);
// Error 917 when the base is open; 907 for a type that cannot create (1, 3,
// 4, 5, or no driver), reported before anything is erased; then the base's
// files are erased and the driver made. A name with a comma (the last one
// after the last "/") creates an embedded base in its opened parent.
TBaseDriver* CreateBaseByType(std::int32_t type, std::string_view name, const TDbRecordPattern& pattern);
// Gives one handle back. An unregistered base reports 910, a close too many
// 911 with the name and " 1" (or " 2" for the family), each not fatal and
// changing no count. The family's last close destroys its drivers, from the
// last entry down.
void CloseBase(TBaseDriver* base);
// The exports' side of the same: a handle given to the host is counted as
// the host's, and the host's close gives back one of its own, else reports
// 911 and changes nothing (the handles of linked records stay theirs).
TBaseDriver* CountHostHandle(TBaseDriver* base);
void CloseHostHandle(TBaseDriver* base);
// Of an open base: its description and record count; otherwise what the
// type's driver reads from the files.
TShortInfo GetShortInfoByType(std::int32_t type, std::string_view name);
// Deletes the base's files, ignoring missing ones; Error 509 with the name
// (and nothing deleted) while the base or one of its embedded bases is open.
void EraseBaseFiles(std::int32_t type, std::string_view name);
// The registered name of the parent, a comma and the embedded name; Error
// 914 when the parent is not registered.
TString EmbeddedNameOf(const TBaseDriver& parent, const TString& embedded);

// The reference file of the read-only detour: name + ".ror" holding the
// base type (LE32), the length of the referenced name (LE32) and its bytes.
void WriteRefFile(std::string_view name, std::uint32_t type, std::string_view referenced);
// The type and name of a reference file; false for a file too short for the
// name length it gives.
bool ReadRefFile(std::string_view fileName, std::uint32_t& type, std::string& referenced);

}  // namespace vqdb
