// The base's own position tree, one implementation for every driver: a
// pair of files beside the base (".td"/".ti" + type digit, see BaseTree.cpp)
// holding the main lines of its games.
#pragma once

#include <cstdint>

namespace vqdb {

class TArrayFile;
class TBaseDriver;

// 1 a pair of tree files with the right banner, -1 a pair with another
// banner, 0 none.
std::int32_t CheckBaseTree(TBaseDriver& base);
// 1 when new files replaced the old ones. The base is updated first: the
// tree counts committed records only.
std::int32_t BuildBaseTree(TBaseDriver& base);
void DeleteBaseTree(TBaseDriver& base);
// The openers hand a new file to the caller (null without a valid pair).
TArrayFile* OpenBaseTreeData(TBaseDriver& base);
TArrayFile* OpenBaseTreeIndex(TBaseDriver& base);

}  // namespace vqdb
