// The directory load and the ranged transfers against plain reads and writes of the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "frame/bytes.h"
#include "pod/directory.h"
#include "podkit/podkit.h"

namespace {

// Equal names give equal paths, so each fixture needs its own name; the pictures benchmarks use
// the same prefix, and a name chosen here must differ from theirs too.
std::string scratch_file(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("podkit-bench-" + name)).string();
}

// An archive of 1024 empty-named entries: 84 + 40 * 1024 = 41,044 bytes of header and
// directory, which is what a load reads.
const std::string& archive_1024() {
    // The lambda runs once, on the first call. Callers take the reference before their loop, so
    // building the archive is not timed.
    static const std::string file = [] {
        std::vector<podtool::PackEntry> entries;
        for (int i = 0; i < 1024; ++i) {
            // The entries carry no data, so the file ends with its directory. Entry 1017 is named
            // ART\TEX7\E1017.RAW, 18 characters and well within the 32 that the lean parse scans.
            entries.push_back(
                {"ART\\TEX" + std::to_string(i % 10) + "\\E" + std::to_string(i) + ".RAW", {}});
        }
        std::string error;
        const std::string path = scratch_file("1024.pod");
        podtool::write_file(path, podtool::build_archive("bench", entries, error), error);
        return path;
    }();
    return file;
}

void BM_DirectoryLoad1024(benchmark::State& state) {
    const std::string& file = archive_1024();
    for (auto _ : state) {
        // Load and release are timed as a pair, so that every pass loads into a freed directory.
        benchmark::DoNotOptimize(PODINITDIR(file.c_str()));
        PODFREEDIR();
    }
}
BENCHMARK(BM_DirectoryLoad1024);

// The floor for a load: open, one read and close, with no parsing. The buffer is allocated once,
// outside the timing.
void BM_PlainRead41044(benchmark::State& state) {
    const std::string& file = archive_1024();
    std::vector<char> buffer(41044);
    for (auto _ : state) {
        const int fd = open(file.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(read(fd, buffer.data(), buffer.size()));
        close(fd);
    }
}
BENCHMARK(BM_PlainRead41044);

// Copies [from, to) of name into out, at most size - 1 bytes, and ends it with a NUL.
void take(char* out, size_t size, const char* name, size_t from, size_t to) {
    // Needs from <= to and size >= 1, or the unsigned subtractions wrap. Taking 9 to 14 of
    // ART\TEX7\E1017.RAW with size 9 copies min(5, 8) = 5 characters, "E1017", and puts the NUL at
    // out[5].
    const size_t n = std::min(to - from, size - 1);
    std::memcpy(out, name + from, n);
    out[n] = '\0';
}

// Baseline for the load: one read of the header and directory, then a lean parse of the same
// records into a table (offset, size, and the name split at its last separator and last dot).
void BM_PlainReadLeanParse1024(benchmark::State& state) {
    const std::string& file = archive_1024();
    std::vector<uint8_t> buffer(41044);
    std::vector<pod::DirRecord> table(1024);
    for (auto _ : state) {
        const int fd = open(file.c_str(), O_RDONLY);
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        close(fd);
        const int32_t count = frame::get_le32(buffer.data());
        // The count must be checked before the loop, which uses it to index both the 1024-record
        // table and the buffer.
        if (got != static_cast<ssize_t>(buffer.size()) || count != 1024) {
            state.SkipWithError("short read");
            break;
        }
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* entry = buffer.data() + 84 + 40 * i;
            const char* name = reinterpret_cast<const char*>(entry);
            // A name that fills all 32 bytes has no NUL, so the scan is bounded; the size field
            // follows directly at byte 32.
            const size_t length = strnlen(name, 32);
            // These starting values serve a name with neither separator nor dot: empty directory,
            // whole name, empty extension.
            size_t base = 0, dot = length;
            for (size_t k = 0; k < length; ++k) {
                if (name[k] == '\\') {
                    base = k + 1;
                    // A dot before a separator belongs to the folder, so it is forgotten here. In
                    // A.B\C the dot at 1 is dropped at the backslash, leaving the name C and no
                    // extension. Among dots after the last separator, the last one wins.
                    dot = length;
                } else if (name[k] == '.') {
                    dot = k;
                }
            }
            pod::DirRecord& record = table[static_cast<size_t>(i)];
            record.offset = frame::get_le32(entry + 36);
            record.size = frame::get_le32(entry + 32);
            take(record.directory, sizeof record.directory, name, 0, base);
            // The limit of 9 keeps at most eight characters and the NUL, however large the field
            // is.
            take(record.name, std::min<size_t>(sizeof record.name, 9), name, base, dot);
            // Without a dot, dot equals length and dot + 1 would lie past the end, making the
            // length in take() wrap. The clamp gives an empty range instead.
            take(record.extension, sizeof record.extension, name, std::min(dot + 1, length),
                 length);
        }
        // Nothing reads the table afterwards, so without these two calls the compiler could drop
        // the stores that the parse makes.
        benchmark::DoNotOptimize(table.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainReadLeanParse1024);

constexpr int32_t kSixteenMiB = 16 * 1024 * 1024;

const std::string& file_16mib() {
    static const std::string file = [] {
        const std::string path = scratch_file("16mib.bin");
        std::vector<uint8_t> bytes(kSixteenMiB, 0x5A);
        std::string error;
        podtool::write_file(path, bytes, error);
        return path;
    }();
    return file;
}

void BM_FileReadString16MiB(benchmark::State& state) {
    std::vector<uint8_t> buffer(kSixteenMiB);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            FILEREADSTRING(buffer.data(), 0, kSixteenMiB, file_16mib().c_str()));
    }
    state.SetBytesProcessed(state.iterations() * kSixteenMiB);
}
BENCHMARK(BM_FileReadString16MiB)->Unit(benchmark::kMillisecond);

void BM_PlainRead16MiB(benchmark::State& state) {
    std::vector<uint8_t> buffer(kSixteenMiB);
    for (auto _ : state) {
        const int fd = open(file_16mib().c_str(), O_RDONLY);
        size_t total = 0;
        // One read may return less than asked, so the loop goes on from where the last one ended.
        // Zero (end of file) or -1 (error, also from a failed open) must end it, or it would never
        // finish.
        while (total < buffer.size()) {
            const ssize_t got = read(fd, buffer.data() + total, buffer.size() - total);
            if (got <= 0) break;
            total += static_cast<size_t>(got);
        }
        close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * kSixteenMiB);
}
BENCHMARK(BM_PlainRead16MiB)->Unit(benchmark::kMillisecond);

void BM_FileWriteString16MiB(benchmark::State& state) {
    const std::string file = scratch_file("write16.bin");
    std::vector<uint8_t> buffer(kSixteenMiB, 0x33);
    for (auto _ : state) {
        benchmark::DoNotOptimize(FILEWRITESTRING(buffer.data(), 0, kSixteenMiB, file.c_str()));
    }
    state.SetBytesProcessed(state.iterations() * kSixteenMiB);
    std::remove(file.c_str());
}
BENCHMARK(BM_FileWriteString16MiB)->Unit(benchmark::kMillisecond);

void BM_PlainWrite16MiB(benchmark::State& state) {
    const std::string file = scratch_file("plain16.bin");
    std::vector<uint8_t> buffer(kSixteenMiB, 0x33);
    for (auto _ : state) {
        // There is no O_TRUNC, so from the second pass on the same 16 MiB are overwritten in place
        // rather than the file being emptied and grown again.
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0600);
        size_t total = 0;
        while (total < buffer.size()) {
            const ssize_t put = write(fd, buffer.data() + total, buffer.size() - total);
            // A write that makes no progress ends the pass; a partial one is continued from total.
            if (put <= 0) break;
            total += static_cast<size_t>(put);
        }
        close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * kSixteenMiB);
    std::remove(file.c_str());
}
BENCHMARK(BM_PlainWrite16MiB)->Unit(benchmark::kMillisecond);

}  // namespace
