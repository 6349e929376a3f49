// Archives in memory for tests, benchmarks and fuzzers, made by the archive writer of src/pod,
// and whole-file reads and writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pod/writer.h"

namespace podtool {

struct PackEntry {
    std::string name;  // DOS-style, at most 32 characters, e.g. ART\SKY.RAW
    std::vector<uint8_t> data;
};

// The bytes of an archive holding the entries in order; empty with `error` set when the entries
// break a limit of the format (names that differ only in letter case are allowed).
std::vector<uint8_t> build_archive(const std::string& comment,
                                   const std::vector<PackEntry>& entries, std::string& error);

// What is wrong with entries that `layout` refuses, naming the limit they break, e.g.
// "ART\SKY.RAW: 17000000 bytes, more than an entry may hold (16 MiB = 16777216 bytes)".
std::string layout_message(const pod::Layout& layout, const std::vector<pod::NewEntry>& entries);

// Writes bytes to path, replacing a file of that name; false with `error` set on failure.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// Reads a whole file; false with `error` set on failure.
bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace podtool
