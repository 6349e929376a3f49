/*
 * Gathers the candidates for all three reasons in one pass over the entries and ranks them only
 * after the loop. Palettes are recognised by size alone; names and folders are compared after
 * normalise_name.
 */
#include "hostkit/palette_rule.h"

namespace hostkit {
namespace {

// "ART\SKY" of "ART\SKY.RAW": the name without the extension of its file part.
std::string stem(std::string_view name) {
    const std::string normal = normalise_name(name);
    const size_t slash = normal.find_last_of('\\');
    const size_t dot = normal.find_last_of('.');
    // A dot before the last backslash belongs to a folder, so "ART.OLD\SKY" is returned whole.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return normal;
    return normal.substr(0, dot);
}

}  // namespace

PaletteChoice choose_palette(const std::vector<Entry>& entries, std::string_view picture) {
    const std::string own_stem = stem(picture);
    const std::string own_name = normalise_name(picture);
    const std::string folder = normalise_name(folder_part(picture));
    PaletteChoice named, first;
    int in_folder = 0;
    int16_t folder_index = -1;
    for (const Entry& entry : entries) {
        if (entry.size != kPaletteEntrySize) continue;
        // A picture of 768 bytes passes the size test and shares its own stem, so without this
        // line it could be chosen as its own palette.
        if (normalise_name(entry.name) == own_name) continue;  // the picture itself
        if (first.index < 0) first = {entry.index, PaletteReason::first_in_archive};
        if (named.index < 0 && stem(entry.name) == own_stem) {
            named = {entry.index, PaletteReason::own_name};
        }
        if (normalise_name(folder_part(entry.name)) == folder) {
            ++in_folder;
            // Overwritten at each match, so it means something only while in_folder is 1.
            folder_index = entry.index;
        }
    }
    if (named.index >= 0) return named;
    // With two palettes in the folder and none of the picture's name, the archive's first palette
    // wins, even from another folder. If there was no candidate, first still holds -1 and none.
    if (in_folder == 1) return {folder_index, PaletteReason::only_in_folder};
    return first;
}

const char* palette_reason_text(PaletteReason reason) {
    switch (reason) {
        case PaletteReason::own_name:
            return "named after the picture";
        case PaletteReason::only_in_folder:
            return "the only palette in its folder";
        case PaletteReason::first_in_archive:
            return "the archive's first palette";
        case PaletteReason::none:
            break;
    }
    return "no palette entry";
}

}  // namespace hostkit
