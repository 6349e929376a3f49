/*
 * Settles which 768 colour bytes are in force, gives them to the library, and has the library
 * paint an entry into an in-memory device context whose pixels are copied out. The library's
 * palette is shared state that outlives each call, so apply_palette or set_palette comes before
 * draw_entry when the choice is to count. Problems leave through fail() rather than return values,
 * except inside the PNG callback, which stores the message for finish() to raise.
 */
#include "picture_host.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "archive_writer.h"
#include "hostkit/palette_rule.h"
#include "hostkit/picture_import.h"
#include "input_file.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

// A host device context that is destroyed on every way out of the scope.
struct HostDc {
    // 0 when no context could be made; the constructor does not fail on it, so users test it
    // before drawing.
    podkit_handle handle;
    explicit HostDc(int16_t width, int16_t height) : handle(HOSTDCCREATE(width, height)) {}
    ~HostDc() {
        if (handle != 0) HOSTDCDESTROY(handle);
    }
    // A copy would destroy the same handle a second time.
    HostDc(const HostDc&) = delete;
    HostDc& operator=(const HostDc&) = delete;
};

// The index is not checked here: it must be a valid position in archive.entries.
std::string entry_label(const Archive& archive, int16_t index) {
    return archive.path + ": " + archive.entries[static_cast<size_t>(index)].name;
}

}  // namespace

// The parser writes into `choice` later, while parsing, so `choice` must outlive the command's
// parse.
void add_palette_options(CLI::App* command, PaletteChoice& choice) {
    auto* entry = command->add_option(
        "--palette", choice.entry,
        "Palette entry (default: one of 768 bytes named after the picture in its folder, else "
        "the only one in its folder, else the archive's first)");
    auto* file = command->add_option("--palette-file", choice.file,
                                     "File of 768 bytes of red, green, blue to use as palette");
    // Giving both options is a parse error, so apply_palette finds at most one of the two fields
    // filled.
    entry->excludes(file);
    file->excludes(entry);
}

PaletteInUse rule_palette(const Archive& archive, int16_t picture) {
    // A negative index stands for no picture; the rule then gets an empty name.
    const std::string name =
        picture >= 0 ? archive.entries[static_cast<size_t>(picture)].name : std::string();
    const hostkit::PaletteChoice choice = hostkit::choose_palette(archive.entries, name);
    if (choice.index < 0) {
        fail(archive.path +
             ": no palette entry (an entry of exactly 768 bytes); name one with --palette or "
             "give --palette-file");
    }
    // Only entry and source are filled here; colours stay zero until set_palette reads them.
    PaletteInUse palette;
    palette.entry = choice.index;
    palette.source = printable(archive.entries[static_cast<size_t>(choice.index)].name) + " (" +
                     hostkit::palette_reason_text(choice.reason) + ")";
    return palette;
}

void set_palette(const Archive& archive, PaletteInUse& palette) {
    // No entry means the colours were already read from a file, so they go to the library as they
    // are.
    if (palette.entry < 0) {
        PODSETMYPALETTE(palette.colours.data());
        return;
    }
    const EntryInfo& entry = archive.entries[static_cast<size_t>(palette.entry)];
    const int16_t result = PODSETPALETTE(palette.entry);
    if (result < 0) fail(entry_label(archive, palette.entry), result);
    // A count from 0 to 767 is no library error, but the palette is incomplete: 500, say, is
    // refused here.
    if (result != POD_PALETTE_SIZE) {
        fail(entry_label(archive, palette.entry) +
             ": the palette's data run past the end of the archive");
    }
    // The same bytes for the tool's own colour work (fitting pictures, indexed PNG files).
    const int32_t got = FILEREADSTRING(palette.colours.data(), entry.offset, POD_PALETTE_SIZE,
                                       archive.path.c_str());
    // A negative result is the library's own error code; a short read has none, so -21 is reported
    // for it.
    if (got != POD_PALETTE_SIZE) fail(entry_label(archive, palette.entry), got < 0 ? got : -21);
}

PaletteInUse apply_palette(const Archive& archive, const PaletteChoice& choice, int16_t picture) {
    PaletteInUse palette;
    if (!choice.file.empty()) {
        // Opened as every file the tool reads: a folder or a pipe is refused, and a file it may
        // not read is told in the system's words.
        const InputFile file(choice.file);
        // A longer file is accepted, and only its first 768 bytes are used.
        if (file.size() < POD_PALETTE_SIZE) {
            fail(choice.file + ": a palette needs 768 bytes, the file has " +
                 std::to_string(file.size()));
        }
        if (file.read_at(0, palette.colours.data(), POD_PALETTE_SIZE) != POD_PALETTE_SIZE) {
            fail(choice.file + ": cannot be read");
        }
        palette.source = printable(choice.file) + " (--palette-file)";
    } else if (!choice.entry.empty()) {
        palette.entry = find_entry(archive, choice.entry);
        palette.source =
            printable(archive.entries[static_cast<size_t>(palette.entry)].name) + " (--palette)";
    } else {
        palette = rule_palette(archive, picture);
    }
    // For a palette file, entry is still -1 here, which makes set_palette hand over the colours
    // read above.
    set_palette(archive, palette);
    return palette;
}

void picture_size(const Archive& archive, int16_t index, int16_t& width, int16_t& height) {
    const int16_t result = hostkit::entry_picture_size(index, width, height);
    if (result < 0) fail(entry_label(archive, index), result);
}

podtool::RgbPicture draw_entry(const Archive& archive, int16_t index, int16_t scale) {
    // The drawn size comes from the library: draw once on a single pixel to learn it.
    int16_t width = 0, height = 0;
    {
        // The inner scope destroys the probe before the full-size context is made.
        const HostDc probe(1, 1);
        if (probe.handle == 0) fail("no device context could be made");
        const int16_t result = PODSHOWPIC(probe.handle, &width, &height, scale, index);
        if (result < 0) fail(entry_label(archive, index), result);
    }
    podtool::RgbPicture picture;
    // Nothing to draw is not an error: the caller gets a picture without pixels.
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
    // The pixels belong to the context, so they are copied before dc is destroyed on return; 320 x
    // 200 copies 64000 values.
    picture.pixels.assign(bits, bits + static_cast<size_t>(width) * static_cast<size_t>(height));
    return picture;
}

// `context` must point to a PngToOutput. The exception is turned into false plus a kept message.
bool PngToOutput::write(void* context, const uint8_t* data, size_t size) {
    auto& sink = *static_cast<PngToOutput*>(context);
    try {
        sink.out.write(data, size);
        return true;
    } catch (const CommandError& error) {
        sink.error = error.what();
        return false;
    }
}

void PngToOutput::finish(bool written, const std::string& png_error) const {
    if (written) return;
    // The Output's own reason comes first, since the writer's message would only tell that its
    // callback failed.
    if (!error.empty()) fail(error);
    fail(out.about_target(out.shown() + ": " + png_error));
}

bool has_extension(const std::string& path, const std::string& extension) {
    // Without this, the start of the comparison below would lie before the path's beginning.
    if (path.size() < extension.size()) return false;
    // Compares the tail only: for "ART.PNG" and ".png" it starts at position 7 - 4 = 3.
    return std::equal(extension.begin(), extension.end(), path.end() - extension.size(),
                      [](char a, char b) {
                          // tolower is undefined for negative values, which a plain char above
                          // 0x7F can give.
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

}  // namespace podcli
