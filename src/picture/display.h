// Raw pictures of the loaded archive shown on a device context and written as BMP files. Each
// operation takes the image buffer for one call and leaves it absent, on failure too.
#pragma once

#include <cstdint>

#include "podkit/podkit.h"

// Reads a raw picture entry (size bytes at offset of the archive at path) into the image buffer,
// bottom row first, and converts the palette into the colour table. 1 with the buffer present,
// or -4 (buffer present already), -31 (size), -3, -6, -2, -10, -20 or -21 (entry not read whole).
int16_t PICLOADRAW(int32_t offset, int32_t size, const char* path);

// Draws the image buffer at the device context's origin, scaled by a whole factor, through a
// platform palette made from the colour table; the dc gets its former palette back. 1 with the
// drawn size written, or -3, -6, -4 (no device bitmap). The buffer is absent afterwards.
int16_t PICSHOW(int16_t scale, podkit_handle dc, int16_t* drawn_width, int16_t* drawn_height);

// Writes the image buffer as an 8-bit BMP file: the header block, then the pixel rows as they lie
// in the buffer. 1, or -4 (no buffer), -6, -2 (cannot be created), -20 (not written completely).
// The buffer is absent afterwards.
int16_t PICSAVEBMP(const char* path);
