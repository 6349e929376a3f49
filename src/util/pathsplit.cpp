#include "util/pathsplit.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kWorkLength = 80;

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// The characters [from, to) of the path, at most size - 1 of them.
PathSpan span(size_t base, size_t from, size_t to, size_t size) {
    size_t n = to > from ? to - from : 0;
    if (n > size - 1) n = size - 1;
    return {base + from, base + from + n};
}

void take(char* out, const char* path, PathSpan part) {
    std::memcpy(out, path + part.from, part.to - part.from);
    out[part.to - part.from] = '\0';
}

// The bytes of word equal to c, as their top bits, exactly.
uint64_t equal_bytes(uint64_t word, char c) {
    constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Fu;
    const uint64_t x = word ^ (0x0101010101010101u * static_cast<unsigned char>(c));
    return ~(((x & kLow) + kLow) | x | kLow);
}

// Whether the dot at p ends a final component of one or two dots, which names a directory.
bool names_directory(const char* work, size_t p) {
    size_t q = p;
    if (q > 0 && work[q - 1] == '.') --q;
    return q == 0 || is_separator(work[q - 1]) || (work[q - 1] == ':' && q - 1 == 1);
}

}  // namespace

PathParts PATHPARTS(const char* path, size_t limit) {
    PathParts parts;
    if (!path) return parts;
    size_t base = 0;
    while (base < limit && path[base] == ' ')
        ++base;
    const char* work = path + base;
    const size_t most = std::min(kWorkLength, limit - base);

    // One pass finds the length, where the final component starts (behind the last separator)
    // and the last dot in it.
    constexpr size_t kNone = SIZE_MAX;
    size_t length = 0, component = 0, dot = kNone;
    // A bounded field is readable to its end: eight characters at a time while they are there.
    bool ended = false;
    if (limit != SIZE_MAX && std::endian::native == std::endian::little) {
        while (!ended && length + 8 <= most) {
            uint64_t word;
            std::memcpy(&word, work + length, sizeof word);
            uint64_t keep = ~uint64_t{0};
            size_t count = 8;
            if (const uint64_t nul = equal_bytes(word, '\0'); nul != 0) {
                count = static_cast<size_t>(std::countr_zero(nul)) / 8;
                keep = count == 0 ? 0 : ~uint64_t{0} >> (64 - 8 * count);
                ended = true;
            }
            const uint64_t separators = (equal_bytes(word, '\\') | equal_bytes(word, '/')) & keep;
            uint64_t dots = equal_bytes(word, '.') & keep;
            if (separators != 0) {
                const size_t last = static_cast<size_t>(63 - std::countl_zero(separators)) / 8;
                component = length + last + 1;
                dot = kNone;
                dots &= last == 7 ? 0 : ~uint64_t{0} << (8 * (last + 1));
            }
            if (dots != 0) dot = length + static_cast<size_t>(63 - std::countl_zero(dots)) / 8;
            length += count;
        }
    }
    for (; !ended && length < most && work[length] != '\0'; ++length) {
        // Selections rather than branches: names mix these characters unpredictably.
        const char c = work[length];
        const bool separator = is_separator(c);
        component = separator ? length + 1 : component;
        dot = separator ? kNone : c == '.' ? length : dot;
    }
    // A colon at position 1 makes the first two characters the drive; the rest is split alone.
    size_t first = 0;
    if (length >= 2 && work[1] == ':') {
        parts.drive = span(base, 0, 2, kSplitDriveSize);
        first = 2;
        component = std::max(component, first);
        if (dot < first) dot = kNone;
    }

    // The extension and then the name come off the end. A dot at the end of what is left may
    // instead end a final component of one or two dots: then all that is left is the directory.
    size_t end = length;
    if (end > first && work[end - 1] == '.' && names_directory(work, end - 1)) {
        parts.directory = span(base, first, end, kSplitDirSize);
        return parts;
    }
    if (dot != kNone) {
        parts.extension = span(base, dot, end, kSplitExtSize);
        end = dot;
        if (end > first && work[end - 1] == '.' && names_directory(work, end - 1)) {
            parts.directory = span(base, first, end, kSplitDirSize);
            return parts;
        }
    }
    parts.name = span(base, component, end, kSplitNameSize);
    parts.directory = span(base, first, component, kSplitDirSize);
    return parts;
}

void PATHSPLIT(const char* path, char* drive, char* directory, char* name, char* extension) {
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
