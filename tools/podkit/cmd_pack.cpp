// podkit pack OUT.pod NAME=FILE... | --from DIR: makes a new archive from files.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>

#include "archive_writer.h"
#include "cli.h"

namespace podcli {
namespace {

namespace fs = std::filesystem;

podtool::PackEntry read_entry(const std::string& name, const std::string& file) {
    podtool::PackEntry entry{name, {}};
    std::string error;
    if (!podtool::read_file(file, entry.data, error)) fail(error);
    return entry;
}

// Every regular file below dir, named by its path relative to dir with '\' separators.
std::vector<podtool::PackEntry> entries_from_folder(const std::string& dir) {
    std::error_code error;
    if (!fs::is_directory(dir, error)) fail(dir + ": not a folder");
    std::vector<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(dir, error)) {
        if (item.is_regular_file()) files.push_back(item.path());
    }
    if (error) fail(dir + ": cannot be read (" + error.message() + ")");
    std::sort(files.begin(), files.end());
    std::vector<podtool::PackEntry> entries;
    for (const fs::path& file : files) {
        std::string name = fs::relative(file, dir).generic_string();
        std::replace(name.begin(), name.end(), '/', '\\');
        entries.push_back(read_entry(name, file.string()));
    }
    return entries;
}

}  // namespace

void add_pack_command(CLI::App& app) {
    struct Options {
        std::string out;
        std::vector<std::string> items;
        std::string folder;
        std::string comment;
        bool force = false;
    };
    auto options = std::make_shared<Options>();
    auto* command = app.add_subcommand("pack", "Make a new archive from files");
    command->add_option("OUT", options->out, "Archive to write")->required();
    command->add_option("ENTRIES", options->items,
                        "Entries as NAME=FILE, e.g. ART\\SKY.RAW=sky.raw");
    command->add_option("--from", options->folder, "Pack every file below this folder");
    command->add_option("-c,--comment", options->comment, "Header comment (at most 79 characters)");
    command->add_flag("-f,--force", options->force, "Overwrite an existing file");
    command->callback([options] {
        if (options->items.empty() == options->folder.empty()) {
            fail("pack: give either NAME=FILE entries or --from DIR");
        }
        check_overwrite(options->out, options->force);
        std::vector<podtool::PackEntry> entries;
        if (!options->folder.empty()) {
            entries = entries_from_folder(options->folder);
        }
        for (const std::string& item : options->items) {
            const size_t equals = item.find('=');
            if (equals == 0 || equals == std::string::npos || equals + 1 == item.size()) {
                fail("pack: entry " + item + " is not NAME=FILE");
            }
            entries.push_back(read_entry(item.substr(0, equals), item.substr(equals + 1)));
        }
        std::string error;
        const std::vector<uint8_t> archive =
            podtool::build_archive(options->comment, entries, error);
        if (!error.empty()) fail(options->out + ": " + error);
        if (!podtool::write_file(options->out, archive, error)) fail(error);
        std::cout << "wrote " << options->out << " (" << entries.size() << " entries, "
                  << archive.size() << " bytes)\n";
    });
}

}  // namespace podcli
