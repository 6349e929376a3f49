// WAVE file images read the one way every back end's player shares, so that a sound plays on
// one system exactly when it plays on the other: the formats taken, how they are turned into
// samples a device is asked for, and what is refused.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Samples as the players hand them to their device: little-endian, channels interleaved.
enum class SampleFormat : uint8_t {
    u8,   // unsigned 8-bit, silence 0x80
    s16,  // signed 16-bit
    s32,  // signed 32-bit
    f32,  // IEEE float 32-bit
};

constexpr uint16_t kWaveMaxChannels = 8;

struct WaveSound {
    SampleFormat format = SampleFormat::u8;
    uint16_t channels = 0;
    uint32_t rate = 0;           // frames per second
    uint8_t* samples = nullptr;  // whole frames, owned: WaveFree gives them back
    uint32_t length = 0;         // bytes, at most 2^31 - 1
};

// Bytes of one sample of that format.
uint16_t WaveSampleBytes(SampleFormat format);

// Reads a WAVE image into sound. Taken: PCM of 8, 16, 24 or 32 bits (24-bit samples become
// 32-bit ones), IEEE float of 32 bits, mu-law and A-law (both become 16-bit PCM), and each of
// these as the extensible format's subformat; 1 to kWaveMaxChannels channels. A data chunk that
// the image cuts short plays the whole frames that are there. False, with nothing allocated,
// for anything else: no "RIFF"/"WAVE" head, no format chunk before the data, another format
// (ADPCM among them), a block alignment that is not one frame, no whole frame of samples, or
// no memory for the samples.
bool WaveDecode(const void* image, size_t size, WaveSound& sound);

// Frees the samples of a decoded sound and leaves it empty.
void WaveFree(WaveSound& sound);

}  // namespace platform
