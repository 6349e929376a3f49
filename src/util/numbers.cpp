// Little-endian numbers read out of a byte string the host holds. Only the low 16 bits of the
// position count, and each further byte's position wraps at 65536 as well.
#include <cstdint>

#include "frame/frame.h"
#include "platform/system_error.h"

namespace {

uint32_t byte_at(const void* data, int32_t index, uint32_t k) {
    const uint32_t position = (static_cast<uint32_t>(index) + k) & 0xFFFFu;
    return static_cast<const uint8_t*>(data)[position];
}

}  // namespace

PODKIT_EXPORT int16_t NUMGETCHAR(const void* data, int32_t index) {
    platform::ClearSystemError();
    return static_cast<int16_t>(byte_at(data, index, 0));
}

PODKIT_EXPORT int16_t NUMGETSHORT(const void* data, int32_t index) {
    platform::ClearSystemError();
    const uint32_t value = byte_at(data, index, 0) | byte_at(data, index, 1) << 8;
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

PODKIT_EXPORT int32_t NUMGETLONG(const void* data, int32_t index) {
    platform::ClearSystemError();
    const uint32_t value = byte_at(data, index, 0) | byte_at(data, index, 1) << 8 |
                           byte_at(data, index, 2) << 16 | byte_at(data, index, 3) << 24;
    return static_cast<int32_t>(value);
}
