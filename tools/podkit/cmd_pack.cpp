// podkit pack OUT.pod NAME=FILE... | --from DIR: makes a new archive from files. Each file is
// measured first and then streamed into place, so memory does not grow with the input.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli.h"
#include "console.h"
#include "new_archive.h"

namespace podcli {
namespace {

namespace fs = std::filesystem;

struct Item {
    std::string name;  // the entry's name
    std::string file;
};

// Every regular file below dir, named by its path relative to dir with '\' separators. Links
// are never followed, neither to files nor to folders; each skipped path is told on stderr.
std::vector<Item> items_from_folder(const std::string& dir) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(dir, error))) fail(dir + ": not a folder");
    std::vector<Item> items;
    size_t skipped = 0;
    const auto skip = [&](const fs::path& path, const char* why) {
        std::cerr << "podkit: skipped " << path.string() << ": " << why << '\n';
        ++skipped;
    };
    // Where a step of the walk fails: the folder it was to enter, else the folder it reads.
    fs::path reading = dir;
    fs::recursive_directory_iterator walk(dir, error), end;
    for (; !error && walk != end; walk.increment(error)) {
        const fs::directory_entry& item = *walk;
        reading = item.path().parent_path();
        // The entry's type as the folder listing gave it, so that most files cost no status
        // query of their own; each file is opened without following links later anyway.
        const bool link = item.is_symlink(error);
        const bool regular = !error && !link && item.is_regular_file(error);
        const bool folder = !error && !link && !regular && item.is_directory(error);
        if (error) break;
        if (link) {
            skip(item.path(), "a symbolic link, not followed");
        } else if (regular) {
            // The walk builds each path on dir, so the lexical step is exact and, unlike
            // fs::relative, asks the system nothing about every folder on the way.
            std::string name = item.path().lexically_relative(dir).generic_string();
            std::replace(name.begin(), name.end(), '/', '\\');
            items.push_back({name, item.path().string()});
        } else if (folder) {
            reading = item.path();
        } else {
            skip(item.path(), "not a regular file");
        }
    }
    if (error) {
        fail_folder_walk(reading.string(), error);
    }
    if (items.empty()) {
        fail(dir + ": no regular files to pack" +
             (skipped ? " (" + std::to_string(skipped) + " skipped)" : std::string()));
    }
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return a.name < b.name; });
    return items;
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
    auto* command = add_command(
        app, "pack", "Make a new archive from files (at most 1024 entries of up to 16 MiB each)");
    if (!defines(*command)) return;
    command->add_option("OUT", options->out, "Archive to write")->required();
    command->add_option("ENTRIES", options->items,
                        "Entries as NAME=FILE, e.g. ART\\SKY.RAW=sky.raw");
    command->add_option("--from", options->folder,
                        "Pack every regular file below this folder (links are skipped)");
    command->add_option("-c,--comment", options->comment, "Header comment (at most 79 characters)");
    command->add_flag("-f,--force", options->force, "Overwrite an existing file");
    add_quiet_flag(command);
    command->callback([options] {
        if (options->items.empty() == options->folder.empty()) {
            fail_usage("pack: give either NAME=FILE entries or --from DIR");
        }
        std::vector<Item> items;
        const bool from_folder = !options->folder.empty();
        if (from_folder) items = items_from_folder(options->folder);
        for (const std::string& item : options->items) {
            const size_t equals = item.find('=');
            if (equals == 0 || equals == std::string::npos || equals + 1 == item.size()) {
                fail_usage("pack: entry " + item + " is not NAME=FILE");
            }
            items.push_back({stored_name(item.substr(0, equals)), item.substr(equals + 1)});
        }

        NewArchive archive(pod::new_header(options->comment));
        for (const Item& item : items)
            archive.add_file(item.name, item.file, from_folder);
        const int64_t length =
            archive.write(options->out, options->force, {}, pod::NameCheck::new_names);
        notes() << "wrote " << printable(options->out) << " (" << items.size() << " entries, "
                << length << " bytes)\n";
    });
}

}  // namespace podcli
