// File facts for the library's own use.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/file.h"

// Changes the length of the file at path: a larger size extends it with zero bytes, a smaller
// one cuts it. 1 when changed; 0 when the file cannot be opened for update; -1 when it was
// opened but the length could not be changed. FILESETSIZE reports the first two only.
int16_t FILERESIZE(const char* path, int32_t size);

// FILEGETTIME and FILESETTIME for the file that an open stream has open, without looking its
// path up again: the same results. The same query gives a regular file's length (else -1).
int32_t file_time_of(std::FILE* stream, int64_t& length);

// The same for a status the system gave just now (platform::FileStatKnown).
int32_t file_time_of(const platform::FileStatus& known, int64_t& length);
int16_t set_file_time_of(std::FILE* stream, int32_t time);
