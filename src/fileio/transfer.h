// Ranged file transfer: every byte the library moves between a file and memory, outside the
// directory loading and the bitmap files, goes through these two operations.
#pragma once

#include <cstdint>
#include <cstdio>

// Both open the file, position it at offset, move length bytes in chunks of kChunkSize and
// close it again. Offset 0 to 64 MiB and length 1 to 16 MiB are accepted (else -10). The result
// is the count of bytes moved in whole chunks, or -10, -2 (open) or -20 (position).
constexpr int32_t kChunkSize = 16384;

int32_t FILEREADRANGE(void* buffer, int32_t offset, int32_t length, const char* path);

// Opens an existing file for update; creates the file only when none of that name exists (the
// range then starts at offset 0). A chunk counts once it was flushed to the system; when the
// close reports a failure, no byte counts (0).
int32_t FILEWRITERANGE(const void* buffer, int32_t offset, int32_t length, const char* path);

// Writes length bytes as the whole file at path: FILEWRITERANGE at offset 0, and a file that
// was there before and longer is cut behind them before it is closed. FILEWRITERANGE's result,
// or -21 when every chunk was written but the cut failed.
int32_t FILEWRITEFILE(const void* buffer, int32_t length, const char* path);

// The length bytes at offset of the archive's unbuffered stream copied inside the system into
// the whole file at path (opened as FILEWRITEFILE opens it, then cut behind them), while no
// fault is armed, for a range ranged transfers accept: true when the file holds them all and
// was closed; false otherwise, and the caller writes the file its ordinary way, every byte
// again (also where the archive ends inside the range: that way writes zeros for the bytes it
// lacks, and refuses what it refuses).
// `opened` tells whether it opened the file (and may have written to it).
bool copy_into_file(std::FILE* archive, int32_t offset, int32_t length, const char* path,
                    bool& opened);

// The same transfers on a file that the caller opened (platform::FileOpen, unbuffered with
// platform::FileSetBuffer) and keeps open for several of them in a row: the same limits,
// chunks and results, without the open (-2) and the close. Bytes count once the system took
// them; what a failing close later does to them is the caller's to judge.
int32_t read_range_on(std::FILE* stream, void* buffer, int32_t offset, int32_t length);
int32_t write_range_on(std::FILE* stream, const void* buffer, int32_t offset, int32_t length);

// write_range_on of `first` at offset and of `second` right behind it, with the file cut behind
// the first in between when `cut` (platform::FileTruncate): the same limits, chunks, faults and
// results as those calls one by one, each step taken only when the one before went whole.
// Where nothing has to be cut away, both go to the system in one call. `length` is the file's
// length as the caller found it just now, or -1 to have it asked.
struct PairResult {
    int32_t first = 0;
    bool cut = true;     // where it was reached
    int32_t second = 0;  // 0 where it was not reached
};
PairResult write_pair_on(std::FILE* stream, int32_t offset, const void* first, int32_t first_length,
                         bool cut, const void* second, int32_t second_length, int64_t length = -1);
