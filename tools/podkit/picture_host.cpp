#include "picture_host.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "archive_writer.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

// A host device context that is destroyed on every way out of the scope.
struct HostDc {
    podkit_handle handle;
    explicit HostDc(int16_t width, int16_t height) : handle(HOSTDCCREATE(width, height)) {}
    ~HostDc() {
        if (handle != 0) HOSTDCDESTROY(handle);
    }
    HostDc(const HostDc&) = delete;
    HostDc& operator=(const HostDc&) = delete;
};

std::string entry_label(const Archive& archive, int16_t index) {
    return archive.path + ": " + archive.entries[static_cast<size_t>(index)].name;
}

}  // namespace

void add_palette_options(CLI::App* command, PaletteChoice& choice) {
    auto* entry = command->add_option("--palette", choice.entry,
                                      "Palette entry (default: the first entry of 768 bytes)");
    auto* file = command->add_option("--palette-file", choice.file,
                                     "File of 768 bytes of red, green, blue to use as palette");
    entry->excludes(file);
    file->excludes(entry);
}

void apply_palette(const Archive& archive, const PaletteChoice& choice) {
    if (!choice.file.empty()) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!podtool::read_file(choice.file, bytes, error)) fail(error);
        if (bytes.size() < POD_PALETTE_SIZE) {
            fail(choice.file + ": a palette needs 768 bytes, the file has " +
                 std::to_string(bytes.size()));
        }
        PODSETMYPALETTE(bytes.data());
        return;
    }
    int16_t index = -1;
    if (!choice.entry.empty()) {
        index = find_entry(archive, choice.entry);
    } else {
        for (const EntryInfo& entry : archive.entries) {
            if (entry.size == POD_PALETTE_SIZE) {
                index = entry.index;
                break;
            }
        }
        if (index < 0) {
            fail(archive.path +
                 ": no palette entry (an entry of exactly 768 bytes); name one with --palette "
                 "or give --palette-file");
        }
    }
    const int16_t result = PODSETPALETTE(index);
    if (result < 0) fail(entry_label(archive, index), result);
    if (result != POD_PALETTE_SIZE) {
        fail(entry_label(archive, index) + ": the palette's data run past the end of the archive");
    }
}

podtool::RgbPicture draw_entry(const Archive& archive, int16_t index, int16_t scale) {
    // The drawn size comes from the library: draw once on a single pixel to learn it.
    int16_t width = 0, height = 0;
    {
        const HostDc probe(1, 1);
        if (probe.handle == 0) fail("no device context could be made");
        const int16_t result = PODSHOWPIC(probe.handle, &width, &height, scale, index);
        if (result < 0) fail(entry_label(archive, index), result);
    }
    podtool::RgbPicture picture;
    if (width <= 0 || height <= 0) return picture;
    const HostDc dc(width, height);
    if (dc.handle == 0)
        fail("no device context of " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels could be made");
    const int16_t result = PODSHOWPIC(dc.handle, &width, &height, scale, index);
    if (result < 0) fail(entry_label(archive, index), result);
    const uint32_t* bits = HOSTDCGETBITS(dc.handle);
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(bits, bits + static_cast<size_t>(width) * static_cast<size_t>(height));
    return picture;
}

bool has_extension(const std::string& path, const std::string& extension) {
    if (path.size() < extension.size()) return false;
    return std::equal(extension.begin(), extension.end(), path.end() - extension.size(),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

}  // namespace podcli
