// The archive a mount shows, behind the few calls the mount makes of it: its directory with
// full names, reads of entry data by offset through one open handle, a look at whether another
// program changed it, and one replacement of an entry under the archive's lock.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace podmount {

struct Entry {
    int16_t index = 0;
    int32_t offset = 0;
    int32_t size = 0;
    std::string name;  // the full stored name, e.g. "ART\SKY.RAW"

    bool operator==(const Entry&) const = default;
};

// One open handle of the archive file: reads by offset, kept as long as a reader holds it (an
// open file of the mount keeps reading the archive file it was opened on, also once another
// program put a new file at the archive's path).
class Source {
public:
    explicit Source(int fd) : fd_(fd) {}
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // Reads up to `count` bytes at `offset`: the number read (fewer at the end of the file), or
    // -errno.
    ssize_t read_at(int64_t offset, void* buffer, size_t count) const;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Reads `count` bytes of the entry from `at` (within its size) into the buffer: the count read,
// or -errno (EIO when the archive ends inside the entry's data).
ssize_t read_entry(const Source& source, const Entry& entry, int64_t at, void* buffer,
                   size_t count);

class MountArchive {
public:
    // Opens the archive at `path` (absolute, as the mount runs from the root folder) and reads
    // its directory. False with `error` set when it is no archive or cannot be read.
    bool open(const std::string& path, std::string& error);

    // Looks at the archive file: when its identity (device and inode), size or times moved since
    // the last look, reads the directory again under the archive's shared lock. True when the
    // directory changed. A directory that cannot be read now keeps the last one shown.
    bool refresh();

    const std::vector<Entry>& entries() const { return entries_; }
    // The archive's modification time, which every file and folder of the mount shows.
    timespec time() const { return time_; }
    const std::string& path() const { return path_; }
    std::shared_ptr<const Source> source() const { return source_; }
    // Bytes behind the end of the entries' data, which a replacement would write over for good.
    int64_t trailer() const;

    // Gives the entry `base.index` the bytes as one undoable replacement through the library,
    // under the archive's exclusive lock, when the entry on disk is still `base`. 0, or an errno
    // value: EIO when the entry (or the archive) changed meanwhile or has a trailer, ENOSPC and
    // the others as the system gave them; nothing changed then.
    // With `allow_trailer`, bytes behind the data do not stop it.
    int replace(const Entry& base, const std::vector<uint8_t>& bytes, bool allow_trailer);

private:
    bool read_directory(std::string& error);

    std::string path_;
    std::shared_ptr<const Source> source_;
    std::vector<Entry> entries_;
    int64_t length_ = 0;
    timespec time_{};
    // What the last look saw: identity, size, modification and change times.
    dev_t device_ = 0;
    ino_t inode_ = 0;
    timespec seen_mtime_{}, seen_ctime_{};
    int64_t seen_size_ = -1;
};

}  // namespace podmount
