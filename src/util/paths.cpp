// Path services for the host: existence tests through the file status query, and the split
// and join of DOS paths through PATHSPLIT and PATHMERGE.
#include <cstring>

#include "frame/frame.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "util/pathsplit.h"

namespace {

// The split parts of these exports, apart from those of the directory table. The directory
// and name buffers are larger than a split needs: DIRMAKEPATH copies its arguments into them.
constexpr size_t kDirBufferSize = 69;   // 68 characters
constexpr size_t kNameBufferSize = 14;  // 13 characters
char g_drive[kSplitDriveSize];
char g_directory[kDirBufferSize];
char g_name[kNameBufferSize];
char g_extension[kSplitExtSize];

void split_scratch(const char* path) {
    PATHSPLIT(frame::to_scratch(path), g_drive, g_directory, g_name, g_extension);
}

// Copies text into out; the caller's buffer holds the longest text the split parts allow.
int16_t give(char* out, const char* text) {
    const size_t length = std::strlen(text);
    if (out) std::memcpy(out, text, length + 1);
    return static_cast<int16_t>(length);
}

platform::FileKind kind_of(const char* path) {
    return platform::FileStat(frame::to_scratch(path)).kind;
}

}  // namespace

PODKIT_EXPORT int16_t DIREXISTFILE(const char* path) {
    // A name that is not there is an answer, not a failure: no system reason stays.
    const bool regular = kind_of(path) == platform::FileKind::regular;
    platform::ClearSystemError();
    return regular ? -1 : 0;
}

PODKIT_EXPORT int16_t DIREXISTDIR(const char* path) {
    // A name that is not there is an answer, not a failure: no system reason stays.
    const bool directory = kind_of(path) == platform::FileKind::directory;
    platform::ClearSystemError();
    return directory ? -1 : 0;
}

PODKIT_EXPORT int16_t DIRSPLITDIR(char* out, const char* path) {
    platform::ClearSystemError();
    split_scratch(path);
    PATHMERGE(frame::g_scratch, g_drive, g_directory, "", "");
    return give(out, frame::g_scratch);
}

PODKIT_EXPORT int16_t DIRSPLITFILE(char* out, const char* path) {
    platform::ClearSystemError();
    split_scratch(path);
    PATHMERGE(frame::g_scratch, "", "", g_name, g_extension);
    return give(out, frame::g_scratch);
}

PODKIT_EXPORT int16_t DIRSPLITROOT(char* out, const char* path) {
    platform::ClearSystemError();
    split_scratch(path);
    return give(out, g_name);
}

PODKIT_EXPORT int16_t DIRMAKEPATH(char* out, const char* directory, const char* file_name) {
    platform::ClearSystemError();
    frame::copy_bounded(g_directory, directory, sizeof g_directory);
    frame::copy_bounded(g_name, file_name, sizeof g_name);
    PATHMERGE(frame::g_scratch, "", g_directory, g_name, "");
    if (!out) return static_cast<int16_t>(std::strlen(frame::g_scratch));
    return static_cast<int16_t>(frame::copy_bounded(out, frame::g_scratch, frame::kScratchSize));
}
