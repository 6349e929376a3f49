// Windows: output files written beside the target and moved into place with MoveFileExA, which
// replaces the target in one step (with force) or refuses an existing one (without).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "cli.h"
#include "output.h"

namespace podcli {
namespace {

std::string folder_of(const std::string& shown) {
    const std::string folder = std::filesystem::path(shown).parent_path().string();
    return folder.empty() ? "." : folder;
}

std::string exists_already(const std::string& shown) {
    return shown + ": exists already (use --force to overwrite it)";
}

}  // namespace

FileId file_id(const std::string& path) {
    HANDLE file =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION facts{};
    const bool known = GetFileInformationByHandle(file, &facts) != 0;
    CloseHandle(file);
    if (!known) return {};
    return {facts.dwVolumeSerialNumber, uint64_t{facts.nFileIndexHigh} << 32 | facts.nFileIndexLow,
            true};
}

Output::Output(const std::string& path, bool force, const FileId& archive)
    : shown_(path), force_(force) {
    check_path_length(path);
    const std::filesystem::path target(path);
    name_ = target.filename().string();
    if (name_.empty() || name_ == "." || name_ == "..") fail(path + ": names a folder, not a file");
    const DWORD folder = GetFileAttributesA(folder_of(path).c_str());
    if (folder == INVALID_FILE_ATTRIBUTES) fail_system(folder_of(path), ENOENT);
    if (!(folder & FILE_ATTRIBUTE_DIRECTORY)) fail_system(folder_of(path), ENOTDIR);

    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        open_temporary();
        return;
    }
    const FileId id = file_id(path);
    if (id.known && archive.known && id.device == archive.device && id.inode == archive.inode)
        fail(path + ": is the archive itself");
    if (!force) fail(exists_already(path));
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) fail_system(path, EISDIR);
    open_temporary();
}

void Output::open_temporary() {
    static std::random_device random;
    const std::filesystem::path folder = std::filesystem::path(shown_).parent_path();
    const std::string stem = "." + name_.substr(0, 32) + ".podkit-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06x", static_cast<unsigned>(random()) & 0xFFFFFFu);
        const std::string candidate = (folder / (stem + suffix)).string();
        if (candidate.size() > 255) fail(shown_ + ": path longer than 255 characters");
        fd_ = _open(candidate.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
        if (fd_ >= 0) {
            temp_name_ = candidate;
            write_path_ = candidate;
            return;
        }
        if (errno != EEXIST) fail_system(shown_, errno);
    }
    fail_system(shown_, EEXIST);
}

Output::~Output() {
    if (fd_ >= 0) _close(fd_);
    if (!done_ && !temp_name_.empty()) DeleteFileA(temp_name_.c_str());
}

std::string Output::about_target(std::string message) const {
    for (size_t at = 0;
         !write_path_.empty() && (at = message.find(write_path_, at)) != std::string::npos;) {
        message.replace(at, write_path_.size(), shown_);
        at += shown_.size();
    }
    return message;
}

void Output::write(const void* bytes, size_t count) {
    const auto* at = static_cast<const char*>(bytes);
    while (count > 0) {
        const unsigned part = count > 0x40000000u ? 0x40000000u : static_cast<unsigned>(count);
        const int put = _write(fd_, at, part);
        if (put < 0) fail_system(shown_, errno);
        at += put;
        count -= static_cast<size_t>(put);
    }
}

void Output::commit() {
    // Bytes the disk refuses late (a full disk) show here, before the target is touched.
    if (_commit(fd_) != 0) fail_system(shown_, errno);
    const int closed = _close(fd_);
    fd_ = -1;
    if (closed != 0) fail_system(shown_, errno);
    const DWORD how = MOVEFILE_WRITE_THROUGH | (force_ ? MOVEFILE_REPLACE_EXISTING : 0);
    const std::string target = (std::filesystem::path(shown_).parent_path() / name_).string();
    if (!MoveFileExA(temp_name_.c_str(), target.c_str(), how)) {
        const DWORD why = GetLastError();
        if (why == ERROR_ALREADY_EXISTS || why == ERROR_FILE_EXISTS) fail(exists_already(shown_));
        fail(shown_ + ": cannot be written (Windows error " + std::to_string(why) + ")");
    }
    done_ = true;
}

}  // namespace podcli
