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

// Positions the stream at offset from the start of the file.
bool FileSeek(std::FILE* stream, int64_t offset);

// Reads up to count bytes; the number read (0 when the read fails).
size_t FileRead(std::FILE* stream, void* buffer, size_t count);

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

// Writes count bytes; the number the stream accepted (0 when the write fails).
size_t FileWrite(std::FILE* stream, const void* buffer, size_t count);

// Hands buffered bytes to the system; false when they could not all be written.
bool FileFlush(std::FILE* stream);

// The length of the open file, or -1 when it cannot be obtained.
int64_t FileLength(std::FILE* stream);

// Changes the open file's length: zero bytes extend it, a smaller length cuts it. A file that
// has the length already is left as it is (its times too).
bool FileTruncate(std::FILE* stream, int64_t length);

enum class FileKind { missing, regular, directory, other };

struct FileStatus {
    FileKind kind = FileKind::missing;
    int64_t modified = 0;  // seconds since 1970-01-01 00:00:00 UTC
};

// The file status query; kind is missing when the path cannot be examined.
FileStatus FileStat(const char* path);

// Sets access and modification time; false when the time cannot be set.
bool FileSetTime(const char* path, int64_t time);

}  // namespace platform
