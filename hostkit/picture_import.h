// Importing any picture file into a raw picture entry of the loaded archive, for the podkit
// tool and the desktop editor. The picture is converted to an 8-bit BMP (picture_convert.h)
// and handed to PODREPLACEENTRYPIC, the library's one path that fits and stores pictures: the
// former data stay behind a backup record, so the import can be undone like any replacement.
//
// These functions call the library's exports; the program links the library itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostkit/entry_lookup.h"
#include "hostkit/picture_convert.h"
#include "hostkit/picture_read.h"

namespace hostkit {

// The width and height the library gives the raw picture of an entry of the loaded archive
// (what PODSHOWPIC draws at scale 1). Returns 1, or the library's negative code: -31 for an
// entry of no picture size (0 bytes, or more than 81,920).
int16_t entry_picture_size(int16_t index, int16_t& width, int16_t& height);

struct ImportResult {
    bool imported = false;
    int16_t code = 0;   // the library's code when it refused the import, else 0
    std::string error;  // one line when not imported
    ColourSource source = ColourSource::own;
    int32_t width = 0, height = 0;  // of the picture file
};

// Imports the picture file into entry `index` (an entry of `entries`, the loaded directory).
// Its colours are fitted to `palette`, which becomes the library's palette. A picture of other
// dimensions than the entry takes is refused before the archive is touched, with the size that
// would fit in the error.
ImportResult import_picture(const std::vector<Entry>& entries, int16_t index,
                            const std::string& file, const Palette& palette, bool dither);

// As import_picture, for a picture already read.
ImportResult import_picture(const std::vector<Entry>& entries, int16_t index,
                            const std::string& file, const Picture& picture, const Palette& palette,
                            bool dither);

}  // namespace hostkit
