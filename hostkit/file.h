// The files the host kit reads by offset: an archive, and the files a host puts into one.
// One declaration, one implementation per system (posix/file.cpp, win32/file.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "hostkit/status.h"
#include "pod/survey.h"

namespace hostkit {

// What names a file's contents at one moment: which file it is (device and inode; on Windows
// the volume serial and file index), its length and its modification time (nanoseconds). Two
// equal identities mean that nothing the kit can see has changed the file in between.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modified = 0;

    bool same_file(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
    bool operator==(const FileIdentity&) const = default;
};

// A regular file, open for reading. Anything else (a folder, a device such as /dev/zero, a
// pipe) is refused with a one-line text ("a pipe, not a regular file"), without waiting for a
// pipe's writer.
class ReadFile {
public:
    ReadFile() = default;
    ~ReadFile();
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    // Opens the file at `path`, closing the one open before. `no_links`: a symbolic link at
    // the path is refused rather than followed. Fails with POD_ERR_OPEN: "cannot be opened
    // (REASON)", "a symbolic link, not followed", "KIND, not a regular file"; the system's
    // reason for a failed status query.
    Status open(const std::string& path, bool no_links = false);
    void close();
    bool is_open() const { return fd_ >= 0; }

    const std::string& path() const { return path_; }
    // The length when it was opened.
    int64_t size() const { return size_; }

    // Up to count bytes at offset: the number read, 0 at the end, -1 when the read fails
    // (errno says why).
    int64_t read_at(int64_t offset, uint8_t* buffer, size_t count) const;

    // read_at for the archive survey.
    pod::ReadAt reader() const;

    // Copies count bytes at offset to the open descriptor `to`, at its position: inside the
    // system where it copies between these two files (the bytes never pass through the
    // program), else through a buffer. The bytes copied, fewer only where the file ends; -1
    // with errno set when a read or a write failed, and `writing` says which of the two.
    int64_t copy_to(int64_t offset, int64_t count, int to, bool& writing) const;

    // The open file's identity now; false when the system cannot say (errno says why).
    bool identity(FileIdentity& out) const;

    // The identity of the file that `path` names now (links followed); false when none.
    static bool path_identity(const std::string& path, FileIdentity& out);

private:
    std::string path_;
    int fd_ = -1;
    int64_t size_ = 0;
    mutable int copy_way_ = 0;  // the system's copies that refused an output are not tried again
};

}  // namespace hostkit

namespace hostkit {

// 0 when the file at `path` opens for writing, else the system's reason (errno): asked before
// a change, so that a read-only file or file system is named before anything is read.
int write_refusal(const std::string& path);

}  // namespace hostkit
