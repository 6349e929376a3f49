// The cost of starting a program without leaving a child behind (an intermediate child that
// exits at once) against a plain posix_spawn and wait of the same program, and the cost of a
// profile lookup against inih parsing the same file with nothing to look for.
#include <benchmark/benchmark.h>
#include <ini.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/profile.h"
#include "platform/shell.h"

namespace {

constexpr const char* kProgram = "/bin/true";

void BM_SpawnAndWaitBaseline(benchmark::State& state) {
    char* argv[] = {const_cast<char*>(kProgram), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, kProgram, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_SpawnAndWaitBaseline)->UseRealTime();

void BM_ShellExecute(benchmark::State& state) {
    for (auto _ : state) {
        if (platform::ShellOpen(kProgram, "a \"b c\"", "/",
                                platform::ShellLookup::search_path_first) !=
            platform::kShellStarted) {
            state.SkipWithError("ShellOpen failed");
            break;
        }
    }
    // The started programs are not ours to wait for; give them time to go before the next run.
    usleep(100000);
}
BENCHMARK(BM_ShellExecute)->UseRealTime();

std::string write_profile() {
    std::string path = "/tmp/podkit-bench-profile.ini";
    std::FILE* file = std::fopen(path.c_str(), "w");
    std::fputs("[Other]\n", file);
    for (int i = 0; i < 200; ++i)
        std::fprintf(file, "K%03d = value number %d ; comment\n", i, i);
    std::fputs("[Extensions]\n", file);
    for (int i = 0; i < 50; ++i)
        std::fprintf(file, "E%02d = /usr/bin/viewer%d -x\n", i, i);
    std::fclose(file);
    setenv("PODKIT_PROFILE", path.c_str(), 1);
    return path;
}

int ignore(void*, const char*, const char*, const char*) {
    return 1;
}

void BM_IniParseBaseline(benchmark::State& state) {
    const std::string path = write_profile();
    for (auto _ : state)
        benchmark::DoNotOptimize(ini_parse(path.c_str(), ignore, nullptr));
    std::remove(path.c_str());
}
BENCHMARK(BM_IniParseBaseline);

void BM_GetProfileString(benchmark::State& state) {
    const std::string path = write_profile();
    char value[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            platform::ReadProfileString("Extensions", "E49", "-", value, sizeof value));
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_GetProfileString);

}  // namespace
