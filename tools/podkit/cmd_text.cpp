// podkit text ARCHIVE ENTRY: a text entry's lines, as PODSHOWTEXT puts them into a list box.
#include <iostream>
#include <memory>
#include <string>

#include "cli.h"
#include "host_list.h"
#include "podkit/podkit.h"

namespace podcli {

// Registers the `text` command, whose callback opens the archive, resolves the entry to its index,
// has the library fill a host list and prints that list row by row.
void add_text_command(CLI::App& app) {
    struct Options {
        std::string path;
        std::string entry;
    };
    auto options = std::make_shared<Options>();
    auto* command = add_command(app, "text", "Print a text entry line by line");
    if (!defines(*command)) return;
    command->add_option("ARCHIVE", options->path, "Archive to read")->required();
    command->add_option("ENTRY", options->entry, "Entry: @index, name or bare file name")
        ->required();
    command->callback([options] {
        const Archive archive = open_archive(options->path);
        const int16_t index = find_entry(archive, options->entry);
        HostList lines(false);
        const int16_t shown = PODSHOWTEXT(lines.handle(), index);
        // A negative result is an error code; it is reported before the first line is printed, so
        // a failed call puts no part of the text on standard output.
        if (shown < 0) fail(archive.path, shown);
        const intptr_t rows = lines.count();
        for (intptr_t row = 0; row < rows; ++row)
            std::cout << lines.text(row) << '\n';
    });
}

}  // namespace podcli
