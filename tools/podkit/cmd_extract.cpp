// podkit extract ARCHIVE ENTRY... | --all [-o DIR]: writes entries to files below a folder,
// with folders taken from the entry names.
//
// Nothing below DIR is reached through a link: each folder is made and opened relative to its
// parent's descriptor without following links, and a link where a folder or a file is to go
// is refused. Every name is planned before anything is written; an entry that fails is reported
// and the others are still written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "cli.h"
#include "output.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

std::string joined(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts)
        path += (path.empty() ? "" : "/") + part;
    return path;
}

struct Target {
    const EntryInfo* entry;
    std::vector<std::string> parts;  // folders, then the file name
};

// Where each entry goes. Two entries that would land on one file, or a file where another
// entry needs a folder (A beside A\B.TXT), keep apart: the later file's name gets "~INDEX"
// (again, until it is free).
std::vector<Target> plan(const Archive& archive, const std::vector<int16_t>& indices) {
    std::vector<Target> targets;
    std::set<int16_t> planned;
    std::set<std::string> folders;
    for (const int16_t index : indices) {
        if (!planned.insert(index).second) continue;  // named twice: written once
        const EntryInfo& entry = archive.entries[static_cast<size_t>(index)];
        Target target{&entry, safe_parts(entry.name, index)};
        std::vector<std::string> folder;
        for (size_t i = 0; i + 1 < target.parts.size(); ++i) {
            folder.push_back(target.parts[i]);
            folders.insert(joined(folder));
        }
        targets.push_back(std::move(target));
    }
    // Names as stored go first; only the entries that lost theirs get a new one.
    std::set<std::string> taken;
    std::vector<bool> kept(targets.size(), false);
    for (size_t i = 0; i < targets.size(); ++i) {
        const std::string file = joined(targets[i].parts);
        kept[i] = !folders.count(file) && taken.insert(file).second;
    }
    for (size_t i = 0; i < targets.size(); ++i) {
        if (kept[i]) continue;
        Target& target = targets[i];
        std::string file = joined(target.parts);
        while (taken.count(file) || folders.count(file)) {
            target.parts.back() += "~" + std::to_string(target.entry->index);
            file = joined(target.parts);
        }
        taken.insert(file);
    }
    return targets;
}

// Folders below the target folder, each opened once, relative to its parent, never through a
// link.
class FolderTree {
public:
    FolderTree(const std::string& root, int root_fd) : root_(root) { open_[""] = root_fd; }
    ~FolderTree() {
        for (const auto& [path, fd] : open_)
            close(fd);
    }
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    std::string shown(const std::string& relative) const {
        return (std::filesystem::path(root_) / relative).string();
    }

    // The folder that holds the target's file, made where missing.
    int folder_of(const Target& target) {
        std::string path;
        int fd = open_[""];
        for (size_t i = 0; i + 1 < target.parts.size(); ++i) {
            const std::string& part = target.parts[i];
            path += (path.empty() ? "" : "/") + part;
            const auto known = open_.find(path);
            if (known != open_.end()) {
                fd = known->second;
                continue;
            }
            if (mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
                fail_system(shown(path), errno);
            }
            const int next =
                openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) {
                const int error = errno;
                struct stat link {};
                if (fstatat(fd, part.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0) {
                    if (S_ISLNK(link.st_mode))
                        fail(shown(path) + ": is a symbolic link (not followed)");
                    if (!S_ISDIR(link.st_mode)) fail(shown(path) + ": is not a folder");
                }
                fail_system(shown(path), error);
            }
            open_[path] = next;
            fd = next;
        }
        return fd;
    }

private:
    std::string root_;
    std::map<std::string, int> open_;
};

void extract(const Archive& archive, const Target& target, FolderTree& tree, bool force,
             const FileId& archive_id) {
    check_entry_place(archive, *target.entry);
    const int folder = tree.folder_of(target);
    const std::string shown = tree.shown(joined(target.parts));
    Output out(folder, target.parts.back(), shown, force, archive_id);
    copy_entry(archive, *target.entry, out);
    out.commit();
}

void draw_progress(size_t done, size_t total, const std::string& name) {
    constexpr size_t kWidth = 30;
    const size_t filled = total ? done * kWidth / total : kWidth;
    std::printf("\r[%s%s] %zu/%zu %-32.32s", std::string(filled, '#').c_str(),
                std::string(kWidth - filled, ' ').c_str(), done, total, printable(name).c_str());
    std::fflush(stdout);
}

// The target folder, made when missing; links in its own path are the user's choice.
int open_root(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail_system(folder, errno);
    return fd;
}

// Files that exist already, found before anything is written (without --force nothing is
// overwritten, so the whole command is refused).
void refuse_existing(const std::vector<Target>& targets, const std::string& folder) {
    std::vector<std::string> existing;
    for (const Target& target : targets) {
        struct stat file {};
        const std::string shown = (std::filesystem::path(folder) / joined(target.parts)).string();
        if (lstat(shown.c_str(), &file) == 0 && !S_ISDIR(file.st_mode)) existing.push_back(shown);
    }
    if (existing.empty()) return;
    std::string message = existing.front() + ": exists already (use --force to overwrite it)";
    if (existing.size() > 1) message += ", and " + std::to_string(existing.size() - 1) + " more";
    fail(message + "; nothing extracted");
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
    auto* command = add_command(app, "extract", "Write entries to files below a folder");
    if (!defines(*command)) return;
    command->add_option("ARCHIVE", options->archive, "Archive to read")->required();
    command->add_option("ENTRY", options->entries,
                        "Entries by @index, name, bare file name or pattern (ART/*.RAW)");
    command->add_flag("-a,--all", options->all, "Every entry of the archive");
    command->add_option("-o,--output", options->folder, "Folder to write into")
        ->capture_default_str();
    command->add_flag("-f,--force", options->force, "Overwrite existing files");
    add_quiet_flag(command);
    command->callback([options] {
        if (options->entries.empty() == !options->all) {
            fail_usage("extract: give either ENTRY names or --all");
        }
        const Archive archive = open_archive(options->archive);
        std::vector<int16_t> indices;
        if (options->all) {
            for (const EntryInfo& entry : archive.entries)
                indices.push_back(entry.index);
        }
        const std::vector<int16_t> named = find_entries(archive, options->entries);
        indices.insert(indices.end(), named.begin(), named.end());
        const std::vector<Target> targets = plan(archive, indices);
        if (!options->force) refuse_existing(targets, options->folder);

        const FileId archive_id = file_id(archive.path);
        FolderTree tree(options->folder, open_root(options->folder));
        const bool progress = options->all && isatty(STDOUT_FILENO) && !g_quiet;
        size_t failed = 0;
        for (size_t i = 0; i < targets.size(); ++i) {
            const std::string name = printable(targets[i].entry->name);
            if (progress) draw_progress(i, targets.size(), targets[i].entry->name);
            try {
                extract(archive, targets[i], tree, options->force, archive_id);
            } catch (const CommandError& error) {
                if (progress) std::printf("\n");
                std::cerr << "podkit: " << printable(error.what()) << '\n';
                ++failed;
                continue;
            }
            if (!progress) {
                notes() << name << " -> " << printable(tree.shown(joined(targets[i].parts)))
                        << '\n';
            }
        }
        if (progress) {
            draw_progress(targets.size(), targets.size(), "");
            std::printf("\n");
        }
        const size_t written = targets.size() - failed;
        notes() << "extracted " << written << (written == 1 ? " entry" : " entries") << " to "
                << printable(options->folder) << '\n';
        if (failed > 0) {
            fail(std::to_string(failed) + " of " + std::to_string(targets.size()) +
                 (targets.size() == 1 ? " entry" : " entries") + " not extracted");
        }
    });
}

}  // namespace podcli
