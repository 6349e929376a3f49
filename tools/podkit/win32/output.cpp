// Windows: output files written beside the target and moved into place with MoveFileExA, which
// replaces the target in one step (with force) or refuses an existing one (without).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "cli.h"
#include "hostkit/file.h"
#include "output.h"
#include "windows_names.h"

namespace podcli {
namespace {

std::string folder_of(const std::string& shown) {
    const std::string folder = std::filesystem::path(shown).parent_path().string();
    return folder.empty() ? "." : folder;
}

std::string exists_already(const std::string& shown) {
    return shown + ": exists already (use --force to overwrite it)";
}

// Temporary files not yet committed, for the console control handler: a command ended by
// Ctrl-C, Ctrl-Break or the closing of its console leaves no half-written file behind. The
// handler runs on a thread of its own while the command goes on, so a file is made and listed,
// and committed and struck off, under the lock; the handler takes the lock and keeps it, as the
// program ends right after it.
struct Pending {
    bool used = false;
    char path[MAX_PATH + 1] = {};
};
Pending pending[8];
SRWLOCK pending_lock = SRWLOCK_INIT;

class PendingLock {
public:
    PendingLock() { AcquireSRWLockExclusive(&pending_lock); }
    ~PendingLock() { ReleaseSRWLockExclusive(&pending_lock); }
    PendingLock(const PendingLock&) = delete;
    PendingLock& operator=(const PendingLock&) = delete;
};

BOOL WINAPI remove_pending_and_end(DWORD /*event*/) {
    AcquireSRWLockExclusive(&pending_lock);
    for (const Pending& slot : pending) {
        if (!slot.used) continue;
        // The tool's own handle lets the file be deleted; a transfer of the library that has
        // it open as well is over within moments (the system waits five seconds at most for a
        // closing console).
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (DeleteFileA(slot.path) || GetLastError() != ERROR_SHARING_VIOLATION) break;
            Sleep(10);
        }
    }
    return FALSE;  // the system's own handler then ends the program as it always did
}

// The slot now holding path, or -1 when every slot is taken (the file is then not watched).
// Called with the lock held.
int watch_temporary(const std::string& path) {
    static bool watching = false;
    if (!watching) watching = SetConsoleCtrlHandler(remove_pending_and_end, TRUE) != 0;
    if (path.size() > MAX_PATH) return -1;
    for (size_t slot = 0; slot < std::size(pending); ++slot) {
        if (pending[slot].used) continue;
        std::memcpy(pending[slot].path, path.c_str(), path.size() + 1);
        pending[slot].used = true;
        return static_cast<int>(slot);
    }
    return -1;
}

// Called with the lock held.
void unwatch_temporary(int slot) {
    if (slot >= 0) pending[slot].used = false;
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
        const PendingLock locked;
        // Shared for deletion, so that the console handler can remove it while it is open. Not
        // inherited by programs the tool starts.
        const HANDLE file = CreateFileA(candidate.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            fail_windows(shown_, error, "cannot be written");
        }
        fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
        if (fd_ < 0) {
            const int error = errno;
            CloseHandle(file);
            DeleteFileA(candidate.c_str());
            fail_system(shown_, error);
        }
        temp_name_ = candidate;
        write_path_ = candidate;
        pending_slot_ = watch_temporary(candidate);
        return;
    }
    fail_system(shown_, EEXIST);
}

Output::~Output() {
    if (fd_ >= 0) _close(fd_);
    const PendingLock locked;
    if (!done_ && !temp_name_.empty()) DeleteFileA(temp_name_.c_str());
    unwatch_temporary(pending_slot_);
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

int64_t Output::copy_from(const hostkit::ReadFile& file, int64_t offset, int64_t count) {
    bool writing = false;
    const int64_t copied = file.copy_to(offset, count, fd_, writing);
    if (copied < 0) fail_system(writing ? shown_ : file.path(), errno);
    return copied;
}

void Output::commit() {
    // Bytes the disk refuses late (a full disk) show here, before the target is touched.
    if (_commit(fd_) != 0) fail_system(shown_, errno);
    const int closed = _close(fd_);
    fd_ = -1;
    if (closed != 0) fail_system(shown_, errno);
    const DWORD how = MOVEFILE_WRITE_THROUGH | (force_ ? MOVEFILE_REPLACE_EXISTING : 0);
    const std::string target = (std::filesystem::path(shown_).parent_path() / name_).string();
    // Under the lock: an interrupt removes the file before the move, or finds it moved.
    const PendingLock locked;
    if (!MoveFileExA(temp_name_.c_str(), target.c_str(), how)) {
        const DWORD why = GetLastError();
        if (why == ERROR_ALREADY_EXISTS || why == ERROR_FILE_EXISTS) fail(exists_already(shown_));
        fail(shown_ + ": cannot be written (Windows error " + std::to_string(why) + ")");
    }
    done_ = true;
    unwatch_temporary(pending_slot_);
    pending_slot_ = -1;
}

// Windows: each output is committed on its own as it comes, as it always was (each file made
// durable and moved into place before the next one opens); commit() tells the outcomes.
OutputBatch::OutputBatch() = default;
OutputBatch::~OutputBatch() = default;

void OutputBatch::add(std::unique_ptr<Output> output) {
    output->commit();
    outputs_.push_back(std::move(output));
}

void OutputBatch::commit(const std::function<void(const Output&)>& placed,
                         const std::function<void(const Output&, const std::string&)>&) {
    for (const std::unique_ptr<Output>& output : outputs_)
        placed(*output);
    outputs_.clear();
}

}  // namespace podcli
