// WAVE file image, as it lies on disk:
//   0  "RIFF"   4  length of the rest (not relied on)   8  "WAVE"
//   12 chunks: a 4-byte id, a 4-byte length, then that many bytes, padded to an even length.
// "fmt " chunk (at least 16 bytes):
//   0 format tag (2)   2 channels (2)   4 frames per second (4)   8 bytes per second (4)
//   12 block alignment: bytes of one frame, or of one block of ADPCM (2)   14 bits per sample (2)
//   16 size of the extension (2), and for the extensible format (tag 0xFFFE, 40 bytes at least):
//   18 valid bits per sample (2)   20 channel mask (4)   24 subformat GUID (16): its first two
//      bytes are the format tag proper, the other 14 those of the base GUID below.
//   For ADPCM: 18 frames per block (2; 0: as many as the block holds), and for Microsoft's
//   ADPCM 20 the count of coefficient pairs (2), then the pairs (2 + 2 each, signed).
// "data" chunk: the samples, frame after frame, or ADPCM blocks of the block alignment each.
// Every length is checked against the bytes that are there; a data chunk is read as far as the
// image goes (whole frames, whole blocks).
//
// ADPCM block, per channel c of n (4-bit codes, blocks decoded to 16-bit PCM):
//   IMA: n headers of sample (2, signed), step index (1), reserved (1); then groups of 4 bytes
//        per channel in turn, each 8 codes of that channel, the low half of a byte first. The
//        header's sample is the block's first frame.
//   Microsoft: n predictor indices (1 each), n deltas (2 each), n second samples (2 each), n
//        first samples (2 each); then one stream of codes, the high half of a byte first,
//        channel after channel within a frame. The block starts with the first, then the
//        second sample.
#include "platform/wave.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "frame/bytes.h"

namespace platform {
namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagMsAdpcm = 2;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagALaw = 6;
constexpr uint16_t kTagMuLaw = 7;
constexpr uint16_t kTagImaAdpcm = 0x11;
constexpr uint16_t kTagExtensible = 0xFFFE;

constexpr size_t kFormatSize = 16;
constexpr size_t kAdpcmFramesAt = 18;
constexpr size_t kMsCoefficientsAt = 20;
constexpr size_t kExtensibleSize = 40;
constexpr size_t kSubformatAt = 24;
// The subformat GUID after its tag: {xxxxxxxx-0000-0010-8000-00AA00389B71}, bytes 2 to 15.
constexpr uint8_t kSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Microsoft's ADPCM: the coefficient pairs every file must begin with, and the delta's steps.
constexpr int16_t kMsPresets[14] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
constexpr uint16_t kMsMaxCoefficients = 256;  // a block's predictor index is one byte
constexpr uint32_t kMsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                        768, 614, 512, 409, 307, 230, 230, 230};

constexpr int16_t kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kImaIndexSteps[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

constexpr uint32_t kMaxLength = 0x7FFFFFFF;

// What the samples are stored as and what they become.
enum class Coding { copy, pcm24, alaw, mulaw, ima, ms };

struct Layout {
    uint16_t tag = 0;
    bool extensible = false;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t align = 0;
    uint16_t bits = 0;
    uint32_t block_frames = 0;              // ADPCM
    const uint8_t* coefficients = nullptr;  // Microsoft's ADPCM: the pairs, in the chunk
    uint16_t coefficient_count = 0;
};

bool is_id(const uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

int16_t clamp16(int32_t value) {
    return static_cast<int16_t>(value > 32767 ? 32767 : value < -32768 ? -32768 : value);
}

// Microsoft's ADPCM extension: frames per block and at least the preset coefficient pairs.
bool read_ms_extension(const uint8_t* f, size_t length, Layout& layout) {
    if (length < kMsCoefficientsAt + 2) return false;
    uint32_t count = frame::get_u16(f + kMsCoefficientsAt);
    if (count > kMsMaxCoefficients) count = kMsMaxCoefficients;
    const size_t needed = 4 * static_cast<size_t>(count);
    if (count < 7 || length - (kMsCoefficientsAt + 2) < needed ||
        frame::get_u16(f + 16) < 4 + needed) {
        return false;
    }
    const uint8_t* pairs = f + kMsCoefficientsAt + 2;
    for (size_t i = 0; i < std::size(kMsPresets); ++i) {
        if (frame::get_le16(pairs + 2 * i) != kMsPresets[i]) return false;
    }
    layout.coefficients = pairs;
    layout.coefficient_count = static_cast<uint16_t>(count);
    return true;
}

bool read_format(const uint8_t* f, size_t length, Layout& layout) {
    if (length < kFormatSize) return false;
    layout.tag = frame::get_u16(f);
    layout.channels = frame::get_u16(f + 2);
    layout.rate = frame::get_u32(f + 4);
    layout.align = frame::get_u16(f + 12);
    layout.bits = frame::get_u16(f + 14);
    if (layout.tag == kTagImaAdpcm || layout.tag == kTagMsAdpcm) {
        if (length >= kAdpcmFramesAt + 2) layout.block_frames = frame::get_u16(f + kAdpcmFramesAt);
        return layout.tag == kTagImaAdpcm || read_ms_extension(f, length, layout);
    }
    if (layout.tag != kTagExtensible) return true;
    // The format proper is the subformat's, when it is one of the base GUID's.
    if (length < kExtensibleSize ||
        std::memcmp(f + kSubformatAt + 2, kSubformatTail, sizeof kSubformatTail) != 0) {
        return false;
    }
    layout.tag = frame::get_u16(f + kSubformatAt);
    layout.extensible = true;
    return layout.tag != kTagExtensible;
}

// ADPCM blocks: a header per channel, then 4-bit codes; block_frames is settled here.
bool adpcm_blocks(Layout& layout) {
    const size_t channels = layout.channels;
    if (layout.bits != 4 || layout.extensible || channels == 0) return false;
    const bool ima = layout.tag == kTagImaAdpcm;
    if (!ima && channels > 2) return false;
    const size_t header = (ima ? 4 : 7) * channels;
    if (layout.align < header) return false;
    const size_t data = layout.align - header;
    if (ima && data % (4 * channels) != 0) return false;
    const size_t data_frames = data * 2 / channels;
    const size_t header_frames = ima ? 1 : 2;
    if (layout.block_frames == 0) {
        layout.block_frames = static_cast<uint32_t>(data_frames + header_frames);
    }
    return layout.block_frames >= header_frames &&
           data_frames >= layout.block_frames - header_frames;
}

// The coding and the format played for a layout; false when the players do not take it.
bool choose(Layout& layout, Coding& coding, SampleFormat& format) {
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
        case kTagImaAdpcm:
        case kTagMsAdpcm:
            format = SampleFormat::s16;
            coding = layout.tag == kTagImaAdpcm ? Coding::ima : Coding::ms;
            return layout.channels <= kWaveMaxChannels && layout.rate != 0 && adpcm_blocks(layout);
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

// One IMA code: the step's eighth, plus the step's half, quarter and whole as its bits say.
int16_t ima_next(int16_t sample, int& index, uint8_t code) {
    const int32_t step = kImaSteps[index];
    int32_t delta = step >> 3;
    if (code & 4) delta += step;
    if (code & 2) delta += step >> 1;
    if (code & 1) delta += step >> 2;
    if (code & 8) delta = -delta;
    index += kImaIndexSteps[code & 7];
    index = index < 0 ? 0 : index > 88 ? 88 : index;
    return clamp16(sample + delta);
}

void decode_ima_block(const uint8_t* block, const Layout& layout, uint8_t* out) {
    const size_t channels = layout.channels;
    for (size_t c = 0; c < channels; ++c) {
        const uint8_t* head = block + 4 * c;
        int16_t sample = frame::get_le16(head);
        const auto first = static_cast<int8_t>(head[2]);
        int index = first < 0 ? 0 : first > 88 ? 88 : first;
        uint8_t* to = out + 2 * c;
        frame::put_le16(to, sample);
        const uint8_t* group = block + 4 * channels + 4 * c;
        for (uint32_t f = 1; f < layout.block_frames; group += 4 * channels) {
            for (uint32_t i = 0; i < 8 && f < layout.block_frames; ++i, ++f) {
                const uint8_t code = static_cast<uint8_t>(group[i / 2] >> (4 * (i & 1))) & 0x0F;
                sample = ima_next(sample, index, code);
                frame::put_le16(to + 2 * channels * f, sample);
            }
        }
    }
}

struct MsChannel {
    int32_t coefficient1;
    int32_t coefficient2;
    uint32_t delta;
    int32_t sample1;  // the latest
    int32_t sample2;
};

bool decode_ms_block(const uint8_t* block, const Layout& layout, uint8_t* out) {
    const size_t channels = layout.channels;
    MsChannel state[2] = {};
    for (size_t c = 0; c < channels; ++c) {
        const uint8_t predictor = block[c];
        if (predictor >= layout.coefficient_count) return false;
        MsChannel& s = state[c];
        s.coefficient1 = frame::get_le16(layout.coefficients + 4 * predictor);
        s.coefficient2 = frame::get_le16(layout.coefficients + 4 * predictor + 2);
        s.delta = frame::get_u16(block + channels + 2 * c);
        s.sample1 = frame::get_le16(block + 3 * channels + 2 * c);
        s.sample2 = frame::get_le16(block + 5 * channels + 2 * c);
        frame::put_le16(out + 2 * c, static_cast<int16_t>(s.sample2));
        frame::put_le16(out + 2 * (channels + c), static_cast<int16_t>(s.sample1));
    }
    const uint8_t* codes = block + 7 * channels;
    size_t half = 0;  // codes taken
    for (uint32_t f = 2; f < layout.block_frames; ++f) {
        for (size_t c = 0; c < channels; ++c, ++half) {
            const uint8_t code = static_cast<uint8_t>(codes[half / 2] >> (half % 2 ? 0 : 4)) & 0x0F;
            MsChannel& s = state[c];
            const int32_t error = code & 8 ? code - 16 : code;
            const int32_t predicted =
                (s.sample1 * s.coefficient1 + s.sample2 * s.coefficient2) / 256;
            const int16_t sample = clamp16(predicted + static_cast<int32_t>(s.delta) * error);
            s.delta = s.delta * kMsAdaptation[code] / 256;
            s.delta = s.delta < 16 ? 16 : s.delta > 0xFFFF ? 0xFFFF : s.delta;
            s.sample2 = s.sample1;
            s.sample1 = sample;
            frame::put_le16(out + 2 * (channels * f + c), sample);
        }
    }
    return true;
}

bool convert(Coding coding, const Layout& layout, const uint8_t* in, size_t in_length,
             uint8_t* out) {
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
        case Coding::ima:
        case Coding::ms: {
            const size_t block_out = 2 * static_cast<size_t>(layout.channels) * layout.block_frames;
            for (size_t at = 0; at + layout.align <= in_length;
                 at += layout.align, out += block_out) {
                if (coding == Coding::ima) {
                    decode_ima_block(in + at, layout, out);
                } else if (!decode_ms_block(in + at, layout, out)) {
                    return false;
                }
            }
            break;
        }
    }
    return true;
}

bool decode(Layout& layout, const uint8_t* data, size_t available, WaveSound& sound) {
    Coding coding = Coding::copy;
    SampleFormat format = SampleFormat::u8;
    if (!choose(layout, coding, format)) return false;
    // Whole frames, or for ADPCM whole blocks, of what is there.
    const bool blocks = coding == Coding::ima || coding == Coding::ms;
    const size_t units = available / layout.align;
    const size_t unit_frames = blocks ? layout.block_frames : 1;
    const size_t out_frame = static_cast<size_t>(layout.channels) * WaveSampleBytes(format);
    if (units == 0 || units > kMaxLength / out_frame / unit_frames) return false;
    const size_t length = units * unit_frames * out_frame;
    auto* samples = static_cast<uint8_t*>(std::malloc(length));
    if (!samples) return false;
    if (!convert(coding, layout, data, units * layout.align, samples)) {
        std::free(samples);
        return false;
    }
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
