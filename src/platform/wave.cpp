// WAVE file image, as it lies on disk:
//   0  "RIFF"   4  length of the rest (not relied on)   8  "WAVE"
//   12 chunks: a 4-byte id, a 4-byte length, then that many bytes, padded to an even length.
// "fmt " chunk (at least 16 bytes):
//   0 format tag (2)   2 channels (2)   4 frames per second (4)   8 bytes per second (4)
//   12 block alignment: bytes of one frame (2)   14 bits per sample (2)
//   16 size of the extension (2), and for the extensible format (tag 0xFFFE, 40 bytes at least):
//   18 valid bits per sample (2)   20 channel mask (4)   24 subformat GUID (16): its first two
//      bytes are the format tag proper, the other 14 those of the base GUID below.
// "data" chunk: the samples, frame after frame. Every length is checked against the bytes that
// are there; a data chunk is read as far as the image goes.
#include "platform/wave.h"

#include <cstdlib>
#include <cstring>

#include "frame/bytes.h"

namespace platform {
namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagALaw = 6;
constexpr uint16_t kTagMuLaw = 7;
constexpr uint16_t kTagExtensible = 0xFFFE;

constexpr size_t kFormatSize = 16;
constexpr size_t kExtensibleSize = 40;
constexpr size_t kSubformatAt = 24;
// The subformat GUID after its tag: {xxxxxxxx-0000-0010-8000-00AA00389B71}, bytes 2 to 15.
constexpr uint8_t kSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr uint32_t kMaxLength = 0x7FFFFFFF;

// What the samples are stored as and what they become.
enum class Coding { copy, pcm24, alaw, mulaw };

struct Layout {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t align = 0;
    uint16_t bits = 0;
};

bool is_id(const uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

bool read_format(const uint8_t* f, size_t length, Layout& layout) {
    if (length < kFormatSize) return false;
    layout.tag = frame::get_u16(f);
    layout.channels = frame::get_u16(f + 2);
    layout.rate = frame::get_u32(f + 4);
    layout.align = frame::get_u16(f + 12);
    layout.bits = frame::get_u16(f + 14);
    if (layout.tag != kTagExtensible) return true;
    // The format proper is the subformat's, when it is one of the base GUID's.
    if (length < kExtensibleSize ||
        std::memcmp(f + kSubformatAt + 2, kSubformatTail, sizeof kSubformatTail) != 0) {
        return false;
    }
    layout.tag = frame::get_u16(f + kSubformatAt);
    return layout.tag != kTagExtensible;
}

// The coding and the format played for a layout; false when the players do not take it.
bool choose(const Layout& layout, Coding& coding, SampleFormat& format) {
    coding = Coding::copy;
    switch (layout.tag) {
        case kTagPcm:
            switch (layout.bits) {
                case 8:
                    format = SampleFormat::u8;
                    break;
                case 16:
                    format = SampleFormat::s16;
                    break;
                case 24:
                    format = SampleFormat::s32;
                    coding = Coding::pcm24;
                    break;
                case 32:
                    format = SampleFormat::s32;
                    break;
                default:
                    return false;
            }
            break;
        case kTagFloat:
            if (layout.bits != 32) return false;
            format = SampleFormat::f32;
            break;
        case kTagALaw:
        case kTagMuLaw:
            if (layout.bits != 8) return false;
            format = SampleFormat::s16;
            coding = layout.tag == kTagALaw ? Coding::alaw : Coding::mulaw;
            break;
        default:
            return false;
    }
    return layout.channels >= 1 && layout.channels <= kWaveMaxChannels && layout.rate != 0 &&
           layout.align == layout.channels * (layout.bits / 8);
}

// G.711 expansions to 16-bit linear samples.
int16_t from_mulaw(uint8_t code) {
    code = static_cast<uint8_t>(~code);
    int value = (((code & 0x0F) << 3) + 0x84) << ((code & 0x70) >> 4);
    value -= 0x84;
    return static_cast<int16_t>((code & 0x80) ? -value : value);
}

int16_t from_alaw(uint8_t code) {
    code ^= 0x55;
    int value = (code & 0x0F) << 4;
    const int segment = (code & 0x70) >> 4;
    if (segment == 0) {
        value += 8;
    } else {
        value = (value + 0x108) << (segment - 1);
    }
    return static_cast<int16_t>((code & 0x80) ? value : -value);
}

void convert(Coding coding, const uint8_t* in, size_t in_length, uint8_t* out) {
    switch (coding) {
        case Coding::copy:
            std::memcpy(out, in, in_length);
            break;
        case Coding::pcm24:
            // The 24 bits become the top of a 32-bit sample.
            for (size_t i = 0; i + 3 <= in_length; i += 3, out += 4) {
                out[0] = 0;
                out[1] = in[i];
                out[2] = in[i + 1];
                out[3] = in[i + 2];
            }
            break;
        case Coding::alaw:
        case Coding::mulaw:
            for (size_t i = 0; i < in_length; ++i, out += 2)
                frame::put_le16(out, coding == Coding::alaw ? from_alaw(in[i]) : from_mulaw(in[i]));
            break;
    }
}

bool decode(const Layout& layout, const uint8_t* data, size_t available, WaveSound& sound) {
    Coding coding = Coding::copy;
    SampleFormat format = SampleFormat::u8;
    if (!choose(layout, coding, format)) return false;
    const size_t frames = available / layout.align;
    const size_t out_frame = static_cast<size_t>(layout.channels) * WaveSampleBytes(format);
    if (frames == 0 || frames > kMaxLength / out_frame) return false;
    const size_t length = frames * out_frame;
    auto* samples = static_cast<uint8_t*>(std::malloc(length));
    if (!samples) return false;
    convert(coding, data, frames * layout.align, samples);
    sound.format = format;
    sound.channels = layout.channels;
    sound.rate = layout.rate;
    sound.samples = samples;
    sound.length = static_cast<uint32_t>(length);
    return true;
}

}  // namespace

uint16_t WaveSampleBytes(SampleFormat format) {
    switch (format) {
        case SampleFormat::u8:
            return 1;
        case SampleFormat::s16:
            return 2;
        case SampleFormat::s32:
        case SampleFormat::f32:
            return 4;
    }
    return 1;
}

bool WaveDecode(const void* image, size_t size, WaveSound& sound) {
    sound = WaveSound{};
    const auto* bytes = static_cast<const uint8_t*>(image);
    if (!bytes || size < 12 || !is_id(bytes, "RIFF") || !is_id(bytes + 8, "WAVE")) return false;
    Layout layout;
    bool have_format = false;
    size_t at = 12;
    while (at + 8 <= size) {
        const uint8_t* chunk = bytes + at;
        const uint32_t declared = frame::get_u32(chunk + 4);
        const size_t body = at + 8;
        const size_t available = size - body;
        const size_t length = declared < available ? declared : available;
        if (is_id(chunk, "fmt ")) {
            if (!read_format(bytes + body, length, layout)) return false;
            have_format = true;
        } else if (is_id(chunk, "data")) {
            return have_format && decode(layout, bytes + body, length, sound);
        }
        if (declared > available) return false;
        at = body + declared + (declared & 1);
    }
    return false;
}

void WaveFree(WaveSound& sound) {
    std::free(sound.samples);
    sound = WaveSound{};
}

}  // namespace platform
