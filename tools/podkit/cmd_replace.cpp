// podkit replace ARCHIVE ENTRY FILE: gives an entry the contents of a file, or of standard input
// for "-". The entry's former data stay in the archive behind a backup record, so
// `podkit restore` undoes it.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "cli.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

// Standard input, whole; refused past the most an entry can take.
std::vector<uint8_t> read_standard_input() {
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail_system("standard input", errno);
        if (got == 0) break;
        if (data.size() + static_cast<size_t>(got) > POD_MAX_TRANSFER) {
            fail("standard input: more than 16 MiB, the most an entry can take");
        }
        data.insert(data.end(), chunk, chunk + got);
    }
    return data;
}

}  // namespace

void add_replace_command(CLI::App& app) {
    struct Options {
        std::string archive;
        std::string entry;
        std::string file;
        bool force = false;
    };
    auto options = std::make_shared<Options>();
    auto* command = add_command(app, "replace", "Replace an entry's data with a file (undoable)");
    if (!defines(*command)) return;
    command->add_option("ARCHIVE", options->archive, "Archive to change")->required();
    command->add_option("ENTRY", options->entry, "Entry by @index, name or bare file name")
        ->required();
    command->add_option("FILE", options->file, "File holding the new data; - for standard input")
        ->required();
    command->add_flag("-f,--force", options->force,
                      "Replace even when bytes behind the archive's data would be lost");
    add_quiet_flag(command);
    command->callback([options] {
        // Standard input is read before the archive is locked: a slow pipe holds nobody up.
        std::vector<uint8_t> input;
        if (options->file == "-") input = read_standard_input();
        const Archive archive = open_archive(options->archive, Access::change);
        const int16_t index = find_entry(archive, options->entry);
        const EntryInfo entry = archive.entries[static_cast<size_t>(index)];
        check_trailer(archive, options->force);

        hostkit::Status done;
        if (options->file == "-") {
            done = archive.kit->replace(index, input.empty() ? nullptr : input.data(),
                                        static_cast<int32_t>(input.size()));
        } else {
            check_path_length(options->file);
            std::error_code error;
            if (!std::filesystem::is_regular_file(options->file, error)) {
                // A path the system would not look along (a folder closed to the user) says so.
                if (error && error != std::errc::no_such_file_or_directory &&
                    error != std::errc::not_a_directory) {
                    fail_system(options->file, error.value());
                }
                fail(options->file + ": not a file that can be read");
            }
            errno = 0;
            const int32_t length = FILEGETSIZE(options->file.c_str());
            // The text of the library's code for a file it cannot open to measure names three
            // other failures too.
            if (length == POD_ERR_INVALID) {
                fail(options->file + ": cannot be opened" +
                     (errno != 0 ? " (" + system_reason(errno) + ")" : std::string()));
            }
            if (length < 0) fail(options->file, length);
            if (length > POD_MAX_TRANSFER) {
                fail(options->file + ": larger than 16 MiB, the most an entry can take");
            }
            // An empty file leaves an empty entry: a reservation of no bytes.
            done = length == 0 ? archive.kit->replace(index, nullptr, 0)
                               : archive.kit->replace_from_file(index, options->file);
        }
        if (!done.ok()) fail(archive.path, done);

        const EntryInfo& now = archive.entries[static_cast<size_t>(index)];
        notes() << "replaced " << printable(entry.name) << ": " << entry.size << " bytes at "
                << entry.offset << " -> " << now.size << " bytes at " << now.offset << '\n';
    });
}

}  // namespace podcli
