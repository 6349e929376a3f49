// podkit info ARCHIVE: the header comment, the entry count and every entry's place and name.
#include <cstdio>
#include <iostream>
#include <memory>

#include "cli.h"

namespace podcli {

void add_info_command(CLI::App& app) {
    auto path = std::make_shared<std::string>();
    auto* command = app.add_subcommand("info", "Show an archive's header and directory");
    command->add_option("ARCHIVE", *path, "Archive to read")->required();
    command->callback([path] {
        const Archive archive = open_archive(*path);
        std::cout << "archive: " << printable(archive.path) << '\n'
                  << "comment: " << printable(archive.comment) << '\n'
                  << "entries: " << archive.entries.size() << '\n';
        if (const int64_t trailer = trailer_length(archive)) {
            std::cout << "trailer: " << trailer << " bytes behind the end of the data\n";
        }
        std::printf("%5s %10s %10s  %s\n", "index", "offset", "size", "name");
        for (const EntryInfo& entry : archive.entries) {
            std::printf("%5d %10ld %10ld  %s\n", entry.index, static_cast<long>(entry.offset),
                        static_cast<long>(entry.size), printable(entry.name).c_str());
        }
    });
}

}  // namespace podcli
