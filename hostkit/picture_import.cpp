/*
 * Asks the library what size the entry takes, compares the picture with it, and only then converts
 * the picture, writes a temporary BMP and has PODREPLACEENTRYPIC store it. The overload without a
 * Picture reads the file and passes the result to the other one. A step that fails returns at once
 * with imported still false.
 */
#include "hostkit/picture_import.h"

#include "hostkit/system_reason.h"
#include "hostkit/temp_file.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace hostkit {
namespace {

std::string dims(int32_t width, int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

int16_t entry_picture_size(int16_t index, int16_t& width, int16_t& height) {
    // PODSHOWPIC needs a dc to draw on, but only the size it reports is wanted, so one pixel is
    // enough.
    const podkit_handle dc = HOSTDCCREATE(1, 1);
    if (dc == 0) return POD_ERR_MEMORY;
    int16_t w = 0, h = 0;
    const int16_t result = PODSHOWPIC(dc, &w, &h, 1, index);
    HOSTDCDESTROY(dc);
    // The dc is already released here, so both outcomes free it. On failure the caller's width and
    // height are left untouched.
    if (result < 0) return result;
    width = w;
    height = h;
    return 1;
}

ImportResult import_picture(const std::vector<Entry>& entries, int16_t index,
                            const std::string& file, const Palette& palette, bool dither) {
    Picture picture;
    ImportResult result;
    if (!read_picture(file, picture, result.error)) return result;
    return import_picture(entries, index, file, picture, palette, dither);
}

ImportResult import_picture(const std::vector<Entry>& entries, int16_t index,
                            const std::string& file, const Picture& picture, const Palette& palette,
                            bool dither) {
    ImportResult result;
    result.width = picture.width;
    result.height = picture.height;
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) {
        result.error = "no entry with index " + std::to_string(index);
        return result;
    }
    // The same index serves as a position in `entries` and as the library's entry number, so the
    // vector must be the full directory in order.
    const Entry& entry = entries[static_cast<size_t>(index)];
    const std::string about = entry.name + " (" + std::to_string(entry.size) + " bytes)";
    int16_t width = 0, height = 0;
    const int16_t sized = entry_picture_size(index, width, height);
    if (sized == POD_ERR_DIMS) {
        result.code = sized;
        result.error = about + " is no raw picture: the library shows entries of 1 to 81920 bytes";
        return result;
    }
    if (sized < 0) {
        result.code = sized;
        result.error = entry.name + ": " + HOSTRESULTTEXT(sized);
        return result;
    }
    // Both sides must match: a 200 x 320 picture is refused for a 320 x 200 entry although the
    // pixel count is the same.
    if (picture.width != width || picture.height != height) {
        result.code = POD_ERR_DIMS;
        result.error = file + ": " + dims(picture.width, picture.height) + " pixels, but " + about +
                       " takes a picture of " + dims(width, height);
        return result;
    }
    const IndexedPicture indexed = to_indexed(picture, palette, dither);
    result.source = indexed.source;
    // Declared at function level so that it outlives the PODREPLACEENTRYPIC call, which is given
    // only its path.
    TempFile temp;
    if (!temp.create_with(".bmp", encode_bmp8(indexed), result.error)) return result;
    // Must come before the replacement, which fits the picture's colours to the palette set here.
    // It is not put back if the replacement fails.
    PODSETMYPALETTE(palette.data());
    const int16_t stored = PODREPLACEENTRYPIC(temp.path().c_str(), index);
    if (stored < 0) {
        // Where the system refused a write (a full disk), its own words say why.
        const int32_t reason = HOSTLASTSYSTEMERROR();
        result.code = stored;
        // A system reason of 0 means there is none to quote, so the library's own text is used;
        // its code follows in brackets either way.
        result.error =
            entry.name + ": " +
            (reason != 0 ? library_reason(reason) : std::string(HOSTRESULTTEXT(stored))) + " (" +
            std::to_string(stored) + ")";
        return result;
    }
    result.imported = true;
    return result;
}

}  // namespace hostkit
