// podkit info ARCHIVE: the header comment, the entry count and every entry's place and name.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "cli.h"
#include "json.h"

namespace podcli {
namespace {

// info --json: {"archive", "comment", "trailer" (bytes behind the end of the data), "entries":
// [{"index", "offset", "size", "path"}]}. The entries' fields are those of ls --json.
void print_json(const Archive& archive) {
    // The trailer is written even when it is 0, so the key is present for every archive; the text
    // form leaves its line out then.
    std::cout << "{\"archive\": " << json_string(archive.path)
              << ", \"comment\": " << json_string(archive.comment)
              << ", \"trailer\": " << trailer_length(archive) << ", \"entries\": [";
    // The first entry gets only a line break, each later one a comma before it, so no comma
    // follows the last.
    const char* separator = "\n ";
    for (const EntryInfo& entry : archive.entries) {
        std::cout << separator << "{\"index\": " << entry.index << ", \"offset\": " << entry.offset
                  << ", \"size\": " << entry.size << ", \"path\": " << json_string(entry.name)
                  << "}";
        separator = ",\n ";
    }
    // Without entries the loop wrote nothing, and the bracket closes on the same line as [].
    std::cout << (archive.entries.empty() ? "]}\n" : "\n]}\n");
}

}  // namespace

void add_info_command(CLI::App& app) {
    struct Options {
        std::string path;
        bool json = false;
    };
    // Shared with the callback, which runs once the command line has been parsed and this
    // function's own variables are gone.
    auto options = std::make_shared<Options>();
    auto* command = add_command(app, "info", "Show an archive's header and directory");
    if (!defines(*command)) return;
    command->add_option("ARCHIVE", options->path, "Archive to read")->required();
    command->add_flag("--json", options->json,
                      "Print archive, comment, trailer and the entries (index, offset, size, "
                      "path, as ls --json) as JSON");
    command->callback([options] {
        const Archive archive = open_archive(options->path);
        if (options->json) {
            print_json(archive);
            return;
        }
        std::cout << "archive: " << printable(archive.path) << '\n'
                  << "comment: " << printable(archive.comment) << '\n'
                  << "entries: " << archive.entries.size() << '\n';
        // Zero skips the whole line, and the search for an unfinished replacement with it.
        if (const int64_t trailer = trailer_length(archive)) {
            std::cout << "trailer: " << trailer << " bytes behind the end of the data";
            const pod::Unfinished unfinished = unfinished_left(archive);
            if (unfinished.found) {
                // The entry number is used only when one was found. at() checks it against the
                // directory: a negative number becomes a huge size_t and throws std::out_of_range,
                // where [] would read outside the vector.
                std::cout << ", left by an unfinished replacement of "
                          << printable(
                                 archive.entries.at(static_cast<size_t>(unfinished.entry)).name)
                          << " (the next change reclaims them)";
            }
            // Ends the line for both forms, with and without the note on the unfinished
            // replacement.
            std::cout << '\n';
        }
        // The heading's column widths have to match the rows of append_entry_row. An archive
        // without entries still prints the heading.
        std::string rows = "index     offset       size  name\n";
        for (const EntryInfo& entry : archive.entries)
            append_entry_row(rows, entry);
        print(rows);
    });
}

}  // namespace podcli
