// What a host tells about a sound entry without playing it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostkit {

// A sound's length in seconds from the first bytes of a WAVE file (the data chunk's size over
// the format's average bytes per second), or -1 when they do not say.
double wave_seconds(const uint8_t* head, size_t size);

}  // namespace hostkit
