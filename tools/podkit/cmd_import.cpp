// podkit import ARCHIVE ENTRY FILE: replaces a raw picture entry with a picture file (PNG of
// any colour type, BMP of 1 to 32 bits), its colours fitted to the palette. The former picture
// stays in the archive behind a backup record, so `podkit restore` undoes it.
#include <iostream>
#include <memory>

#include "cli.h"
#include "hostkit/picture_import.h"
#include "hostkit/picture_read.h"
#include "input_file.h"
#include "picture_host.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

const char* colours_note(hostkit::ColourSource source) {
    switch (source) {
        case hostkit::ColourSource::own:
            return "its own colours, fitted by the library";
        case hostkit::ColourSource::nearest:
            return "each pixel the nearest palette colour";
        case hostkit::ColourSource::dithered:
            return "dithered to the palette";
    }
    return "";
}

}  // namespace

void add_import_command(CLI::App& app) {
    struct Options {
        std::string archive, entry, file;
        PaletteChoice palette;
        bool dither = false;
        bool force = false;
    };
    auto options = std::make_shared<Options>();
    auto* command = add_command(app, "import", "Replace a raw picture entry with a PNG or BMP");
    if (!defines(*command)) return;
    command->add_option("ARCHIVE", options->archive, "Archive to change")->required();
    command
        ->add_option("ENTRY", options->entry,
                     "Picture entry (@index, name, bare file name or pattern)")
        ->required();
    command
        ->add_option("FILE", options->file,
                     "PNG or BMP (1, 4, 8, 24 or 32 bits) of the entry's width and height")
        ->required();
    add_palette_options(command, options->palette);
    command->add_flag("--dither", options->dither,
                      "Fit the colours to the palette with Floyd-Steinberg dithering");
    command->add_flag("-f,--force", options->force,
                      "Import even when bytes behind the archive's data would be lost");
    add_quiet_flag(command);
    command->callback([options] {
        // The picture is read before the archive is locked (and a pipe is refused, not waited
        // for): nobody waits on a slow file.
        hostkit::Picture picture;
        std::string error;
        { const InputFile regular(options->file); }  // says what else it is: a pipe, a folder
        if (!hostkit::read_picture(options->file, picture, error)) fail(error);
        const Archive archive = open_archive(options->archive, Access::change);
        const int16_t index = find_entry(archive, options->entry);
        check_trailer(archive, options->force);
        const PaletteInUse palette = apply_palette(archive, options->palette, index);
        notes() << "palette: " << palette.source << '\n';
        const hostkit::ImportResult result = hostkit::import_picture(
            archive.entries, index, options->file, picture, palette.colours, options->dither);
        if (!result.imported) {
            const bool coded = g_verbose && result.code < 0;
            fail(result.error + (coded ? " (" + std::to_string(result.code) + ")" : ""));
        }
        notes() << "imported " << printable(options->file) << " into "
                << printable(archive.entries[static_cast<size_t>(index)].name) << " ("
                << result.width << " x " << result.height << ", " << colours_note(result.source)
                << ")\n";
    });
}

}  // namespace podcli
