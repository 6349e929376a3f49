/*
 * Copies the spans PATHPARTS finds into the caller's buffers as NUL-terminated strings, and joins
 * such strings into a path again. The spans are already cut to the kSplit sizes, so the copying
 * checks no lengths and each buffer must have at least its part's size.
 */
#include "util/pathsplit.h"

#include <cstring>

namespace {

void take(char* out, const char* path, PathSpan part) {
    std::memcpy(out, path + part.from, part.to - part.from);
    out[part.to - part.from] = '\0';
}

}  // namespace

void PATHSPLIT(const char* path, char* drive, char* directory, char* name, char* extension) {
    // Emptied before the null test, so a null path still leaves four valid, empty strings.
    drive[0] = directory[0] = name[0] = extension[0] = '\0';
    if (!path) return;
    const PathParts parts = PATHPARTS(path, SIZE_MAX);
    take(drive, path, parts.drive);
    take(directory, path, parts.directory);
    take(name, path, parts.name);
    take(extension, path, parts.extension);
}

void PATHMERGE(char* out, const char* drive, const char* directory, const char* name,
               const char* extension) {
    size_t n = 0;
    if (drive[0] != '\0') {
        out[n++] = drive[0];
        out[n++] = ':';
    }
    const size_t dir_length = std::strlen(directory);
    if (dir_length > 0) {
        std::memcpy(out + n, directory, dir_length);
        n += dir_length;
        if (!pathparts::is_separator(directory[dir_length - 1])) out[n++] = '\\';
    }
    const size_t name_length = std::strlen(name);
    std::memcpy(out + n, name, name_length);
    n += name_length;
    if (extension[0] != '\0') {
        if (extension[0] != '.') out[n++] = '.';
        const size_t ext_length = std::strlen(extension);
        std::memcpy(out + n, extension, ext_length);
        n += ext_length;
    }
    out[n] = '\0';
}
