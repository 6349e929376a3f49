// What the picture commands share: choosing the palette and drawing an entry through the
// library's display onto a device context of the drawn size.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

#include "cli.h"
#include "png_io.h"

namespace podcli {

struct PaletteChoice {
    std::string entry;  // --palette: an entry of the archive
    std::string file;   // --palette-file: 768 bytes of red, green, blue
};

void add_palette_options(CLI::App* command, PaletteChoice& choice);

// Sets the palette: the chosen entry or file, else the archive's first entry of exactly 768
// bytes; fails when there is none.
void apply_palette(const Archive& archive, const PaletteChoice& choice);

// What PODSHOWPIC draws of the entry at the scale; no pixels for a picture without rows.
podtool::RgbPicture draw_entry(const Archive& archive, int16_t index, int16_t scale);

// True when the path ends in the extension (".png"), letter case ignored.
bool has_extension(const std::string& path, const std::string& extension);

}  // namespace podcli
