// Raw pictures saved as 8-bit BMP files: the image buffer's header block followed by its pixel
// rows is a complete file (layout in image.h).
#include <cstdio>

#include "frame/frame.h"
#include "picture/display.h"
#include "picture/image.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "pod/directory.h"
#include "pod/lock.h"

namespace {

// Everything after the file header in one write: info header and colour table.
constexpr size_t kInfoAndTable = picture::kInfoHeaderSize + picture::kColourTableSize;

bool write_all(std::FILE* stream, const void* bytes, size_t count) {
    return platform::FileWrite(stream, bytes, count) == count;
}

}  // namespace

int16_t PICSAVEBMP(const char* path) {
    using picture::g_image;
    if (g_image.state == 0) return POD_ERR_STATE;
    const uint8_t* pixels = PICLOCK();
    if (!pixels) {
        PICFREE();
        return POD_ERR_LOCK;
    }
    std::FILE* stream = platform::FileOpen(path, platform::OpenMode::write);
    if (!stream) {
        PICUNLOCK();
        PICFREE();
        return POD_ERR_OPEN;
    }
    // A file that did not reach the disk whole (a full device, say) is a failure: a short BMP
    // would be taken for a good one by whoever opens it next.
    bool complete = write_all(stream, g_image.header, picture::kFileHeaderSize) &&
                    write_all(stream, g_image.header + picture::kInfoHeader, kInfoAndTable);
    const auto stride = static_cast<size_t>(g_image.stride);
    for (int32_t row = 0; complete && row < g_image.height; ++row)
        complete = write_all(stream, pixels + stride * static_cast<size_t>(row), stride);
    complete = platform::FileClose(stream) && complete;
    PICUNLOCK();
    PICFREE();
    return complete ? 1 : POD_ERR_SEEK;
}

PODKIT_EXPORT int16_t PODSAVEPIC(const char* path, int16_t index) {
    platform::ClearSystemError();
    const pod::LockedEntry entry(index, pod::Access::read);
    if (!entry.ok()) return entry.result();
    const int16_t loaded = PICLOADRAW(entry.offset(), entry.size(), pod::g_archive_path);
    if (loaded < 0) return loaded;
    const char* target = frame::to_scratch(path);
    const int16_t saved = PICSAVEBMP(target);
    pod::note_write_to(target);
    return saved < 0 ? saved : 1;
}
