// podkit cat ARCHIVE ENTRY...: writes the entries' bytes to standard output, one after the
// other, for pipes and scripts.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "cli.h"
#include "hostkit/file.h"

namespace podcli {
namespace {

// Copies `count` bytes at `offset` of the archive to standard output; fails when the archive
// ends first.
void copy_out(const hostkit::ReadFile& file, int64_t offset, int64_t count) {
    bool writing = false;
    const int64_t copied = count == 0 ? 0 : file.copy_to(offset, count, STDOUT_FILENO, writing);
    if (copied < 0) fail_system(writing ? kStandardOutput : file.path(), errno);
    if (copied < count) fail(file.path() + ": shorter than when it was measured");
}

// Writes the entries' bytes in order. Entries that lie back to back in the archive go out in one
// copy; of an entry whose data run past the archive's end, the bytes that are there go out,
// then the command fails.
void cat(const Archive& archive, const std::vector<int16_t>& indices) {
    const hostkit::ReadFile& file = archive.kit->file();
    int64_t run_start = 0, run_length = 0;
    for (const int16_t index : indices) {
        const EntryInfo& entry = archive.entries[static_cast<size_t>(index)];
        if (entry.size < 0 || entry.offset < 0) {
            copy_out(file, run_start, run_length);
            fail(archive.path + ": " + entry.name + ": " +
                 (entry.size < 0 ? "a size of " + std::to_string(entry.size) + " bytes"
                                 : "an offset of " + std::to_string(entry.offset)) +
                 " is damaged");
        }
        const int64_t there = std::clamp<int64_t>(file.size() - entry.offset, 0, entry.size);
        if (run_length > 0 && entry.offset != run_start + run_length) {
            copy_out(file, run_start, run_length);
            run_length = 0;
        }
        if (run_length == 0) run_start = entry.offset;
        run_length += there;
        if (there < entry.size) {
            copy_out(file, run_start, run_length);
            fail(archive.path + ": " + entry.name + ": the data run past the archive's end (" +
                 std::to_string(there) + " of " + std::to_string(entry.size) + " bytes)");
        }
    }
    copy_out(file, run_start, run_length);
    check_unchanged(archive);
}

}  // namespace

void add_cat_command(CLI::App& app) {
    struct Options {
        std::string archive;
        std::vector<std::string> entries;
    };
    auto options = std::make_shared<Options>();
    auto* command = add_command(app, "cat", "Write entries' bytes to standard output");
    if (!defines(*command)) return;
    command->add_option("ARCHIVE", options->archive, "Archive to read")->required();
    command
        ->add_option("ENTRY", options->entries,
                     "Entries by @index, name, bare file name or pattern, in this order")
        ->required();
    command->callback([options] {
        const Archive archive = open_archive(options->archive);
        const std::vector<int16_t> indices = find_entries(archive, options->entries);
        cat(archive, indices);
    });
}

}  // namespace podcli
