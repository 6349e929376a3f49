// File facts for the library's own use.
#pragma once

#include <cstdint>

// Changes the length of the file at path: a larger size extends it with zero bytes, a smaller
// one cuts it. 1 when changed; 0 when the file cannot be opened for update; -1 when it was
// opened but the length could not be changed. FILESETSIZE reports the first two only.
int16_t FILERESIZE(const char* path, int32_t size);
