#include "hostkit/wave.h"

#include <cstring>

#include "frame/bytes.h"

namespace hostkit {
namespace {

// The WAVE head: "RIFF", its size, "WAVE", then chunks of a 4-byte id, a 32-bit size and that
// many bytes (padded to an even count). In the "fmt " chunk the average bytes per second are at
// byte 8 of the chunk's data.
constexpr size_t kFirstChunk = 12;
constexpr size_t kChunkHead = 8;
constexpr size_t kByteRateAt = 8;

}  // namespace

double wave_seconds(const uint8_t* head, size_t size) {
    if (size < kFirstChunk || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        return -1;
    }
    uint32_t byte_rate = 0;
    for (size_t at = kFirstChunk; size - at >= kChunkHead;) {
        const uint8_t* chunk = head + at;
        const uint32_t length = frame::get_u32(chunk + 4);
        const size_t data = at + kChunkHead;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= kByteRateAt + 4 &&
            size - data >= kByteRateAt + 4) {
            byte_rate = frame::get_u32(head + data + kByteRateAt);
        }
        if (std::memcmp(chunk, "data", 4) == 0) {
            return byte_rate > 0 ? static_cast<double>(length) / byte_rate : -1;
        }
        const size_t skip = static_cast<size_t>(length) + (length & 1u);
        if (skip > size - data) break;
        at = data + skip;
    }
    return -1;
}

}  // namespace hostkit
