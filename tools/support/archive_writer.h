// Writes POD archives from scratch: the header with its comment, the directory and the entries'
// data back to back. The library only reads and edits archives; making one is the tool's job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace podtool {

struct PackEntry {
    std::string name;  // DOS-style, at most 32 characters, e.g. ART\SKY.RAW
    std::vector<uint8_t> data;
};

// The bytes of an archive holding the entries in order; empty with `error` set when an entry
// name is too long or there are too many entries.
std::vector<uint8_t> build_archive(const std::string& comment,
                                   const std::vector<PackEntry>& entries, std::string& error);

// Writes bytes to path, replacing a file of that name; false with `error` set on failure.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// Reads a whole file; false with `error` set on failure.
bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace podtool
