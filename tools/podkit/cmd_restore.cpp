// podkit restore ARCHIVE ENTRY [--all]: undoes the entry's last replacement, or all of them.
#include <iostream>
#include <memory>

#include "cli.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

// One restore step: true when the entry went back one replacement, false when it holds its
// first data.
bool restore_once(const Archive& archive, const EntryInfo& entry) {
    const int16_t result = PODRESTOREENTRY(entry.index);
    if (result == POD_ERR_INVALID) {
        fail(archive.path + ": the backup record in front of " + entry.name +
             " belongs to another entry (-22)");
    }
    if (result < 0) fail(archive.path, result);
    return result == 1;
}

}  // namespace

void add_restore_command(CLI::App& app) {
    struct Options {
        std::string archive;
        std::string entry;
        bool all = false;
    };
    auto options = std::make_shared<Options>();
    auto* command = app.add_subcommand("restore", "Undo the last replacement of an entry");
    command->add_option("ARCHIVE", options->archive, "Archive to change")->required();
    command->add_option("ENTRY", options->entry, "Entry by name or @index")->required();
    command->add_flag("-a,--all", options->all, "Undo every replacement: back to the first data");
    command->callback([options] {
        const Archive archive = open_archive(options->archive);
        const EntryInfo& entry =
            archive.entries[static_cast<size_t>(find_entry(archive, options->entry))];
        int32_t offset = entry.offset, size = entry.size;
        long steps = 0;
        while (restore_once(archive, entry)) {
            ++steps;
            const int32_t former = offset;
            PODGETDIRENTRY(&offset, &size, entry.index);
            if (!options->all) break;
            // Every genuine record points lower than the data behind it; one that does not
            // would keep this loop going for ever.
            if (offset >= former) {
                fail(archive.path + ": the backup chain of " + entry.name + " loops");
            }
        }
        if (steps == 0) {
            if (!options->all) fail(entry.name + ": nothing to restore (it holds its first data)");
            std::cout << printable(entry.name) << " holds its first data: " << size << " bytes at "
                      << offset << '\n';
            return;
        }
        std::cout << "restored " << printable(entry.name) << ' ' << steps
                  << (steps == 1 ? " step" : " steps") << " back: " << size << " bytes at "
                  << offset << '\n';
    });
}

}  // namespace podcli
