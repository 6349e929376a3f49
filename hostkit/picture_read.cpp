/*
 * Loads a picture file into memory under a size limit and picks the decoder by the first bytes, so
 * the file's extension plays no part. read_picture does the file work and ends in decode_picture,
 * which also serves bytes already in memory.
 */
#include "hostkit/picture_read.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "hostkit/decoders.h"
#include "hostkit/system_reason.h"

namespace hostkit {

bool decode_picture(const uint8_t* data, size_t size, const std::string& name, Picture& picture,
                    std::string& error) {
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::string reason;
    bool read = false;
    // The size is tested before the bytes, so short or empty input falls through to the last
    // branch without being read.
    if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, 8) == 0) {
        read = decode_png(data, size, picture, reason);
    } else if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        read = decode_bmp(data, size, picture, reason);
    } else {
        reason = "neither a PNG nor a BMP file";
    }
    if (!read) error = name + ": " + reason;
    return read;
}

bool read_picture(const std::string& path, Picture& picture, std::string& error) {
    // Opening a FIFO would wait for a writer; a folder reads as an error far later.
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code)) {
        // A set code means that the path could not be examined; a folder or device leaves it clear
        // and gets the fixed words.
        error = path + ": " + (code ? system_reason(code.value()) : "not a regular file");
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": " + system_reason(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got = 0;
    bool too_large = false;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // Tested before the insert, so the buffer never exceeds the limit; a file of exactly that
        // size passes. Counting what was read also covers a file that grows meanwhile.
        if (bytes.size() + got > static_cast<size_t>(kMaxPictureFileBytes)) {
            too_large = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // fread returns 0 both at the end and on an error, and ferror tells them apart. errno is saved
    // next because fclose may change it.
    const bool failed = std::ferror(file) != 0;
    const int reason = errno;
    std::fclose(file);
    if (too_large) {
        error = path + ": larger than the " + std::to_string(kMaxPictureFileBytes >> 20) +
                " MiB a picture file may have";
        return false;
    }
    if (failed) {
        error = path + ": " + system_reason(reason);
        return false;
    }
    return decode_picture(bytes.data(), bytes.size(), path, picture, error);
}

}  // namespace hostkit
