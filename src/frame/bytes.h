// Little-endian numbers in byte buffers: the one place where the library, the tool and the tests
// read and write the 16- and 32-bit fields of the file formats. Each byte is placed by shifting,
// never by casting a struct, so the host's byte order and alignment do not matter.
#pragma once

#include <cstdint>

namespace frame {

inline uint16_t get_u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The signed readings wrap: 0xFFFF is -1, 0x80000000 is INT32_MIN.
inline int16_t get_le16(const uint8_t* p) {
    return static_cast<int16_t>(get_u16(p));
}

inline int32_t get_le32(const uint8_t* p) {
    return static_cast<int32_t>(get_u32(p));
}

inline void put_le16(uint8_t* p, int16_t value) {
    const auto bits = static_cast<uint16_t>(value);
    p[0] = static_cast<uint8_t>(bits);
    p[1] = static_cast<uint8_t>(bits >> 8);
}

inline void put_le32(uint8_t* p, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(bits);
    p[1] = static_cast<uint8_t>(bits >> 8);
    p[2] = static_cast<uint8_t>(bits >> 16);
    p[3] = static_cast<uint8_t>(bits >> 24);
}

}  // namespace frame
