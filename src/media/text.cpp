// List box text exchange: text blocks and text entries into list boxes, list boxes into text.
// Every item passes through the scratch buffer, which sets the 255-character limit per item.
#include "media/text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fileio/transfer.h"
#include "frame/block.h"
#include "frame/frame.h"
#include "platform/listbox.h"
#include "platform/system_error.h"
#include "pod/directory.h"
#include "pod/lock.h"
#include "podkit/podkit.h"

namespace {

constexpr int32_t kItemMost = frame::kScratchSize - 1;
constexpr int32_t kSaveMostItems = 32768;
constexpr int16_t kCountMost = INT16_MAX;
constexpr size_t kBatch = 256;  // items handed to or taken from the list box per call

// The separators (bytes below 0x20 other than TAB) among 64 bytes, bit k for byte k.
uint64_t separators(const uint8_t* bytes) {
#if defined(__SSE2__)
    // A byte is below 0x20 when its unsigned minimum with 0x1F leaves it unchanged.
    const __m128i below = _mm_set1_epi8(0x1F);
    const __m128i tab = _mm_set1_epi8('\t');
    uint64_t mask = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, below), v);
        const auto bits =
            static_cast<uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(v, tab), low)));
        mask |= uint64_t{bits} << (16 * part);
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) {
        if (bytes[k] < 0x20 && bytes[k] != '\t') mask |= uint64_t{1} << k;
    }
    return mask;
#endif
}

// Copies n bytes, the short texts most items are by fixed-size moves that may overlap (the
// first and the last bytes) instead of a call.
void copy_text(char* out, const char* in, size_t n) {
    if (n >= 16 && n <= 32) {
        char head[16], tail[16];
        std::memcpy(head, in, 16);
        std::memcpy(tail, in + n - 16, 16);
        std::memcpy(out, head, 16);
        std::memcpy(out + n - 16, tail, 16);
    } else if (n >= 8 && n < 16) {
        uint64_t head, tail;
        std::memcpy(&head, in, 8);
        std::memcpy(&tail, in + n - 8, 8);
        std::memcpy(out, &head, 8);
        std::memcpy(out + n - 8, &tail, 8);
    } else {
        std::memcpy(out, in, n);
    }
}

}  // namespace

int16_t LISTBLOADTEXT(podkit_handle list, const char* text, int32_t length) {
    platform::SendListMessage(list, LB_RESETCONTENT, 0, 0);
    if (!text) return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    // Lines go to the list box a batch at a time, as spans of the text. The text is read 64
    // bytes at a time as a mask of its separators: a line starts and ends where the mask
    // changes, so that no branch depends on each byte. A span holds its line's start and end
    // until its batch is handed on, and the lengths are worked out for the whole batch at once.
    // Fewer than kBatch lines wait before a block, and a block ends at most 32 lines.
    platform::TextSpan spans[kBatch + 31];
    size_t batched = 0;
    int32_t count = 0;
    const auto hand_on = [&] {
        // The item is the line's first 255 bytes. Appended behind the last item, not added, so
        // that a sorting list box keeps the text's order.
        for (size_t k = 0; k < batched; ++k)
            spans[k].length = std::min<uint32_t>(spans[k].length - spans[k].offset, kItemMost);
        platform::ListAppendTexts(list, text, spans, batched);
        count += static_cast<int32_t>(batched);
        batched = 0;
    };
    uint64_t before = 1;  // whether the byte before the block is a separator, as before the text
    uint32_t start = 0;   // of the line still open at the end of the last block
    for (int32_t base = 0; base < length; base += 64) {
        uint64_t mask;
        if (length - base >= 64) {
            mask = separators(bytes + base);
        } else {
            // The last bytes, with separators behind them.
            uint8_t tail[64] = {};
            std::memcpy(tail, bytes + base, static_cast<size_t>(length - base));
            mask = separators(tail);
        }
        // Bit k: byte k is of another kind than the byte before it.
        uint64_t changes = mask ^ (mask << 1 | before);
        const auto at = static_cast<uint32_t>(base);
        if (before == 0 && changes != 0) {  // the open line ends first
            spans[batched++] = {start, at + std::countr_zero(changes)};
            changes &= changes - 1;
        }
        before = mask >> 63;
        // The rest in pairs, a line's start and its end; a start alone leaves the line open.
        while (changes != 0) {
            start = at + std::countr_zero(changes);
            changes &= changes - 1;
            if (changes == 0) break;
            spans[batched++] = {start, at + std::countr_zero(changes)};
            changes &= changes - 1;
        }
        if (batched >= kBatch) hand_on();
    }
    if (before == 0) spans[batched++] = {start, static_cast<uint32_t>(length)};
    if (batched > 0) hand_on();
    return static_cast<int16_t>(std::min<int32_t>(count, kCountMost));
}

int32_t LISTBSAVETEXT(podkit_handle list, char* out, int32_t capacity) {
    if (capacity < 1 || !out) return POD_ERR_RANGE;
    out[0] = '\0';
    const intptr_t count = platform::SendListMessage(list, LB_GETCOUNT, 0, 0);
    if (count <= 0 || count > kSaveMostItems) return POD_ERR_RANGE;

    // 64-bit sums: a capacity near 2^31 must not overflow the fit test.
    int64_t written = 0;
    const char* items[kBatch];
    intptr_t lengths[kBatch];
    for (intptr_t position = 0; position < count;) {
        const intptr_t got = platform::ListPeekTexts(
            list, position,
            static_cast<size_t>(std::min(count - position, static_cast<intptr_t>(kBatch))), items,
            lengths);
        if (got <= 0) {  // an item that cannot be read is passed over
            ++position;
            continue;
        }
        for (intptr_t k = 0; k < got; ++k) {
            // The length is judged at full width: cut to 16 bits, a text of 65536 characters or
            // more could pass as short. The text's own length is the length measured: it holds
            // no NUL.
            const intptr_t length = lengths[k];
            if (length < 0 || length > kItemMost) continue;
            if (written + length + 3 > capacity) {  // text, CR LF and the NUL
                out[written] = '\0';
                return static_cast<int32_t>(written);
            }
            copy_text(out + written, items[k], static_cast<size_t>(length));
            written += length;
            out[written++] = '\r';
            out[written++] = '\n';
        }
        position += got;
    }
    out[written] = '\0';
    return static_cast<int32_t>(written);
}

PODKIT_EXPORT int16_t LISTBLOADFROMSTRING(podkit_handle list, const char* text, int32_t length) {
    platform::ClearSystemError();
    return LISTBLOADTEXT(list, text, length);
}

PODKIT_EXPORT int32_t LISTBSAVETOSTRING(podkit_handle list, char* out, int32_t capacity) {
    platform::ClearSystemError();
    return LISTBSAVETEXT(list, out, capacity);
}

PODKIT_EXPORT int16_t PODSHOWTEXT(podkit_handle list, int16_t index) {
    platform::ClearSystemError();
    const pod::LockedEntry entry(index, pod::Access::read);
    if (!entry.ok()) return entry.result();
    const int32_t offset = entry.offset(), size = entry.size();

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
