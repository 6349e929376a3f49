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

namespace pod {

class ArchiveLock;

// Where an entry's data lie.
struct Place {
    int32_t offset;
    int32_t size;
};

// Gives entry `index`, whose data are at `former`, the `length` bytes of data, crash-safe,
// under the export's exclusive `lock`: the backup record first, then the archive cut behind it
// (so that it ends where the new data end), then the data, and only when they are all written
// is the entry pointed at them. A process killed at any step leaves the entry at its old data,
// with at most the record and part of the data behind the end of data, which the survey tells
// as an unfinished replacement. A change that fails is cut back: the archive gets the length
// and the time it had before. Where nothing has to be cut, record and data reach the system in
// one write, so that the archive grows once.
// The index, or the code of the failing step: -24/-21 (the check of the directory on disk),
// -4/-6/-10 (the record's place), -23 (record or cut), the data's failure (`data_failure` where
// it is negative; else -21 when the data were not written whole, or the transfer's code), then
// PODUPDATEENTRY's codes.
int16_t place_data(const ArchiveLock& lock, int16_t index, Place former, const uint8_t* data,
                   int32_t length, int16_t data_failure = 0);

}  // namespace pod
