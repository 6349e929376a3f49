// The thin layer over the standard library's buffered streams and file calls through which all
// of the library's file access goes. Every call that can fail honours HOSTSETFAULT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace platform {

enum class OpenMode {
    read,    // an existing file, for reading
    update,  // an existing file, for reading and writing, contents kept
    write,   // created or emptied, for writing
    create,  // created only when no file of that name exists, for writing
};

// A binary buffered stream, or null when it cannot be opened.
std::FILE* FileOpen(const char* path, OpenMode mode);

// Gives a stream just opened the buffer of size bytes at buffer, which must outlive the stream,
// or none when size is 0: then every read and write goes straight between the caller's memory
// and the system, one system call each. Must come before the stream's first read, write or
// positioning. False when the stream keeps its own buffer.
bool FileSetBuffer(std::FILE* stream, char* buffer, size_t size);

// Closes the stream; false when the final flush or the close failed.
bool FileClose(std::FILE* stream);

// Positions the stream at offset from the start of the file; false for a negative offset, and
// where the system refuses (the stream may then stand anywhere).
bool FileSeek(std::FILE* stream, int64_t offset);

// Reads up to count bytes; the number read (0 when the read fails).
size_t FileRead(std::FILE* stream, void* buffer, size_t count);

// Whether FileCopyAt can copy on this system at all.
bool FileCanCopy();

// Copies length bytes at offset of from's file to the start of to's, inside the system, both
// streams unbuffered with nothing pending: the bytes copied (fewer where from's file ends
// first, or a copy fails part way), or -1 when the system cannot copy between the two files
// (nothing was copied). Counts no fault: callers take it only while none is armed.
int64_t FileCopyAt(std::FILE* from, int64_t offset, std::FILE* to, size_t length);

// Reads up to count records of size bytes each into buffer, each record one read of the stream
// as count FileRead calls of size bytes would be: the read fault counts every record and fails
// the record it hits, which ends the reading in front of that record. The records before it
// come through the stream in one call. Returns the records read whole; the bytes of a record
// cut short by the end of the file may be in buffer too.
size_t FileReadRecords(std::FILE* stream, void* buffer, size_t count, size_t size);

// Positioned transfers on an unbuffered stream (FileSetBuffer with size 0), for a range that
// would otherwise take FileSeek and then a FileRead of each chunk of chunk bytes (the last one
// the remainder), or FileWrite and FileFlush for each chunk: the same faults are counted in the
// same order (the position's first: when it hits, nothing moves and
// the result is -1), the chunks go in as few system calls as the system takes them, and there
// is no positioning call of its own. A write counts a chunk once its write and its flush
// passed; a chunk whose flush the fault hits is written but not counted, and the transfer ends
// there. The bytes delivered or written in counted chunks; the stream's position afterwards is
// unspecified.
int64_t FileReadChunksAt(std::FILE* stream, int64_t offset, void* buffer, size_t length,
                         size_t chunk);
int64_t FileWriteChunksAt(std::FILE* stream, int64_t offset, const void* buffer, size_t length,
                          size_t chunk);

// The back end's parts of the two, without the faults: wanted bytes (whole chunks of chunk
// bytes, but for the last) at offset; the bytes moved.
size_t FileReadDirectAt(std::FILE* stream, int64_t offset, void* buffer, size_t wanted,
                        size_t chunk);
size_t FileWriteDirectAt(std::FILE* stream, int64_t offset, const void* buffer, size_t wanted,
                         size_t chunk);

// Two ranges written back to back: FileWriteChunksAt of `first` at offset, then, when `cut`,
// FileTruncate to the end of the first, then FileWriteChunksAt of `second` right behind it.
// The same faults are counted in the same order and the outcome is that of the calls one by
// one: each step only when the one before it went whole. Where nothing has to be cut away
// (no cut asked, or the file ends no further than the first range), the counted bytes of both
// go to the system in one call, so that a file growing at its end grows once.
struct PairWritten {
    int64_t first = 0;   // FileWriteChunksAt's result for the first range
    bool cut = true;     // FileTruncate's, where it was reached
    int64_t second = 0;  // for the second range; 0 where it was not reached
};
// `length` is the file's length as the caller found it just now, or -1 to have it asked.
PairWritten FileWritePairAt(std::FILE* stream, int64_t offset, const void* first,
                            size_t first_length, bool cut, const void* second, size_t second_length,
                            size_t chunk, int64_t length = -1);

// The back end's part of it: FileWriteDirectAt of first_wanted bytes at offset and then of
// second_wanted bytes right behind them, each counted in chunks from its own start; the bytes
// moved.
size_t FileWriteDirectPairAt(std::FILE* stream, int64_t offset, const void* first,
                             size_t first_wanted, const void* second, size_t second_wanted,
                             size_t chunk);

// The length of the open file when it is a regular file, else -1; no fault of its own.
int64_t FileRegularLength(std::FILE* stream);

// Writes count bytes; the number the stream accepted (0 when the write fails).
size_t FileWrite(std::FILE* stream, const void* buffer, size_t count);

// Hands buffered bytes to the system; false when they could not all be written.
bool FileFlush(std::FILE* stream);

// The length of the open file, or -1 when it cannot be obtained.
int64_t FileLength(std::FILE* stream);

// FileOpen(path, read), unbuffered (FileSetBuffer with size 0), and then FileLength of the
// stream into length, with the same faults, in one go: a regular file's length comes from the
// status query that tells it from a directory. Null when the open fails; length is -1 when
// the length cannot be obtained.
std::FILE* FileOpenMeasured(const char* path, int64_t& length);

// Changes the open file's length: zero bytes extend it, a smaller length cuts it. A file that
// has the length already is left as it is (its times too).
bool FileTruncate(std::FILE* stream, int64_t length);

// FileTruncate for a caller that puts the file's times back itself afterwards and expects the
// length to change: without the question whether the file has the length already.
bool FileCut(std::FILE* stream, int64_t length);

enum class FileKind { missing, regular, directory, other };

struct FileStatus {
    FileKind kind = FileKind::missing;
    int64_t modified = 0;  // seconds since 1970-01-01 00:00:00 UTC
    int64_t length = -1;   // of a regular file
};

// The file status query; kind is missing when the path cannot be examined.
FileStatus FileStat(const char* path);

// Sets access and modification time; false when the time cannot be set.
bool FileSetTime(const char* path, int64_t time);

// The same two for the file a stream has open, without looking up its path again; the same
// faults.
FileStatus FileStatOf(std::FILE* stream);
bool FileSetTimeOf(std::FILE* stream, int64_t time);

// FileStatOf for a caller that holds the status the system gave it just now (when a lock was
// taken): the same fault, without asking again.
FileStatus FileStatKnown(const FileStatus& known);

}  // namespace platform
