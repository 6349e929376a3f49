#include "platform/shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace platform {
namespace {

constexpr size_t kPathSize = PATH_MAX;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

size_t count_bytes(const char* text) {
    return text ? std::strlen(text) : 0;
}

// Splits text into words into buffer (count_bytes(text) + 1 bytes) and words (at most
// count_bytes(text) / 2 + 1 of them): blanks separate words, a double quote starts or ends a
// stretch in which blanks belong to the word, and the quotes themselves are dropped. Nothing
// else is special. Returns the number of words.
size_t split_words(const char* text, char* buffer, char** words) {
    size_t count = 0;
    char* out = buffer;
    const char* p = text ? text : "";
    for (;;) {
        while (is_blank(*p))
            ++p;
        if (*p == '\0') return count;
        words[count++] = out;
        bool quoted = false;
        for (; *p != '\0' && (quoted || !is_blank(*p)); ++p) {
            if (*p == '"') {
                quoted = !quoted;
            } else {
                *out++ = *p;
            }
        }
        *out++ = '\0';
    }
}

size_t max_words(const char* text) {
    return count_bytes(text) / 2 + 1;
}

bool join(char* out, const char* head, const char* tail) {
    const int written = std::snprintf(out, kPathSize, "%s/%s", head, tail);
    return written > 0 && static_cast<size_t>(written) < kPathSize;
}

// The path made absolute against the current directory, since the program starts elsewhere.
bool absolute(char* out, const char* path) {
    if (path[0] == '/') return join(out, "", path + 1);
    char here[kPathSize];
    return getcwd(here, sizeof here) && join(out, here, path);
}

bool is_program(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISREG(info.st_mode) && ::access(path, X_OK) == 0;
}

// A program of that name in PATH. Empty entries would mean the current directory; they are
// skipped: the host's current directory is no place to look for programs.
bool find_in_path(char* out, const char* name) {
    const char* list = std::getenv("PATH");
    if (!list) list = "/usr/local/bin:/usr/bin:/bin";
    while (*list != '\0') {
        const char* end = std::strchr(list, ':');
        const size_t length = end ? static_cast<size_t>(end - list) : std::strlen(list);
        if (length > 0 && length < kPathSize) {
            char folder[kPathSize];
            std::memcpy(folder, list, length);
            folder[length] = '\0';
            if (join(out, folder, name) && is_program(out)) return true;
        }
        if (!end) break;
        list = end + 1;
    }
    return false;
}

// Where file lies. A bare name is, by `lookup`, first a file in the directory (a data file
// opened there must not start a program of that name from PATH) or first a program in PATH (a
// registered program must not be stood in for by a file of the same name in the directory, an
// entry just exported there, say); then the other. Any other relative path is taken relative
// to the directory.
bool locate(char* out, const char* file, const char* directory, ShellLookup lookup) {
    const bool bare = !std::strchr(file, '/');
    if (bare && lookup == ShellLookup::search_path_first && find_in_path(out, file)) return true;
    char candidate[kPathSize];
    if (file[0] == '/' || !directory) {
        if (std::snprintf(candidate, sizeof candidate, "%s", file) >= static_cast<int>(kPathSize)) {
            return false;
        }
    } else if (!join(candidate, directory, file)) {
        return false;
    }
    struct stat info {};
    if (::stat(candidate, &info) == 0) return absolute(out, candidate);
    return bare && lookup == ShellLookup::directory_first && find_in_path(out, file);
}

uint16_t code_for_errno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            return kShellFileNotFound;
        case EACCES:
        case EPERM:
            return kShellAccessDenied;
        case ENOMEM:
        case EAGAIN:
        case E2BIG:
            return kShellOutOfMemory;
        case ENOEXEC:
            return kShellBadFormat;
        default:
            return kShellFailed;
    }
}

// What the started process tells its parent when it could not become the program.
struct Failure {
    int in_chdir;
    int error;
};

[[noreturn]] void report(int channel, bool in_chdir, int error) {
    const Failure failure{in_chdir ? 1 : 0, error};
    // Nothing can be done about a failed report: the parent then takes the start as done.
    [[maybe_unused]] const ssize_t sent = ::write(channel, &failure, sizeof failure);
    _exit(127);
}

// Starts program with argv in directory and returns without waiting for it.
//
// The program is started by a short-lived intermediate child that forks it and exits at once;
// the intermediate is reaped here right away, and the program, orphaned, is adopted and reaped
// by init (or by the host, if it made itself a subreaper). So no zombie is left, no SIGCHLD handler
// is installed and no waitpid(-1) is done that could take a status the host waits for, and no
// thread outlives the call. A close-on-exec pipe tells whether exec succeeded: it closes without a
// word when the program runs, and carries the error when it could not start. Between fork and exec
// only async-signal-safe calls are made, as the host may run other threads.
uint16_t spawn_detached(const char* program, char* const* argv, const char* directory) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) return kShellOutOfMemory;

    // No signal handler of the host's may run in the children before they are the program.
    sigset_t all;
    sigset_t host_mask;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &host_mask);
    const pid_t middle = ::fork();
    if (middle != 0) ::pthread_sigmask(SIG_SETMASK, &host_mask, nullptr);
    if (middle < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return kShellOutOfMemory;
    }
    if (middle == 0) {
        ::close(channel[0]);
        const pid_t child = ::fork();
        if (child < 0) report(channel[1], false, errno);
        if (child > 0) _exit(0);
        // The program starts with default signal handling and no blocked signals, whatever
        // the host set for itself; the handlers are reset before the signals are let in.
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal) {
            ::sigaction(signal, &plain, nullptr);
        }
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (directory && ::chdir(directory) != 0) report(channel[1], true, errno);
        ::execve(program, argv, environ);
        report(channel[1], false, errno);
    }

    ::close(channel[1]);
    Failure failure{};
    size_t got = 0;
    while (got < sizeof failure) {
        const ssize_t n =
            ::read(channel[0], reinterpret_cast<char*>(&failure) + got, sizeof failure - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(channel[0]);
    // The host's own SIGCHLD handling may have reaped it already (ECHILD); that is fine.
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (got < sizeof failure) return kShellStarted;
    return failure.in_chdir ? kShellPathNotFound : code_for_errno(failure.error);
}

// The opener's words and the file behind them.
uint16_t open_with_opener(const char* path, const char* directory) {
    const char* opener = std::getenv("PODKIT_OPENER");
    if (!opener || opener[0] == '\0') opener = "xdg-open";
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[count_bytes(opener) + 1]);
    std::unique_ptr<char*[]> argv(new (std::nothrow) char*[max_words(opener) + 2]);
    if (!buffer || !argv) return kShellOutOfMemory;
    const size_t count = split_words(opener, buffer.get(), argv.get());
    if (count == 0) return kShellNoOpener;
    char program[kPathSize];
    const bool found = std::strchr(argv[0], '/') ? absolute(program, argv[0]) && is_program(program)
                                                 : find_in_path(program, argv[0]);
    if (!found) return kShellNoOpener;
    argv[count] = const_cast<char*>(path);
    argv[count + 1] = nullptr;
    return spawn_detached(program, argv.get(), directory);
}

}  // namespace

uint16_t ShellOpen(const char* file, const char* parameters, const char* directory,
                   ShellLookup lookup) {
    if (!file || file[0] == '\0') return kShellFileNotFound;
    if (directory && directory[0] == '\0') directory = nullptr;
    if (directory) {
        struct stat info {};
        if (::stat(directory, &info) != 0 || !S_ISDIR(info.st_mode)) return kShellPathNotFound;
    }
    char path[kPathSize];
    if (!locate(path, file, directory, lookup)) return kShellFileNotFound;
    if (!is_program(path)) return open_with_opener(path, directory);

    std::unique_ptr<char[]> buffer(new (std::nothrow) char[count_bytes(parameters) + 1]);
    std::unique_ptr<char*[]> argv(new (std::nothrow) char*[max_words(parameters) + 2]);
    if (!buffer || !argv) return kShellOutOfMemory;
    argv[0] = const_cast<char*>(file);
    const size_t count = split_words(parameters, buffer.get(), argv.get() + 1);
    argv[count + 1] = nullptr;
    return spawn_detached(path, argv.get(), directory);
}

}  // namespace platform
