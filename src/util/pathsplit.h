// DOS path split and join. Neither touches the file system or the library's state.
#pragma once

#include <cstddef>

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

// Finds the parts PATHSPLIT gives, in one scan and without copying them: each span is already
// cut to what PATHSPLIT keeps of its part. At most limit characters of path are looked at (a
// NUL ends it sooner), so that a name without a NUL of its own can be split in place. With a
// limit other than SIZE_MAX, all limit bytes must be readable: the scan reads words of 8.
PathParts PATHPARTS(const char* path, size_t limit);

// Splits path into drive, directory, name and extension. Leading spaces are skipped and at
// most 80 characters are looked at; each part keeps the first characters of a longer text.
void PATHSPLIT(const char* path, char* drive, char* directory, char* name, char* extension);

// Joins the parts: drive letter and colon, directory with a separator behind it, name, and the
// extension behind a dot. Any part may be empty; out must hold the joined text.
void PATHMERGE(char* out, const char* drive, const char* directory, const char* name,
               const char* extension);
