// File facts: a file's modification time and its length, read and set by path.
#include "fileio/facts.h"

#include <cstdint>

#include "frame/frame.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "pod/lock.h"
#include "podkit/podkit.h"

namespace {

int32_t time_of(const platform::FileStatus& status) {
    // A path that cannot be examined has no time; -1 is what the platform's own call gives.
    if (status.kind == platform::FileKind::missing) return -1;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(status.modified)));
}

}  // namespace

PODKIT_EXPORT int32_t FILEGETTIME(const char* path) {
    platform::ClearSystemError();
    return time_of(platform::FileStat(frame::to_scratch(path)));
}

PODKIT_EXPORT int16_t FILESETTIME(const char* path, int32_t time) {
    platform::ClearSystemError();
    const char* file = frame::to_scratch(path);
    const int16_t set = platform::FileSetTime(file, time) ? 0 : -1;
    pod::note_write_to(file);
    return set;
}

int32_t file_time_of(std::FILE* stream, int64_t& length) {
    const platform::FileStatus status = platform::FileStatOf(stream);
    length = status.length;
    return time_of(status);
}

int32_t file_time_of(const platform::FileStatus& known, int64_t& length) {
    const platform::FileStatus status = platform::FileStatKnown(known);
    length = status.length;
    return time_of(status);
}

int16_t set_file_time_of(std::FILE* stream, int32_t time) {
    return platform::FileSetTimeOf(stream, time) ? 0 : -1;
}

int16_t FILERESIZE(const char* path, int32_t size) {
    std::FILE* stream = platform::FileOpen(path, platform::OpenMode::update);
    if (!stream) return 0;
    const bool changed = platform::FileTruncate(stream, size);
    platform::FileClose(stream);  // nothing is buffered: the length change is the system's
    return changed ? 1 : -1;
}

PODKIT_EXPORT int16_t FILESETSIZE(const char* path, int32_t size) {
    platform::ClearSystemError();
    const char* file = frame::to_scratch(path);
    const int16_t resized = FILERESIZE(file, size);
    pod::note_write_to(file);
    // The outcome of the length change itself is not reported.
    return resized == 0 ? 0 : -1;
}

PODKIT_EXPORT int32_t FILEGETSIZE(const char* path) {
    platform::ClearSystemError();
    std::FILE* stream = platform::FileOpen(frame::to_scratch(path), platform::OpenMode::read);
    if (!stream) return POD_ERR_INVALID;
    const int64_t length = platform::FileLength(stream);
    platform::FileClose(stream);
    // A length that does not fit the 32-bit result cannot be obtained either.
    if (length < 0 || length > INT32_MAX) return POD_ERR_READ;
    return static_cast<int32_t>(length);
}
