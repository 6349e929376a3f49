// The POD archive as it lies on disk. All integers are little-endian.
//
//   offset            size  field
//   0                 4     entry count, signed; 0 to 1024 accepted
//   4                 80    rest of the header (a comment); never interpreted or written
//   84 + 40 * i       40    directory entry i:
//                             0   32  name, ends at the first NUL or fills all 32 bytes
//                             32   4  size of the entry's data
//                             36   4  offset of the entry's first data byte
//   anywhere          size  entry data, wherever the directory entry points
//
// Behind the furthest entry's data, each replacement appends, at the end of data rounded up to
// a multiple of 4, a 20-byte backup record and then the new data (see edit.cpp):
//
//   0   4  magic 0x24061968 (bytes 68 19 06 24)
//   4   4  archive time: the archive's file time just before the replacement
//   8   4  former offset of the entry's data
//   12  4  former size of the entry's data
//   16  2  entry index, counted from 0
//   18  2  tag 0x0666 (bytes 66 06)
//
// The library reads entries of at most 16 MiB that start within the first 64 MiB; an archive
// that puts an entry elsewhere cannot be read back whole. This file is the one description of
// the layout: the library's reading and editing and the archive writer all use it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/bytes.h"
#include "podkit/podkit.h"

namespace pod {

constexpr int32_t kHeaderSize = POD_HEADER_SIZE;
constexpr int32_t kCountField = 0;
constexpr int32_t kEntrySize = POD_DIRENTRY_SIZE;
constexpr int32_t kEntryName = 0;
constexpr int32_t kEntryNameSize = POD_NAME_SIZE;
constexpr int32_t kEntrySizeField = 32;
constexpr int32_t kEntryOffsetField = 36;
constexpr int32_t kMaxEntries = POD_MAX_ENTRIES;
constexpr int32_t kCommentField = 4;  // the header's comment, by custom NUL-terminated
constexpr int32_t kCommentSize = kHeaderSize - kCommentField;
constexpr int32_t kMaxEntryData = POD_MAX_TRANSFER;  // longest entry the library reads
constexpr int32_t kMaxEntryStart = POD_MAX_OFFSET;   // furthest offset an entry may start at

constexpr int32_t kRecordSize = POD_BACKUP_RECORD_SIZE;
constexpr int32_t kRecordMagicField = 0;
constexpr int32_t kRecordTimeField = 4;
constexpr int32_t kRecordOffsetField = 8;
constexpr int32_t kRecordSizeField = 12;
constexpr int32_t kRecordIndexField = 16;
constexpr int32_t kRecordTagField = 18;
constexpr int32_t kRecordMagic = POD_BACKUP_MAGIC;
constexpr int16_t kRecordTag = POD_BACKUP_TAG;

// Position of directory entry `index` in the file; 32-bit, as the entry update computes it.
inline int32_t entry_position(int16_t index) {
    return kHeaderSize + kEntrySize * index;
}

// A directory entry's fields. The name is the stored bytes up to the first NUL, at most 32.
struct EntryFields {
    char name[kEntryNameSize + 1];
    int32_t size;
    int32_t offset;
};

inline EntryFields decode_entry(const uint8_t* entry) {
    EntryFields fields{};
    for (int32_t i = 0; i < kEntryNameSize && entry[kEntryName + i]; ++i)
        fields.name[i] = static_cast<char>(entry[kEntryName + i]);
    fields.size = frame::get_le32(entry + kEntrySizeField);
    fields.offset = frame::get_le32(entry + kEntryOffsetField);
    return fields;
}

// Fills 40 bytes; a name of 32 characters fills its field with no NUL, a longer one is cut.
inline void encode_entry(uint8_t* entry, const char* name, size_t name_length, int32_t size,
                         int32_t offset) {
    for (int32_t i = 0; i < kEntryNameSize; ++i) {
        entry[kEntryName + i] =
            static_cast<size_t>(i) < name_length ? static_cast<uint8_t>(name[i]) : 0;
    }
    frame::put_le32(entry + kEntrySizeField, size);
    frame::put_le32(entry + kEntryOffsetField, offset);
}

struct BackupRecord {
    int32_t time;           // the archive's file time before the replacement
    int32_t former_offset;  // where the entry's data were
    int32_t former_size;    // and how long
    int16_t index;          // the entry replaced
};

// Whether 20 bytes carry the magic and the tag: only these mark a replacement.
inline bool record_marked(const uint8_t* record) {
    return frame::get_le32(record + kRecordMagicField) == kRecordMagic &&
           frame::get_le16(record + kRecordTagField) == kRecordTag;
}

inline BackupRecord decode_record(const uint8_t* record) {
    return {
        frame::get_le32(record + kRecordTimeField), frame::get_le32(record + kRecordOffsetField),
        frame::get_le32(record + kRecordSizeField), frame::get_le16(record + kRecordIndexField)};
}

inline void encode_record(uint8_t* record, const BackupRecord& fields) {
    frame::put_le32(record + kRecordMagicField, kRecordMagic);
    frame::put_le32(record + kRecordTimeField, fields.time);
    frame::put_le32(record + kRecordOffsetField, fields.former_offset);
    frame::put_le32(record + kRecordSizeField, fields.former_size);
    frame::put_le16(record + kRecordIndexField, fields.index);
    frame::put_le16(record + kRecordTagField, kRecordTag);
}

// Where a replacement places its backup record: the end of data rounded up to a multiple of 4.
inline int32_t record_place(int32_t end_of_data) {
    return static_cast<int32_t>((static_cast<uint32_t>(end_of_data) + 3u) & ~3u);
}

}  // namespace pod
