// Replacement and export against what a program without backup records must at least do.
//   BM_ReplaceRestore4KiB/N  replace a 4 KiB entry of an N MiB archive from a file, then restore
//                            it; the cost must not grow with N
//   BM_ReplaceRestore4KiBHostLocked/N  the same while the host holds the archive lock, as the
//                            podkit tool does for a command: lock and check are paid once
//   BM_PlainCopy64MiB        copy a 64 MiB archive once: what rebuilding the archive costs
//   BM_ExtractAllDemo        export every entry of the demo archive with PODSAVEENTRY
//   BM_PlainCopyDemoEntries  the same bytes copied into the same files with read and write
//   BM_ExtractAll1024        export 1024 entries of 64,000 bytes each, each into a new file
//   BM_PlainCopy1024Entries  the same bytes copied into new files as `cp` does
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "demo_archive.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

constexpr int32_t kMiB = 1024 * 1024;

std::string scratch_file(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("podkit-bench-edit-" + name)).string();
}

// An archive of about `mib` MiB: a 4 KiB entry first, then filler entries of at most 16 MiB.
// It ends 64 KiB short of the size, so that even the 64 MiB one leaves room for a replacement
// below the furthest offset a transfer may start at.
const std::string& archive_of(int mib) {
    static std::string files[65];
    std::string& file = files[mib];
    if (file.empty()) {
        std::vector<podtool::PackEntry> entries = {{"SMALL.RAW", std::vector<uint8_t>(4096, 1)}};
        int64_t left = static_cast<int64_t>(mib) * kMiB - 64 * 1024 - 4096;
        for (int i = 0; left > 0; ++i) {
            const int64_t size = std::min<int64_t>(left, 16 * kMiB);
            entries.push_back({"FILL" + std::to_string(i) + ".RAW",
                               std::vector<uint8_t>(static_cast<size_t>(size), 0x5A)});
            left -= size;
        }
        std::string error;
        file = scratch_file(std::to_string(mib) + "mib.pod");
        podtool::write_file(file, podtool::build_archive("bench", entries, error), error);
    }
    return file;
}

const std::string& source_4kib() {
    static const std::string file = [] {
        const std::string path = scratch_file("source4k.bin");
        std::string error;
        podtool::write_file(path, std::vector<uint8_t>(4096, 0xA5), error);
        return path;
    }();
    return file;
}

void BM_ReplaceRestore4KiB(benchmark::State& state) {
    const std::string& file = archive_of(static_cast<int>(state.range(0)));
    const std::string& source = source_4kib();
    PODINITDIR(file.c_str());
    for (auto _ : state) {
        if (PODREPLACEENTRY(source.c_str(), 0) != 1 || PODRESTOREENTRY(0) != 1) {
            state.SkipWithError("replace or restore failed");
            break;
        }
    }
    PODFREEDIR();
}
BENCHMARK(BM_ReplaceRestore4KiB)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_ReplaceRestore4KiBHostLocked(benchmark::State& state) {
    const std::string& file = archive_of(static_cast<int>(state.range(0)));
    const std::string& source = source_4kib();
    PODINITDIR(file.c_str());
    if (HOSTARCHIVELOCK(1) != 1) state.SkipWithError("the archive lock was not had");
    for (auto _ : state) {
        if (PODREPLACEENTRY(source.c_str(), 0) != 1 || PODRESTOREENTRY(0) != 1) {
            state.SkipWithError("replace or restore failed");
            break;
        }
    }
    HOSTARCHIVEUNLOCK();
    PODFREEDIR();
}
BENCHMARK(BM_ReplaceRestore4KiBHostLocked)->Arg(64)->Unit(benchmark::kMicrosecond);

// Copies `length` bytes at `offset` of one file to the start of another with plain reads and
// writes; `fresh` empties the target first, as writing a new archive does.
void plain_copy(const std::string& from, int64_t offset, int64_t length, const std::string& to,
                std::vector<char>& buffer, bool fresh) {
    const int in = open(from.c_str(), O_RDONLY);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | (fresh ? O_TRUNC : 0), 0600);
    while (length > 0) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(length, buffer.size()));
        const ssize_t got = pread(in, buffer.data(), want, offset);
        if (got <= 0 || write(out, buffer.data(), static_cast<size_t>(got)) != got) break;
        offset += got;
        length -= got;
    }
    close(out);
    close(in);
}

void BM_PlainCopy64MiB(benchmark::State& state) {
    const std::string& file = archive_of(64);
    const std::string copy = scratch_file("copy64.pod");
    const auto length = static_cast<int64_t>(std::filesystem::file_size(file));
    std::vector<char> buffer(kMiB);
    for (auto _ : state) {
        plain_copy(file, 0, length, copy, buffer, true);
    }
    state.SetBytesProcessed(state.iterations() * length);
    std::remove(copy.c_str());
}
BENCHMARK(BM_PlainCopy64MiB)->Unit(benchmark::kMicrosecond);

struct DemoEntry {
    int16_t index;
    int32_t offset, size;
    std::string target;
};

// The demo archive on disk and where each of its entries goes.
const std::vector<DemoEntry>& demo_entries() {
    static const std::vector<DemoEntry> entries = [] {
        const std::string file = scratch_file("demo.pod");
        std::string error;
        podtool::write_file(file, podtool::demo_archive(), error);
        std::vector<DemoEntry> list;
        const auto names = podtool::demo_entries();
        int32_t offset = POD_HEADER_SIZE + POD_DIRENTRY_SIZE * static_cast<int32_t>(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            const auto size = static_cast<int32_t>(names[i].data.size());
            list.push_back({static_cast<int16_t>(i), offset, size,
                            scratch_file("demo-entry-" + std::to_string(i))});
            offset += size;
        }
        return list;
    }();
    return entries;
}

void BM_ExtractAllDemo(benchmark::State& state) {
    const auto& entries = demo_entries();
    PODINITDIR(scratch_file("demo.pod").c_str());
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const DemoEntry& entry : entries) {
            benchmark::DoNotOptimize(PODSAVEENTRY(entry.target.c_str(), entry.index));
            bytes += entry.size;
        }
    }
    PODFREEDIR();
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ExtractAllDemo)->Unit(benchmark::kMicrosecond);

void BM_PlainCopyDemoEntries(benchmark::State& state) {
    const auto& entries = demo_entries();
    const std::string file = scratch_file("demo.pod");
    std::vector<char> buffer(kMiB);
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const DemoEntry& entry : entries) {
            // Into the files the export wrote, in place, as PODSAVEENTRY does.
            plain_copy(file, entry.offset, entry.size, entry.target, buffer, false);
            bytes += entry.size;
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PlainCopyDemoEntries)->Unit(benchmark::kMicrosecond);

// 1024 entries of 64,000 bytes, and a folder that the exports go to.
struct ExtractSet {
    std::string archive;
    std::vector<DemoEntry> entries;
};

const ExtractSet& extract_set() {
    static const ExtractSet set = [] {
        ExtractSet made;
        made.archive = scratch_file("1024x64000.pod");
        std::vector<podtool::PackEntry> packed;
        const std::filesystem::path folder = scratch_file("out");
        std::filesystem::create_directories(folder);
        int32_t offset = POD_HEADER_SIZE + POD_DIRENTRY_SIZE * 1024;
        for (int16_t i = 0; i < 1024; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "E%d.RAW", i);
            packed.push_back({name, std::vector<uint8_t>(64000, static_cast<uint8_t>(i))});
            made.entries.push_back({i, offset, 64000, (folder / std::to_string(i)).string()});
            offset += 64000;
        }
        std::string error;
        podtool::write_file(made.archive, podtool::build_archive("bench", packed, error), error);
        return made;
    }();
    return set;
}

void remove_targets(const std::vector<DemoEntry>& entries) {
    for (const DemoEntry& entry : entries)
        std::remove(entry.target.c_str());
}

void BM_ExtractAll1024(benchmark::State& state) {
    const ExtractSet& set = extract_set();
    PODINITDIR(set.archive.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        remove_targets(set.entries);
        state.ResumeTiming();
        for (const DemoEntry& entry : set.entries) {
            if (PODSAVEENTRY(entry.target.c_str(), entry.index) != 1) {
                state.SkipWithError("export failed");
                break;
            }
        }
    }
    PODFREEDIR();
    state.SetBytesProcessed(state.iterations() * 1024 * 64000);
}
BENCHMARK(BM_ExtractAll1024)->Unit(benchmark::kMillisecond);

void BM_PlainCopy1024Entries(benchmark::State& state) {
    const ExtractSet& set = extract_set();
    std::vector<char> buffer(128 * 1024);  // cp's buffer
    for (auto _ : state) {
        state.PauseTiming();
        remove_targets(set.entries);
        state.ResumeTiming();
        for (const DemoEntry& entry : set.entries)
            plain_copy(set.archive, entry.offset, entry.size, entry.target, buffer, true);
    }
    state.SetBytesProcessed(state.iterations() * 1024 * 64000);
}
BENCHMARK(BM_PlainCopy1024Entries)->Unit(benchmark::kMillisecond);

// 256 of the entries exported onto the files an earlier round wrote, as a host that exports
// the same entries again does.
void BM_SaveEntry256OntoExisting(benchmark::State& state) {
    const ExtractSet& set = extract_set();
    const std::vector<DemoEntry> entries(set.entries.begin(), set.entries.begin() + 256);
    PODINITDIR(set.archive.c_str());
    for (const DemoEntry& entry : entries)
        PODSAVEENTRY(entry.target.c_str(), entry.index);
    for (auto _ : state) {
        for (const DemoEntry& entry : entries) {
            if (PODSAVEENTRY(entry.target.c_str(), entry.index) != 1) {
                state.SkipWithError("export failed");
                break;
            }
        }
    }
    PODFREEDIR();
    state.SetBytesProcessed(state.iterations() * 256 * 64000);
}
BENCHMARK(BM_SaveEntry256OntoExisting)->Unit(benchmark::kMillisecond);

// Baseline: the same bytes copied onto the same existing files, in place.
void BM_PlainCopy256OntoExisting(benchmark::State& state) {
    const ExtractSet& set = extract_set();
    const std::vector<DemoEntry> entries(set.entries.begin(), set.entries.begin() + 256);
    std::vector<char> buffer(128 * 1024);  // cp's buffer
    for (const DemoEntry& entry : entries)
        plain_copy(set.archive, entry.offset, entry.size, entry.target, buffer, true);
    for (auto _ : state) {
        for (const DemoEntry& entry : entries)
            plain_copy(set.archive, entry.offset, entry.size, entry.target, buffer, false);
    }
    state.SetBytesProcessed(state.iterations() * 256 * 64000);
}
BENCHMARK(BM_PlainCopy256OntoExisting)->Unit(benchmark::kMillisecond);

}  // namespace
