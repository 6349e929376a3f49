#include "output.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <vector>

#include "cli.h"
#include "hostkit/file.h"

namespace podcli {
namespace {

bool same_file(const struct stat& file, const FileId& id) {
    return id.known && file.st_dev == id.device && file.st_ino == id.inode;
}

std::string folder_of(const std::string& shown) {
    const std::string folder = std::filesystem::path(shown).parent_path().string();
    return folder.empty() ? "." : folder;
}

// Temporary files not yet committed, for the signal handler: a command interrupted by Ctrl-C, a
// hang-up, a kill or the file size limit leaves no half-written file behind. Slots are changed
// (and the list grows) only with those signals blocked, so the handler never sees one half set.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};
constexpr size_t kPendingNameMax = 64;  // "." + 32 bytes + ".podkit-" + 6 hex digits, and more
struct Pending {
    int folder_fd = -1;
    char name[kPendingNameMax] = {};
};
// Never destroyed: a signal may come while the program's static objects go.
std::vector<Pending>& pending = *new std::vector<Pending>;

extern "C" void remove_pending_and_end(int signal_number) {
    for (const Pending& slot : pending) {
        if (slot.folder_fd >= 0) unlinkat(slot.folder_fd, slot.name, 0);
    }
    // The default action then ends the program as the signal would have.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal_number, &fallback, nullptr);
    raise(signal_number);
}

sigset_t ending_signals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal_number : kEndingSignals)
        sigaddset(&ending, signal_number);
    return ending;
}

// Set while a batch holds the signals back: the blocks below need no call of their own then.
bool held_by_batch = false;

class BlockEndingSignals {
public:
    BlockEndingSignals() : own_(!held_by_batch) {
        if (!own_) return;
        const sigset_t ending = ending_signals();
        pthread_sigmask(SIG_BLOCK, &ending, &previous_);
    }
    ~BlockEndingSignals() {
        if (own_) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    BlockEndingSignals(const BlockEndingSignals&) = delete;
    BlockEndingSignals& operator=(const BlockEndingSignals&) = delete;

private:
    bool own_;
    sigset_t previous_;
};

// Takes over the signals whose default would end the program; an ignored one (nohup) or one
// with a handler of its own is left as it is.
void watch_ending_signals() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    for (int signal_number : kEndingSignals) {
        struct sigaction now {};
        if (sigaction(signal_number, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
        struct sigaction handler {};
        handler.sa_handler = remove_pending_and_end;
        sigfillset(&handler.sa_mask);
        sigaction(signal_number, &handler, nullptr);
    }
}

// The slot now holding name, or -1 when the name is too long to be listed (the file is then
// not watched). Called with the ending signals blocked.
int watch_temporary(int folder_fd, const std::string& name) {
    if (name.size() >= kPendingNameMax) return -1;
    size_t slot = 0;
    while (slot < pending.size() && pending[slot].folder_fd >= 0)
        ++slot;
    if (slot == pending.size()) pending.emplace_back();
    std::memcpy(pending[slot].name, name.c_str(), name.size() + 1);
    pending[slot].folder_fd = folder_fd;
    return static_cast<int>(slot);
}

void unwatch_temporary(int slot) {
    if (slot < 0) return;
    const BlockEndingSignals blocked;
    pending[static_cast<size_t>(slot)].folder_fd = -1;
}

}  // namespace

FileId file_id(const std::string& path) {
    struct stat file {};
    if (stat(path.c_str(), &file) != 0) return {};
    return {file.st_dev, file.st_ino, true};
}

Output::Output(const std::string& path, bool force, const FileId& archive)
    : shown_(path), force_(force) {
    check_path_length(path);
    const std::filesystem::path target(path);
    name_ = target.filename().string();
    if (name_.empty() || name_ == "." || name_ == "..") fail(path + ": names a folder, not a file");
    folder_fd_ = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ < 0) fail_system(folder_of(path), errno);
    own_folder_ = true;

    struct stat link {
    }, file{};
    if (fstatat(folder_fd_, name_.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) fail_system(path, errno);
        open_temporary();
        return;
    }
    const bool resolves = fstatat(folder_fd_, name_.c_str(), &file, 0) == 0;
    if (resolves && same_file(file, archive)) fail(path + ": is the archive itself");
    if (!force) fail(path + ": exists already (use --force to overwrite it)");
    if (resolves && S_ISDIR(file.st_mode)) fail_system(path, EISDIR);
    if (resolves && !S_ISREG(file.st_mode)) {
        // A device or a pipe takes the bytes as they come; there is nothing to rename onto it.
        in_place_ = true;
        fd_ = openat(folder_fd_, name_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) fail_system(path, errno);
        write_path_ = path;
        return;
    }
    if (!S_ISLNK(link.st_mode)) {
        keep_mode_ = true;
        mode_ = link.st_mode & 07777;
    }
    replacing_ = true;
    open_temporary();
}

Output::Output(int folder_fd, const std::string& name, const std::string& shown, bool force,
               const FileId& archive)
    : folder_fd_(folder_fd), name_(name), shown_(shown), force_(force), keep_links_out_(true) {
    struct stat link {};
    if (fstatat(folder_fd_, name_.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) fail_system(shown, errno);
        open_temporary();
        return;
    }
    if (same_file(link, archive)) fail(shown + ": is the archive itself");
    if (S_ISLNK(link.st_mode)) fail(shown + ": is a symbolic link (not followed)");
    if (!force) fail(shown + ": exists already (use --force to overwrite it)");
    if (S_ISDIR(link.st_mode)) fail_system(shown, EISDIR);
    if (!S_ISREG(link.st_mode)) fail(shown + ": exists and is not a regular file");
    keep_mode_ = true;
    mode_ = link.st_mode & 07777;
    replacing_ = true;
    open_temporary();
}

void Output::open_temporary() {
    static std::random_device random;
    // Appended rather than "." + ...: g++ 12 -O3 warns wrongly (-Wrestrict) on the insert.
    std::string stem = ".";
    stem.append(name_, 0, 32);
    stem += ".podkit-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06x", static_cast<unsigned>(random()) & 0xFFFFFFu);
        const std::string candidate = stem + suffix;
        {
            // Made and listed with the ending signals held back, so that no signal can end the
            // program between the two and leave the file behind unlisted.
            watch_ending_signals();
            const BlockEndingSignals blocked;
            if (pending.size() == pending.capacity()) pending.reserve(pending.size() * 2 + 8);
            // 0666: the new file gets the permissions the user's umask gives any new file.
            fd_ = openat(folder_fd_, candidate.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                temp_name_ = candidate;
                pending_slot_ = watch_temporary(folder_fd_, temp_name_);
            }
        }
        if (fd_ >= 0) {
            const std::filesystem::path folder = std::filesystem::path(shown_).parent_path();
            write_path_ = (folder / candidate).string();
            if (write_path_.size() > 255) fail(shown_ + ": path longer than 255 characters");
            return;
        }
        if (errno == EEXIST) continue;
        // The file itself may well be writable: what refuses is its folder.
        if (replacing_ && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            fail(shown_ + ": cannot be replaced: no file can be made beside it (" +
                 system_reason(errno) + ")");
        }
        fail_system(shown_, errno);
    }
    fail_system(shown_, EEXIST);
}

Output::~Output() {
    if (fd_ >= 0) close(fd_);
    if (!done_ && !temp_name_.empty()) unlinkat(folder_fd_, temp_name_.c_str(), 0);
    unwatch_temporary(pending_slot_);
    if (own_folder_) close(folder_fd_);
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
        const ssize_t put = ::write(fd_, at, count);
        if (put < 0 && errno == EINTR) continue;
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

void Output::close_file(bool sync) {
    if (!in_place_) {
        if (keep_mode_ && fchmod(fd_, mode_) != 0) fail_system(shown_, errno);
        // Bytes the disk refuses late (a full disk) show here, before the target is touched.
        if (sync && fsync(fd_) != 0 && errno != EINVAL) fail_system(shown_, errno);
    }
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0) fail_system(shown_, errno);
    if (in_place_) done_ = true;
}

void Output::place() {
    if (in_place_) return;
    const char* from = temp_name_.c_str();
    const char* to = name_.c_str();
    if (force_) {
        if (renameat(folder_fd_, from, folder_fd_, to) != 0) fail_system(shown_, errno);
    } else if (renameat2(folder_fd_, from, folder_fd_, to, RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) fail(shown_ + ": exists already (use --force to overwrite it)");
        // A file system without the no-replace rename: a hard link refuses an existing name too.
        if (errno != EINVAL && errno != ENOSYS) fail_system(shown_, errno);
        if (linkat(folder_fd_, from, folder_fd_, to, 0) != 0) {
            if (errno == EEXIST) fail(shown_ + ": exists already (use --force to overwrite it)");
            fail_system(shown_, errno);
        }
        unlinkat(folder_fd_, from, 0);
    }
    done_ = true;
    unwatch_temporary(pending_slot_);
    pending_slot_ = -1;
}

void Output::commit() {
    close_file(true);
    place();
}

namespace {

sigset_t mask_before_batch;
std::chrono::steady_clock::time_point signals_let_through;

// Lets the signals that came meanwhile through, every few hundredths of a second: Ctrl-C ends a
// long batch at once, and the handler removes every temporary file listed.
void let_signals_through() {
    const auto now = std::chrono::steady_clock::now();
    if (now - signals_let_through < std::chrono::milliseconds(50)) return;
    signals_let_through = now;
    const sigset_t ending = ending_signals();
    pthread_sigmask(SIG_SETMASK, &mask_before_batch, nullptr);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
}

// Makes durable what was written to the file systems that hold the folders: one syncfs for
// each (the folders' descriptors were opened before the files were written, so a write the
// disk refused meanwhile is told). The system's reason when one fails, else "".
std::string sync_file_systems(const std::set<int>& folders) {
    std::set<dev_t> synced;
    for (const int folder : folders) {
        struct stat facts {};
        if (fstat(folder, &facts) != 0) return system_reason(errno);
        if (!synced.insert(facts.st_dev).second) continue;
        if (syncfs(folder) != 0) return system_reason(errno);
    }
    return {};
}

}  // namespace

OutputBatch::OutputBatch() {
    watch_ending_signals();
    const sigset_t ending = ending_signals();
    pthread_sigmask(SIG_BLOCK, &ending, &mask_before_batch);
    held_by_batch = true;
    signals_let_through = std::chrono::steady_clock::now();
}

OutputBatch::~OutputBatch() {
    outputs_.clear();  // the temporary files of outputs not committed go, signals still held
    held_by_batch = false;
    pthread_sigmask(SIG_SETMASK, &mask_before_batch, nullptr);
}

void OutputBatch::add(std::unique_ptr<Output> output) {
    output->close_file(false);
    outputs_.push_back(std::move(output));
    let_signals_through();
}

void OutputBatch::commit(const std::function<void(const Output&)>& placed,
                         const std::function<void(const Output&, const std::string&)>& failed) {
    std::set<int> folders;
    for (const std::unique_ptr<Output>& output : outputs_) {
        if (!output->in_place_) folders.insert(output->folder_fd_);
    }
    // Bytes the disk refuses late (a full disk) show here, before any target is touched.
    const std::string refused = sync_file_systems(folders);
    for (std::unique_ptr<Output>& output : outputs_) {
        if (!refused.empty() && !output->in_place_) {
            failed(*output, output->shown() + ": cannot be written (" + refused + ")");
            continue;
        }
        try {
            output->place();
        } catch (const CommandError& error) {
            failed(*output, error.what());
            continue;
        }
        placed(*output);
    }
    // The new names, once for all the folders.
    const std::string unsynced = refused.empty() ? sync_file_systems(folders) : "";
    outputs_.clear();
    if (!unsynced.empty()) fail("the new files' names cannot be made durable (" + unsynced + ")");
}

}  // namespace podcli
