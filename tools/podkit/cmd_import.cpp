// podkit import ARCHIVE ENTRY FILE.bmp: replaces a raw picture entry with an 8-bit BMP file,
// its colours fitted to the palette. The former picture stays in the archive behind a backup
// record.
#include <iostream>
#include <memory>

#include "cli.h"
#include "input_file.h"
#include "picture_host.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace podcli {

void add_import_command(CLI::App& app) {
    struct Options {
        std::string archive, entry, bmp;
        PaletteChoice palette;
        bool force = false;
    };
    auto options = std::make_shared<Options>();
    auto* command = app.add_subcommand("import", "Replace a raw picture entry with a BMP file");
    command->add_option("ARCHIVE", options->archive, "Archive to change")->required();
    command->add_option("ENTRY", options->entry, "Picture entry (@index or name)")->required();
    command->add_option("FILE", options->bmp, "8-bit BMP file of the entry's size")->required();
    add_palette_options(command, options->palette);
    command->add_flag("-f,--force", options->force,
                      "Import even when bytes behind the archive's data would be lost");
    command->callback([options] {
        const Archive archive = open_archive(options->archive, Access::change);
        const int16_t index = find_entry(archive, options->entry);
        check_trailer(archive, options->force);
        const InputFile bmp(options->bmp);  // a regular file: a pipe would hold the lock for ever
        apply_palette(archive, options->palette);
        const int16_t result = PODREPLACEENTRYPIC(options->bmp.c_str(), index);
        if (result == POD_ERR_DIMS) {
            const EntryInfo& entry = archive.entries[static_cast<size_t>(index)];
            fail(options->bmp + ": " + HOSTRESULTTEXT(result) + " for " + entry.name + " (" +
                 std::to_string(entry.size) + " bytes) (" + std::to_string(result) + ")");
        }
        if (result < 0) fail(options->bmp, result);
        std::cout << "imported " << printable(options->bmp) << " into "
                  << printable(archive.entries[static_cast<size_t>(index)].name) << '\n';
    });
}

}  // namespace podcli
