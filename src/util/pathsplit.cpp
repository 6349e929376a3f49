#include "util/pathsplit.h"

#include <cstring>

namespace {

constexpr size_t kWorkLength = 80;

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// Copies the characters [from, to) of work into out, at most size - 1 of them.
void take(char* out, size_t size, const char* work, size_t from, size_t to) {
    size_t n = to > from ? to - from : 0;
    if (n > size - 1) n = size - 1;
    std::memcpy(out, work + from, n);
    out[n] = '\0';
}

}  // namespace

void PATHSPLIT(const char* path, char* drive, char* directory, char* name, char* extension) {
    drive[0] = directory[0] = name[0] = extension[0] = '\0';
    if (!path) return;
    while (*path == ' ')
        ++path;

    char work[kWorkLength + 1];
    size_t length = 0;
    while (length < kWorkLength && path[length] != '\0') {
        work[length] = path[length];
        ++length;
    }
    work[length] = '\0';

    // The scan runs from the last character to the boundary before the first (position -1 is
    // represented as p == 0 after the loop body has seen position 0). `length` shrinks as the
    // extension and the name are taken off the end.
    bool component_done = false;
    bool extension_done = false;
    for (size_t p = length; p-- > 0;) {
        const char c = work[p];
        if (c == ':' && p == 1) {
            if (component_done) {
                take(directory, kSplitDirSize, work, 2, length);
            } else {
                take(name, kSplitNameSize, work, 2, length);
            }
            take(drive, kSplitDriveSize, work, 0, 2);
            return;
        }
        if (component_done) continue;
        if (c == '.') {
            if (p + 1 == length) {
                // A final component of one or two dots names a directory.
                size_t q = p;
                if (q > 0 && work[q - 1] == '.') --q;
                if (q == 0 || is_separator(work[q - 1]) || (work[q - 1] == ':' && q - 1 == 1)) {
                    component_done = true;
                }
            }
            if (!component_done && !extension_done) {
                take(extension, kSplitExtSize, work, p, length);
                length = p;
                extension_done = true;
            }
        } else if (is_separator(c)) {
            take(name, kSplitNameSize, work, p + 1, length);
            length = p + 1;
            component_done = true;
        }
    }
    // The scan went past the first character.
    if (component_done) {
        take(directory, kSplitDirSize, work, 0, length);
    } else {
        take(name, kSplitNameSize, work, 0, length);
    }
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
        if (!is_separator(directory[dir_length - 1])) out[n++] = '\\';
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
