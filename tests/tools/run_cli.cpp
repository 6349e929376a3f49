/*
 * Starts programs straight from an argument list, with no shell, and gathers what they leave
 * behind. A start first checks that the program can be found, then spawns it with its three
 * standard streams redirected. The waiting variant builds on that and turns the outcome into one
 * number. Runs of podkit go one layer higher: output is sent to two temporary files, which are
 * read back once the program has ended and then removed.
 */
#include "tools/run_cli.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "demo_archive.h"
#include "support.h"

extern char** environ;

namespace podtest {

std::string find_program(const std::string& name) {
    const auto runnable = [](const std::string& file) {
        struct stat facts {};
        return stat(file.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) &&
               access(file.c_str(), X_OK) == 0;
    };
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return runnable(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/bin:/bin";
    // The bound is <= so that a trailing colon still yields its empty last folder: for "/bin:"
    // (size 5) the passes start at 0 and 5, the second giving ".", and start = 6 ends the loop. A
    // PATH set to "" likewise gives one pass.
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        // An empty folder in PATH is the current one.
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        if (runnable(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

int start_program(std::vector<std::string> words, const Redirect& io, const std::string& cwd) {
    if (words.empty()) return -1;
    // A relative path with a slash names a file of the folder the program starts in.
    const bool relative = words[0].find('/') != std::string::npos && words[0][0] != '/';
    if (find_program(relative && !cwd.empty() ? cwd + "/" + words[0] : words[0]).empty()) return -1;
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, which must stay unchanged until the spawn
    // below returns.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const auto redirect = [&](int fd, const std::string& path, int flags) {
        if (path.empty()) {
            posix_spawn_file_actions_addclose(&actions, fd);
        } else {
            posix_spawn_file_actions_addopen(&actions, fd, path.c_str(), flags, 0600);
        }
    };
    // File actions run in the order added, so relative stream paths are opened from the caller's
    // folder, before the change to `cwd`.
    redirect(0, io.in, O_RDONLY);
    redirect(1, io.out, O_WRONLY | O_CREAT | O_TRUNC);
    redirect(2, io.err, O_WRONLY | O_CREAT | O_TRUNC);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    pid_t pid = -1;
    // The spawn call returns an error number on failure and may leave pid unspecified, hence the
    // reset to -1.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int run_program(std::vector<std::string> words, const Redirect& io, const std::string& cwd) {
    const pid_t pid = start_program(std::move(words), io, cwd);
    int status = 0;
    // The pid test must come first: waitpid(-1, ...) would wait for any child of the test process.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

namespace {

CliResult run_podkit(const std::vector<std::string>& args, const std::string& cwd,
                     const std::string& input) {
    // A random stem keeps runs at the same time from sharing output files.
    std::random_device random;
    const std::string stem =
        (std::filesystem::temp_directory_path() / ("podkit-cli-" + std::to_string(random())))
            .string();
    Redirect io;
    io.in = input;
    io.out = stem + ".out";
    io.err = stem + ".err";

    std::vector<std::string> words{PODKIT_CLI};
    words.insert(words.end(), args.begin(), args.end());
    CliResult result;
    result.status = run_program(words, io, cwd);
    const Bytes out = read_all(io.out), err = read_all(io.err);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    std::remove(io.out.c_str());
    std::remove(io.err.c_str());
    return result;
}

}  // namespace

CliResult run_cli(const std::vector<std::string>& args, const std::string& cwd) {
    return run_podkit(args, cwd, "/dev/null");
}

CliResult run_cli_with_input(const std::vector<std::string>& args, const std::string& input) {
    return run_podkit(args, "", input);
}

void DemoCliTest::SetUp() {
    PodTest::SetUp();
    demo_ = path("demo.pod");
    write_all(demo_, podtool::demo_archive());
}

}  // namespace podtest
