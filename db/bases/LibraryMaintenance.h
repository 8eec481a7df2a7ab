// Maintenance of a native base's libraries: dropping the library records
// that no game uses (compression), merging records of one library into
// others, and the pass over empty library records.
//
// Each operation builds a temporary native base with the base's pattern in
// the private temporary folder, writes the new libraries into it, puts them
// in place of the base's libraries (the base's open library drivers close
// their files and open the new ones, so handles stay valid), then rewrites
// the library references of the base's game records to the new numbers. A
// failure before the new libraries are in place leaves the base as it was
// and the temporary base erased; compression keeps the new references in
// the volume beside the new libraries until the records hold them, so that
// a failure after that is finished at the next open.
#pragma once

#include <cstdint>

#include "db/core/TString.h"

namespace vqdb {

class TBaseDriver;
class TNativeBase;
class TVolumeContainer;

// Drops the library records that no game of the base references. The kept
// records keep their library order on the in-place path; the
// record-by-record fallback numbers them in order of first use. Gives the
// temporary base's name. A library-reference field naming a library that
// the base lacks stops with Error 914 before anything is written; a stored
// reference at or beyond its library's count becomes no reference.
// `tryInPlace` false runs the fallback alone, as when the in-place path
// refuses. The base is committed (updated) first, so that a writer stopped
// anywhere in the operation leaves every record one committed version.
TString CompressLibraries(TBaseDriver& base, bool tryInPlace = true);

// The in-place path of CompressLibraries (stored bytes, no record objects):
// false when the base cannot take it (library references outside the first
// all-fixed group) or the transfer fails; the temporary base then holds
// whatever was transferred.
bool CompressInPlace(TNativeBase& temporary, TNativeBase& base);

// Compression puts the new libraries into the base's volume together with
// every record's new references, in one update of the volume, and drops
// those after the records hold them. A base whose compression stopped in
// between gets them written here (at its open); 945 for a damaged set.
void FinishPendingReferences(TNativeBase& base);
bool HasPendingReferences(TVolumeContainer& volume);

// Merges records of `library` (one of the base's own libraries) by the
// replacement array, one entry per library record: r >= 0 and r != i merges
// record i into record r; a negative value, i itself or a value past the
// library keeps record i. Chains end at their final kept record; a cycle
// keeps its lowest record and merges the others into it. Gives the
// temporary base's name, or the empty name when the library is not the
// base's, the append of the kept records failed or the user cancelled
// (nothing then changes and no temporary base is left). The base is
// committed first, as for compression.
TString MultiChangeRecords(TBaseDriver& base, TBaseDriver& library, const std::int32_t* replacements);

// Reads every library of the base and keeps each of its records: an empty
// record is marked -1, which keeps it, so nothing merges and nothing is
// written.
void KillEmptyLibraryRecords(TBaseDriver& base);

}  // namespace vqdb
