// Shared pieces of the fuzz targets: a private scratch folder and whole-file helpers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace podfuzz {

using Bytes = std::vector<uint8_t>;

// A folder of this process's own, made at the first call.
const std::string& scratch_dir();
std::string scratch_path(const std::string& name);

void write_bytes(const std::string& path, const uint8_t* data, size_t size);
inline void write_bytes(const std::string& path, const Bytes& bytes) {
    write_bytes(path, bytes.data(), bytes.size());
}
Bytes read_bytes(const std::string& path);

// Stops the run with a message: the fuzzer records the input as a crash.
[[noreturn]] void fail(const char* what);

inline void check(bool condition, const char* what) {
    if (!condition) fail(what);
}

}  // namespace podfuzz
