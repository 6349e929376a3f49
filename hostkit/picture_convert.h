// Turning a picture into the 8-bit BMP file that the library's picture import takes
// (PODREPLACEENTRYPIC), and the colour arithmetic around it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hostkit/picture_read.h"

namespace hostkit {

// 256 colours of red, green, blue: the layout of a palette entry.
using Palette = std::array<uint8_t, 768>;

// How an 8-bit picture got its colours.
enum class ColourSource {
    own,       // the picture's own colour table (it has 256 colours or fewer)
    nearest,   // each pixel the nearest colour of the palette
    dithered,  // the palette's colours, Floyd-Steinberg error diffusion
};

struct IndexedPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> indices;  // width x height, top row first
    Palette colours{};             // the table the indices point into
    ColourSource source = ColourSource::own;
};

// The palette index nearest to a colour (0x00RRGGBB), by the sum of the absolute red, green
// and blue differences: the measure the library fits imported pictures with. Ties go to the
// lowest index.
uint8_t nearest_index(const Palette& palette, uint32_t rgb);

// The picture as 8 bits per pixel:
// - with `dither`, the palette's colours with Floyd-Steinberg error diffusion;
// - otherwise a picture with a colour table keeps its table and indices; one without, of 256
//   colours or fewer, gets a table of its own colours, each colour the palette holds exactly at
//   the palette's first index of it (so that the library keeps that index);
// - otherwise each pixel becomes its nearest colour of the palette.
IndexedPicture to_indexed(const Picture& picture, const Palette& palette, bool dither);

// The number of different colours in the picture, counted up to `limit` + 1.
int32_t count_colours(const Picture& picture, int32_t limit);

// The 8-bit BMP file of the picture: a 40-byte info header, 256 table colours, the rows bottom
// row first, each padded to a multiple of 4 bytes. What the library's import reads.
std::vector<uint8_t> encode_bmp8(const IndexedPicture& picture);

}  // namespace hostkit
