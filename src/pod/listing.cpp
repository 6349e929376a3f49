// PODLISTDIR: the loaded directory as two list boxes that stay aligned row for row. The sizes
// list holds each entry's size as decimal text; the names list holds a fixed-column row
//
//   columns  content
//   0 - 7    the name's first 8 characters, filled up with spaces
//   8        a space
//   9 - 11   the extension's first 3 characters, filled up with spaces
//   12, 13   two spaces
//   14 -     the directory's first 15 characters, unchanged and not filled up
//
// so that a row is 14 to 29 characters long.
#include "pod/listing.h"

#include <charconv>
#include <cstring>

#include "frame/frame.h"
#include "platform/listbox.h"
#include "podkit/podkit.h"

namespace {

constexpr size_t kRowSize = 32;
constexpr size_t kRowExtension = 9;
constexpr size_t kRowDirectory = 14;
constexpr size_t kDirFilterSize = 20;  // 19 characters and the NUL, before the backslash
constexpr size_t kExtFilterSize = 4;
constexpr size_t kSizeTextSize = 12;  // "-2147483648" and the NUL

// Name and extension go in with their NULs; then every byte of columns 0 to 13 below 0x20 as a
// signed char becomes a space. That fills the columns, and also blanks control bytes and bytes
// from 0x80 up in the name and extension. The directory is copied last and never blanked.
void build_row(char (&row)[kRowSize], const pod::DirRecord& record) {
    std::memset(row, 0, sizeof row);
    frame::copy_bounded(row, record.name, kRowExtension);
    frame::copy_bounded(row + kRowExtension, record.extension, sizeof record.extension);
    for (size_t i = 0; i < kRowDirectory; ++i) {
        if (static_cast<signed char>(row[i]) < 0x20) row[i] = ' ';
    }
    frame::copy_bounded(row + kRowDirectory, record.directory, kRowSize - kRowDirectory);
}

// The size as a signed decimal: sizes of 2^31 and above read as negative.
void build_size(char (&text)[kSizeTextSize], int32_t size) {
    const auto end = std::to_chars(text, text + sizeof text - 1, size).ptr;
    *end = '\0';
}

intptr_t send(podkit_handle list, uint16_t message, intptr_t wparam, intptr_t lparam) {
    return platform::SendListMessage(list, message, wparam, lparam);
}

intptr_t send_text(podkit_handle list, uint16_t message, intptr_t wparam, const char* text) {
    return send(list, message, wparam, reinterpret_cast<intptr_t>(text));
}

}  // namespace

void PODLISTENTRY(podkit_handle sizes_list, podkit_handle names_list, const pod::DirRecord& record,
                  int16_t index) {
    char size_text[kSizeTextSize];
    build_size(size_text, record.size);
    // A failed add hands its negative result on as the insert position: LB_ERR (-1) still puts
    // the names row at the end, LB_ERRSPACE (-2) is refused, so the lists keep their alignment.
    intptr_t row_position = -1;
    if (sizes_list != 0) {
        row_position = send_text(sizes_list, LB_ADDSTRING, 0, size_text);
        if (row_position >= 0) send(sizes_list, LB_SETITEMDATA, row_position, record.offset);
    }

    char row[kRowSize];
    build_row(row, record);
    if (names_list != 0) {
        const intptr_t at = send_text(names_list, LB_INSERTSTRING, row_position, row);
        if (at >= 0) {
            send(names_list, LB_SETITEMDATA, at, static_cast<uint16_t>(index));
        } else if (at == LB_ERRSPACE && row_position >= 0) {
            // The names list had no room: take the size row back out. Left in, it would push
            // every later row's position past the end of the names list, which refuses them all.
            send(sizes_list, LB_DELETESTRING, row_position, 0);
        }
    }
}

PODKIT_EXPORT int16_t PODLISTDIR(podkit_handle sizes_list, podkit_handle names_list,
                                 const char* dir_filter, const char* ext_filter) {
    if (!pod::g_dir_loaded) return POD_ERR_STATE;

    // Filters compare whole strings, so a directory filter always ends in a backslash, as the
    // record's directory does.
    char directory[kDirFilterSize + 1];
    const size_t length = frame::copy_bounded(directory, dir_filter, kDirFilterSize);
    if (length > 0 && directory[length - 1] != '\\') {
        directory[length] = '\\';
        directory[length + 1] = '\0';
    }
    char extension[kExtFilterSize];
    frame::copy_bounded(extension, ext_filter, sizeof extension);

    const pod::DirRecord* table = PODLOCKDIR();
    if (!table) return POD_ERR_LOCK;
    int16_t listed = 0;
    for (int16_t i = 0; i < pod::g_entry_count; ++i) {
        const pod::DirRecord& record = table[i];
        if (directory[0] && platform::CompareNoCase(directory, record.directory) != 0) continue;
        if (extension[0] && platform::CompareNoCase(extension, record.extension) != 0) continue;
        PODLISTENTRY(sizes_list, names_list, record, i);
        ++listed;
    }
    PODUNLOCKDIR();
    return listed;
}
