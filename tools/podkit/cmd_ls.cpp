// podkit ls ARCHIVE: the directory as the library lists it, a sizes list and a names list side
// by side, filtered by directory and extension as PODLISTDIR filters.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "cli.h"
#include "host_list.h"
#include "json.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

struct Options {
    std::string path;
    std::string dir;
    std::string ext;
    bool sort = false;
    bool json = false;
};

// Columns of the names row: name 0 to 7, extension 9 to 11, directory from 14.
std::string column(const std::string& row, size_t from, size_t count) {
    if (from >= row.size()) return {};
    std::string text = row.substr(from, count);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

void print_json(const Archive& archive, const HostList& names) {
    const char* separator = "\n ";
    std::cout << "[";
    const intptr_t rows = names.count();
    for (intptr_t row = 0; row < rows; ++row) {
        const intptr_t index = names.data(row);
        if (index < 0 || static_cast<size_t>(index) >= archive.entries.size()) continue;
        const EntryInfo& entry = archive.entries[static_cast<size_t>(index)];
        const std::string text = names.text(row);
        std::cout << separator << "{\"index\": " << entry.index
                  << ", \"name\": " << json_string(column(text, 0, 8))
                  << ", \"extension\": " << json_string(column(text, 9, 3))
                  << ", \"directory\": " << json_string(text.size() > 14 ? text.substr(14) : "")
                  << ", \"offset\": " << entry.offset << ", \"size\": " << entry.size
                  << ", \"path\": " << json_string(entry.name) << "}";
        separator = ",\n ";
    }
    std::cout << (separator[0] == ',' ? "\n]\n" : "]\n");
}

void print_table(const HostList& sizes, const HostList& names) {
    const intptr_t rows = std::max(sizes.count(), names.count());
    size_t width = 4;
    for (intptr_t row = 0; row < rows; ++row)
        width = std::max(width, sizes.text(row).size());
    const int w = static_cast<int>(width);
    std::printf("%*s  %s\n", w, "size", "name     ext  directory");
    for (intptr_t row = 0; row < rows; ++row) {
        std::printf("%*s  %s\n", w, printable(sizes.text(row)).c_str(),
                    printable(names.text(row)).c_str());
    }
}

}  // namespace

void add_ls_command(CLI::App& app) {
    auto options = std::make_shared<Options>();
    auto* command = app.add_subcommand("ls", "List an archive's entries as the library lists them");
    command->add_option("ARCHIVE", options->path, "Archive to read")->required();
    command->add_option("--dir", options->dir,
                        "Only entries in this directory, e.g. ART or ART/TEX (not those below it)");
    command->add_option("--ext", options->ext, "Only entries with this extension, without the dot");
    command->add_flag("--sort", options->sort, "Let the sizes list sort its rows (as text)");
    command->add_flag("--json", options->json,
                      "Print index, name, extension, directory, offset and size per entry");
    command->callback([options] {
        const Archive archive = open_archive(options->path);
        std::string dir = options->dir;
        std::replace(dir.begin(), dir.end(), '/', '\\');

        HostList sizes(options->sort);
        HostList names(false);
        const int16_t listed =
            PODLISTDIR(sizes.handle(), names.handle(), dir.c_str(), options->ext.c_str());
        if (listed < 0) fail(archive.path, listed);

        if (options->json) {
            print_json(archive, names);
            return;
        }
        print_table(sizes, names);
        std::cout << listed << " of " << archive.entries.size() << " entries listed\n";
    });
}

}  // namespace podcli
