// podkit cat ARCHIVE ENTRY...: writes the entries' bytes to standard output, one after the
// other, for pipes and scripts.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "cli.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

// Finds the entries named on the command line in an archive held under its read lock and copies
// their bytes to standard output's descriptor in pieces of at most 65536 bytes. The archive's
// length is taken once, after the lock, and bounds the reading of each entry. A failure ends the
// run at once, so bytes written before it have already gone out.
constexpr int32_t kChunk = 65536;

void write_out(const uint8_t* data, size_t count) {
    // A pipe may take fewer bytes than asked; the loop goes on from the first byte not taken.
    while (count > 0) {
        const ssize_t put = write(STDOUT_FILENO, data, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) fail_system(kStandardOutput, errno);
        data += put;
        count -= static_cast<size_t>(put);
    }
}

// Writes the entry's bytes; of an entry whose data run past the archive's end, the bytes that
// are there, then fails.
void cat(const Archive& archive, const EntryInfo& entry, int64_t archive_length) {
    // This comes first because the clamp below needs an upper bound that is not under 0.
    if (entry.size < 0) {
        fail(archive.path + ": " + entry.name + ": a size of " + std::to_string(entry.size) +
             " bytes is damaged");
    }
    // With an archive of 1000 bytes, an entry at 900 of size 300 has 100 bytes there: these are
    // written, then the command fails. An entry that starts beyond the end gives 0.
    const int64_t there = std::clamp<int64_t>(archive_length - entry.offset, 0, entry.size);
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min(entry.size, kChunk)));
    for (int64_t done = 0; done < there;) {
        const auto want = static_cast<int32_t>(std::min<int64_t>(kChunk, there - done));
        // Cleared so that an older errno is not reported as this read's reason.
        errno = 0;
        const int32_t got = FILEREADSTRING(chunk.data(), static_cast<int32_t>(entry.offset + done),
                                           want, archive.path.c_str());
        if (got < 0) fail(archive.path, got, errno);
        if (got < want) fail(archive.path + ": " + entry.name + ": cannot be read whole");
        write_out(chunk.data(), static_cast<size_t>(got));
        done += got;
    }
    if (there < entry.size) {
        fail(archive.path + ": " + entry.name + ": the data run past the archive's end (" +
             std::to_string(there) + " of " + std::to_string(entry.size) + " bytes)");
    }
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
    // Runs after parsing; the captured pointer keeps the parsed words alive until then.
    command->callback([options] {
        const Archive archive = open_archive(options->archive);
        const std::vector<int16_t> indices = find_entries(archive, options->entries);
        errno = 0;
        const int32_t length = FILEGETSIZE(archive.path.c_str());
        if (length < 0) fail(archive.path, length, errno);
        for (const int16_t index : indices)
            cat(archive, archive.entries[static_cast<size_t>(index)], length);
    });
}

}  // namespace podcli
