// podkit replace ARCHIVE ENTRY FILE: gives an entry the contents of a file. The entry's former
// data stay in the archive behind a backup record, so `podkit restore` undoes it.
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli.h"
#include "podkit/podkit.h"

namespace podcli {

void add_replace_command(CLI::App& app) {
    struct Options {
        std::string archive;
        std::string entry;
        std::string file;
        bool force = false;
    };
    auto options = std::make_shared<Options>();
    auto* command = app.add_subcommand("replace", "Replace an entry's data with a file (undoable)");
    command->add_option("ARCHIVE", options->archive, "Archive to change")->required();
    command->add_option("ENTRY", options->entry, "Entry by name or @index")->required();
    command->add_option("FILE", options->file, "File holding the new data")->required();
    command->add_flag("-f,--force", options->force,
                      "Replace even when bytes behind the archive's data would be lost");
    command->callback([options] {
        const Archive archive = open_archive(options->archive, Access::change);
        const int16_t index = find_entry(archive, options->entry);
        const EntryInfo& entry = archive.entries[static_cast<size_t>(index)];
        check_trailer(archive, options->force);

        check_path_length(options->file);
        std::error_code error;
        if (!std::filesystem::is_regular_file(options->file, error)) {
            fail(options->file + ": not a file that can be read");
        }
        const int32_t length = FILEGETSIZE(options->file.c_str());
        if (length < 0) fail(options->file, length);
        if (length > POD_MAX_TRANSFER) {
            fail(options->file + ": larger than 16 MiB, the most an entry can take");
        }
        // An empty file leaves an empty entry: a reservation of no bytes.
        const int16_t result = length == 0 ? PODREPLACEENTRYDTA(index, nullptr, 0)
                                           : PODREPLACEENTRY(options->file.c_str(), index);
        if (result < 0) fail(archive.path, result);

        int32_t offset = 0, size = 0;
        PODGETDIRENTRY(&offset, &size, index);
        std::cout << "replaced " << printable(entry.name) << ": " << entry.size << " bytes at "
                  << entry.offset << " -> " << size << " bytes at " << offset << '\n';
    });
}

}  // namespace podcli
