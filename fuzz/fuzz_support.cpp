/*
 * Gives each fuzzing process its own folder under the system's temporary directory, with
 * whole-file reads and writes. The folder is made when a path is first asked for and removed at
 * normal exit; a failed check ends in abort, which runs no exit handlers, so the folder then
 * stays.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace podfuzz {
namespace {

void remove_scratch_dir() {
    // The error_code overload reports failure without throwing; an exception leaving an exit
    // handler would terminate the process.
    std::error_code error;
    std::filesystem::remove_all(scratch_dir(), error);
}

}  // namespace

const std::string& scratch_dir() {
    static const std::string dir = [] {
        const auto path =
            std::filesystem::temp_directory_path() / ("podkit-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    // Registered once the folder's name exists, so that it runs before the name is destroyed.
    static const bool removed_at_exit = std::atexit(remove_scratch_dir) == 0;
    (void)removed_at_exit;
    return dir;
}

std::string scratch_path(const std::string& name) {
    return scratch_dir() + "/" + name;
}

void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

Bytes read_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    // Opening at the end makes tellg the file's size. A file that does not open gives an empty
    // vector.
    Bytes bytes(file ? static_cast<size_t>(file.tellg()) : 0);
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void fail(const char* what) {
    std::fprintf(stderr, "podkit fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace podfuzz
