#include "pod/directory.h"

#include <algorithm>
#include <cstring>

#include "fileio/transfer.h"
#include "frame/bytes.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/system_error.h"
#include "pod/format.h"
#include "pod/lock.h"
#include "podkit/podkit.h"
#include "util/pathparts.h"

namespace pod {

int16_t g_dir_loaded = 0;
int16_t g_entry_count = 0;
char g_archive_path[frame::kScratchSize];
uint8_t g_header[kHeaderSize];
uint8_t g_entries[kMaxEntries * kEntrySize + kEntriesSpare];

namespace {

// The load's stream buffer: the whole directory of 1024 entries (41,044 bytes with the header)
// arrives in one system read, while the entries are still read one by one from the stream.
// It outlives the load's stream, also the lock's, which the lock closes when it is given back.
constexpr size_t kLoadBufferSize = 64 * 1024;
char g_load_buffer[kLoadBufferSize];

podkit_handle g_table_block = 0;
DirRecord* g_table = nullptr;  // set only while the table is locked

// Byte i of kKeep + 16 - n is 0xFF for i below n and 0 from n on.
constexpr uint8_t kKeep[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Copies a part of the name into a record field of size bytes, cut to fit, and fills the rest
// of the field with NULs: 16 bytes are taken from the part's start (the spare bytes behind
// g_entries keep that inside it) and those past the part are cleared, so no copy has a varying
// length.
template <size_t size>
void take(char (&out)[size], const uint8_t* name, PathSpan part) {
    static_assert(size <= 16);
    const size_t n = std::min(part.to - part.from, size - 1);
    uint64_t words[2], keep[2];
    std::memcpy(words, name + part.from, sizeof words);
    std::memcpy(keep, kKeep + 16 - n, sizeof keep);
    words[0] &= keep[0];
    words[1] &= keep[1];
    std::memcpy(out, words, size);
}

// Fills a record from a 40-byte directory entry of g_entries. A name that fills all 32 bytes
// has no NUL of its own, so the split stops at 32 characters.
void fill_record(DirRecord& record, const uint8_t* entry) {
    const uint8_t* name = entry + kEntryName;
    const PathParts parts = PATHPARTS(reinterpret_cast<const char*>(name), kEntryNameSize);
    record.offset = frame::get_le32(entry + kEntryOffsetField);
    record.size = frame::get_le32(entry + kEntrySizeField);
    take(record.name, name, parts.name);
    PathSpan extension = parts.extension;  // without its dot
    if (extension.to > extension.from) ++extension.from;
    take(record.extension, name, extension);
    take(record.directory, name, parts.directory);
}

// Frees the table after a failed load.
void discard_table() {
    PODUNLOCKDIR();
    platform::GlobalFree(g_table_block);
    g_table_block = 0;
}

}  // namespace
}  // namespace pod

using namespace pod;

DirRecord* PODLOCKDIR() {
    if (!g_dir_loaded || g_table) return nullptr;
    g_table = static_cast<DirRecord*>(platform::GlobalLock(g_table_block));
    return g_table;
}

void PODUNLOCKDIR() {
    if (!g_table) return;
    platform::GlobalUnlock(g_table_block);
    g_table = nullptr;
}

PODKIT_EXPORT int16_t PODINITDIR(const char* path) {
    platform::ClearSystemError();
    if (g_dir_loaded) return POD_ERR_STATE;
    frame::copy_bounded(g_archive_path, path, sizeof g_archive_path);
    const ArchiveLock lock(false, g_archive_path);
    if (!lock.held()) return POD_ERR_CHANGED;

    // Read through the descriptor the lock opened just now, where it opened one, rather than
    // opening the archive a second time; the lock closes it. Fresh, it is still at the start
    // and nothing else reads through it during the load, so it takes the load's buffer.
    const bool own = !lock.opened();
    std::FILE* stream =
        own ? platform::FileOpen(g_archive_path, platform::OpenMode::read) : lock.stream();
    if (!stream) return POD_ERR_OPEN;
    platform::FileSetBuffer(stream, g_load_buffer, sizeof g_load_buffer);
    const auto close = [&] {
        if (own) platform::FileClose(stream);
    };

    // A file shorter than the header is refused: its count would come from stale bytes.
    uint8_t header[kHeaderSize];
    if (platform::FileRead(stream, header, sizeof header) != sizeof header) {
        close();
        return POD_ERR_READ;
    }
    std::memcpy(g_header, header, sizeof header);

    const int32_t count = frame::get_le32(g_header + kCountField);
    if (count < 0 || count > kMaxEntries) {
        close();
        return POD_ERR_INVALID;
    }
    g_entry_count = static_cast<int16_t>(count);

    g_table_block = platform::GlobalAlloc(count * static_cast<int32_t>(sizeof(DirRecord)));
    if (!g_table_block) {
        close();
        return POD_ERR_MEMORY;
    }
    g_table = static_cast<DirRecord*>(platform::GlobalLock(g_table_block));
    if (!g_table) {
        discard_table();
        close();
        return POD_ERR_LOCK;
    }

    // The whole header read left the stream at entry 0 and each whole entry read leaves it at
    // the next one, so no entry is positioned: positioning a stream throws its buffer away, and
    // the directory would be read from the system a second time. The entries come through the
    // stream in one call, each still counted as the read of its own.
    const auto whole = static_cast<int32_t>(platform::FileReadRecords(
        stream, g_entries, static_cast<size_t>(count), static_cast<size_t>(kEntrySize)));
    if (whole < count) {
        discard_table();
        close();
        return POD_ERR_READ;
    }
    for (int32_t i = 0; i < count; ++i)
        fill_record(g_table[i], g_entries + kEntrySize * i);

    close();
    PODUNLOCKDIR();
    g_dir_loaded = 1;
    return g_entry_count;
}

PODKIT_EXPORT int16_t PODFREEDIR(void) {
    platform::ClearSystemError();
    if (!g_dir_loaded) return POD_ERR_STATE;
    drop_archive_lock();
    PODUNLOCKDIR();
    platform::GlobalFree(g_table_block);
    g_table_block = 0;
    g_entry_count = 0;
    g_dir_loaded = 0;
    return 1;
}

PODKIT_EXPORT int16_t PODGETDIRENTRY(int32_t* offset, int32_t* size, int16_t index) {
    platform::ClearSystemError();
    if (!g_dir_loaded) return POD_ERR_STATE;
    if (index < 0 || index >= g_entry_count) return POD_ERR_RANGE;
    const DirRecord* table = PODLOCKDIR();
    if (!table) return POD_ERR_LOCK;
    *offset = table[index].offset;
    *size = table[index].size;
    PODUNLOCKDIR();
    return index;
}

int16_t PODCHECKDIR(std::FILE* archive) {
    if (!g_dir_loaded) return POD_ERR_STATE;
    static uint8_t disk[kHeaderSize + kMaxEntries * kEntrySize];
    const int32_t length = entry_position(g_entry_count);
    const int32_t got = archive ? read_range_on(archive, disk, 0, length)
                                : FILEREADRANGE(disk, 0, length, g_archive_path);
    if (got < 0) return POD_ERR_READ;
    if (got < length) {
        // Short: either the file ends inside its directory now, or the read failed.
        std::FILE* stream =
            archive ? archive : platform::FileOpen(g_archive_path, platform::OpenMode::read);
        if (!stream) return POD_ERR_READ;
        const int64_t size = platform::FileLength(stream);
        if (stream != archive) platform::FileClose(stream);
        return size >= 0 && size < length ? POD_ERR_CHANGED : POD_ERR_READ;
    }
    const bool same =
        std::memcmp(disk, g_header, kHeaderSize) == 0 &&
        std::memcmp(disk + kHeaderSize, g_entries, static_cast<size_t>(length - kHeaderSize)) == 0;
    return same ? 1 : POD_ERR_CHANGED;
}
