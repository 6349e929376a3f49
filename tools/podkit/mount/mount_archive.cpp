#include "mount_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pod/format.h"
#include "pod/survey.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace podmount {

Source::~Source() {
    close(fd_);
}

ssize_t Source::read_at(int64_t offset, void* buffer, size_t count) const {
    size_t done = 0;
    while (done < count) {
        const ssize_t got =
            pread(fd_, static_cast<char*>(buffer) + done, count - done, offset + done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -errno;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

ssize_t read_entry(const Source& source, const Entry& entry, int64_t at, void* buffer,
                   size_t count) {
    if (entry.offset < 0 || entry.size < 0) return -EIO;
    if (at >= entry.size) return 0;
    const size_t want = static_cast<size_t>(std::min<int64_t>(count, entry.size - at));
    const ssize_t got = source.read_at(entry.offset + at, buffer, want);
    // The archive ends inside the entry's data: what is missing is no end of file.
    if (got >= 0 && static_cast<size_t>(got) < want) return -EIO;
    return got;
}

namespace {

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The library's directory of the archive, loaded for one piece of work and freed after it
// (and with it any lock still held).
class LoadedDirectory {
public:
    explicit LoadedDirectory(const std::string& path) : count_(PODINITDIR(path.c_str())) {}
    ~LoadedDirectory() {
        if (count_ >= 0) PODFREEDIR();
    }
    LoadedDirectory(const LoadedDirectory&) = delete;
    LoadedDirectory& operator=(const LoadedDirectory&) = delete;
    int16_t count() const { return count_; }

private:
    int16_t count_;
};

// Reads through the library by path: under its lock, the path names the file it locked.
pod::ArchiveHead head_by_path(const std::string& path) {
    return pod::read_head([&path](int64_t offset, uint8_t* buffer, size_t count) -> int64_t {
        return FILEREADSTRING(buffer, static_cast<int32_t>(offset), static_cast<int32_t>(count),
                              path.c_str());
    });
}

// The errno value a failed export stands for: the system's own for a failed file operation,
// EIO for the library's other reasons.
int system_error(int32_t code, int error) {
    const bool file_operation = code == POD_ERR_OPEN || code == POD_ERR_SEEK ||
                                code == POD_ERR_READ || code == POD_ERR_WRITE;
    return file_operation && error != 0 ? error : EIO;
}

}  // namespace

bool MountArchive::open(const std::string& path, std::string& error) {
    path_ = path;
    return read_directory(error);
}

bool MountArchive::read_directory(std::string& error) {
    const LoadedDirectory loaded(path_);
    if (loaded.count() == POD_ERR_INVALID || loaded.count() == POD_ERR_READ) {
        error = "not a POD archive";
        return false;
    }
    if (loaded.count() < 0) {
        error = HOSTRESULTTEXT(loaded.count());
        return false;
    }
    // Shared: no program that uses the library is half-way through a change while the
    // directory is read.
    if (HOSTARCHIVELOCK(0) < 0) {
        error = "in use by another program (its lock was not released within 10 s)";
        return false;
    }
    struct stat at_path {};
    if (stat(path_.c_str(), &at_path) != 0) {
        error = std::string("cannot be looked at: ") + std::strerror(errno);
        return false;
    }
    // The handle reads the file the lock holds: opened anew when another file took the path.
    struct stat held {};
    if (!source_ || fstat(source_->fd(), &held) != 0 || held.st_dev != at_path.st_dev ||
        held.st_ino != at_path.st_ino) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = std::strerror(errno);
            return false;
        }
        auto source = std::make_shared<const Source>(fd);
        if (fstat(fd, &held) != 0 || held.st_dev != at_path.st_dev ||
            held.st_ino != at_path.st_ino) {
            error = "changed while it was opened";
            return false;
        }
        source_ = std::move(source);
    }
    const pod::ArchiveHead head =
        pod::read_head([this](int64_t offset, uint8_t* buffer, size_t count) -> int64_t {
            return source_->read_at(offset, buffer, count);
        });
    if (head.problem != pod::HeadProblem::none) {
        error = "not a POD archive";
        return false;
    }
    std::vector<Entry> entries;
    for (size_t i = 0; i < head.entries.size(); ++i) {
        const pod::ArchiveEntry& entry = head.entries[i];
        entries.push_back({static_cast<int16_t>(i), entry.offset, entry.size, entry.name});
    }
    entries_ = std::move(entries);
    length_ = held.st_size;
    time_ = held.st_mtim;
    device_ = held.st_dev;
    inode_ = held.st_ino;
    seen_size_ = held.st_size;
    seen_mtime_ = held.st_mtim;
    seen_ctime_ = held.st_ctim;
    return true;
}

bool MountArchive::refresh() {
    struct stat now {};
    if (stat(path_.c_str(), &now) != 0) return false;
    if (now.st_dev == device_ && now.st_ino == inode_ && now.st_size == seen_size_ &&
        same_time(now.st_mtim, seen_mtime_) && same_time(now.st_ctim, seen_ctime_)) {
        return false;
    }
    const std::vector<Entry> before = entries_;
    std::string error;
    if (!read_directory(error)) return false;
    return entries_ != before;
}

int64_t MountArchive::trailer() const {
    std::vector<pod::ArchiveEntry> places;
    for (const Entry& entry : entries_)
        places.push_back({entry.name, entry.offset, entry.size});
    const int64_t end = pod::data_end(places);
    return length_ > end ? length_ - end : 0;
}

int MountArchive::replace(const Entry& base, const std::vector<uint8_t>& bytes,
                          bool allow_trailer) {
    errno = 0;
    const LoadedDirectory loaded(path_);
    if (loaded.count() < 0) return system_error(loaded.count(), errno);
    if (HOSTARCHIVELOCK(1) < 0) return EIO;
    // Under the exclusive lock: the directory on disk, the library's table and the entry the
    // write began from must all agree, or another program changed the archive meanwhile.
    const pod::ArchiveHead head = head_by_path(path_);
    if (head.problem != pod::HeadProblem::none || head.count != loaded.count()) return EIO;
    for (int16_t i = 0; i < loaded.count(); ++i) {
        int32_t offset = 0, size = 0;
        const pod::ArchiveEntry& entry = head.entries[static_cast<size_t>(i)];
        if (PODGETDIRENTRY(&offset, &size, i) != i || offset != entry.offset ||
            size != entry.size) {
            return EIO;
        }
    }
    if (base.index < 0 || base.index >= loaded.count()) return EIO;
    const pod::ArchiveEntry& now = head.entries[static_cast<size_t>(base.index)];
    if (now.name != base.name || now.offset != base.offset || now.size != base.size) return EIO;
    // A trailer would be lost for good under the new data.
    const int32_t length = FILEGETSIZE(path_.c_str());
    if (length < 0 || (!allow_trailer && length > pod::data_end(head.entries))) return EIO;

    // The system's reason, where a system call refused (a full disk): errno right after.
    errno = 0;
    const int16_t result = PODREPLACEENTRYDTA(base.index, bytes.empty() ? nullptr : bytes.data(),
                                              static_cast<int32_t>(bytes.size()));
    if (result < 0) return system_error(result, errno);
    return 0;
}

}  // namespace podmount
