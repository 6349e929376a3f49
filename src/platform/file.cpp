// The stream calls that read the same on every system (the C library's own, each behind its
// fault check) and the fault count in front of the back ends' chunked read. What differs
// between systems lives in the back ends.
#include "platform/file.h"

#include <algorithm>
#include <cstdio>

#include "platform/fault.h"

namespace platform {

bool FileClose(std::FILE* stream) {
    // A failing close still closes: the stream is gone either way.
    const bool injected = fault_hit(Fault::file_close);
    return std::fclose(stream) == 0 && !injected;
}

size_t FileWrite(std::FILE* stream, const void* buffer, size_t count) {
    if (fault_hit(Fault::file_write)) return 0;
    return std::fwrite(buffer, 1, count, stream);
}

bool FileFlush(std::FILE* stream) {
    if (fault_hit(Fault::file_flush)) return false;
    return std::fflush(stream) == 0;
}

int64_t FileReadChunksAt(std::FILE* stream, int64_t offset, void* buffer, size_t length,
                         size_t chunk) {
    if (fault_hit(Fault::file_position)) return -1;
    if (chunk == 0) return 0;
    // The chunks before the one the fault hits, each counted as the read it stands for.
    size_t wanted = 0;
    while (wanted < length && !fault_hit(Fault::file_read))
        wanted += std::min(chunk, length - wanted);
    return static_cast<int64_t>(FileReadDirectAt(stream, offset, buffer, wanted, chunk));
}

int64_t FileWriteChunksAt(std::FILE* stream, int64_t offset, const void* buffer, size_t length,
                          size_t chunk) {
    if (fault_hit(Fault::file_position)) return -1;
    if (chunk == 0) return 0;
    // The chunks that get written, and of them those that count: a chunk whose flush fails
    // has reached the system all the same.
    size_t wanted = 0, counted = 0;
    while (wanted < length && !fault_hit(Fault::file_write)) {
        wanted += std::min(chunk, length - wanted);
        if (fault_hit(Fault::file_flush)) break;
        counted = wanted;
    }
    const size_t put = FileWriteDirectAt(stream, offset, buffer, wanted, chunk);
    // Short: only the chunks that reached the system whole count.
    return static_cast<int64_t>(put < counted ? put / chunk * chunk : counted);
}

size_t FileReadRecords(std::FILE* stream, void* buffer, size_t count, size_t size) {
    size_t wanted = count;
    if (fault_armed(Fault::file_read)) {
        wanted = 0;
        while (wanted < count && !fault_hit(Fault::file_read))
            ++wanted;
    }
    if (wanted == 0 || size == 0) return wanted;
    return std::fread(buffer, size, wanted, stream);
}

}  // namespace platform
