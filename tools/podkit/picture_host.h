// What the picture commands share: choosing the palette (hostkit's rule, or the user's) and
// drawing an entry through the library's display onto a device context of the drawn size.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

#include "cli.h"
#include "hostkit/picture_convert.h"
#include "output.h"
#include "png_io.h"

namespace podcli {

struct PaletteChoice {
    std::string entry;  // --palette: an entry of the archive
    std::string file;   // --palette-file: 768 bytes of red, green, blue
};

void add_palette_options(CLI::App* command, PaletteChoice& choice);

// The palette in force after apply_palette.
struct PaletteInUse {
    hostkit::Palette colours{};
    int16_t entry = -1;  // the palette entry, or -1 for a palette file
    std::string source;  // for the note: "ART\PALETTE.PAL (the archive's first palette)"
};

// The palette for the picture entry `picture`: the --palette-file, the --palette entry (any of
// 768 bytes or more), else the entry that hostkit's palette rule chooses for the picture. It
// becomes the library's palette. Fails when there is none.
PaletteInUse apply_palette(const Archive& archive, const PaletteChoice& choice, int16_t picture);

// The palette rule's palette entry for a picture, without setting it; fails when there is none.
PaletteInUse rule_palette(const Archive& archive, int16_t picture);

// Makes the palette the library's palette.
void set_palette(const Archive& archive, PaletteInUse& palette);

// What PODSHOWPIC draws of the entry at the scale; no pixels for a picture without rows.
podtool::RgbPicture draw_entry(const Archive& archive, int16_t index, int16_t scale);

// The width and height the library gives the entry's picture; fails for an entry of no picture
// size.
void picture_size(const Archive& archive, int16_t index, int16_t& width, int16_t& height);

// PNG bytes from hostkit's writer into an Output. The Output's failure is kept (no exception
// may cross libpng) and raised by finish().
struct PngToOutput {
    explicit PngToOutput(Output& out) : out(out) {}
    static bool write(void* context, const uint8_t* data, size_t size);
    // Fails with the Output's reason, else with the PNG writer's, when `written` is false.
    void finish(bool written, const std::string& png_error) const;

    Output& out;
    std::string error;
};

// True when the path ends in the extension (".png"), letter case ignored.
bool has_extension(const std::string& path, const std::string& extension);

}  // namespace podcli
