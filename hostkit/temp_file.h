// A temporary file for handing pictures to the library's exports, which take paths: made in
// $TMPDIR (else /tmp) with a path short enough for the library (255 characters), removed when
// the object goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostkit {

class TempFile {
public:
    TempFile() = default;
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Makes a new empty file whose name ends in `suffix` (".bmp"); false with `error` set when
    // none can be made.
    bool create(const std::string& suffix, std::string& error);
    // Makes it and writes the bytes into it.
    bool create_with(const std::string& suffix, const std::vector<uint8_t>& bytes,
                     std::string& error);
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace hostkit
