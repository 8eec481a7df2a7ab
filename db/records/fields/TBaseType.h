// The base types that the field classes convert their values for.
#pragma once

namespace vqdb {

// Base types: 0 native, 1 older DOS format, 2 PGN, 3 .cbf, 4 CD reference,
// 5 .cbh.
enum TBaseType : int {
    kNativeBase = 0,
    kDosBase = 1,
    kPgnBase = 2,
    kCbfBase = 3,
    kCdRefBase = 4,
    kCbhBase = 5,
};
inline constexpr int kBaseTypeCount = 6;

// Error 901 for a base type outside 0-5 (a value cast from a host's number).
void CheckBaseType(TBaseType baseType);

}  // namespace vqdb
