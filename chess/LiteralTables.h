// Constant text tables that windows, trees and engine settings index by row
// number; the row order is fixed. Texts are Windows-1251 bytes, with the
// figurine-font glyphs 164 (knight) and 165 (bishop) in some opening names.
#pragma once

#include <array>
#include <string_view>

namespace vqchess {

// Selection commands, rows 0…2.
extern const std::array<std::string_view, 3> kMarkCommands;
extern const std::array<std::string_view, 3> kDeleteCommands;
extern const std::array<std::string_view, 3> kAddCommands;

extern const std::array<std::string_view, 45> kAnnotationPhrases;
extern const std::array<std::string_view, 12> kTreeColumnNames;
// Tree kinds, rows 0…5; the second table names row 3 "User Book".
extern const std::array<std::string_view, 6> kTreeKindNames;
extern const std::array<std::string_view, 6> kTreeKindNamesUserBook;
extern const std::array<std::string_view, 6> kServerPlayerStates;

// "name# ECO ECO …", rows 0…97.
extern const std::array<std::string_view, 98> kOpeningNames;

// Engines of evaluation records, numbers 1…18 at index 0…17.
extern const std::array<std::string_view, 18> kEvalEngineNames;
// Name of engine number 1…18; empty for other numbers.
std::string_view EvalEngineName(int number);

}  // namespace vqchess
