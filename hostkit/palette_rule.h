// Which palette entry a raw picture is shown with, for the podkit tool and the desktop editor:
// one rule, so that both show a picture in the same colours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hostkit/entry_lookup.h"

namespace hostkit {

// A palette entry is one of exactly 768 bytes (256 colours of red, green, blue).
constexpr int32_t kPaletteEntrySize = 768;

// Why the rule chose its palette.
enum class PaletteReason {
    none,              // the archive holds no palette entry
    own_name,          // ART\SKY.RAW -> ART\SKY.ACT or ART\SKY.PAL: same folder, same base name
    only_in_folder,    // the only palette entry in the picture's folder
    first_in_archive,  // the archive's first palette entry
};

struct PaletteChoice {
    int16_t index = -1;  // the palette entry, or -1 with reason none
    PaletteReason reason = PaletteReason::none;
};

// The palette for the picture named `picture` (its full stored name): a palette entry with the
// picture's own base name in its folder (the first one, in archive order, when there are
// several), else the only palette entry of its folder, else the archive's first palette entry,
// else none. Folder and names compare as entry names do (entry_lookup.h).
PaletteChoice choose_palette(const std::vector<Entry>& entries, std::string_view picture);

// A few words on why: "named after the picture", "the only palette in its folder", "the
// archive's first palette", "no palette entry".
const char* palette_reason_text(PaletteReason reason);

}  // namespace hostkit
