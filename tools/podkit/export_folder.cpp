// POSIX: exports wait in one folder per user (mode 0700, the user's own), each in a folder of
// its own made by mkdtemp.
#include "export_folder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "cli.h"

namespace podcli {
namespace {

// Exported files wait for the programs that open them in one folder per user; a file's own
// folder is cleared at a later `open` once it is a day old.
constexpr auto kKeptFor = std::chrono::hours(24);

// The user's folder of exported files, made private to the user; one that someone else made or
// that is a link is refused.
std::string user_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    std::string base = runtime && runtime[0] == '/' ? runtime : "";
    if (base.empty()) {
        base = std::filesystem::temp_directory_path(error).string();
        if (error || base.empty()) base = "/tmp";
    }
    const std::string folder = base + "/podkit-open-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) fail_system(folder, errno);
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) fail_system(folder, errno);
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 077) != 0) {
        fail(folder + ": not a private folder of this user (remove it)");
    }
    return folder;
}

// Removes the exports of earlier runs that are old enough for their programs to have read them.
void clear_old(const std::string& folder) {
    std::error_code error;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        const auto written =
            item.symlink_status(error).type() == std::filesystem::file_type::directory
                ? std::filesystem::last_write_time(item.path(), error)
                : now;
        if (!error && now - written > kKeptFor) std::filesystem::remove_all(item.path(), error);
    }
}

}  // namespace

std::string new_export_folder() {
    const std::string parent = user_folder();
    clear_old(parent);
    std::string pattern = parent + "/XXXXXX";
    if (!mkdtemp(pattern.data())) fail_system(parent, errno);
    return pattern;
}

std::string export_name(const std::string& name) {
    return name;
}

}  // namespace podcli
