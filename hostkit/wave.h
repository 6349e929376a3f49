// What a host tells about a sound entry without playing it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostkit {

// A sound's length in seconds from the first bytes of a WAVE file (the data chunk's size over
// the format's average bytes per second), or -1 when they do not say.
double wave_seconds(const uint8_t* head, size_t size);

// What the "fmt " chunk says of the sound, each field 0 when the bytes do not say.
struct WaveFormat {
    int channels = 0;
    uint32_t rate = 0;    // samples per second
    int bits = 0;         // per sample
    double seconds = -1;  // as wave_seconds gives it
};

WaveFormat wave_format(const uint8_t* head, size_t size);

}  // namespace hostkit
