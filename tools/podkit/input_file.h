// Files the tool reads by offset: the archive (for verify and the commands that write a new
// archive from it) and the files that pack puts into an archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pod/survey.h"

namespace podcli {

// A regular file, open for reading. Anything else (a folder, a device such as /dev/zero, a
// pipe) is refused with a one-line error, without waiting for a pipe's writer.
class InputFile {
public:
    // `no_links`: a symbolic link at the path is refused rather than followed.
    explicit InputFile(const std::string& path, bool no_links = false);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return path_; }
    int64_t size() const { return size_; }

    // Up to count bytes at offset: the number read, 0 at the end, -1 when the read fails.
    int64_t read_at(int64_t offset, uint8_t* buffer, size_t count) const;

    // read_at for the archive survey.
    pod::ReadAt reader() const;

    // Copies count bytes at offset to the open descriptor `to`, at its position: inside the
    // system where it copies between these two files (the bytes never pass through the
    // program), else through a buffer. The bytes copied, fewer only where the file ends; -1
    // with errno set when a read or a write failed, and `writing` says which of the two.
    int64_t copy_to(int64_t offset, int64_t count, int to, bool& writing) const;

private:
    std::string path_;
    int fd_ = -1;
    int64_t size_ = 0;
    mutable int copy_way_ = 0;  // the system's copies that refused this output are not tried again
};

}  // namespace podcli
