// podkit mount ARCHIVE DIR: the archive as a folder of its entries, for every program; each
// file written there becomes, when it is closed, one replacement that `podkit restore` undoes.
// podkit umount DIR ends such a mount. Built where libfuse3 is (Linux).
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "mount/mount_fs.h"
#include "podkit/podkit.h"

extern char** environ;

namespace podcli {
namespace {

namespace fs = std::filesystem;

// Whether `inner` is `outer` or lies below it (both canonical).
bool lies_in(const fs::path& inner, const fs::path& outer) {
    const auto [end, rest] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return end == outer.end();
}

// The mount serves one request at a time: a file it reads itself below its own folder would
// wait for it for ever.
void check_outside(const std::string& what, const std::string& path, const std::string& folder) {
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    if (!error && lies_in(real, fs::canonical(folder, error)) && !error) {
        fail(what + " lies inside " + folder + ", the folder it would be mounted on");
    }
}

std::string absolute_path(const std::string& path) {
    std::error_code error;
    const fs::path whole = fs::absolute(path, error);
    if (error) fail_system(path, error.value());
    return whole.lexically_normal().string();
}

// Whether a folder is a mount point: it lies on another file system than its parent.
bool is_mount_point(const std::string& folder) {
    struct stat here {
    }, parent{};
    if (stat(folder.c_str(), &here) != 0) return errno == ENOTCONN;  // a mount whose server died
    if (stat((fs::path(folder) / "..").c_str(), &parent) != 0) return false;
    return here.st_dev != parent.st_dev || here.st_ino == parent.st_ino;
}

// Whether the process has ended (a child not yet waited for counts as ended).
bool has_ended(pid_t pid) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() &&
           (text[close + 2] == 'Z' || text[close + 2] == 'X');
}

// Whether the process runs this same program: only a podkit mount is asked to end.
bool runs_this_program(pid_t pid) {
    struct stat mine {
    }, theirs{};
    return stat("/proc/self/exe", &mine) == 0 &&
           stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &theirs) == 0 &&
           mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

// fusermount3 -u DIR, started directly: for a mount whose server is gone.
void fusermount_unmount(const std::string& folder) {
    std::vector<std::string> words{"fusermount3", "-u", folder};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        fail(folder + ": its mount has no server left, and fusermount3 cannot be started");
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(folder + ": fusermount3 -u failed");
}

void unmount(const std::string& folder) {
    char value[32] = {};
    const ssize_t got = getxattr(folder.c_str(), podmount::kPidAttribute, value, sizeof value - 1);
    if (got < 0 && errno == ENOTCONN) {
        fusermount_unmount(folder);
        return;
    }
    if (got <= 0) {
        if (!is_mount_point(folder)) fail(folder + ": not mounted");
        fail(folder + ": not a podkit mount");
    }
    const pid_t pid = static_cast<pid_t>(std::atol(value));
    if (pid <= 0 || !runs_this_program(pid)) fail(folder + ": not a podkit mount");
    // The server ends as on SIGTERM: files still open for writing are dropped unwritten.
    if (kill(pid, SIGTERM) != 0) fail_system(folder, errno);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!has_ended(pid) || is_mount_point(folder)) {
        if (std::chrono::steady_clock::now() > give_up) {
            fail(folder + ": the mount did not end within 10 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

void add_mount_commands(CLI::App& app) {
    struct Options {
        std::string archive;
        std::string folder;
        bool read_only = false;
        bool foreground = false;
        bool force = false;
    };
    auto options = std::make_shared<Options>();
    auto* mount = add_command(app, "mount", "Show an archive as a folder; writes are undoable");
    if (defines(*mount)) {
        mount->add_option("ARCHIVE", options->archive, "Archive to show")->required();
        mount->add_option("DIR", options->folder, "Folder to mount it on")->required();
        mount->add_flag("-r,--read-only", options->read_only, "Files can be read, not written");
        mount->add_flag("-f,--foreground", options->foreground,
                        "Stay in the foreground and tell each replacement on stderr");
        mount->add_flag(
            "--force", options->force,
            "Mount for writing even when bytes behind the archive's data would be lost");
        mount->callback([options] {
            podmount::MountOptions mount_options;
            mount_options.archive = absolute_path(options->archive);
            mount_options.folder = absolute_path(options->folder);
            mount_options.read_only = options->read_only;
            mount_options.foreground = options->foreground;
            mount_options.keep_trailer_out = !options->force;
            check_path_length(mount_options.archive);
            {
                // The tool's own checks and messages: an archive, readable (and writable).
                const Archive archive = open_archive(
                    mount_options.archive, options->read_only ? Access::read : Access::change);
                if (!options->read_only) check_trailer(archive, options->force);
                PODFREEDIR();  // and its lock: the mount takes it for each change alone
            }
            std::error_code error;
            if (!fs::is_directory(mount_options.folder, error)) {
                fail(options->folder + ": not a folder");
            }
            check_outside(options->archive, mount_options.archive, mount_options.folder);
            const char* temporary = std::getenv("TMPDIR");
            check_outside("the temporary folder (TMPDIR)",
                          temporary != nullptr && *temporary ? temporary : "/tmp",
                          mount_options.folder);
            std::string message;
            if (podmount::run_mount(mount_options, message) != 0) {
                fail(options->archive + ": " + message);
            }
        });
    }

    auto* umount = add_command(app, "umount", "End a mount of podkit mount");
    if (!defines(*umount)) return;
    umount->add_option("DIR", options->folder, "Folder the archive is mounted on")->required();
    umount->callback([options] { unmount(absolute_path(options->folder)); });
}

}  // namespace podcli
