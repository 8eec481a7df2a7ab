// The files of a native base's libraries inside the base's volume: which
// volume files belong to a library, and copying them whole into another
// volume; and the test of a library record that holds nothing.
//
// The library L is the volume files L.rvx, L.iii, L.axx, L.dxx and L.a00 to
// L.a19, L.d00 to L.d19.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vqdb {

class TDbRecord;
class TVolumeContainer;

// Whether the file name belongs to the library (compared exactly).
bool IsLibraryFile(std::string_view file, std::string_view library);
// The library's files in the volume's root folder, in the volume's order.
std::vector<std::string> ListLibraryFiles(TVolumeContainer& volume, std::string_view library);
// Copies a file of one volume into a new file of another (in a free slot
// and free space of that volume when it has them), in pieces of 65535
// bytes.
void CopyVolumeFile(TVolumeContainer& from, std::string_view name, TVolumeContainer& to, std::string_view as);
// Every field of the record is empty (also for a record of no fields).
bool AllFieldsEmpty(const TDbRecord& record);

}  // namespace vqdb
