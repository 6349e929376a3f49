// The palette: 256 colours of red, green, blue (768 bytes, full 8-bit intensities) that give
// raw pictures their colours. It lives for the life of the library, starts black and changes
// only through PODSETPALETTE and PODSETMYPALETTE; each picture operation converts it afresh into
// the image buffer's colour table.
#pragma once

#include <cstdint>

#include "podkit/podkit.h"

namespace picture {

extern uint8_t g_palette[POD_PALETTE_SIZE];  // entry i at bytes 3i (red), 3i + 1, 3i + 2

}  // namespace picture

// Reads the first 768 bytes of a palette entry straight into the palette: the ranged read's
// result (768, 0 when the file ends early, -2, -10, -20), or -22 for an entry shorter than 768
// bytes (size compared unsigned), which leaves the palette alone.
int32_t PALLOADENTRY(int32_t offset, int32_t size, const char* path);

// Writes the colour table from the palette: entry i becomes blue, green, red, 0.
void PALTOCOLORTABLE();

// The palette index nearest to a colour by the sum of absolute differences, visiting start,
// start + 1, ..., 255, 0, ..., start - 1 and keeping the first smallest; an exact match ends the
// search.
uint8_t PALNEARESTINDEX(int16_t start, int16_t red, int16_t green, int16_t blue);
