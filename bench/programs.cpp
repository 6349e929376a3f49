// The command-line tool as a user meets it, a whole process per run, against system programs
// doing the same work on the same files in the same run:
//   BM_ToolHelp / BM_TrueProgram           start-up: `podkit --help` against /bin/true
//   BM_ToolLs, BM_ToolInfo / BM_CatArchive  reading a 1024-entry archive's directory against
//                                          `cat` of the whole archive
//   BM_ToolPackFrom / BM_TarFolder         packing a folder of 1024 files against `tar -cf` of it;
//                                          peak_kib is the child's peak resident memory
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"

namespace {

namespace fs = std::filesystem;

fs::path scratch(const std::string& name) {
    return fs::temp_directory_path() / ("podkit-bench-programs-" + name);
}

// Starts the program with its output going to `output` (or thrown away when -1) and errors
// thrown away, and waits for it; false when it could not be started or did not succeed.
bool run(const std::vector<std::string>& words, int output = -1) {
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The program's peak resident memory in KiB, from one run through the small launcher; -1 when
// that run failed.
double peak_kib(std::vector<std::string> words) {
    words.insert(words.begin(), PODKIT_PEAK_PATH);
    std::FILE* answer = std::tmpfile();
    if (!answer) return -1;
    long kib = -1;
    if (run(words, fileno(answer))) {
        std::rewind(answer);
        if (std::fscanf(answer, "%ld", &kib) != 1) kib = -1;
    }
    std::fclose(answer);
    return static_cast<double>(kib);
}

void run_each(benchmark::State& state, const std::vector<std::string>& words) {
    for (auto _ : state) {
        if (!run(words)) {
            state.SkipWithError((words[0] + " failed").c_str());
            return;
        }
    }
    state.counters["peak_kib"] = peak_kib(words);
}

// 1024 entries of 4 KiB in ten folders.
const std::string& archive_1024() {
    static const std::string file = [] {
        std::vector<podtool::PackEntry> entries;
        for (int i = 0; i < 1024; ++i) {
            entries.push_back(
                {"ART\\TEX" + std::to_string(i % 10) + "\\E" + std::to_string(i) + ".RAW",
                 std::vector<uint8_t>(4096, static_cast<uint8_t>(i))});
        }
        std::string error;
        const std::string path = scratch("1024.pod").string();
        podtool::write_file(path, podtool::build_archive("bench", entries, error), error);
        return path;
    }();
    return file;
}

void BM_ToolHelp(benchmark::State& state) {
    run_each(state, {PODKIT_CLI_PATH, "--help"});
}
BENCHMARK(BM_ToolHelp)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TrueProgram(benchmark::State& state) {
    run_each(state, {"/bin/true"});
}
BENCHMARK(BM_TrueProgram)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ToolLs(benchmark::State& state) {
    run_each(state, {PODKIT_CLI_PATH, "ls", archive_1024()});
}
BENCHMARK(BM_ToolLs)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ToolInfo(benchmark::State& state) {
    run_each(state, {PODKIT_CLI_PATH, "info", archive_1024()});
}
BENCHMARK(BM_ToolInfo)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CatArchive(benchmark::State& state) {
    run_each(state, {"/bin/cat", archive_1024()});
}
BENCHMARK(BM_CatArchive)->UseRealTime()->Unit(benchmark::kMillisecond);

// 1024 files of 64,000 bytes in ten folders: what `pack --from` and `tar` read.
const fs::path& folder_1024() {
    static const fs::path folder = [] {
        const fs::path root = scratch("folder");
        fs::remove_all(root);
        std::vector<uint8_t> bytes(64000);
        for (int i = 0; i < 1024; ++i) {
            char folder_name[8], file_name[16];
            std::snprintf(folder_name, sizeof folder_name, "TEX%d", i % 10);
            std::snprintf(file_name, sizeof file_name, "E%d.RAW", i);
            const fs::path dir = root / folder_name;
            fs::create_directories(dir);
            for (size_t k = 0; k < bytes.size(); ++k)
                bytes[k] = static_cast<uint8_t>(k * 7 + static_cast<size_t>(i));
            std::string error;
            podtool::write_file((dir / file_name).string(), bytes, error);
        }
        return root;
    }();
    return folder;
}

void BM_ToolPackFrom(benchmark::State& state) {
    const std::string out = scratch("packed.pod").string();
    run_each(state, {PODKIT_CLI_PATH, "pack", "--force", out, "--from", folder_1024().string()});
    std::remove(out.c_str());
}
BENCHMARK(BM_ToolPackFrom)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TarFolder(benchmark::State& state) {
    const std::string out = scratch("folder.tar").string();
    run_each(state, {"/usr/bin/tar", "-cf", out, "-C", folder_1024().string(), "."});
    std::remove(out.c_str());
}
BENCHMARK(BM_TarFolder)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
