// Windows: each folder is made by name, then opened without following a reparse point (a
// symbolic link or a junction) and checked through that handle. The handle stays open for the
// run and does not share deletion, so the checked folder cannot be renamed or removed, nor a
// link put in its place, while files are written into it by path. Names Windows would read as
// something else (a device, a stream, a name with its trailing dots dropped) are refused.
#include "folder_tree.h"

#include <windows.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>

#include "cli.h"
#include "windows_names.h"

namespace podcli {
namespace {

// Refuses a folder or file name that Windows would not keep as it is.
void check_name(const std::string& part, const std::string& shown) {
    if (const char* problem = name_problem(part)) fail(shown + ": " + problem);
}

// The folder at path, open for listing and sharing neither deletion nor renaming.
HANDLE open_folder(const std::string& path, DWORD how) {
    return CreateFileA(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | how, nullptr);
}

DWORD attributes_of(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION facts{};
    return GetFileInformationByHandle(handle, &facts) ? facts.dwFileAttributes
                                                      : INVALID_FILE_ATTRIBUTES;
}

std::string relative_path(const std::vector<std::string>& parts, size_t count) {
    std::string path;
    for (size_t i = 0; i < count; ++i)
        path += (path.empty() ? "" : "\\") + parts[i];
    return path;
}

}  // namespace

struct FolderTree::Folders {
    std::string root;
    std::map<std::string, HANDLE> opened;  // by path below the root ("" is the root)

    ~Folders() {
        for (const auto& [path, handle] : opened)
            CloseHandle(handle);
    }

    // Makes the folders that hold the file at parts, where missing.
    void make_folders_of(const std::vector<std::string>& parts) {
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            const std::string path = relative_path(parts, i + 1);
            if (opened.count(path)) continue;
            const std::string shown = shown_below(root, {parts.begin(), parts.begin() + i + 1});
            check_name(parts[i], shown);
            if (!CreateDirectoryA(shown.c_str(), nullptr)) {
                const DWORD error = GetLastError();
                if (error != ERROR_ALREADY_EXISTS) fail_windows(shown, error, "cannot be made");
            }
            const HANDLE folder = open_folder(shown, FILE_FLAG_OPEN_REPARSE_POINT);
            if (folder == INVALID_HANDLE_VALUE)
                fail_windows(shown, GetLastError(), "cannot be opened");
            const DWORD attributes = attributes_of(folder);
            if (attributes == INVALID_FILE_ATTRIBUTES ||
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                const DWORD error = GetLastError();
                CloseHandle(folder);
                if (attributes == INVALID_FILE_ATTRIBUTES)
                    fail_windows(shown, error, "cannot be opened");
                if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                    fail(shown + ": is a symbolic link (not followed)");
                }
                fail(shown + ": is not a folder");
            }
            opened[path] = folder;
        }
    }
};

FolderTree::FolderTree(const std::string& root) : folders_(std::make_unique<Folders>()) {
    folders_->root = root;
    std::error_code error;
    std::filesystem::create_directories(root, error);
    const HANDLE folder = open_folder(root, 0);
    if (folder == INVALID_HANDLE_VALUE) fail_windows(root, GetLastError(), "cannot be opened");
    folders_->opened[""] = folder;
    const DWORD attributes = attributes_of(folder);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        fail_system(root, ENOTDIR);
    }
}

FolderTree::~FolderTree() = default;

std::string FolderTree::shown(const std::vector<std::string>& parts) const {
    return shown_below(folders_->root, parts);
}

std::unique_ptr<Output> FolderTree::output(const std::vector<std::string>& parts, bool force,
                                           const FileId& archive) {
    folders_->make_folders_of(parts);
    const std::string file = shown(parts);
    check_name(parts.back(), file);
    // The folder is held in place, so the name is looked up in it: a link found there is
    // refused here, and one planted after this check is replaced by the move, not written
    // through.
    const DWORD attributes = GetFileAttributesA(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        fail(file + ": is a symbolic link (not followed)");
    }
    return std::make_unique<Output>(file, force, archive);
}

std::string shown_below(const std::string& root, const std::vector<std::string>& parts) {
    return (std::filesystem::path(root) / relative_path(parts, parts.size())).string();
}

bool occupied(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (!(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
                                                     (attributes & FILE_ATTRIBUTE_REPARSE_POINT));
}

std::string name_key(const std::string& path) {
    // NTFS folds more than ASCII; entry names are ASCII almost always.
    std::string key = path;
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

}  // namespace podcli
