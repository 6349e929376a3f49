// podkit restore ARCHIVE ENTRY [--all] | ARCHIVE --all: undoes the entry's last replacement,
// all of its replacements, or every replacement of every entry (newest first), which gives
// back the archive byte for byte as it was before its first replacement.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>

#include "cli.h"
#include "hostkit/findings.h"
#include "input_file.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

// One restore step of the library; fails unless it went back one replacement.
void restore_step(const Archive& archive, const EntryInfo& entry, long done) {
    const int16_t result = PODRESTOREENTRY(entry.index);
    if (result == 1) return;
    const std::string undone =
        done > 0 ? " (after " + std::to_string(done) + " steps undone)" : std::string();
    if (result == 0) {
        fail(archive.path + ": " + printable(entry.name) + " has no backup record any more" +
             undone);
    }
    if (result == POD_ERR_INVALID) {
        fail(archive.path + ": the backup record in front of " + printable(entry.name) +
             " belongs to another entry" + undone);
    }
    fail_export(archive.path + undone, result);
}

int32_t offset_of(const EntryInfo& entry) {
    int32_t offset = 0, size = 0;
    PODGETDIRENTRY(&offset, &size, entry.index);
    return offset;
}

void restore_entry(const Archive& archive, const EntryInfo& entry, bool all) {
    const InputFile file(archive.path);
    const pod::Chain chain = pod::walk_chain(file.reader(), entry.index, entry.offset);
    const std::string problem = hostkit::chain_problem(chain);
    // A single step needs only the record in front of the current data to be sound.
    if (!problem.empty() && (all || chain.steps.empty())) {
        fail(archive.path + ": " + printable(entry.name) + ": " + problem + "; nothing restored");
    }
    if (chain.steps.empty()) {
        if (all) {
            notes() << printable(entry.name) << " holds its first data: " << entry.size
                    << " bytes at " << entry.offset << '\n';
            return;
        }
        fail(printable(entry.name) + ": nothing to restore (it holds its first data)");
    }
    const long steps = all ? static_cast<long>(chain.steps.size()) : 1;
    for (long done = 0; done < steps; ++done)
        restore_step(archive, entry, done);
    int32_t offset = 0, size = 0;
    PODGETDIRENTRY(&offset, &size, entry.index);
    notes() << "restored " << printable(entry.name) << ' ' << steps
            << (steps == 1 ? " step" : " steps") << " back: " << size << " bytes at " << offset
            << '\n';
}

// Every chain must be sound before anything changes; then the records are undone from the
// highest place down, which is newest first: each replacement writes its record above every
// record still in use.
void restore_archive(const Archive& archive) {
    const InputFile file(archive.path);
    struct Step {
        int32_t at;
        int16_t entry;
    };
    std::vector<Step> steps;
    size_t entries = 0;
    for (const EntryInfo& entry : archive.entries) {
        const pod::Chain chain = pod::walk_chain(file.reader(), entry.index, entry.offset);
        const std::string problem = hostkit::chain_problem(chain);
        if (!problem.empty()) {
            fail(archive.path + ": " + printable(entry.name) + ": " + problem +
                 "; nothing restored");
        }
        for (const pod::ChainStep& step : chain.steps)
            steps.push_back({step.at, entry.index});
        entries += chain.steps.empty() ? 0 : 1;
    }
    if (steps.empty()) {
        notes() << "no entry of " << printable(archive.path) << " has been replaced\n";
        return;
    }
    std::sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.at > b.at; });
    long done = 0;
    for (const Step& step : steps) {
        const EntryInfo& entry = archive.entries[static_cast<size_t>(step.entry)];
        // Records of two chains in one place would mean a damaged archive: stop before it.
        if (offset_of(entry) != step.at + POD_BACKUP_RECORD_SIZE) {
            fail(archive.path + ": the backup records of " + printable(entry.name) +
                 " are out of order (after " + std::to_string(done) + " steps undone)");
        }
        restore_step(archive, entry, done);
        ++done;
    }
    notes() << "restored " << printable(archive.path) << ": " << done
            << (done == 1 ? " replacement" : " replacements") << " of " << entries
            << (entries == 1 ? " entry" : " entries")
            << " undone; the archive is as before its first replacement\n";
}

}  // namespace

void add_restore_command(CLI::App& app) {
    struct Options {
        std::string archive;
        std::string entry;
        bool all = false;
        bool force = false;
    };
    auto options = std::make_shared<Options>();
    auto* command = add_command(
        app, "restore", "Undo the last replacement of an entry, or every replacement (--all)");
    if (!defines(*command)) return;
    command->add_option("ARCHIVE", options->archive, "Archive to change")->required();
    command->add_option(
        "ENTRY", options->entry,
        "Entry by @index, name or bare file name; without it, --all restores every entry");
    command->add_flag("-a,--all", options->all,
                      "Undo every replacement: of ENTRY, or of the whole archive, newest first");
    command->add_flag("-f,--force", options->force,
                      "Restore also when bytes behind the end of data would be cut away");
    add_quiet_flag(command);
    command->callback([options] {
        if (options->entry.empty() && !options->all) {
            fail_usage(
                "restore: give an ENTRY, or --all for every entry (see podkit restore --help)");
        }
        const Archive archive = open_archive(options->archive, Access::change);
        // A restore cuts the archive at its end of data, and a trailer with it.
        check_trailer(archive, options->force);
        if (options->entry.empty()) {
            restore_archive(archive);
            return;
        }
        const EntryInfo& entry =
            archive.entries[static_cast<size_t>(find_entry(archive, options->entry))];
        restore_entry(archive, entry, options->all);
    });
}

}  // namespace podcli
