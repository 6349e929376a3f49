// Where the parts of a DOS path lie, found in one scan and without copying them. Inline: the
// directory load splits one entry name after another, and a call would cost a good part of
// each split.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Buffer sizes the split parts need, each with its NUL.
constexpr size_t kSplitDriveSize = 3;  // "C:"
constexpr size_t kSplitDirSize = 66;   // directory, up to and including the last separator
constexpr size_t kSplitNameSize = 9;   // name, at most 8 characters
constexpr size_t kSplitExtSize = 5;    // extension with its dot, at most 4 characters

// Where a part of a path lies: the characters [from, to) of it.
struct PathSpan {
    size_t from = 0, to = 0;
};

struct PathParts {
    PathSpan drive, directory, name, extension;
};

namespace pathparts {

constexpr size_t kWorkLength = 80;

inline bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// The characters [from, to) of the path, at most size - 1 of them.
inline PathSpan span(size_t base, size_t from, size_t to, size_t size) {
    size_t n = to > from ? to - from : 0;
    if (n > size - 1) n = size - 1;
    return {base + from, base + from + n};
}

#if defined(__SSE2__)
// Bit i of each mask tells what character i of a bounded field is; the characters from the
// field's limit on count as NULs.
struct FieldMasks {
    uint64_t nul = 0, separator = 0, dot = 0, space = 0;
};

constexpr size_t kMaskedLimit = 64;

inline FieldMasks classify(const char* field, size_t limit) {
    FieldMasks masks;
    for (size_t at = 0; at < limit; at += 16) {
        __m128i block;
        if (limit - at >= 16) {
            block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field + at));
        } else {
            char tail[16] = {};
            std::memcpy(tail, field + at, limit - at);
            block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail));
        }
        const auto bits = [&](char c) {
            const int equal = _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c)));
            return static_cast<uint64_t>(static_cast<uint16_t>(equal)) << at;
        };
        masks.nul |= bits('\0');
        masks.separator |= bits('\\') | bits('/');
        masks.dot |= bits('.');
        masks.space |= bits(' ');
    }
    if (limit < 64) masks.nul |= ~uint64_t{0} << limit;
    return masks;
}

// The positions below k.
inline uint64_t below(size_t k) {
    return k >= 64 ? ~uint64_t{0} : (uint64_t{1} << k) - 1;
}

inline uint64_t highest(uint64_t bits) {
    return static_cast<uint64_t>(63 - std::countl_zero(bits));
}
#endif

// Whether the dot at p ends a final component of one or two dots, which names a directory.
inline bool names_directory(const char* work, size_t p) {
    size_t q = p;
    if (q > 0 && work[q - 1] == '.') --q;
    return q == 0 || is_separator(work[q - 1]) || (work[q - 1] == ':' && q - 1 == 1);
}

}  // namespace pathparts

// Finds the parts PATHSPLIT gives, in one scan and without copying them: each span is already
// cut to what PATHSPLIT keeps of its part. At most limit characters of path are looked at (a
// NUL ends it sooner), so that a name without a NUL of its own can be split in place. With a
// limit other than SIZE_MAX, all limit bytes must be readable: a short field is read whole.
inline PathParts PATHPARTS(const char* path, size_t limit) {
    PathParts parts;
    if (!path) return parts;
    // One pass finds where the work string starts (behind the leading spaces), its length,
    // where the final component starts (behind the last separator) and the last dot in it.
    constexpr size_t kNone = SIZE_MAX;
    size_t base = 0, length = 0, component = 0, dot = kNone;
#if defined(__SSE2__)
    if (limit <= pathparts::kMaskedLimit) {
        // A bounded field, such as an entry's name, is classified whole, with no branch per
        // character.
        const pathparts::FieldMasks masks = pathparts::classify(path, limit);
        base = static_cast<size_t>(std::countr_one(masks.space));
        const size_t end = static_cast<size_t>(std::countr_zero(masks.nul));
        const uint64_t inside = pathparts::below(end) & ~pathparts::below(base);
        length = end - base;
        uint64_t dots = masks.dot & inside;
        if (const uint64_t separators = masks.separator & inside; separators != 0) {
            const uint64_t last = pathparts::highest(separators);
            component = last + 1 - base;
            dots &= ~pathparts::below(last + 1);
        }
        if (dots != 0) dot = pathparts::highest(dots) - base;
    } else
#endif
    {
        while (base < limit && path[base] == ' ')
            ++base;
        const size_t most = std::min(pathparts::kWorkLength, limit - base);
        for (const char* work = path + base; length < most && work[length] != '\0'; ++length) {
            // Selections rather than branches: names mix these characters unpredictably.
            const char c = work[length];
            const bool separator = pathparts::is_separator(c);
            component = separator ? length + 1 : component;
            dot = separator ? kNone : c == '.' ? length : dot;
        }
    }
    const char* work = path + base;
    // A colon at position 1 makes the first two characters the drive; the rest is split alone.
    size_t first = 0;
    if (length >= 2 && work[1] == ':') {
        parts.drive = pathparts::span(base, 0, 2, kSplitDriveSize);
        first = 2;
        component = std::max(component, first);
        if (dot < first) dot = kNone;
    }

    // The extension and then the name come off the end. A dot at the end of what is left may
    // instead end a final component of one or two dots: then all that is left is the directory.
    size_t end = length;
    if (end > first && work[end - 1] == '.' && pathparts::names_directory(work, end - 1)) {
        parts.directory = pathparts::span(base, first, end, kSplitDirSize);
        return parts;
    }
    if (dot != kNone) {
        parts.extension = pathparts::span(base, dot, end, kSplitExtSize);
        end = dot;
        if (end > first && work[end - 1] == '.' && pathparts::names_directory(work, end - 1)) {
            parts.directory = pathparts::span(base, first, end, kSplitDirSize);
            return parts;
        }
    }
    parts.name = pathparts::span(base, component, end, kSplitNameSize);
    parts.directory = pathparts::span(base, first, component, kSplitDirSize);
    return parts;
}
