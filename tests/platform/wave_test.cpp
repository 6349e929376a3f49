// The reading of WAVE images that both players share: which formats are taken, the samples they
// become, and what is refused.
#include "platform/wave.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/wave.h"

namespace {

using platform::SampleFormat;
using platform::WaveSound;
using podtest::Bytes;
using podtest::format_body;
using podtest::wave_chunks;
using podtest::wave_image;

constexpr uint16_t kPcm = 1;
constexpr uint16_t kFloat = 3;
constexpr uint16_t kALaw = 6;
constexpr uint16_t kMuLaw = 7;
// Under this tag the real one stands in the first two bytes of the sub-format GUID, which is the
// last argument given to format_body.
constexpr uint16_t kExtensible = 0xFFFE;

// The cast to uint16_t in front of the shift keeps the sign out of the high byte: -8 is 0xFFF8 and
// becomes F8 FF.
Bytes le16(std::initializer_list<int16_t> values) {
    Bytes out;
    for (const int16_t v : values) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    return out;
}

struct Taken {
    const char* name;
    Bytes image;
    SampleFormat format;
    uint16_t channels;
    Bytes samples;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Taken.
// Without it a failure would print the parameter in googletest's generic form instead of its name.
void PrintTo(const Taken& taken, std::ostream* out) {
    *out << taken.name;
}

class WaveTaken : public testing::TestWithParam<Taken> {};

// The rate is not part of Taken, so a new case must use 8000 in its format. The sound's length
// counts bytes, not samples or frames. WaveFree must also reset the pointer, not just release the
// buffer.
TEST_P(WaveTaken, BecomesTheSamplesADeviceIsAskedFor) {
    const Taken& t = GetParam();
    WaveSound sound;
    ASSERT_TRUE(platform::WaveDecode(t.image.data(), t.image.size(), sound));
    EXPECT_EQ(sound.format, t.format);
    EXPECT_EQ(sound.channels, t.channels);
    EXPECT_EQ(sound.rate, 8000u);
    EXPECT_EQ(Bytes(sound.samples, sound.samples + sound.length), t.samples);
    platform::WaveFree(sound);
    EXPECT_EQ(sound.samples, nullptr);
}

// Eight bytes divide evenly into the frames of the cases that use them: eight of 8-bit mono, two
// of 16-bit stereo, two of 32-bit mono, one of 32-bit stereo.
const Bytes kFour = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// 24-bit samples gain a zero byte at the low end, so the sign stays in the top byte: FD FE FF
// becomes 00 FD FE FF, still negative. Mu-law stores its bits inverted: 0xF0 turns into 0x0F, step
// 15 of the lowest segment, 15 * 8 = 120. A-law is XORed with 0x55: 0xC5 gives 0x90, positive, the
// start of segment 1, which is 264. Mu-law has two codes for zero, 0xFF and 0x7F; A-law has none,
// its smallest values being 8 and -8.
INSTANTIATE_TEST_SUITE_P(
    Formats, WaveTaken,
    testing::Values(
        Taken{"Pcm8", wave_image(format_body(kPcm, 1, 8000, 1, 8), kFour), SampleFormat::u8, 1,
              kFour},
        Taken{"Pcm16Stereo", wave_image(format_body(kPcm, 2, 8000, 4, 16), kFour),
              SampleFormat::s16, 2, kFour},
        Taken{"Pcm24BecomesTheTopOf32",
              wave_image(format_body(kPcm, 1, 8000, 3, 24), {0x01, 0x02, 0x03, 0xFD, 0xFE, 0xFF}),
              SampleFormat::s32, 1, {0x00, 0x01, 0x02, 0x03, 0x00, 0xFD, 0xFE, 0xFF}},
        Taken{"Pcm32", wave_image(format_body(kPcm, 1, 8000, 4, 32), kFour), SampleFormat::s32, 1,
              kFour},
        Taken{"Float32", wave_image(format_body(kFloat, 2, 8000, 8, 32), kFour), SampleFormat::f32,
              2, kFour},
        Taken{"MuLawBecomes16Bit",
              wave_image(format_body(kMuLaw, 1, 8000, 1, 8), {0xFF, 0x00, 0x80, 0xF0, 0x70, 0x7F}),
              SampleFormat::s16, 1, le16({0, -32124, 32124, 120, -120, 0})},
        Taken{"ALawBecomes16Bit",
              wave_image(format_body(kALaw, 1, 8000, 1, 8), {0xD5, 0x55, 0xAA, 0x2A, 0xC5, 0xD4}),
              SampleFormat::s16, 1, le16({8, -8, 32256, -32256, 264, 24})},
        Taken{"ExtensiblePcm16", wave_image(format_body(kExtensible, 2, 8000, 4, 16, kPcm), kFour),
              SampleFormat::s16, 2, kFour},
        Taken{"ExtensibleFloat", wave_image(format_body(kExtensible, 1, 8000, 4, 32, kFloat), kFour),
              SampleFormat::f32, 1, kFour},
        Taken{"ExtensibleMuLaw", wave_image(format_body(kExtensible, 1, 8000, 1, 8, kMuLaw), {0xFF}),
              SampleFormat::s16, 1, le16({0})},
        // Chunks before the format are skipped, an odd one with its pad byte.
        Taken{"OtherChunksSkipped",
              wave_chunks({{"LIST", {1, 2, 3}},
                           {"fmt ", format_body(kPcm, 1, 8000, 1, 8)},
                           {"fact", {4, 0, 0, 0}},
                           {"data", kFour}}),
              SampleFormat::u8, 1, kFour},
        // A data chunk the image cuts short: the whole frames that are there.
        Taken{"CutDataKeepsWholeFrames",
              [] {
                  Bytes image = wave_image(format_body(kPcm, 2, 8000, 4, 16), kFour);
                  // The RIFF head takes 12 bytes and the format chunk 8 + 16, so the data chunk
                  // starts at 36 and its length at 40. With two bytes cut off, 6 of the 8 data
                  // bytes are left: one frame of 4, and a rest of 2 that is dropped.
                  image[40] = 100;  // declared data length
                  image.resize(image.size() - 2);
                  return image;
              }(),
              SampleFormat::s16, 2, Bytes(kFour.begin(), kFour.begin() + 4)}),
    [](const testing::TestParamInfo<Taken>& info) { return std::string(info.param.name); });

struct Refused {
    const char* name;
    Bytes image;
};

void PrintTo(const Refused& refused, std::ostream* out) {
    *out << refused.name;
}

class WaveRefused : public testing::TestWithParam<Refused> {};

// A refusal must leave the sound empty as well as return false, so a caller has nothing to free.
TEST_P(WaveRefused, GivesNoSound) {
    const Bytes& image = GetParam().image;
    WaveSound sound;
    EXPECT_FALSE(platform::WaveDecode(image.data(), image.size(), sound));
    EXPECT_EQ(sound.samples, nullptr);
    EXPECT_EQ(sound.length, 0u);
}

// Meant for shortening: a count beyond the size would pad with zeros instead.
Bytes first(Bytes bytes, size_t count) {
    bytes.resize(count);
    return bytes;
}

// Changes the last byte of the GUID and leaves the tag at its front as it was, so a reader that
// looked at the tag alone would still take the format for PCM.
Bytes with_subformat_tail_byte(Bytes format) {
    format.back() ^= 1;
    return format;
}

// The two ADPCM cases use the plain format_body, not the ADPCM format helpers whose images the
// comparison with SDL decodes. Where a number is out of range the rest fits: nine channels come
// with an align of 9 and 18 bytes, two whole frames, so only the channel count is left to refuse.
// AlignIsNotAFrame declares 2 bytes where two 16-bit channels need 4. HeadOnly has 11 bytes, one
// fewer than the RIFF head.
INSTANTIATE_TEST_SUITE_P(
    Formats, WaveRefused,
    testing::Values(
        Refused{"MsAdpcm", wave_image(format_body(2, 1, 8000, 256, 4), Bytes(256, 1))},
        Refused{"ImaAdpcm", wave_image(format_body(0x11, 1, 8000, 256, 4), Bytes(256, 1))},
        Refused{"Pcm12Bits", wave_image(format_body(kPcm, 1, 8000, 2, 12), kFour)},
        Refused{"Float64", wave_image(format_body(kFloat, 1, 8000, 8, 64), kFour)},
        Refused{"MuLaw16Bits", wave_image(format_body(kMuLaw, 1, 8000, 2, 16), kFour)},
        Refused{"AlignIsNotAFrame", wave_image(format_body(kPcm, 2, 8000, 2, 16), kFour)},
        Refused{"NoChannels", wave_image(format_body(kPcm, 0, 8000, 0, 8), kFour)},
        Refused{"NineChannels", wave_image(format_body(kPcm, 9, 8000, 9, 8), Bytes(18, 1))},
        Refused{"NoRate", wave_image(format_body(kPcm, 1, 0, 1, 8), kFour)},
        Refused{"ExtensibleOtherGuid",
                wave_image(with_subformat_tail_byte(format_body(kExtensible, 1, 8000, 2, 16, kPcm)),
                           kFour)},
        Refused{"ExtensibleAdpcm",
                wave_image(format_body(kExtensible, 1, 8000, 256, 4, 2), Bytes(256, 1))},
        Refused{"ExtensibleWithinExtensible",
                wave_image(format_body(kExtensible, 1, 8000, 2, 16, kExtensible), kFour)},
        Refused{"ExtensibleTooShort",
                wave_image(first(format_body(kExtensible, 1, 8000, 2, 16, kPcm), 18), kFour)},
        Refused{"FormatTooShort", wave_image(Bytes(14, 1), kFour)},
        Refused{"DataBeforeFormat",
                wave_chunks({{"data", kFour}, {"fmt ", format_body(kPcm, 1, 8000, 1, 8)}})},
        Refused{"NoWholeFrame", wave_image(format_body(kPcm, 2, 8000, 4, 16), {1, 2, 3})},
        Refused{"NoData", wave_chunks({{"fmt ", format_body(kPcm, 1, 8000, 1, 8)}})},
        Refused{"ChunkLongerThanTheImage",
                [] {
                    Bytes image = wave_chunks(
                        {{"LIST", {1, 2}}, {"fmt ", format_body(kPcm, 1, 8000, 1, 8)}});
                    // Byte 16 is the low byte of the LIST chunk's length, behind the 12-byte head
                    // and the 4-byte name. It goes from 2 to 255, which puts the chunk's end past
                    // the end of the image.
                    image[16] = 0xFF;
                    return image;
                }()},
        Refused{"NotRiff",
                [] {
                    Bytes image = wave_image(format_body(kPcm, 1, 8000, 1, 8), kFour);
                    image[0] = 'X';
                    return image;
                }()},
        Refused{"HeadOnly", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'}}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

}  // namespace
