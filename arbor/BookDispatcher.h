// The book dispatcher: opens a book of either version by the magic in the
// header of its index file ("VQT00004" version 4, "ZBLK0005" version 5),
// closes a book through the routines of its version and makes a second
// handle on an open book.
#pragma once

#include <cstdint>
#include <string>

#include "arbor/TChessData.h"

namespace arbor {

// The book of the file name (the extension ".hsh" when it has none); the
// book is opened under the name without its extension. Nil when the file is
// missing, shorter than its 128-byte header, of another magic, or the book
// cannot be opened.
TChessData* OpenBook(int32_t budget, const std::string& fileName, bool readOnly);
// Frees every handle of the book and closes it; nothing for nil.
void CloseBook(TChessData* book);
// A new handle of the same class on the same book; nil for nil.
TChessData* CloneBook(TChessData* book, bool readOnly, uint32_t readMask);

}  // namespace arbor
