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
#include "platform/system_error.h"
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

// The archive, opened once for all the steps of one change and closed behind the last: the
// steps keep their order, their 16 KiB chunks and their checks; only the opening and closing
// between them goes. Where the export's lock opened the archive just now, its stream serves.
// A file that cannot be opened for update is read all the same, so that its writes fail where
// they would have failed on their own.
class ArchiveFile {
public:
    // Without a lock, the archive is opened by its path.
    explicit ArchiveFile(const ArchiveLock* lock) : lock_(lock) {}
    ~ArchiveFile() { close(); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // The open stream, unbuffered; null when the archive cannot be opened at all.
    std::FILE* stream() {
        if (!tried_) {
            tried_ = true;
            stream_ = lock_ ? lock_->stream() : nullptr;
            owned_ = !stream_;
            if (owned_) stream_ = platform::FileOpen(g_archive_path, platform::OpenMode::update);
            if (!stream_) {
                // Why the update was refused is why the writes will fail.
                refused_ = platform::LastSystemError();
                stream_ = platform::FileOpen(g_archive_path, platform::OpenMode::read);
                if (stream_) platform::ClearSystemError();
            }
            if (stream_ && owned_) platform::FileSetBuffer(stream_, nullptr, 0);
        }
        return stream_;
    }

    // The system's reason why the archive could not be opened for update, or 0.
    int32_t refused() const { return refused_; }

    // The archive's status as the lock found it, where it has it (ArchiveLock::status).
    const platform::FileStatus* lock_status() const { return lock_ ? lock_->status() : nullptr; }

    // True for the lock's stream, which stays open when this change is done.
    bool kept_open() const { return stream_ && !owned_; }

    // False when the close reported a failure: then it is open which of the writes the file
    // holds. The lock's stream stays with the lock.
    bool close() {
        std::FILE* stream = stream_;
        stream_ = nullptr;
        return !stream || !owned_ || platform::FileClose(stream);
    }

private:
    const ArchiveLock* lock_;
    std::FILE* stream_ = nullptr;
    bool tried_ = false;
    bool owned_ = false;
    int32_t refused_ = 0;
};

// Before a change: 1 when the archive on disk is still the table's, else PODCHECKDIR's code.
// Under a lock that stayed exclusive since the last check, nobody can have changed it.
int16_t check_disk(ArchiveFile& archive) {
    if (disk_checked()) return 1;
    std::FILE* stream = archive.stream();
    if (!stream) return POD_ERR_READ;
    const int16_t checked = PODCHECKDIR(stream);
    if (checked == 1) set_disk_checked();
    return checked;
}

// Puts size and offset into the table's record of entry `index` and into the entry bytes it
// keeps of the disk.
void set_table_place(DirRecord* table, int16_t index, int32_t offset, int32_t size) {
    table[index].offset = offset;
    table[index].size = size;
    uint8_t* kept = g_entries + kEntrySize * index;
    frame::put_le32(kept + kEntrySizeField, size);
    frame::put_le32(kept + kEntryOffsetField, offset);
}

// After the archive's close failed behind a change of entry `index`: the file decides where
// the entry points, and the table follows it. The change's result, or -23 where the file does
// not hold the entry as the change left it.
int16_t after_failed_close(int16_t index, int16_t result) {
    forget_disk_check();
    const uint8_t* kept = g_entries + kEntrySize * index;
    uint8_t now[kEntrySize];
    if (FILEREADRANGE(now, entry_position(index), kEntrySize, g_archive_path) < kEntrySize) {
        return POD_ERR_WRITE;
    }
    if (std::memcmp(now, kept, kEntrySize) == 0) return result;
    DirRecord* table = PODLOCKDIR();
    if (table) {
        set_table_place(table, index, frame::get_le32(now + kEntryOffsetField),
                        frame::get_le32(now + kEntrySizeField));
        PODUNLOCKDIR();
    }
    return POD_ERR_WRITE;
}

// Closes the archive behind a change of entry `index` that gave `result`.
int16_t finish(ArchiveFile& archive, int16_t index, int16_t result) {
    if (archive.close() || result < 0) return result;
    return after_failed_close(index, result);
}

// PODUPDATEENTRY on the open archive.
int16_t update_entry(ArchiveFile& archive, int32_t offset, int32_t size, int16_t index) {
    if (!g_dir_loaded) return POD_ERR_STATE;
    if (index < 0 || index >= g_entry_count) return POD_ERR_RANGE;
    const int32_t position = entry_position(index);

    uint8_t entry[kEntrySize];
    std::FILE* stream = archive.stream();
    if (disk_checked()) {
        // Checked under a lock that stayed exclusive: the entry on disk is the one kept.
        std::memcpy(entry, g_entries + kEntrySize * index, sizeof entry);
    } else if (!stream || read_range_on(stream, entry, position, kEntrySize) < kEntrySize) {
        return POD_ERR_READ;
    }
    frame::put_le32(entry + kEntrySizeField, size);
    frame::put_le32(entry + kEntryOffsetField, offset);

    DirRecord* table = PODLOCKDIR();
    if (!table) return POD_ERR_LOCK;
    // A write that stores less than the whole entry fails too: counting it as done would let a
    // restore cut away data that the entry on disk still names. A write reported as failed may
    // still have reached the file (a flush that fails after the system took the bytes), so
    // what the file holds decides, and the table follows it.
    if (!stream || write_range_on(stream, entry, position, kEntrySize) < kEntrySize) {
        uint8_t now[kEntrySize];
        if (!stream || read_range_on(stream, now, position, kEntrySize) < kEntrySize ||
            std::memcmp(now, entry, sizeof entry) != 0) {
            PODUNLOCKDIR();
            forget_disk_check();  // part of the entry may have reached the file
            return POD_ERR_WRITE;
        }
    }
    set_table_place(table, index, offset, size);
    PODUNLOCKDIR();
    return index;
}

// The archive's time, as the lock found it or through the open stream where it has one; with
// it, the archive's length, or -1 where it is not known.
int32_t archive_time(ArchiveFile& archive, int64_t& length) {
    length = -1;
    if (const platform::FileStatus* known = archive.lock_status()) {
        return file_time_of(*known, length);
    }
    std::FILE* stream = archive.stream();
    return stream ? file_time_of(stream, length) : FILEGETTIME(g_archive_path);
}

// The archive as a change found it before it wrote anything: its length and its time, where
// the status query gave them (-1 where not).
struct Before {
    int64_t length = -1;
    int32_t time = -1;
};

// Ends a change of entry `index` that failed once it had begun to write, with its `result`:
// the archive is cut back to the length it had before the call and gets its time back, so
// that the failure leaves nothing behind. Only what the change appended goes, and only while
// the entry on disk is still the one the table keeps (a write reported as failed may have
// reached the file): bytes that an entry names are never cut. The cut comes last of the
// writes, then the time; their outcomes change neither the result nor the system's reason
// of the failure.
int16_t put_back(ArchiveFile& archive, int16_t index, const Before& before, int16_t result) {
    std::FILE* stream = archive.stream();
    if (!stream || before.length < 0) return finish(archive, index, result);
    const int32_t reason = archive.refused() ? archive.refused() : platform::LastSystemError();
    uint8_t now[kEntrySize];
    const bool entry_kept =
        read_range_on(stream, now, entry_position(index), kEntrySize) == kEntrySize &&
        std::memcmp(now, g_entries + kEntrySize * index, kEntrySize) == 0;
    if (entry_kept && platform::FileRegularLength(stream) > before.length) {
        platform::FileCut(stream, before.length);
    }
    // The time goes behind the close of an archive opened for this change alone (as in a
    // restore); the lock's stream stays open and takes it.
    const bool kept_open = archive.kept_open();
    if (entry_kept && before.time != -1 && kept_open) set_file_time_of(stream, before.time);
    finish(archive, index, result);
    if (entry_kept && before.time != -1 && !kept_open) {
        platform::FileSetTime(g_archive_path, before.time);
    }
    platform::SetSystemError(reason);
    return result;
}

// Makes the backup record of entry `index`, whose data are at `former`, and finds its place
// behind the archive's end of data (P; the new data follow at P + 20); `before` gets the
// archive's length and time as archive_time found them. 1, or -4/-6 (end of data), -10 (an
// area of `reserve` bytes would end past what a 32-bit length says).
int16_t make_record(ArchiveFile& archive, int16_t index, Place former, int32_t reserve,
                    uint8_t (&record)[kRecordSize], int32_t& record_at, Before& before) {
    before.time = archive_time(archive, before.length);
    encode_record(record, {before.time, former.offset, former.size, index});

    const int32_t end = PODGETDATAEND();
    if (end < 0) return static_cast<int16_t>(end);
    record_at = record_place(end);
    const int32_t data_at = wrap_add(record_at, kRecordSize);
    // Wrapped, the area would drop out of the end of data and the next record would overwrite
    // this one.
    if (static_cast<int64_t>(data_at) + reserve > INT32_MAX) return POD_ERR_RANGE;
    return 1;
}

// A replacement's source file, opened once to be measured and then read whole.
class Source {
public:
    Source() = default;
    ~Source() {
        if (stream_) platform::FileClose(stream_);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // Opens and measures the file at path: 1, or FILEGETSIZE's codes (-22 it cannot be opened,
    // -21 its length cannot be had, or does not fit the 32-bit result).
    int16_t measure(const char* path) {
        int64_t measured = -1;
        stream_ = platform::FileOpenMeasured(path, measured);
        if (!stream_) return POD_ERR_INVALID;
        if (measured < 0 || measured > INT32_MAX) return POD_ERR_READ;
        length_ = static_cast<int32_t>(measured);
        return 1;
    }

    int32_t length() const { return length_; }

    // Reads the file whole into a new block: take_block's codes, then FILEREADRANGE's.
    int16_t read(frame::Block& block) {
        int16_t taken = frame::take_block(length_, block);
        if (taken >= 0) {
            const int32_t got = read_range_on(stream_, block.bytes, 0, length_);
            if (got < 0) {
                frame::release_block(block);
                taken = static_cast<int16_t>(got);
            }
        }
        platform::FileClose(stream_);
        stream_ = nullptr;
        return taken;
    }

private:
    std::FILE* stream_ = nullptr;
    int32_t length_ = 0;
};

}  // namespace

int16_t place_data(const ArchiveLock& lock, int16_t index, Place former, const uint8_t* data,
                   int32_t length, int16_t data_failure) {
    ArchiveFile archive(&lock);
    const int16_t checked = check_disk(archive);
    if (checked < 0) return checked;
    uint8_t record[kRecordSize];
    int32_t record_at = 0;
    Before before;
    const int16_t made = make_record(archive, index, former, 0, record, record_at, before);
    if (made < 0) return made;
    std::FILE* stream = archive.stream();
    if (!stream) return POD_ERR_WRITE;
    const PairResult put =
        write_pair_on(stream, record_at, record, kRecordSize, true, data, length, before.length);
    int16_t result = 0;
    if (put.first < kRecordSize || !put.cut) {
        result = POD_ERR_WRITE;
    } else if (put.second < 0 || put.second < length) {
        if (data_failure < 0) {
            result = data_failure;
        } else {
            result = put.second < 0 ? static_cast<int16_t>(put.second) : int16_t{POD_ERR_READ};
        }
    } else {
        result = update_entry(archive, wrap_add(record_at, kRecordSize), length, index);
    }
    if (result < 0) return put_back(archive, index, before, result);
    return finish(archive, index, result);
}

}  // namespace pod

using namespace pod;

int16_t PODUPDATEENTRY(int32_t offset, int32_t size, int16_t index) {
    ArchiveFile archive(nullptr);
    return finish(archive, index, update_entry(archive, offset, size, index));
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
    platform::ClearSystemError();
    const LockedEntry entry(index, Access::read);
    if (!entry.ok()) return entry.result();
    const int32_t offset = entry.offset(), size = entry.size();
    const ArchiveLock& lock = entry.lock();
    // Through the lock's handle where the lock opened the archive just now.
    std::FILE* archive = lock.stream();
    // Inside the system where it can, the bytes never brought into memory. A copy that opened
    // the file wrote to it, whether it finished or not.
    const char* target = frame::to_scratch(path);
    bool opened = false;
    const bool copied = copy_into_file(archive, offset, size, target, opened);
    if (opened) note_write_to(target);
    if (copied) return 1;

    frame::Block block;
    const int16_t taken = frame::take_block(size, block);
    if (taken < 0) return taken;
    const int32_t got = archive ? read_range_on(archive, block.bytes, offset, size)
                                : FILEREADRANGE(block.bytes, offset, size, g_archive_path);
    if (got < 0) {
        frame::release_block(block);
        return static_cast<int16_t>(got);
    }

    // An older, longer file must not keep its tail behind the entry's bytes: it is cut while
    // the write still has it open.
    const int32_t put = FILEWRITEFILE(block.bytes, size, target);
    note_write_to(target);
    frame::release_block(block);
    if (put < 0) return static_cast<int16_t>(put);
    if (put < size) return POD_ERR_READ;  // the file does not hold the whole entry
    return 1;
}

PODKIT_EXPORT int16_t PODREPLACEENTRYDTA(int16_t index, const void* data, int32_t length) {
    platform::ClearSystemError();
    // A reservation of a negative length would end the archive in front of the new data.
    const LockedEntry entry(index, Access::change_with_status,
                            !data && length < 0 ? POD_ERR_RANGE : int16_t{0});
    if (!entry.ok()) return entry.result();
    const int32_t offset = entry.offset(), size = entry.size();
    ArchiveFile archive(&entry.lock());
    const int16_t checked = check_disk(archive);
    if (checked < 0) return checked;

    uint8_t record[kRecordSize];
    int32_t record_at = 0;
    Before before;
    const int16_t made =
        make_record(archive, index, {offset, size}, data ? 0 : length, record, record_at, before);
    if (made < 0) return made;
    std::FILE* stream = archive.stream();
    if (!stream) return POD_ERR_WRITE;
    const int32_t data_at = wrap_add(record_at, kRecordSize);
    int16_t result = 0;
    if (data) {
        const PairResult put =
            write_pair_on(stream, record_at, record, kRecordSize, false, data, length);
        if (put.first < kRecordSize) {
            result = POD_ERR_WRITE;
        } else if (put.second < 0 || put.second < length) {
            result = POD_ERR_READ;
        }
    } else if (write_range_on(stream, record, record_at, kRecordSize) < kRecordSize) {
        result = POD_ERR_WRITE;
    } else if (!platform::FileTruncate(stream, data_at) ||
               !platform::FileTruncate(stream, data_at + length)) {
        // Cut first, so that bytes the archive held behind its end of data do not show through
        // the area, then extend with zero bytes. An area that may hold such bytes is never
        // handed out.
        result = POD_ERR_WRITE;
    }
    if (result == 0) result = update_entry(archive, data_at, length, index);
    if (result < 0) return put_back(archive, index, before, result);
    return finish(archive, index, result);
}

PODKIT_EXPORT int16_t PODREPLACEENTRY(const char* path, int16_t index) {
    platform::ClearSystemError();
    // The source is measured before anything else is asked: one that cannot be opened or
    // measured gives -22 or -21 also where no directory is loaded.
    Source source;
    const int16_t measured = source.measure(frame::to_scratch(path));
    if (measured < 0) return measured;
    const LockedEntry entry(index, Access::change_with_status);
    if (!entry.ok()) return entry.result();
    const int32_t offset = entry.offset(), size = entry.size();
    const ArchiveLock& lock = entry.lock();

    frame::Block block;
    const int16_t read = source.read(block);
    if (read < 0) return read;
    const int16_t placed = place_data(lock, index, {offset, size}, block.bytes, source.length());
    frame::release_block(block);
    return placed < 0 ? placed : int16_t{1};
}

PODKIT_EXPORT int16_t PODRESTOREENTRY(int16_t index) {
    platform::ClearSystemError();
    const LockedEntry entry(index, Access::change);
    if (!entry.ok()) return entry.result();
    const int32_t offset = entry.offset();
    ArchiveFile archive(&entry.lock());
    const int16_t checked = check_disk(archive);
    if (checked < 0) return checked;

    uint8_t record[kRecordSize];
    std::FILE* stream = archive.stream();
    if (!stream) return POD_ERR_READ;
    const int32_t got = read_range_on(stream, record, wrap_sub(offset, kRecordSize), kRecordSize);
    if (got < kRecordSize) return POD_ERR_READ;
    if (!record_marked(record)) return 0;
    const BackupRecord former = decode_record(record);
    if (former.index != index) return POD_ERR_INVALID;

    const int16_t updated = update_entry(archive, former.former_offset, former.former_size, index);
    if (updated < 0) return updated;
    const int32_t end = PODGETDATAEND();
    if (end < 0) return finish(archive, index, static_cast<int16_t>(end));
    // The cut's and the time's outcomes do not change the restore's. The cut asks nothing of
    // the length first: mostly there is something to cut, and a cut that changes nothing
    // touches only the time, which is put back behind it. That happens behind the close of an
    // archive opened for this change alone, so that nothing of the close can touch it; the
    // lock's stream stays open, and the time goes through it.
    platform::FileCut(stream, end);
    const bool kept_open = archive.kept_open();
    const int16_t restored = finish(archive, index, 1);
    if (restored < 0) return restored;
    if (kept_open) {
        set_file_time_of(stream, former.time);
    } else {
        platform::FileSetTime(g_archive_path, former.time);
    }
    platform::ClearSystemError();  // neither the cut's nor the time's outcome is the restore's
    return 1;
}
