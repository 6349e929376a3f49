// 8-bit BMP files imported into raw picture entries, their colours fitted to the palette.
#pragma once

#include <cstdint>

// Reads and checks a BMP file into the image buffer (rows as in the file, bottom row first) and
// its colour table into the colour table. The rows are read from bfOffBits (a signed field),
// or from 1078, where the colour table ends, when the file cannot be positioned there. 1 with
// the buffer present; otherwise -4 (buffer present), -2, -30 (not a usable bitmap), -31
// (dimensions), -32 (depth), -3, -6, -21 (pixel rows short), with the buffer absent.
int16_t PICLOADBMP(const char* path);

// Maps the image buffer's pixels from the colour table's colours to the nearest palette indices
// and puts the palette into the colour table. 1, -4 (no buffer) or -6.
int16_t PICREMAP();

// Writes the image buffer as a raw picture of size bytes at offset of the archive at path, top
// row first, its colours remapped to the palette. 1, or -4, -31 (size does not give the buffer's
// dimensions), -3, -6, -20 (not written completely). The buffer is absent afterwards.
int16_t PICSTORERAW(int32_t offset, int32_t size, const char* path);
