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

inline int32_t get_le32(const uint8_t* p) {
    const uint32_t value = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int32_t>(value);
}

inline int16_t get_le16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

inline void put_le32(uint8_t* p, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(bits);
    p[1] = static_cast<uint8_t>(bits >> 8);
    p[2] = static_cast<uint8_t>(bits >> 16);
    p[3] = static_cast<uint8_t>(bits >> 24);
}

inline void put_le16(uint8_t* p, int16_t value) {
    const auto bits = static_cast<uint16_t>(value);
    p[0] = static_cast<uint8_t>(bits);
    p[1] = static_cast<uint8_t>(bits >> 8);
}

// Position of directory entry `index` in the file; 32-bit, as the entry update computes it.
inline int32_t entry_position(int16_t index) {
    return kHeaderSize + kEntrySize * index;
}

}  // namespace pod
