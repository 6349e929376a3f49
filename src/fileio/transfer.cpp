#include "fileio/transfer.h"
#include "frame/frame.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "pod/lock.h"
#include "podkit/podkit.h"

namespace {

bool range_refused(int32_t offset, int32_t length) {
    return offset < 0 || length <= 0 || offset > POD_MAX_OFFSET || length > POD_MAX_TRANSFER;
}

}  // namespace

int32_t read_range_on(std::FILE* stream, void* buffer, int32_t offset, int32_t length) {
    if (range_refused(offset, length)) return POD_ERR_RANGE;
    // The chunks straight into the caller's buffer; only whole chunks count, so a chunk that
    // the file ends inside is not counted, though its bytes are there.
    const int64_t got =
        platform::FileReadChunksAt(stream, offset, buffer, static_cast<size_t>(length), kChunkSize);
    if (got < 0) return POD_ERR_SEEK;
    return got == length ? length : static_cast<int32_t>(got / kChunkSize * kChunkSize);
}

int32_t write_range_on(std::FILE* stream, const void* buffer, int32_t offset, int32_t length) {
    if (range_refused(offset, length)) return POD_ERR_RANGE;
    // Each chunk counts once the system took it: a device that refuses bytes at the flush (a
    // full disk) must not have them reported as written.
    const int64_t put = platform::FileWriteChunksAt(stream, offset, buffer,
                                                    static_cast<size_t>(length), kChunkSize);
    return put < 0 ? POD_ERR_SEEK : static_cast<int32_t>(put);
}

PairResult write_pair_on(std::FILE* stream, int32_t offset, const void* first, int32_t first_length,
                         bool cut, const void* second, int32_t second_length, int64_t length) {
    PairResult result;
    if (range_refused(offset, first_length)) {
        result.first = POD_ERR_RANGE;
        return result;
    }
    const int32_t second_at = offset + first_length;
    if (range_refused(second_at, second_length)) {
        // The second is refused where it is reached.
        result.first = write_range_on(stream, first, offset, first_length);
        if (result.first < first_length) return result;
        if (cut && !(result.cut = platform::FileTruncate(stream, second_at))) return result;
        result.second = POD_ERR_RANGE;
        return result;
    }
    const platform::PairWritten written =
        platform::FileWritePairAt(stream, offset, first, static_cast<size_t>(first_length), cut,
                                  second, static_cast<size_t>(second_length), kChunkSize, length);
    result.first = written.first < 0 ? POD_ERR_SEEK : static_cast<int32_t>(written.first);
    result.cut = written.cut;
    result.second = written.second < 0 ? POD_ERR_SEEK : static_cast<int32_t>(written.second);
    return result;
}

int32_t FILEREADRANGE(void* buffer, int32_t offset, int32_t length, const char* path) {
    if (range_refused(offset, length)) return POD_ERR_RANGE;
    std::FILE* stream = platform::FileOpen(path, platform::OpenMode::read);
    if (!stream) return POD_ERR_OPEN;
    // Unbuffered: each chunk goes from the system straight into the caller's buffer.
    platform::FileSetBuffer(stream, nullptr, 0);
    const int32_t got = read_range_on(stream, buffer, offset, length);
    platform::FileClose(stream);
    return got;
}

namespace {

// FILEWRITERANGE, and for a whole file (FILEWRITEFILE) the cut behind the range of a file that
// was there before, made while the stream is still open.
int32_t write_range(const void* buffer, int32_t offset, int32_t length, const char* path,
                    bool whole_file) {
    if (range_refused(offset, length)) return POD_ERR_RANGE;
    // Create only a file that does not exist: an existing one that merely refused the update
    // open must never be emptied. A whole file is most often a new one, so its creation is
    // tried first; a range most often goes into a file that is there.
    std::FILE* stream = nullptr;
    bool existed = false;
    if (whole_file) stream = platform::FileOpen(path, platform::OpenMode::create);
    if (!stream) {
        stream = platform::FileOpen(path, platform::OpenMode::update);
        existed = stream != nullptr;
    }
    if (!stream && !whole_file) stream = platform::FileOpen(path, platform::OpenMode::create);
    if (!stream) return POD_ERR_OPEN;
    platform::ClearSystemError();  // a first open that missed is no failure
    if (!existed) offset = 0;
    // Unbuffered: each chunk goes to the system in one write, straight from the caller's buffer.
    platform::FileSetBuffer(stream, nullptr, 0);
    const int32_t total = write_range_on(stream, buffer, offset, length);
    if (total < 0) {
        platform::FileClose(stream);
        return total;
    }
    // A file made just now holds nothing behind the range; one that was there may.
    const bool cut_failed =
        whole_file && existed && total == length && !platform::FileTruncate(stream, length);
    // A close that reports a write-back error leaves it open which bytes the file holds: none
    // count as written.
    if (!platform::FileClose(stream)) return 0;
    return cut_failed ? POD_ERR_READ : total;
}

}  // namespace

int32_t FILEWRITERANGE(const void* buffer, int32_t offset, int32_t length, const char* path) {
    return write_range(buffer, offset, length, path, false);
}

int32_t FILEWRITEFILE(const void* buffer, int32_t length, const char* path) {
    return write_range(buffer, 0, length, path, true);
}

bool copy_into_file(std::FILE* archive, int32_t offset, int32_t length, const char* path,
                    bool& opened) {
    opened = false;
    if (!archive || !platform::FileCanCopy() || platform::any_fault_armed()) return false;
    if (range_refused(offset, length)) return false;
    // An existing file is opened first here, so that one open serves the files written again;
    // a missing one is created, never through a link, as FILEWRITEFILE does.
    bool existed = true;
    std::FILE* stream = platform::FileOpen(path, platform::OpenMode::update);
    if (!stream) {
        stream = platform::FileOpen(path, platform::OpenMode::create);
        existed = false;
    }
    bool whole = false;
    opened = stream != nullptr;
    if (stream) {
        platform::FileSetBuffer(stream, nullptr, 0);
        whole = platform::FileCopyAt(archive, offset, stream, static_cast<size_t>(length)) ==
                int64_t{length};
        whole = whole && (!existed || platform::FileTruncate(stream, length));
        whole = platform::FileClose(stream) && whole;
    }
    // No reason of the system's is the export's: it succeeded, or its ordinary way follows and
    // meets whatever refused this one itself.
    platform::ClearSystemError();
    return whole;
}

PODKIT_EXPORT int32_t FILEREADSTRING(void* buffer, int32_t offset, int32_t length,
                                     const char* path) {
    platform::ClearSystemError();
    return FILEREADRANGE(buffer, offset, length, frame::to_scratch(path));
}

PODKIT_EXPORT int32_t FILEWRITESTRING(const void* buffer, int32_t offset, int32_t length,
                                      const char* path) {
    platform::ClearSystemError();
    const char* file = frame::to_scratch(path);
    const int32_t written = FILEWRITERANGE(buffer, offset, length, file);
    pod::note_write_to(file);
    return written;
}
