// List box text exchange: text blocks and text entries into list boxes, list boxes into text.
// Every item passes through the scratch buffer, which sets the 255-character limit per item.
#include "media/text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "fileio/transfer.h"
#include "frame/block.h"
#include "frame/frame.h"
#include "platform/listbox.h"
#include "pod/directory.h"
#include "pod/lock.h"
#include "podkit/podkit.h"

namespace {

constexpr int32_t kItemMost = frame::kScratchSize - 1;
constexpr int32_t kSaveMostItems = 32768;
constexpr int16_t kCountMost = INT16_MAX;

bool is_line_byte(uint8_t byte) {
    return byte == '\t' || byte >= 0x20;
}

constexpr uint64_t kEachByte = 0x0101010101010101u;

// The bytes below 0x20 of eight bytes read little-endian, as their top bits. The lowest bit set
// marks the first such byte exactly; bits above it can be false (a borrow runs upwards).
uint64_t low_bytes(uint64_t word) {
    return (word - kEachByte * 0x20) & ~word & (kEachByte * 0x80);
}

// The end of the line that starts at `start`: the first separator byte behind it, or the text's
// length. Eight bytes at a time where the text has them; TAB, the one line byte below 0x20,
// sends the scan through its word byte by byte.
int32_t line_end(const uint8_t* bytes, int32_t start, int32_t length) {
    int32_t i = start;
    if constexpr (std::endian::native == std::endian::little) {
        while (i + 8 <= length) {
            uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            const uint64_t low = low_bytes(word);
            if (low != 0) {
                int32_t k = std::countr_zero(low) / 8;
                if (bytes[i + k] != '\t') return i + k;
                while (k < 8 && is_line_byte(bytes[i + k]))
                    ++k;
                if (k < 8) return i + k;
            }
            i += 8;
        }
    }
    while (i < length && is_line_byte(bytes[i]))
        ++i;
    return i;
}

}  // namespace

int16_t LISTBLOADTEXT(podkit_handle list, const char* text, int32_t length) {
    platform::SendListMessage(list, LB_RESETCONTENT, 0, 0);
    if (!text) return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    int32_t count = 0;
    int32_t i = 0;
    while (i < length) {
        while (i < length && !is_line_byte(bytes[i]))
            ++i;
        if (i >= length) break;
        const int32_t start = i;
        i = line_end(bytes, start, length);
        // The item is the line's first 255 bytes, handed over with their length. Inserted at the
        // end, not added, so that a sorting list box keeps the text's order.
        const int32_t item_length = std::min(i - start, kItemMost);
        platform::ListInsertText(list, -1, text + start, static_cast<size_t>(item_length));
        ++count;
        if (i < length) ++i;  // past the byte that ended the line
    }
    return static_cast<int16_t>(std::min<int32_t>(count, kCountMost));
}

int32_t LISTBSAVETEXT(podkit_handle list, char* out, int32_t capacity) {
    if (capacity < 1 || !out) return POD_ERR_RANGE;
    out[0] = '\0';
    const intptr_t count = platform::SendListMessage(list, LB_GETCOUNT, 0, 0);
    if (count <= 0 || count > kSaveMostItems) return POD_ERR_RANGE;

    // 64-bit sums: a capacity near 2^31 must not overflow the fit test.
    int64_t written = 0;
    for (intptr_t position = 0; position < count; ++position) {
        // The length is judged at full width: cut to 16 bits, a text of 65536 characters or more
        // could pass as short. LB_ERR is passed over likewise. The text's own length is the
        // length measured: it holds no NUL.
        const char* item = nullptr;
        const intptr_t length = platform::ListPeekText(list, position, &item);
        if (length < 0 || length > kItemMost) continue;
        if (written + length + 3 > capacity) break;  // text, CR LF and the NUL
        std::memcpy(out + written, item, static_cast<size_t>(length));
        written += length;
        out[written++] = '\r';
        out[written++] = '\n';
    }
    out[written] = '\0';
    return static_cast<int32_t>(written);
}

PODKIT_EXPORT int16_t LISTBLOADFROMSTRING(podkit_handle list, const char* text, int32_t length) {
    return LISTBLOADTEXT(list, text, length);
}

PODKIT_EXPORT int32_t LISTBSAVETOSTRING(podkit_handle list, char* out, int32_t capacity) {
    return LISTBSAVETEXT(list, out, capacity);
}

PODKIT_EXPORT int16_t PODSHOWTEXT(podkit_handle list, int16_t index) {
    int32_t offset = 0, size = 0;
    const int16_t found = PODGETDIRENTRY(&offset, &size, index);
    if (found < 0) return found;
    const pod::ArchiveLock lock(false);
    if (!lock.held()) return POD_ERR_CHANGED;

    frame::Block block;
    const int16_t taken = frame::take_block(size, block);
    if (taken < 0) return taken;
    auto* bytes = reinterpret_cast<char*>(block.bytes);
    // Bytes that a short read leaves undelivered (the archive ends inside the entry) stay as the
    // new block holds them, zero: separators that add no lines.
    const int32_t got = FILEREADRANGE(bytes, offset, size, pod::g_archive_path);
    int16_t result = static_cast<int16_t>(got);
    if (got >= 0) result = LISTBLOADTEXT(list, bytes, size);
    frame::release_block(block);
    return result;
}
