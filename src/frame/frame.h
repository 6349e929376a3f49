// The library frame: how exports are marked, the scratch buffer every export copies its path
// and text arguments into, and bounded string copies.
#pragma once

#include <cstddef>
#include <cstdint>

// Marks a function as one of the library's exports (C linkage, visible in the shared library).
#if defined(_WIN32)
// The module definition file names the DLL's exports.
#define PODKIT_EXPORT extern "C"
#else
#define PODKIT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace frame {

constexpr size_t kScratchSize = 256;  // 255 characters and the NUL

// The single scratch buffer; nothing in it survives from one call to the next.
extern char g_scratch[kScratchSize];

// Copies at most size - 1 characters of text into out and NUL-terminates it; a null text
// counts as empty. Returns the number of characters copied.
size_t copy_bounded(char* out, const char* text, size_t size);

// Copies text into the scratch buffer (at most 255 characters) and returns the buffer.
char* to_scratch(const char* text);

}  // namespace frame
