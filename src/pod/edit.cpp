// Entry export, replacement and restore.
//
// A replacement never overwrites data in place. It appends, behind the archive's end of data
// rounded up to a multiple of 4 (P), a backup record and then the new data at P + 20; only then
// is the directory entry pointed at them. A restore reads the record in front of the entry's
// data, points the entry back, cuts the archive to its end of data and puts its file time back.
// The records stay in the archive, so replacements form a chain per entry that can be undone
// one step at a time, also after the directory was loaded again.
//
// Backup record, 20 bytes, little-endian:
//
//   offset  size  field
//   0       4     magic 0x24061968 (bytes 68 19 06 24)
//   4       4     archive time: the archive's file time just before the replacement
//   8       4     former offset of the entry's data
//   12      4     former size of the entry's data
//   16      2     entry index, counted from 0
//   18      2     tag 0x0666 (bytes 66 06)
//
// Only these 20 bytes mark a replaced entry: whatever stands in front of an entry's data counts
// as its record when it carries the magic and the tag.
#include "pod/edit.h"

#include <cstring>

#include "fileio/transfer.h"
#include "frame/block.h"
#include "frame/bytes.h"
#include "frame/frame.h"
#include "platform/file.h"
#include "pod/directory.h"
#include "pod/format.h"
#include "pod/lock.h"
#include "podkit/podkit.h"

namespace pod {
namespace {

constexpr int32_t kRecordSize = POD_BACKUP_RECORD_SIZE;
constexpr int32_t kRecordMagicField = 0;
constexpr int32_t kRecordTimeField = 4;
constexpr int32_t kRecordOffsetField = 8;
constexpr int32_t kRecordSizeField = 12;
constexpr int32_t kRecordIndexField = 16;
constexpr int32_t kRecordTagField = 18;
constexpr int32_t kRecordMagic = POD_BACKUP_MAGIC;
constexpr int16_t kRecordTag = POD_BACKUP_TAG;

// 32-bit sums and differences wrap as the file format's arithmetic does, without signed overflow.
int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t wrap_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The end of data rounded up to a multiple of 4.
int32_t align4(int32_t end) {
    return static_cast<int32_t>((static_cast<uint32_t>(end) + 3u) & ~3u);
}

// Cuts an exported file that was longer than the entry, so that it holds only the entry's
// bytes. 1, -2 (cannot be opened) or -21 (cannot be cut).
int16_t cut_export(const char* path, int32_t size) {
    std::FILE* stream = platform::FileOpen(path, platform::OpenMode::update);
    if (!stream) return POD_ERR_OPEN;
    const int64_t length = platform::FileLength(stream);
    bool cut = length >= 0;
    if (length > size) cut = platform::FileTruncate(stream, size);
    platform::FileClose(stream);
    return cut ? 1 : POD_ERR_READ;
}

// Before a change: 1 when the archive on disk is still the table's, else PODCHECKDIR's code.
// Under a lock that stayed exclusive since the last check, nobody can have changed it.
int16_t check_disk() {
    if (disk_checked()) return 1;
    const int16_t checked = PODCHECKDIR();
    if (checked == 1) set_disk_checked();
    return checked;
}

void fill_record(uint8_t* record, int32_t time, int32_t offset, int32_t size, int16_t index) {
    frame::put_le32(record + kRecordMagicField, kRecordMagic);
    frame::put_le32(record + kRecordTimeField, time);
    frame::put_le32(record + kRecordOffsetField, offset);
    frame::put_le32(record + kRecordSizeField, size);
    frame::put_le16(record + kRecordIndexField, index);
    frame::put_le16(record + kRecordTagField, kRecordTag);
}

}  // namespace
}  // namespace pod

using namespace pod;

int16_t PODUPDATEENTRY(int32_t offset, int32_t size, int16_t index) {
    if (!g_dir_loaded) return POD_ERR_STATE;
    if (index < 0 || index >= g_entry_count) return POD_ERR_RANGE;
    const int32_t position = entry_position(index);

    uint8_t entry[kEntrySize];
    const int32_t got = FILEREADRANGE(entry, position, kEntrySize, g_archive_path);
    if (got < kEntrySize) return POD_ERR_READ;
    frame::put_le32(entry + kEntrySizeField, size);
    frame::put_le32(entry + kEntryOffsetField, offset);

    DirRecord* table = PODLOCKDIR();
    if (!table) return POD_ERR_LOCK;
    // A write that stores less than the whole entry fails too: counting it as done would let a
    // restore cut away data that the entry on disk still names.
    if (FILEWRITERANGE(entry, position, kEntrySize, g_archive_path) < kEntrySize) {
        PODUNLOCKDIR();
        return POD_ERR_WRITE;
    }
    table[index].offset = offset;
    table[index].size = size;
    std::memcpy(g_entries + kEntrySize * index, entry, sizeof entry);
    PODUNLOCKDIR();
    return index;
}

int32_t PODGETDATAEND() {
    if (!g_dir_loaded) return POD_ERR_STATE;
    const DirRecord* table = PODLOCKDIR();
    if (!table) return POD_ERR_LOCK;
    // Where every entry ends inside the directory (all empty at offset 0, say), the directory's
    // own end counts: a record placed lower would overwrite directory entries, and a restore
    // cutting lower would cut them away.
    int32_t end = entry_position(g_entry_count);
    for (int16_t i = 0; i < g_entry_count; ++i) {
        const int32_t entry_end = wrap_add(table[i].offset, table[i].size);
        if (entry_end > end) end = entry_end;
    }
    PODUNLOCKDIR();
    return end;
}

PODKIT_EXPORT int16_t PODSAVEENTRY(const char* path, int16_t index) {
    int32_t offset = 0, size = 0;
    const int16_t found = PODGETDIRENTRY(&offset, &size, index);
    if (found < 0) return found;
    const ArchiveLock lock(false);
    if (!lock.held()) return POD_ERR_CHANGED;

    frame::Block block;
    const int16_t taken = frame::take_block(size, block);
    if (taken < 0) return taken;
    const int32_t got = FILEREADRANGE(block.bytes, offset, size, g_archive_path);
    if (got < 0) {
        frame::release_block(block);
        return static_cast<int16_t>(got);
    }

    const char* target = frame::to_scratch(path);
    const int32_t put = FILEWRITERANGE(block.bytes, 0, size, target);
    frame::release_block(block);
    if (put < 0) return static_cast<int16_t>(put);
    if (put < size) return POD_ERR_READ;  // the file does not hold the whole entry
    // An older, longer file must not keep its tail behind the entry's bytes.
    return cut_export(target, size);
}

PODKIT_EXPORT int16_t PODREPLACEENTRYDTA(int16_t index, const void* data, int32_t length) {
    int32_t offset = 0, size = 0;
    const int16_t found = PODGETDIRENTRY(&offset, &size, index);
    if (found < 0) return found;
    // A reservation of a negative length would end the archive in front of the new data.
    if (!data && length < 0) return POD_ERR_RANGE;
    const ArchiveLock lock(true);
    if (!lock.held()) return POD_ERR_CHANGED;
    const int16_t checked = check_disk();
    if (checked < 0) return checked;

    uint8_t record[kRecordSize];
    fill_record(record, FILEGETTIME(g_archive_path), offset, size, index);

    const int32_t end = PODGETDATAEND();
    if (end < 0) return static_cast<int16_t>(end);
    const int32_t record_at = align4(end);
    const int32_t data_at = wrap_add(record_at, kRecordSize);
    // The area must end where a 32-bit file length can still say: wrapped, it would drop out of
    // the end of data and the next record would overwrite this one.
    if (!data && static_cast<int64_t>(data_at) + length > INT32_MAX) return POD_ERR_RANGE;

    if (FILEWRITERANGE(record, record_at, kRecordSize, g_archive_path) < kRecordSize) {
        return POD_ERR_WRITE;
    }
    if (data) {
        const int32_t put = FILEWRITERANGE(data, data_at, length, g_archive_path);
        if (put < 0 || put < length) return POD_ERR_READ;
    } else {
        // Cut first, so that bytes the archive held behind its end of data do not show through
        // the area, then extend with zero bytes. Neither result changes the outcome.
        FILESETSIZE(g_archive_path, data_at);
        FILESETSIZE(g_archive_path, data_at + length);
    }
    return PODUPDATEENTRY(data_at, length, index);
}

PODKIT_EXPORT int16_t PODREPLACEENTRY(const char* path, int16_t index) {
    int32_t former_offset = 0, former_size = 0;
    const int16_t known = PODGETDIRENTRY(&former_offset, &former_size, index);
    if (known < 0) return known;
    const ArchiveLock lock(true);
    if (!lock.held()) return POD_ERR_CHANGED;
    const int32_t length = FILEGETSIZE(path);
    if (length < 0) return static_cast<int16_t>(length);

    frame::Block block;
    const int16_t taken = frame::take_block(length, block);
    if (taken < 0) return taken;
    const int32_t got = FILEREADRANGE(block.bytes, 0, length, frame::to_scratch(path));
    if (got < 0) {
        frame::release_block(block);
        return static_cast<int16_t>(got);
    }

    const int16_t reserved = PODREPLACEENTRYDTA(index, nullptr, length);
    if (reserved < 0) {
        frame::release_block(block);
        return reserved;
    }
    int32_t offset = 0, size = 0;
    const int16_t found = PODGETDIRENTRY(&offset, &size, index);
    if (found < 0) {
        frame::release_block(block);
        return found;
    }

    const int32_t count =
        static_cast<uint32_t>(size) < static_cast<uint32_t>(length) ? size : length;
    const int32_t put = FILEWRITERANGE(block.bytes, offset, count, g_archive_path);
    frame::release_block(block);
    // A write that stores less than asked fails as one that stores nothing: the entry goes back.
    if (put < 0 || put < count) {
        PODRESTOREENTRY(index);
        return put < 0 ? static_cast<int16_t>(put) : POD_ERR_READ;
    }
    return 1;
}

PODKIT_EXPORT int16_t PODRESTOREENTRY(int16_t index) {
    int32_t offset = 0, size = 0;
    const int16_t found = PODGETDIRENTRY(&offset, &size, index);
    if (found < 0) return found;
    const ArchiveLock lock(true);
    if (!lock.held()) return POD_ERR_CHANGED;
    const int16_t checked = check_disk();
    if (checked < 0) return checked;

    uint8_t record[kRecordSize];
    const int32_t got =
        FILEREADRANGE(record, wrap_sub(offset, kRecordSize), kRecordSize, g_archive_path);
    if (got < kRecordSize) return POD_ERR_READ;
    if (frame::get_le32(record + kRecordMagicField) != kRecordMagic ||
        frame::get_le16(record + kRecordTagField) != kRecordTag) {
        return 0;
    }
    if (frame::get_le16(record + kRecordIndexField) != index) return POD_ERR_INVALID;

    const int16_t updated = PODUPDATEENTRY(frame::get_le32(record + kRecordOffsetField),
                                           frame::get_le32(record + kRecordSizeField), index);
    if (updated < 0) return updated;
    const int32_t end = PODGETDATAEND();
    if (end < 0) return static_cast<int16_t>(end);
    FILESETSIZE(g_archive_path, end);
    FILESETTIME(g_archive_path, frame::get_le32(record + kRecordTimeField));
    return 1;
}
