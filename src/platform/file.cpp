// The stream calls that read the same on every system (the C library's own, each behind its
// fault check) and the fault count in front of the back ends' chunked read. What differs
// between systems lives in the back ends.
#include "platform/file.h"

#include <algorithm>
#include <cstdio>

#include "platform/fault.h"
#include "platform/system_error.h"

namespace platform {

bool FileClose(std::FILE* stream) {
    // A failing close still closes: the stream is gone either way.
    const bool injected = fault_hit(Fault::file_close);
    const bool closed = std::fclose(stream) == 0;
    if (!closed) NoteSystemError();
    return closed && !injected;
}

size_t FileWrite(std::FILE* stream, const void* buffer, size_t count) {
    if (fault_hit(Fault::file_write)) return 0;
    const size_t put = std::fwrite(buffer, 1, count, stream);
    if (put < count) NoteSystemError();
    return put;
}

bool FileFlush(std::FILE* stream) {
    if (fault_hit(Fault::file_flush)) return false;
    if (std::fflush(stream) == 0) return true;
    NoteSystemError();
    return false;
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

namespace {

// A ranged write's faults, counted before anything goes to the system.
struct WritePlan {
    bool positioned = false;  // the position's fault passed
    size_t wanted = 0;        // the chunks whose write fault passed
    size_t counted = 0;       // of them, those whose flush fault passed too
};

WritePlan plan_write(size_t length, size_t chunk) {
    WritePlan plan;
    if (fault_hit(Fault::file_position)) return plan;
    plan.positioned = true;
    // A chunk whose flush fails has reached the system all the same.
    while (plan.wanted < length && !fault_hit(Fault::file_write)) {
        plan.wanted += std::min(chunk, length - plan.wanted);
        if (fault_hit(Fault::file_flush)) break;
        plan.counted = plan.wanted;
    }
    return plan;
}

// What counts of a planned write of which the system took `put` bytes: only the chunks that
// reached it whole, when it took fewer.
int64_t counted_of(const WritePlan& plan, size_t put, size_t chunk) {
    if (!plan.positioned) return -1;
    return static_cast<int64_t>(put < plan.counted ? put / chunk * chunk : plan.counted);
}

}  // namespace

int64_t FileWriteChunksAt(std::FILE* stream, int64_t offset, const void* buffer, size_t length,
                          size_t chunk) {
    if (chunk == 0) return fault_hit(Fault::file_position) ? -1 : 0;
    const WritePlan plan = plan_write(length, chunk);
    if (!plan.positioned) return -1;
    return counted_of(plan, FileWriteDirectAt(stream, offset, buffer, plan.wanted, chunk), chunk);
}

PairWritten FileWritePairAt(std::FILE* stream, int64_t offset, const void* first,
                            size_t first_length, bool cut, const void* second, size_t second_length,
                            size_t chunk, int64_t length) {
    PairWritten result;
    const int64_t end = offset + static_cast<int64_t>(first_length);
    // Where the cut would take bytes away, it has to come between the writes.
    bool together = chunk != 0;
    if (together && cut) {
        if (length < 0) length = FileRegularLength(stream);
        together = length >= 0 && length <= end;
    }
    if (!together) {
        result.first = FileWriteChunksAt(stream, offset, first, first_length, chunk);
        if (result.first != static_cast<int64_t>(first_length)) return result;
        if (cut && !(result.cut = FileTruncate(stream, end))) return result;
        result.second = FileWriteChunksAt(stream, end, second, second_length, chunk);
        return result;
    }
    const WritePlan head = plan_write(first_length, chunk);
    WritePlan tail;
    bool reached = head.positioned && head.counted == first_length;
    // The cut's faults; the file will have the length already, so it changes nothing.
    if (reached && cut) {
        result.cut = FileFlush(stream) && !fault_hit(Fault::file_length);
        reached = result.cut;
    }
    if (reached) tail = plan_write(second_length, chunk);
    const size_t put =
        FileWriteDirectPairAt(stream, offset, first, head.positioned ? head.wanted : 0, second,
                              tail.positioned ? tail.wanted : 0, chunk);
    result.first = counted_of(head, std::min(put, head.wanted), chunk);
    if (reached) result.second = counted_of(tail, put - std::min(put, head.wanted), chunk);
    return result;
}

FileStatus FileStatKnown(const FileStatus& known) {
    if (fault_hit(Fault::file_status)) return {};
    return known;
}

size_t FileReadRecords(std::FILE* stream, void* buffer, size_t count, size_t size) {
    size_t wanted = count;
    if (fault_armed(Fault::file_read)) {
        wanted = 0;
        while (wanted < count && !fault_hit(Fault::file_read))
            ++wanted;
    }
    if (wanted == 0 || size == 0) return wanted;
    const size_t got = std::fread(buffer, size, wanted, stream);
    if (got < wanted && std::ferror(stream)) NoteSystemError();
    return got;
}

}  // namespace platform
