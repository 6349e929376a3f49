// The POD archive as it lies on disk. All integers are little-endian.
//
//   offset            size  field
//   0                 4     entry count, signed; 0 to 1024 accepted
//   4                 80    rest of the header (a comment); never interpreted or written
//   84 + 40 * i       40    directory entry i:
//                             0   32  name, ends at the first NUL or fills all 32 bytes
//                             32   4  size of the entry's data
//                             36   4  offset of the entry's first data byte
//   anywhere          size  entry data, wherever the directory entry points
//
// Behind the furthest entry's data, replacements append a 20-byte backup record and the new
// data (see edit.cpp).
#pragma once

#include <cstdint>

#include "podkit/podkit.h"

namespace pod {

constexpr int32_t kHeaderSize = POD_HEADER_SIZE;
constexpr int32_t kCountField = 0;
constexpr int32_t kEntrySize = POD_DIRENTRY_SIZE;
constexpr int32_t kEntryName = 0;
constexpr int32_t kEntryNameSize = POD_NAME_SIZE;
constexpr int32_t kEntrySizeField = 32;
constexpr int32_t kEntryOffsetField = 36;
constexpr int32_t kMaxEntries = POD_MAX_ENTRIES;

// Position of directory entry `index` in the file; 32-bit, as the entry update computes it.
inline int32_t entry_position(int16_t index) {
    return kHeaderSize + kEntrySize * index;
}

}  // namespace pod
