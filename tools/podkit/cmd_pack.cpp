// podkit pack OUT.pod NAME=FILE... | --from DIR: makes a new archive from files. Each file is
// measured first and then streamed into place, so memory does not grow with the input.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli.h"
#include "input_file.h"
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
    fs::recursive_directory_iterator walk(dir, error), end;
    for (; !error && walk != end; walk.increment(error)) {
        const fs::directory_entry& item = *walk;
        const fs::file_status status = item.symlink_status(error);
        if (error) break;
        if (fs::is_symlink(status)) {
            skip(item.path(), "a symbolic link, not followed");
        } else if (fs::is_regular_file(status)) {
            std::string name = fs::relative(item.path(), dir).generic_string();
            std::replace(name.begin(), name.end(), '/', '\\');
            items.push_back({name, item.path().string()});
        } else if (!fs::is_directory(status)) {
            skip(item.path(), "not a regular file");
        }
    }
    if (error) fail(dir + ": cannot be read (" + error.message() + ")");
    if (items.empty()) {
        fail(dir + ": no regular files to pack" +
             (skipped ? " (" + std::to_string(skipped) + " skipped)" : std::string()));
    }
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return a.name < b.name; });
    return items;
}

// The files, opened one at a time as the writer reaches them; each must still be the size it
// was measured at.
class Sources {
public:
    Sources(const std::vector<Item>& items, bool no_links) : items_(items), no_links_(no_links) {}

    int64_t read(size_t entry, int64_t at, uint8_t* buffer, size_t count) {
        if (!open_ || entry != current_) {
            open_.reset();
            open_ = std::make_unique<InputFile>(items_[entry].file, no_links_);
            current_ = entry;
        }
        return open_->read_at(at, buffer, count);
    }

private:
    const std::vector<Item>& items_;
    bool no_links_;
    std::unique_ptr<InputFile> open_;
    size_t current_ = 0;
};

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
    auto* command = app.add_subcommand(
        "pack", "Make a new archive from files (at most 1024 entries of up to 16 MiB each)");
    command->add_option("OUT", options->out, "Archive to write")->required();
    command->add_option("ENTRIES", options->items,
                        "Entries as NAME=FILE, e.g. ART\\SKY.RAW=sky.raw");
    command->add_option("--from", options->folder,
                        "Pack every regular file below this folder (links are skipped)");
    command->add_option("-c,--comment", options->comment, "Header comment (at most 79 characters)");
    command->add_flag("-f,--force", options->force, "Overwrite an existing file");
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
            items.push_back({item.substr(0, equals), item.substr(equals + 1)});
        }

        NewArchive archive;
        archive.header = pod::new_header(options->comment);
        for (const Item& item : items) {
            const InputFile file(item.file, from_folder);
            archive.entries.push_back({item.name, file.size()});
            archive.sources.push_back(item.file);
        }
        auto sources = std::make_shared<Sources>(items, from_folder);
        archive.read = [sources](size_t entry, int64_t at, uint8_t* buffer, size_t count) {
            return sources->read(entry, at, buffer, count);
        };
        const int64_t length =
            write_new_archive(options->out, options->force, archive, pod::NameCheck::new_names);
        std::cout << "wrote " << options->out << " (" << items.size() << " entries, " << length
                  << " bytes)\n";
    });
}

}  // namespace podcli
