// Entry editing: the internal operations that the replacement exports (and the picture import)
// build on. The backup record's layout is written down in edit.cpp.
#pragma once

#include <cstdint>

// Points directory entry `index` at new data: rewrites the entry's size and offset fields on
// disk (its name stays as stored) and then the directory record. The index, or -4 (no
// directory), -10 (index), -21 (the entry cannot be read whole), -6 (table lock), -23 (the entry
// cannot be written whole; the table is unchanged).
int16_t PODUPDATEENTRY(int32_t offset, int32_t size, int16_t index);

// Where the archive's data end: the largest offset + size of any directory record (signed
// 32-bit sums), but never inside the header or the directory, so that nothing placed there can
// overwrite them. -4 when no directory is loaded, -6 when the table cannot be locked.
int32_t PODGETDATAEND();
