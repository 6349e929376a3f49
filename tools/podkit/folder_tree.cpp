// POSIX: each folder is made and opened relative to its parent's descriptor without following
// links, and stays open for the run, so that no later step resolves a path below the target
// folder again.
#include "folder_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>

#include "cli.h"

namespace podcli {

struct FolderTree::Folders {
    std::string root;
    std::map<std::string, int> opened;  // by path below the root ("" is the root)

    ~Folders() {
        for (const auto& [path, fd] : opened)
            close(fd);
    }

    // The folder that holds the file at parts, made where missing.
    int folder_of(const std::vector<std::string>& parts) {
        std::string path;
        int fd = opened[""];
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            const std::string& part = parts[i];
            path += (path.empty() ? "" : "/") + part;
            const auto known = opened.find(path);
            if (known != opened.end()) {
                fd = known->second;
                continue;
            }
            const std::string shown = (std::filesystem::path(root) / path).string();
            if (mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
                fail_system(shown, errno);
            }
            const int next =
                openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) {
                const int error = errno;
                struct stat link {};
                if (fstatat(fd, part.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0) {
                    if (S_ISLNK(link.st_mode)) fail(shown + ": is a symbolic link (not followed)");
                    if (!S_ISDIR(link.st_mode)) fail(shown + ": is not a folder");
                }
                fail_system(shown, error);
            }
            opened[path] = next;
            fd = next;
        }
        return fd;
    }
};

FolderTree::FolderTree(const std::string& root) : folders_(std::make_unique<Folders>()) {
    folders_->root = root;
    std::error_code error;
    std::filesystem::create_directories(root, error);
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that is missing because it could not be made: the reason it could not be.
    if (fd < 0) fail_system(root, errno == ENOENT && error ? error.value() : errno);
    folders_->opened[""] = fd;
}

FolderTree::~FolderTree() = default;

std::string FolderTree::shown(const std::vector<std::string>& parts) const {
    return shown_below(folders_->root, parts);
}

std::unique_ptr<Output> FolderTree::output(const std::vector<std::string>& parts, bool force,
                                           const FileId& archive) {
    const int folder = folders_->folder_of(parts);
    return std::make_unique<Output>(folder, parts.back(), shown(parts), force, archive);
}

std::string shown_below(const std::string& root, const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts)
        path += (path.empty() ? "" : "/") + part;
    return (std::filesystem::path(root) / path).string();
}

bool occupied(const std::string& path) {
    struct stat file {};
    return lstat(path.c_str(), &file) == 0 && !S_ISDIR(file.st_mode);
}

std::string name_key(const std::string& path) {
    return path;
}

}  // namespace podcli
