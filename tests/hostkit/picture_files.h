// Picture files for the tests, written field by field: BMP files of every depth and header,
// and PNG files through libpng's simplified writer.
#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

namespace picfiles {

using Bytes = std::vector<uint8_t>;

// A picture as a table of colours (0x00RRGGBB) and an index per pixel, top row first; or, for
// more colours than a table holds, a colour per pixel.
struct TablePicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> table;
    Bytes indices;
    std::vector<uint32_t> pixels;  // when not empty, the colours of a true-colour file

    uint32_t rgb(size_t at) const { return pixels.empty() ? table[indices[at]] : pixels[at]; }
};

// A BMP of the picture with `bits` per pixel (1, 4 or 8: the table and the indices, masked to
// the depth; 24 or 32: the colours), an info header of `header` bytes (40, 108 for v4, 124 for
// v5) and the rows top first when `top_down`.
Bytes bmp_file(const TablePicture& picture, int bits, uint32_t header, bool top_down);

// A PNG of the picture in one of libpng's simplified formats. With a colour map format the
// file holds the table (cycled to `entries` colours, which sets the file's bit depth) and the
// indices; grey formats hold black for colour 0 and white for the others.
Bytes png_file(const TablePicture& picture, png_uint_32 format, int entries = 0);

}  // namespace picfiles
