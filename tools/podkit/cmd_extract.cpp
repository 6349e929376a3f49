// podkit extract ARCHIVE ENTRY... | --all [-o DIR]: writes entries to files below a folder,
// with folders taken from the entry names.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "cli.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

namespace fs = std::filesystem;

// The entry's name as a path that stays below the target folder whatever the name says: a
// drive letter and leading separators are dropped, and so are empty, "." and ".." parts.
fs::path safe_relative(const std::string& name, int16_t index) {
    std::string rest = name;
    if (rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':') {
        rest.erase(0, 2);
    }
    fs::path relative;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find_first_of("\\/", start);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..") relative /= part;
        start = end + 1;
    }
    if (relative.empty()) relative = "entry-" + std::to_string(index);
    return relative;
}

struct Target {
    const EntryInfo* entry;
    fs::path file;
};

// Where each entry goes. Two entries that would land on the same file keep apart: the later
// one's file name gets "~INDEX". Nothing is written before every target has been checked.
std::vector<Target> plan(const Archive& archive, const std::vector<int16_t>& indices,
                         const fs::path& folder, bool force) {
    std::vector<Target> targets;
    std::map<fs::path, int16_t> taken;
    std::set<int16_t> planned;
    for (const int16_t index : indices) {
        if (!planned.insert(index).second) continue;  // named twice: written once
        const EntryInfo& entry = archive.entries[static_cast<size_t>(index)];
        fs::path file = folder / safe_relative(entry.name, index);
        if (taken.count(file)) file += "~" + std::to_string(index);
        taken.emplace(file, index);
        check_path_length(file.string());
        std::error_code error;
        if (fs::exists(file, error) && fs::equivalent(file, archive.path, error)) {
            fail(file.string() + ": is the archive itself");
        }
        check_overwrite(file.string(), force);
        targets.push_back({&entry, file});
    }
    return targets;
}

void extract(const Target& target, int32_t archive_length) {
    std::error_code error;
    fs::create_directories(target.file.parent_path(), error);
    if (error) {
        fail(target.file.parent_path().string() + ": cannot be made (" + error.message() + ")");
    }
    const EntryInfo& entry = *target.entry;
    if (entry.size == 0) {
        // The library exports no empty entry; an empty file says the same.
        std::ofstream empty(target.file, std::ios::binary | std::ios::trunc);
        if (!empty) fail(target.file.string() + ": cannot be written");
        return;
    }
    if (static_cast<int64_t>(entry.offset) + entry.size > archive_length) {
        std::cerr << "podkit: warning: " << entry.name
                  << ": its data run past the end of the archive; the missing bytes are zero\n";
    }
    const int16_t result = PODSAVEENTRY(target.file.c_str(), entry.index);
    if (result < 0) fail(entry.name + " -> " + target.file.string(), result);
}

void draw_progress(size_t done, size_t total, const std::string& name) {
    constexpr size_t kWidth = 30;
    const size_t filled = total ? done * kWidth / total : kWidth;
    std::printf("\r[%s%s] %zu/%zu %-32.32s", std::string(filled, '#').c_str(),
                std::string(kWidth - filled, ' ').c_str(), done, total, name.c_str());
    std::fflush(stdout);
}

}  // namespace

void add_extract_command(CLI::App& app) {
    struct Options {
        std::string archive;
        std::vector<std::string> entries;
        bool all = false;
        std::string folder = ".";
        bool force = false;
    };
    auto options = std::make_shared<Options>();
    auto* command = app.add_subcommand("extract", "Write entries to files below a folder");
    command->add_option("ARCHIVE", options->archive, "Archive to read")->required();
    command->add_option("ENTRY", options->entries,
                        "Entries by @index, name, bare file name or pattern (ART/*.RAW)");
    command->add_flag("-a,--all", options->all, "Every entry of the archive");
    command->add_option("-o,--output", options->folder, "Folder to write into")
        ->capture_default_str();
    command->add_flag("-f,--force", options->force, "Overwrite existing files");
    command->callback([options] {
        if (options->entries.empty() == !options->all) {
            fail("extract: give either ENTRY names or --all");
        }
        const Archive archive = open_archive(options->archive);
        std::vector<int16_t> indices;
        if (options->all) {
            for (const EntryInfo& entry : archive.entries)
                indices.push_back(entry.index);
        }
        const std::vector<int16_t> named = find_entries(archive, options->entries);
        indices.insert(indices.end(), named.begin(), named.end());
        const std::vector<Target> targets = plan(archive, indices, options->folder, options->force);

        const int32_t archive_length = FILEGETSIZE(archive.path.c_str());
        const bool progress = options->all && isatty(STDOUT_FILENO);
        for (size_t i = 0; i < targets.size(); ++i) {
            if (progress) draw_progress(i, targets.size(), targets[i].entry->name);
            extract(targets[i], archive_length);
            if (!progress) {
                std::cout << targets[i].entry->name << " -> " << targets[i].file.string() << '\n';
            }
        }
        if (progress) {
            draw_progress(targets.size(), targets.size(), "");
            std::printf("\n");
        }
        std::cout << "extracted " << targets.size() << (targets.size() == 1 ? " entry" : " entries")
                  << " to " << options->folder << '\n';
    });
}

}  // namespace podcli
