#include "hostkit/wave.h"

#include <cstring>

#include "frame/bytes.h"

namespace hostkit {
namespace {

// The WAVE head: "RIFF", its size, "WAVE", then chunks of a 4-byte id, a 32-bit size and that
// many bytes (padded to an even count). The "fmt " chunk's data: format tag (16 bits), channels
// (16), samples per second (32), average bytes per second (32), block align (16), bits per
// sample (16).
constexpr size_t kFirstChunk = 12;
constexpr size_t kChunkHead = 8;
constexpr size_t kChannelsAt = 2;
constexpr size_t kRateAt = 4;
constexpr size_t kByteRateAt = 8;
constexpr size_t kBitsAt = 14;

}  // namespace

WaveFormat wave_format(const uint8_t* head, size_t size) {
    WaveFormat format;
    if (size < kFirstChunk || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        return format;
    }
    uint32_t byte_rate = 0;
    for (size_t at = kFirstChunk; size - at >= kChunkHead;) {
        const uint8_t* chunk = head + at;
        const uint32_t length = frame::get_u32(chunk + 4);
        const size_t data = at + kChunkHead;
        // A field counts when the chunk holds it and the bytes reach it.
        const auto holds = [&](size_t end) { return length >= end && size - data >= end; };
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (holds(kRateAt + 4)) {
                format.channels = frame::get_u16(head + data + kChannelsAt);
                format.rate = frame::get_u32(head + data + kRateAt);
            }
            if (holds(kByteRateAt + 4)) byte_rate = frame::get_u32(head + data + kByteRateAt);
            if (holds(kBitsAt + 2)) format.bits = frame::get_u16(head + data + kBitsAt);
        }
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (byte_rate > 0) format.seconds = static_cast<double>(length) / byte_rate;
            return format;
        }
        const size_t skip = static_cast<size_t>(length) + (length & 1u);
        if (skip > size - data) break;
        at = data + skip;
    }
    return format;
}

double wave_seconds(const uint8_t* head, size_t size) {
    return wave_format(head, size).seconds;
}

}  // namespace hostkit
