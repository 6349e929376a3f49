#include "as_user.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <system_error>

#if !defined(_WIN32)
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif
#if defined(__linux__)
#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

namespace podtest {

#if defined(_WIN32)

std::optional<std::string> no_user_here() {
    return "file permission bits do not hold back a file's owner on Windows";
}

std::string as_user(const std::filesystem::path&, const std::function<std::string()>&) {
    ADD_FAILURE() << "no user to run as on Windows (PODTEST_NEEDS_USER skips the test)";
    return {};
}

#else

namespace {

// How the child ended, beyond 0 (the body ran and its text follows).
constexpr int kBodyThrew = 70;
constexpr int kAssertionInChild = 71;
constexpr int kNotHeldBack = 72;

struct User {
    uid_t uid = 65534;
    gid_t gid = 65534;
};

const User& nobody() {
    static const User user = [] {
        User found;
        if (const passwd* entry = getpwnam("nobody")) {
            found.uid = entry->pw_uid;
            found.gid = entry->pw_gid;
        }
        return found;
    }();
    return user;
}

// Whether nobody reaches the folder's parent, the temporary folder (the tool's output goes
// there) and the tool itself. Looked at through the effective ids alone, which go back to
// root afterwards.
bool reachable_for(const User& user, const std::filesystem::path& folder) {
    if (setegid(user.gid) != 0) return false;
    if (seteuid(user.uid) != 0) {
        if (setegid(0) != 0) _exit(kNotHeldBack);
        return false;
    }
    const auto reaches = [](const std::filesystem::path& path, int mode) {
        return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
    };
    std::error_code error;
    bool reached = reaches(folder.parent_path(), X_OK) &&
                   reaches(std::filesystem::temp_directory_path(error), W_OK | X_OK);
#if defined(PODKIT_CLI)
    reached = reached && reaches(PODKIT_CLI, X_OK);
#endif
    if (seteuid(0) != 0 || setegid(0) != 0) _exit(kNotHeldBack);
    return reached;
}

void give_to(const User& user, const std::filesystem::path& folder) {
    std::error_code error;
    if (lchown(folder.c_str(), user.uid, user.gid) != 0) return;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (lchown(it->path().c_str(), user.uid, user.gid) != 0) return;
    }
}

// Root without a capability: neither the ones that override permission bits nor any that an
// exec of the tool would give back (root's programs get every capability unless told not to).
bool shed_capabilities() {
#if defined(__linux__)
    if (prctl(PR_SET_SECUREBITS, SECBIT_NOROOT | SECBIT_NOROOT_LOCKED, 0, 0, 0) != 0) return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] = {};
    return syscall(SYS_capset, &header, none) == 0;
#else
    return false;
#endif
}

// In the child: held back by permission bits from here on, or false. The folder, where one is
// given, becomes the user's own.
bool hold_back(const std::filesystem::path* folder) {
    if (geteuid() != 0) return true;
    if (setgroups(0, nullptr) != 0) return false;
    const User& user = nobody();
    if (!folder || reachable_for(user, *folder)) {
        if (folder) give_to(user, *folder);
        if (setgid(user.gid) == 0 && setuid(user.uid) == 0) return setuid(0) != 0;
    }
    return shed_capabilities();
}

bool write_whole(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

[[noreturn]] void run_child(int fd, const std::filesystem::path& folder,
                            const std::function<std::string()>& body) {
    if (!hold_back(&folder)) _exit(kNotHeldBack);
    const bool failed_before = ::testing::Test::HasFailure();
    int status = 0;
    std::string text;
    try {
        text = body();
    } catch (const std::exception& thrown) {
        text = thrown.what();
        status = kBodyThrew;
    } catch (...) {
        status = kBodyThrew;
    }
    if (!failed_before && ::testing::Test::HasFailure()) status = kAssertionInChild;
    if (!write_whole(fd, text)) status = kBodyThrew;
    // No exit handlers: the parent goes on.
    _exit(status);
}

// A fork with nothing buffered for standard output: a child that ends through _exit flushes
// nothing, but under valgrind the C library's buffers are freed, and flushed, at any exit.
pid_t fork_unbuffered() {
    std::cout.flush();
    std::fflush(nullptr);
    return fork();
}

// Whether a child can be held back at all here: tried once, in a child of its own.
bool can_hold_back() {
    const pid_t pid = fork_unbuffered();
    if (pid == 0) _exit(hold_back(nullptr) ? 0 : kNotHeldBack);
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<std::string> no_user_here() {
    static const bool can = geteuid() != 0 || can_hold_back();
    if (can) return std::nullopt;
    return "root here can neither become another user nor shed its capabilities";
}

std::string as_user(const std::filesystem::path& folder, const std::function<std::string()>& body) {
    nobody();  // looked up in the parent: the child does no more than it must
    int ends[2];
    if (pipe(ends) != 0) {
        ADD_FAILURE() << "no pipe to the child";
        return {};
    }
    const pid_t pid = fork_unbuffered();
    if (pid == 0) {
        close(ends[0]);
        run_child(ends[1], folder, body);
    }
    close(ends[1]);
    std::string text;
    char piece[4096];
    for (;;) {
        const ssize_t got = read(ends[0], piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(piece, static_cast<size_t>(got));
    }
    close(ends[0]);
    if (pid < 0) {
        ADD_FAILURE() << "no child process";
        return {};
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return text;
    if (!WIFEXITED(status)) {
        ADD_FAILURE() << "the child ended by signal " << WTERMSIG(status);
    } else if (WEXITSTATUS(status) == kBodyThrew) {
        ADD_FAILURE() << "the child threw: " << text;
    } else if (WEXITSTATUS(status) == kAssertionInChild) {
        ADD_FAILURE() << "an assertion failed in the child (see its output above)";
    } else if (WEXITSTATUS(status) == kNotHeldBack) {
        ADD_FAILURE() << "the child could not be held back by permissions";
    } else {
        ADD_FAILURE() << "the child ended with status " << WEXITSTATUS(status);
    }
    return {};
}

#endif

std::vector<int32_t> as_user_results(const std::filesystem::path& folder,
                                     const std::function<std::vector<int32_t>()>& body) {
    std::istringstream text(as_user(folder, [&] {
        std::string words;
        for (int32_t result : body())
            words += std::to_string(result) + ' ';
        return words;
    }));
    std::vector<int32_t> results;
    for (int32_t result = 0; text >> result;)
        results.push_back(result);
    return results;
}

// Owner rights on the folder first, so that its names can be read, then below it.
void give_back(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        if (item.is_directory(error) && !item.is_symlink(error)) give_back(item.path());
    }
}

void UserTest::SetUp() {
    PodTest::SetUp();
    PODTEST_NEEDS_USER();
}

void UserTest::TearDown() {
    give_back(dir_);
    PodTest::TearDown();
}

}  // namespace podtest
