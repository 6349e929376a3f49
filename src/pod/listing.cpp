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
#include <memory>
#include <new>

#include "frame/frame.h"
#include "platform/listbox.h"
#include "platform/system_error.h"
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
// Into kRowSize bytes; the row's length.
size_t build_row(char* row, const pod::DirRecord& record) {
    std::memset(row, 0, kRowSize);
    frame::copy_bounded(row, record.name, kRowExtension);
    frame::copy_bounded(row + kRowExtension, record.extension, sizeof record.extension);
    for (size_t i = 0; i < kRowDirectory; ++i) {
        if (static_cast<signed char>(row[i]) < 0x20) row[i] = ' ';
    }
    return kRowDirectory +
           frame::copy_bounded(row + kRowDirectory, record.directory, kRowSize - kRowDirectory);
}

// The size as a signed decimal, into kSizeTextSize bytes: sizes of 2^31 and above read as
// negative. The text's length.
size_t build_size(char* text, int32_t size) {
    const auto end = std::to_chars(text, text + kSizeTextSize - 1, size).ptr;
    *end = '\0';
    return static_cast<size_t>(end - text);
}

intptr_t send(podkit_handle list, uint16_t message, intptr_t wparam, intptr_t lparam) {
    return platform::SendListMessage(list, message, wparam, lparam);
}

intptr_t send_text(podkit_handle list, uint16_t message, intptr_t wparam, const char* text) {
    return send(list, message, wparam, reinterpret_cast<intptr_t>(text));
}

// The rows of the entries that pass the filter, gathered so that both lists take them in one
// go, as the platform can do with the same outcome as an entry at a time: a sorted sizes list
// then sorts them once instead of searching for each. The number of entries listed, or -1
// when the platform cannot or there is no room for the rows, and nothing was listed.
template <typename Filter>
int16_t list_at_once(podkit_handle sizes_list, podkit_handle names_list,
                     const pod::DirRecord* table, Filter passes) {
    const auto most = static_cast<size_t>(pod::g_entry_count);
    // Asked first, so that a platform that sends the messages anyway gathers nothing.
    if (most == 0 || !platform::ListAddPairs(sizes_list, {}, names_list, {}, 0)) return -1;
    const std::unique_ptr<char[]> size_texts(new (std::nothrow) char[most * kSizeTextSize]);
    const std::unique_ptr<char[]> rows(new (std::nothrow) char[most * kRowSize]);
    const std::unique_ptr<platform::TextSpan[]> size_spans(new (std::nothrow)
                                                               platform::TextSpan[most]);
    const std::unique_ptr<platform::TextSpan[]> row_spans(new (std::nothrow)
                                                              platform::TextSpan[most]);
    const std::unique_ptr<intptr_t[]> offsets(new (std::nothrow) intptr_t[most]);
    const std::unique_ptr<intptr_t[]> indices(new (std::nothrow) intptr_t[most]);
    if (!size_texts || !rows || !size_spans || !row_spans || !offsets || !indices) return -1;
    int16_t listed = 0;
    for (int16_t i = 0; i < pod::g_entry_count; ++i) {
        const pod::DirRecord& record = table[i];
        if (!passes(record)) continue;
        const auto at = static_cast<size_t>(listed);
        const size_t size_length = build_size(size_texts.get() + at * kSizeTextSize, record.size);
        const size_t row_length = build_row(rows.get() + at * kRowSize, record);
        size_spans[at] = {static_cast<uint32_t>(at * kSizeTextSize),
                          static_cast<uint32_t>(size_length)};
        row_spans[at] = {static_cast<uint32_t>(at * kRowSize), static_cast<uint32_t>(row_length)};
        offsets[at] = record.offset;
        indices[at] = static_cast<uint16_t>(i);
        ++listed;
    }
    const platform::TextColumn sizes{size_texts.get(), size_spans.get(), offsets.get()};
    const platform::TextColumn names{rows.get(), row_spans.get(), indices.get()};
    if (!platform::ListAddPairs(sizes_list, sizes, names_list, names, static_cast<size_t>(listed)))
        return -1;
    return listed;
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
    platform::ClearSystemError();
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
    const auto passes = [&](const pod::DirRecord& record) {
        return (!directory[0] || platform::CompareNoCase(directory, record.directory) == 0) &&
               (!extension[0] || platform::CompareNoCase(extension, record.extension) == 0);
    };
    int16_t listed = -1;
    if (sizes_list != 0 && names_list != 0)
        listed = list_at_once(sizes_list, names_list, table, passes);
    if (listed < 0) {
        // An entry at a time, each add and insert finding out for itself what it meets.
        listed = 0;
        for (int16_t i = 0; i < pod::g_entry_count; ++i) {
            if (!passes(table[i])) continue;
            PODLISTENTRY(sizes_list, names_list, table[i], i);
            ++listed;
        }
    }
    PODUNLOCKDIR();
    return listed;
}
