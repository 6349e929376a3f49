// The directory load and the ranged transfers against plain reads and writes of the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "podkit/podkit.h"

namespace {

std::string scratch_file(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("podkit-bench-" + name)).string();
}

// An archive of 1024 empty-named entries: 84 + 40 * 1024 = 41,044 bytes of header and
// directory, which is what a load reads.
const std::string& archive_1024() {
    static const std::string file = [] {
        std::vector<podtool::PackEntry> entries;
        for (int i = 0; i < 1024; ++i) {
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
        benchmark::DoNotOptimize(PODINITDIR(file.c_str()));
        PODFREEDIR();
    }
}
BENCHMARK(BM_DirectoryLoad1024);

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
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0600);
        size_t total = 0;
        while (total < buffer.size()) {
            const ssize_t put = write(fd, buffer.data() + total, buffer.size() - total);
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
