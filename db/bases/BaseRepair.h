// The repair: every record that can still be read is copied from one base
// into another through the drivers.
#pragma once

#include <cstdint>
#include <string_view>

namespace vqdb {

class TBaseDriver;
class TDbSubset;

// Copies the records of the source (the subset's members, or every record)
// that can be read into the destination as new records. Flags bit 0 keeps
// only records whose moves field is not empty, bit 1 (before bit 0) only
// records with a field that is not empty. A read that fails counts against
// the limit of consecutive failures (0 or less: none); the repair stops
// when the count passes the limit. The number of source records gone
// through.
std::int32_t RepairBase(TBaseDriver& source, TBaseDriver& destination, TDbSubset* subset, std::int32_t flags,
                        std::int32_t limit);
// The same from the base of that type and name, opened through the
// open-base table; -1 (and dialog text 2101) when it does not open. A
// native base is checked first and only its whole records are copied; one
// that does not open, or whose header hides records, is repaired from a
// copy whose small files are mended from its group files. The check's log
// lists what was dropped and ends with the counts recovered and dropped.
std::int32_t RepairBaseByName(std::string_view name, std::int32_t type, TBaseDriver& destination,
                              std::int32_t flags, std::int32_t limit);

}  // namespace vqdb
