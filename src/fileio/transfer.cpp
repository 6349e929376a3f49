#include "fileio/transfer.h"

#include <algorithm>

#include "frame/frame.h"
#include "platform/file.h"
#include "podkit/podkit.h"

namespace {

bool range_refused(int32_t offset, int32_t length) {
    return offset < 0 || length <= 0 || offset > POD_MAX_OFFSET || length > POD_MAX_TRANSFER;
}

}  // namespace

int32_t read_range_on(std::FILE* stream, void* buffer, int32_t offset, int32_t length) {
    if (range_refused(offset, length)) return POD_ERR_RANGE;
    if (!platform::FileSeek(stream, offset)) return POD_ERR_SEEK;
    // The chunks straight into the caller's buffer; only whole chunks count, so a chunk that
    // the file ends inside is not counted, though its bytes are there.
    const size_t got = platform::FileReadChunks(stream, buffer, static_cast<size_t>(length),
                                                static_cast<size_t>(kChunkSize));
    const auto whole = static_cast<int32_t>(got / kChunkSize * kChunkSize);
    return got == static_cast<size_t>(length) ? length : whole;
}

int32_t write_range_on(std::FILE* stream, const void* buffer, int32_t offset, int32_t length) {
    if (range_refused(offset, length)) return POD_ERR_RANGE;
    if (!platform::FileSeek(stream, offset)) return POD_ERR_SEEK;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    int32_t total = 0;
    while (total < length) {
        const int32_t chunk = std::min(kChunkSize, length - total);
        const size_t put = platform::FileWrite(stream, bytes + total, static_cast<size_t>(chunk));
        // Only bytes that reached the system count: a device that refuses them at the flush
        // (a full disk) must not be reported as written.
        if (put != static_cast<size_t>(chunk) || !platform::FileFlush(stream)) break;
        total += chunk;
    }
    return total;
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
    std::FILE* stream = platform::FileOpen(path, platform::OpenMode::update);
    const bool existed = stream != nullptr;
    if (!stream) {
        // Create only a file that does not exist: an existing one that merely refused the
        // update open must never be emptied.
        stream = platform::FileOpen(path, platform::OpenMode::create);
        if (!stream) return POD_ERR_OPEN;
        offset = 0;
    }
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

PODKIT_EXPORT int32_t FILEREADSTRING(void* buffer, int32_t offset, int32_t length,
                                     const char* path) {
    return FILEREADRANGE(buffer, offset, length, frame::to_scratch(path));
}

PODKIT_EXPORT int32_t FILEWRITESTRING(const void* buffer, int32_t offset, int32_t length,
                                      const char* path) {
    return FILEWRITERANGE(buffer, offset, length, frame::to_scratch(path));
}
