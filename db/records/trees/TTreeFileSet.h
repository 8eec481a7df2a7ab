// The tree files a base can carry beside it, by name: its own tree (".td",
// ".ti"), a user index (".ue", ".uh"), a full index (".fe", ".fh"), each
// followed by a base type digit, and a direct tree (".elm", ".hsh", no
// digit). Tells which pairs are there, checks the own tree with its
// indexes, and deletes the indexes with the own tree.
//
// A base names its trees twice: its own source (the base's path with its
// type) and an alternative (the tree path of its information with the tree
// base type), which by default is the same.
#pragma once

#include <cstdint>
#include <string>

namespace vqdb {

class TBaseDriver;

// Bits of the status mask: the kinds found under either source (bits
// 0-7), under the own source (8-15), under a different alternative
// (16-23).
inline constexpr std::uint32_t kOwnTreeFiles = 0x101;
inline constexpr std::uint32_t kUserIndexFiles = 0x202;
inline constexpr std::uint32_t kFullIndexFiles = 0x404;
inline constexpr std::uint32_t kDirectTreeFiles = 0x808;

class TTreeFileSet {
public:
    // 1 the own tree is valid and a complete user or full index exists
    // under either source; 0 no own tree or no complete index; -1 the own
    // tree's banner is wrong.
    std::int32_t CheckTree(TBaseDriver& base) const;
    // The same for a tree named by the caller; a digit outside 0-9 is 0.
    std::int32_t CheckTreeAlone(const std::string& name, std::int32_t digit) const;
    // Deletes the index files (own source first, else the alternative),
    // then the base's own tree. 1.
    std::int32_t DeleteTree(TBaseDriver& base) const;
    std::uint32_t GetTreeStatus(TBaseDriver& base) const;
    // Status of a tree named by the caller; a digit outside 0-9 is 0.
    std::uint32_t GetAloneTreeStatus(const std::string& name, std::int32_t digit) const;
    // Whether the own tree is valid and a full index exists.
    bool IsFullTree(TBaseDriver& base) const;
    // The kinds present under one name and type digit.
    std::uint32_t Status(const std::string& name, std::int32_t digit) const;
};

}  // namespace vqdb
