// podkit extract ARCHIVE ENTRY... | --all [-o DIR]: writes entries to files below a folder,
// with folders taken from the entry names.
//
// Nothing below DIR is reached through a link: a link where a folder or a file is to go is
// refused (folder_tree.h, one way per system). Every name is planned before anything is
// written (hostkit/extract_plan.h); an entry that fails is reported and the others are still
// written.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "folder_tree.h"
#include "hostkit/extract_plan.h"
#include "output.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

// One entry and where it goes (the host kit's extract plan).
struct Target {
    const EntryInfo* entry;
    std::vector<std::string> parts;  // folders, then the file name
};

// Where each entry goes, planned by the host kit with the file system's way of telling names
// apart (folder_tree.h).
std::vector<Target> plan(const Archive& archive, const std::vector<int16_t>& indices) {
    std::vector<Target> targets;
    for (hostkit::ExtractTarget& planned :
         hostkit::plan_extract(archive.entries, indices, name_key)) {
        targets.push_back(
            {&archive.entries[static_cast<size_t>(planned.index)], std::move(planned.parts)});
    }
    return targets;
}

// Writes the entry's file beside its target; the batch puts it in place with the others.
void extract(const Archive& archive, const Target& target, FolderTree& tree, bool force,
             const FileId& archive_id, OutputBatch& batch) {
    check_entry_place(archive, *target.entry);
    std::unique_ptr<Output> out = tree.output(target.parts, force, archive_id);
    copy_entry(archive, *target.entry, *out);
    batch.add(std::move(out));
}

void draw_progress(size_t done, size_t total, const std::string& name) {
    constexpr size_t kWidth = 30;
    const size_t filled = total ? done * kWidth / total : kWidth;
    std::printf("\r[%s%s] %zu/%zu %-32.32s", std::string(filled, '#').c_str(),
                std::string(kWidth - filled, ' ').c_str(), done, total, printable(name).c_str());
    flush_standard_output();
}

// Files that exist already, found before anything is written (without --force nothing is
// overwritten, so the whole command is refused).
void refuse_existing(const std::vector<Target>& targets, const std::string& folder) {
    std::vector<std::string> existing;
    for (const Target& target : targets) {
        const std::string shown = shown_below(folder, target.parts);
        if (occupied(shown)) existing.push_back(shown);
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
        FolderTree tree(options->folder);
        const bool progress = options->all && isatty(STDOUT_FILENO) && !g_quiet;
        size_t failed = 0;
        const auto report = [&](const std::string& message) {
            std::cerr << "podkit: " << printable(message) << '\n';
            ++failed;
        };
        // Every file is written first and all are put in place together, so that the disk is
        // waited for once, not once per file.
        OutputBatch batch;
        for (size_t i = 0; i < targets.size(); ++i) {
            if (progress) draw_progress(i, targets.size(), targets[i].entry->name);
            try {
                extract(archive, targets[i], tree, options->force, archive_id, batch);
            } catch (const CommandError& error) {
                if (progress) std::printf("\n");
                report(error.what());
            }
        }
        if (progress) {
            draw_progress(targets.size(), targets.size(), "");
            std::printf("\n");
        }
        // Bytes of an archive that another program changed meanwhile go nowhere.
        check_unchanged(archive);
        std::map<std::string, const Target*> by_shown;
        for (const Target& target : targets)
            by_shown[tree.shown(target.parts)] = &target;
        batch.commit(
            [&](const Output& out) {
                const Target* target = by_shown[out.shown()];
                if (!progress && target) {
                    notes() << printable(target->entry->name) << " -> " << printable(out.shown())
                            << '\n';
                }
            },
            [&](const Output&, const std::string& message) { report(message); });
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
