// Entry export, replacement and restore.
//
// A replacement never overwrites data in place. It appends, behind the archive's end of data
// rounded up to a multiple of 4 (P), a backup record and then the new data at P + 20; only then
// is the directory entry pointed at them. A restore reads the record in front of the entry's
// data, points the entry back, cuts the archive to its end of data and puts its file time back.
// The records stay in the archive, so replacements form a chain per entry that can be undone
// one step at a time, also after the directory was loaded again.
//
// The backup record's layout is in format.h. Only its 20 bytes mark a replaced entry: whatever
// stands in front of an entry's data counts as its record when it carries the magic and the tag.
#include "pod/edit.h"

#include <cstring>

#include "fileio/facts.h"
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

// 32-bit sums and differences wrap as the file format's arithmetic does, without signed overflow.
int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t wrap_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Before a change: 1 when the archive on disk is still the table's, else PODCHECKDIR's code.
// Under a lock that stayed exclusive since the last check, nobody can have changed it.
int16_t check_disk() {
    if (disk_checked()) return 1;
    const int16_t checked = PODCHECKDIR();
    if (checked == 1) set_disk_checked();
    return checked;
}

struct Place {
    int32_t offset;
    int32_t size;
};

// Writes the backup record of entry `index`, whose data are at `former`, behind the archive's
// end of data. Where the new data start (P + 20); or -4/-6 (end of data), -10 (an area of
// `reserve` bytes would end past what a 32-bit length says), -23 (the record not written whole).
int32_t write_record(int16_t index, Place former, int32_t reserve) {
    uint8_t record[kRecordSize];
    encode_record(record, {FILEGETTIME(g_archive_path), former.offset, former.size, index});

    const int32_t end = PODGETDATAEND();
    if (end < 0) return end;
    const int32_t record_at = record_place(end);
    const int32_t data_at = wrap_add(record_at, kRecordSize);
    // Wrapped, the area would drop out of the end of data and the next record would overwrite
    // this one.
    if (static_cast<int64_t>(data_at) + reserve > INT32_MAX) return POD_ERR_RANGE;
    if (FILEWRITERANGE(record, record_at, kRecordSize, g_archive_path) < kRecordSize) {
        return POD_ERR_WRITE;
    }
    return data_at;
}

// Gives entry `index` the length bytes of data, crash-safe: the backup record first, then the
// archive cut behind it (so that it ends where the new data end), then the data, and only when
// they are all written is the entry pointed at them. A process killed at any step leaves the
// entry at its old data; bytes left behind the end of data belong to no entry. The index, or
// the code of the failing step; -21 when the data were not written whole.
int16_t place_data(int16_t index, Place former, const uint8_t* data, int32_t length) {
    const int16_t checked = check_disk();
    if (checked < 0) return checked;
    const int32_t data_at = write_record(index, former, 0);
    if (data_at < 0) return static_cast<int16_t>(data_at);
    if (FILERESIZE(g_archive_path, data_at) != 1) return POD_ERR_WRITE;
    const int32_t put = FILEWRITERANGE(data, data_at, length, g_archive_path);
    if (put < 0) return static_cast<int16_t>(put);
    if (put < length) return POD_ERR_READ;
    return PODUPDATEENTRY(data_at, length, index);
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
    // restore cut away data that the entry on disk still names. A write reported as failed may
    // still have reached the file (a stream hands what it buffered to the system when it is
    // closed), so what the file holds decides, and the table follows it.
    if (FILEWRITERANGE(entry, position, kEntrySize, g_archive_path) < kEntrySize) {
        uint8_t now[kEntrySize];
        if (FILEREADRANGE(now, position, kEntrySize, g_archive_path) < kEntrySize ||
            std::memcmp(now, entry, sizeof entry) != 0) {
            PODUNLOCKDIR();
            forget_disk_check();  // part of the entry may have reached the file
            return POD_ERR_WRITE;
        }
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

    // An older, longer file must not keep its tail behind the entry's bytes: it is cut while
    // the write still has it open.
    const int32_t put = FILEWRITEFILE(block.bytes, size, frame::to_scratch(path));
    frame::release_block(block);
    if (put < 0) return static_cast<int16_t>(put);
    if (put < size) return POD_ERR_READ;  // the file does not hold the whole entry
    return 1;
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

    const int32_t data_at = write_record(index, {offset, size}, data ? 0 : length);
    if (data_at < 0) return static_cast<int16_t>(data_at);
    if (data) {
        const int32_t put = FILEWRITERANGE(data, data_at, length, g_archive_path);
        if (put < 0 || put < length) return POD_ERR_READ;
    } else {
        // Cut first, so that bytes the archive held behind its end of data do not show through
        // the area, then extend with zero bytes. An area that may hold such bytes is never
        // handed out.
        if (FILERESIZE(g_archive_path, data_at) != 1 ||
            FILERESIZE(g_archive_path, data_at + length) != 1) {
            return POD_ERR_WRITE;
        }
    }
    return PODUPDATEENTRY(data_at, length, index);
}

PODKIT_EXPORT int16_t PODREPLACEENTRY(const char* path, int16_t index) {
    int32_t offset = 0, size = 0;
    const int16_t found = PODGETDIRENTRY(&offset, &size, index);
    if (found < 0) return found;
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
    const int16_t placed = place_data(index, {offset, size}, block.bytes, length);
    frame::release_block(block);
    return placed < 0 ? placed : int16_t{1};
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
    if (!record_marked(record)) return 0;
    const BackupRecord former = decode_record(record);
    if (former.index != index) return POD_ERR_INVALID;

    const int16_t updated = PODUPDATEENTRY(former.former_offset, former.former_size, index);
    if (updated < 0) return updated;
    const int32_t end = PODGETDATAEND();
    if (end < 0) return static_cast<int16_t>(end);
    FILESETSIZE(g_archive_path, end);
    FILESETTIME(g_archive_path, former.time);
    return 1;
}
