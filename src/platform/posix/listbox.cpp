// The in-process list box. Handles are handed out round a table of 65535 like the memory
// blocks' so that a stale handle is not reused soon. Only the host's thread touches list boxes,
// so no lock is taken.
//
// A list box keeps all its texts in one store, each with its NUL, and its items as offset and
// length into it. The items' order is a chunked sequence: chunks of at most kChunkMost items in
// position order, and a Fenwick tree over the chunks' counts, so that finding a position and
// inserting at one cost a search over the chunks and a move inside one chunk, not a move of
// every later item. Sorted adds search the chunks by their last items, then inside one chunk.
#include "platform/listbox.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "frame/frame.h"
#include "platform/fault.h"

namespace platform {
namespace {

struct Item {
    uint32_t offset;  // of the text in the store
    uint32_t length;  // without the NUL
    intptr_t data;
    uint64_t key;  // in a sorted list box: the first 8 bytes of the text folded, see fold_key
};

// Every text with its NUL, back to back. Texts of removed items stay as garbage until it makes
// up most of the store.
class TextStore {
public:
    // The new text's offset; throws std::bad_alloc, with nothing changed, when there is no room.
    uint32_t add(const char* text, size_t length) {
        const size_t needed = size_ + length + 1;
        if (needed > UINT32_MAX) throw std::bad_alloc();
        if (needed > capacity_) grow(needed);
        std::memcpy(bytes_.get() + size_, text, length);
        bytes_[size_ + length] = '\0';
        const auto offset = static_cast<uint32_t>(size_);
        size_ = needed;
        return offset;
    }

    // Makes room for `more` bytes of texts (NULs counted) behind the last one; throws
    // std::bad_alloc, with nothing changed, when there is none.
    void reserve(size_t more) {
        if (size_ + more > capacity_ && size_ + more <= UINT32_MAX) grow(size_ + more);
    }

    // Takes `total` bytes for texts inside a block, the block's first `copied` bytes copied
    // into them; the caller ends each text with a NUL in place. The bytes no text keeps count
    // as garbage from the start (`kept`: the texts' bytes with their NULs). The first byte's
    // offset; throws std::bad_alloc, with nothing changed, when there is no room.
    uint32_t add_block(const char* block, size_t copied, size_t total, size_t kept) {
        const size_t needed = size_ + total;
        if (needed > UINT32_MAX) throw std::bad_alloc();
        if (needed > capacity_) grow(needed);
        std::memcpy(bytes_.get() + size_, block, copied);
        const auto offset = static_cast<uint32_t>(size_);
        size_ = needed;
        garbage_ += total - kept;
        return offset;
    }

    char* at(uint32_t offset) { return bytes_.get() + offset; }

    const char* text(const Item& item) const { return bytes_.get() + item.offset; }

    void drop(const Item& item) { garbage_ += item.length + size_t{1}; }

    // Worth copying the live texts into a fresh store: most of this one is garbage.
    bool wasteful() const { return garbage_ > 16384 && garbage_ > size_ / 2; }

    void clear() {
        size_ = 0;
        garbage_ = 0;
    }

    // Starts a store for the live texts, keeping this one's texts readable until `adopt`.
    // Throws std::bad_alloc when there is no room.
    TextStore fresh() const {
        TextStore store;
        store.grow(size_ - garbage_);
        return store;
    }

    void adopt(TextStore&& other) { *this = std::move(other); }

private:
    void grow(size_t needed) {
        const size_t capacity = std::max({needed, capacity_ * 2, size_t{4096}});
        auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
        bytes_ = std::move(bytes);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0, capacity_ = 0, garbage_ = 0;
};

uint64_t g_compares = 0;  // comparisons of sorted adds, keys and texts alike

constexpr uint32_t kChunkMost = 64;

struct Chunk {
    uint32_t count;
    Item items[kChunkMost];
};

// Where a position lies: its chunk and its place in that chunk.
struct Place {
    size_t chunk;
    uint32_t at;
};

// The items in position order.
class Sequence {
public:
    uint32_t size() const { return size_; }

    // The item at a position below size().
    Item& operator[](uint32_t position) {
        const Place place = locate(position);
        return chunks_[place.chunk]->items[place.at];
    }

    // Calls visit on every item in position order.
    template <typename Visit>
    void each(Visit visit) {
        for (auto& chunk : chunks_) {
            for (uint32_t i = 0; i < chunk->count; ++i)
                visit(chunk->items[i]);
        }
    }

    // Puts the item behind the last one; throws std::bad_alloc, with nothing changed, when
    // there is no room. The positions before it stay where they are, and so does the cache.
    void push_back(const Item& item) {
        if (chunks_.empty() || chunks_.back()->count == kChunkMost) {
            insert(place_of(size_), item);
            return;
        }
        Chunk& chunk = *chunks_.back();
        chunk.items[chunk.count++] = item;
        lasts_.back() = item.key;
        ++tree_.back();  // the last chunk's node counts that chunk alone
        ++size_;
    }

    // Puts n items behind the last one, item i made by make(i, item) in place; gives how many
    // went in: fewer when there is no room for a chunk.
    template <typename Make>
    size_t append(size_t n, Make make) {
        size_t done = 0;
        while (done < n) {
            if (chunks_.empty() || chunks_.back()->count == kChunkMost) {
                Item item;
                make(done, item);
                try {
                    insert(place_of(size_), item);
                } catch (const std::bad_alloc&) {
                    return done;
                }
                ++done;
                continue;
            }
            Chunk& chunk = *chunks_.back();
            const auto take =
                static_cast<uint32_t>(std::min<size_t>(n - done, kChunkMost - chunk.count));
            Item* items = chunk.items + chunk.count;
            for (uint32_t k = 0; k < take; ++k)
                make(done + k, items[k]);
            chunk.count += take;
            lasts_.back() = chunk.items[chunk.count - 1].key;
            tree_.back() += take;  // the last chunk's node counts that chunk alone
            size_ += take;
            done += take;
        }
        return done;
    }

    // Calls visit on up to n items from a position below size() on, in position order; gives
    // how many it visited.
    template <typename Visit>
    uint32_t each_from(uint32_t position, uint32_t n, Visit visit) {
        Place place = locate(position);
        uint32_t done = 0;
        while (done < n && place.chunk < chunks_.size()) {
            const Chunk& chunk = *chunks_[place.chunk];
            const uint32_t take = std::min(n - done, chunk.count - place.at);
            for (uint32_t i = 0; i < take; ++i)
                visit(chunk.items[place.at + i]);
            done += take;
            place = {place.chunk + 1, 0};
        }
        return done;
    }

    // The place of a position from 0 to size(): size() is behind the last item.
    Place place_of(uint32_t position) {
        if (position == size_) {
            if (chunks_.empty()) return {0, 0};
            return {chunks_.size() - 1, chunks_.back()->count};
        }
        return locate(position);
    }

    // The place behind the items that do not sort after the text: the chunks by their last
    // items first, then the items of one chunk. `after(item)` tells whether the item sorts
    // after the text; the text's key settles that for every chunk whose last key differs, from
    // a short array instead of the chunk.
    template <typename After>
    Place upper_bound(uint64_t key, After after) const {
        size_t low = 0, high = chunks_.size();
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            const Chunk& chunk = *chunks_[middle];
            const uint64_t last = lasts_[middle];
            if (key != last) ++g_compares;
            if (key != last ? key < last : after(chunk.items[chunk.count - 1])) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        if (low == chunks_.size()) {
            if (chunks_.empty()) return {0, 0};
            return {chunks_.size() - 1, chunks_.back()->count};
        }
        const Chunk& chunk = *chunks_[low];
        const Item* at = std::partition_point(chunk.items, chunk.items + chunk.count,
                                              [&](const Item& item) { return !after(item); });
        return {low, static_cast<uint32_t>(at - chunk.items)};
    }

    // The position of a place.
    uint32_t position_of(Place place) const {
        if (place.chunk + 1 == chunks_.size()) return size_ - chunks_.back()->count + place.at;
        return prefix(place.chunk) + place.at;
    }

    // Puts the item at the place and gives the place it went to (a full chunk is split first);
    // throws std::bad_alloc, with nothing changed, when there is no room.
    Place insert(Place place, const Item& item) {
        if (chunks_.empty() || chunks_[place.chunk]->count == kChunkMost) {
            place = make_room(place);
        } else {
            tree_add(place.chunk, 1);
        }
        Chunk& chunk = *chunks_[place.chunk];
        std::memmove(chunk.items + place.at + 1, chunk.items + place.at,
                     (chunk.count - place.at) * sizeof(Item));
        chunk.items[place.at] = item;
        ++chunk.count;
        if (place.at + 1 == chunk.count) lasts_[place.chunk] = item.key;
        ++size_;
        cached_ = false;
        return place;
    }

    // Removes the item at a position below size() and gives it.
    Item erase(uint32_t position) {
        const Place place = locate(position);
        Chunk& chunk = *chunks_[place.chunk];
        const Item item = chunk.items[place.at];
        std::memmove(chunk.items + place.at, chunk.items + place.at + 1,
                     (chunk.count - place.at - 1) * sizeof(Item));
        --chunk.count;
        --size_;
        cached_ = false;
        if (chunk.count == 0) {
            chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(place.chunk));
            lasts_.erase(lasts_.begin() + static_cast<std::ptrdiff_t>(place.chunk));
            rebuild_tree();
        } else {
            if (place.at == chunk.count) lasts_[place.chunk] = chunk.items[chunk.count - 1].key;
            tree_add(place.chunk, -1);
        }
        return item;
    }

    // Empties the sequence; its chunks are kept for the items that come next, as a list box is
    // mostly refilled after it is emptied.
    void clear() {
        try {
            spare_.reserve(spare_.size() + chunks_.size());
            for (auto& chunk : chunks_)
                spare_.push_back(std::move(chunk));
        } catch (const std::bad_alloc&) {
            // No room to keep them: they are freed.
        }
        chunks_.clear();
        tree_.clear();
        lasts_.clear();
        size_ = 0;
        cached_ = false;
    }

private:
    // The place of a position below size(). Reading the items in order, as collecting a list
    // box does, finds each one in the chunk of the one before or in the next chunk.
    Place locate(uint32_t position) {
        if (cached_ && position >= cached_start_) {
            uint32_t offset = position - cached_start_;
            if (offset < chunks_[cached_chunk_]->count) return {cached_chunk_, offset};
            offset -= chunks_[cached_chunk_]->count;
            if (cached_chunk_ + 1 < chunks_.size() && offset < chunks_[cached_chunk_ + 1]->count) {
                cached_start_ += chunks_[cached_chunk_]->count;
                ++cached_chunk_;
                return {cached_chunk_, offset};
            }
        }
        // The last chunk whose first position is not beyond `position`, found in the tree.
        size_t chunk = 0;
        uint32_t start = 0;
        for (size_t step = std::bit_floor(chunks_.size()); step > 0; step /= 2) {
            if (chunk + step <= chunks_.size() && start + tree_[chunk + step] <= position) {
                chunk += step;
                start += tree_[chunk];
            }
        }
        cached_ = true;
        cached_chunk_ = chunk;
        cached_start_ = start;
        return {chunk, position - start};
    }

    // Items in the chunks in front of the chunk.
    uint32_t prefix(size_t chunk) const {
        uint32_t sum = 0;
        for (size_t i = chunk; i > 0; i -= i & (~i + 1))
            sum += tree_[i];
        return sum;
    }

    void tree_add(size_t chunk, int32_t delta) {
        for (size_t i = chunk + 1; i < tree_.size(); i += i & (~i + 1))
            tree_[i] += static_cast<uint32_t>(delta);
    }

    void rebuild_tree() {
        tree_.assign(chunks_.size() + 1, 0);  // within the capacity reserved before
        for (size_t i = 1; i < tree_.size(); ++i) {
            tree_[i] += chunks_[i - 1]->count;
            const size_t up = i + (i & (~i + 1));
            if (up < tree_.size()) tree_[up] += tree_[i];
        }
    }

    // Counts the chunk just put behind the others: its node covers the chunks from the one
    // behind its lowest bit up to itself.
    void tree_push() {
        const size_t i = chunks_.size();
        const size_t low = i & (~i + 1);
        tree_.resize(i + 1);  // within the capacity reserved before
        tree_[i] = chunks_.back()->count + prefix(i - 1) - prefix(i - low);
    }

    // A full chunk (or none at all) where the item must go: a new chunk behind the last one
    // for an item behind the last item, otherwise the chunk split in halves. The tree counts
    // the item already. Gives the place the item goes to.
    Place make_room(Place place) {
        std::unique_ptr<Chunk> fresh;
        if (spare_.empty()) {
            fresh = std::make_unique_for_overwrite<Chunk>();
        } else {
            fresh = std::move(spare_.back());
            spare_.pop_back();
        }
        chunks_.reserve(chunks_.size() + 1);
        tree_.reserve(chunks_.size() + 2);
        lasts_.reserve(chunks_.size() + 1);
        // Nothing below throws.
        fresh->count = 0;
        if (chunks_.empty() ||
            (place.chunk + 1 == chunks_.size() && place.at == chunks_.back()->count)) {
            // Behind the last item: the tree grows by one chunk, as loading a text does for
            // every kChunkMost items, without being built again.
            chunks_.push_back(std::move(fresh));
            lasts_.push_back(0);  // set as the item goes in
            tree_push();
            place = {chunks_.size() - 1, 0};
        } else {
            Chunk& full = *chunks_[place.chunk];
            constexpr uint32_t kHalf = kChunkMost / 2;
            std::memcpy(fresh->items, full.items + kHalf, kHalf * sizeof(Item));
            fresh->count = kHalf;
            full.count = kHalf;
            chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(place.chunk) + 1,
                           std::move(fresh));
            lasts_.insert(lasts_.begin() + static_cast<std::ptrdiff_t>(place.chunk) + 1,
                          lasts_[place.chunk]);
            lasts_[place.chunk] = full.items[kHalf - 1].key;
            if (place.at > kHalf) place = {place.chunk + 1, place.at - kHalf};
            rebuild_tree();
        }
        tree_add(place.chunk, 1);
        return place;
    }

    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::vector<std::unique_ptr<Chunk>> spare_;  // emptied chunks, for reuse
    std::vector<uint32_t> tree_;   // Fenwick tree over the chunks' counts, from index 1
    std::vector<uint64_t> lasts_;  // the key of each chunk's last item
    uint32_t size_ = 0;
    bool cached_ = false;  // the chunk that the last look-up found, and its first position
    size_t cached_chunk_ = 0;
    uint32_t cached_start_ = 0;
};

struct ListBox {
    bool sorted = false;
    TextStore texts;
    Sequence items;
};

constexpr uint32_t kHandles = 65536;  // handle 0 is never given out

// Grown as handles are first handed out, so that a program with few list boxes never builds,
// pages in or tears down a table for all 65535.
std::vector<std::unique_ptr<ListBox>> g_lists;
uint32_t g_next = 1;

// Code page 1252 pairs its capitals with small letters 0x20 above them (0xD7, the
// multiplication sign, excepted), and four capitals elsewhere.
constexpr unsigned char fold_byte(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 0x20);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
    switch (c) {
        case 0x8A:  // S with caron
        case 0x8C:  // OE
        case 0x8E:  // Z with caron
            return static_cast<unsigned char>(c + 0x10);
        case 0x9F:  // Y with diaeresis
            return 0xFF;
        default:
            return c;
    }
}

constexpr std::array<unsigned char, 256> kFold = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<size_t>(c)] = fold_byte(static_cast<unsigned char>(c));
    return table;
}();

// The first 8 bytes of a text folded as CompareNoCase folds them, the first one highest, zeros
// behind a shorter text. Two texts whose keys differ compare as their keys do; with equal keys
// they are equal when either is shorter than 8 bytes, else their bytes from the 9th on decide.
// A sorted add thus mostly compares numbers kept in the items, not texts scattered in the store.
uint64_t fold_key(const char* text, size_t length) {
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i) {
        const uint64_t byte = i < length ? kFold[static_cast<unsigned char>(text[i])] : 0u;
        key = key << 8 | byte;
    }
    return key;
}

ListBox* find(uint16_t handle) {
    return handle < g_lists.size() ? g_lists[handle].get() : nullptr;  // slot 0 stays empty
}

bool holds(const ListBox& box, intptr_t position) {
    return position >= 0 && static_cast<uint64_t>(position) < box.items.size();
}

// Stores the length bytes of text at the place; the position, or LB_ERRSPACE when there is no
// room.
intptr_t store(ListBox& box, Place place, const char* text, size_t length) {
    if (length >= UINT32_MAX || box.items.size() == UINT32_MAX) return LB_ERRSPACE;
    const uint64_t key = box.sorted ? fold_key(text, length) : 0;
    const Item item{box.texts.add(text, length), static_cast<uint32_t>(length), 0, key};
    try {
        place = box.items.insert(place, item);
    } catch (const std::bad_alloc&) {
        box.texts.drop(item);
        return LB_ERRSPACE;
    }
    return static_cast<intptr_t>(box.items.position_of(place));
}

intptr_t add_string(ListBox& box, const char* text) {
    if (fault_hit(Fault::list_add)) return LB_ERRSPACE;
    if (!text) return LB_ERR;
    const size_t length = std::strlen(text);
    if (!box.sorted) return store(box, box.items.place_of(box.items.size()), text, length);
    // Behind the items that compare equal.
    const uint64_t key = fold_key(text, length);
    const Place place = box.items.upper_bound(key, [&](const Item& item) {
        ++g_compares;
        if (key != item.key) return key < item.key;
        return length >= 8 && item.length >= 8 &&
               CompareNoCase(text + 8, box.texts.text(item) + 8) < 0;
    });
    return store(box, place, text, length);
}

intptr_t insert_text(ListBox& box, intptr_t position, const char* text, size_t length) {
    if (fault_hit(Fault::list_add)) return LB_ERRSPACE;
    const auto count = static_cast<intptr_t>(box.items.size());
    if (!text || position < -1 || position > count) return LB_ERR;
    if (position == -1) position = count;
    return store(box, box.items.place_of(static_cast<uint32_t>(position)), text, length);
}

// Puts the text behind the last item, as insert_text at -1 does; `armed` tells whether the
// list-add fault must be asked at all.
intptr_t append_text(ListBox& box, bool armed, const char* text, size_t length) {
    if (armed && fault_hit(Fault::list_add)) return LB_ERRSPACE;
    if (!text) return LB_ERR;
    if (length >= UINT32_MAX || box.items.size() == UINT32_MAX) return LB_ERRSPACE;
    const uint64_t key = box.sorted ? fold_key(text, length) : 0;
    const Item item{box.texts.add(text, length), static_cast<uint32_t>(length), 0, key};
    try {
        box.items.push_back(item);
    } catch (const std::bad_alloc&) {
        box.texts.drop(item);
        return LB_ERRSPACE;
    }
    return static_cast<intptr_t>(box.items.size() - 1);
}

intptr_t delete_string(ListBox& box, intptr_t position) {
    if (!holds(box, position)) return LB_ERR;
    box.texts.drop(box.items.erase(static_cast<uint32_t>(position)));
    if (box.texts.wasteful()) {
        try {
            TextStore live = box.texts.fresh();
            box.items.each(
                [&](Item& item) { item.offset = live.add(box.texts.text(item), item.length); });
            box.texts.adopt(std::move(live));
        } catch (const std::bad_alloc&) {
            // No room for a fresh store: the garbage stays until a later removal.
        }
    }
    return static_cast<intptr_t>(box.items.size());
}

intptr_t get_text(ListBox& box, intptr_t position, char* out) {
    if (!holds(box, position) || !out) return LB_ERR;
    const Item& item = box.items[static_cast<uint32_t>(position)];
    std::memcpy(out, box.texts.text(item), item.length + size_t{1});
    return static_cast<intptr_t>(item.length);
}

intptr_t dispatch(ListBox& box, uint16_t message, intptr_t wparam, intptr_t lparam) {
    const auto* text = reinterpret_cast<const char*>(lparam);
    switch (message) {
        case LB_ADDSTRING:
            return add_string(box, text);
        case LB_INSERTSTRING:
            return insert_text(box, wparam, text, text ? std::strlen(text) : 0);
        case LB_DELETESTRING:
            return delete_string(box, wparam);
        case LB_RESETCONTENT:
            box.items.clear();
            box.texts.clear();
            return 0;
        case LB_GETTEXT:
            return get_text(box, wparam, reinterpret_cast<char*>(lparam));
        case LB_GETTEXTLEN:
            if (!holds(box, wparam)) return LB_ERR;
            return static_cast<intptr_t>(box.items[static_cast<uint32_t>(wparam)].length);
        case LB_GETCOUNT:
            return static_cast<intptr_t>(box.items.size());
        case LB_GETITEMDATA:
            if (!holds(box, wparam)) return LB_ERR;
            return box.items[static_cast<uint32_t>(wparam)].data;
        case LB_SETITEMDATA:
            if (!holds(box, wparam)) return LB_ERR;
            box.items[static_cast<uint32_t>(wparam)].data = lparam;
            return 0;
        default:
            return LB_ERR;
    }
}

}  // namespace

int CompareNoCase(const char* a, const char* b) {
    const auto* p = reinterpret_cast<const unsigned char*>(a ? a : "");
    const auto* q = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++p, ++q) {
        const unsigned char x = kFold[*p], y = kFold[*q];
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

intptr_t ListInsertText(podkit_handle list, intptr_t position, const char* text, size_t length) {
    ListBox* box = find(list);
    if (!box) return LB_ERR;
    try {
        return insert_text(*box, position, text, length);
    } catch (...) {
        return LB_ERRSPACE;
    }
}

intptr_t ListPeekText(podkit_handle list, intptr_t position, const char** text) {
    ListBox* box = find(list);
    if (!box || !holds(*box, position)) return LB_ERR;
    const Item& item = box->items[static_cast<uint32_t>(position)];
    *text = box->texts.text(item);
    return static_cast<intptr_t>(item.length);
}

intptr_t ListAppendTexts(podkit_handle list, const char* block, const TextSpan* spans,
                         size_t count) {
    ListBox* box = find(list);
    if (!box) return LB_ERR;
    if (count == 0) return 0;
    // Nothing arms a fault while the texts go in: asked once, not once per text.
    const bool armed = fault_armed(Fault::list_add);
    size_t bytes = 0;
    // Texts in order with a byte between each and the next (a line and its end, say) are
    // copied as one block, each text's NUL written over the byte behind it.
    bool apart = true;
    for (size_t i = 0; i < count; ++i) {
        bytes += spans[i].length + size_t{1};
        if (i + 1 < count &&
            uint64_t{spans[i].offset} + spans[i].length >= uint64_t{spans[i + 1].offset})
            apart = false;
    }
    if (apart && !armed && block && box->items.size() + uint64_t{count} < UINT32_MAX) {
        const uint32_t from = spans[0].offset;
        const size_t length = size_t{spans[count - 1].offset} + spans[count - 1].length + 1 - from;
        try {
            // The last text's NUL may lie behind the block: it is not copied.
            const uint32_t base = box->texts.add_block(block + from, length - 1, length, bytes);
            const bool sorted = box->sorted;
            char* const copy = box->texts.at(base);
            const auto make = [&](size_t i, Item& item) {
                const uint32_t offset = spans[i].offset - from;
                char* text = copy + offset;
                text[spans[i].length] = '\0';
                item.offset = base + offset;
                item.length = spans[i].length;
                item.data = 0;
                item.key = sorted ? fold_key(text, spans[i].length) : 0;
            };
            const size_t added = box->items.append(count, make);
            // No room for a chunk: the rest one by one, as each would go in alone.
            intptr_t in = static_cast<intptr_t>(added);
            for (size_t i = added; i < count; ++i) {
                Item item;
                make(i, item);
                try {
                    box->items.push_back(item);
                    ++in;
                } catch (const std::bad_alloc&) {
                    box->texts.drop(item);
                }
            }
            return in;
        } catch (const std::bad_alloc&) {
            // No room for the block: each text below finds out for itself.
        }
    }
    try {
        box->texts.reserve(bytes);
    } catch (const std::bad_alloc&) {
        // No room for all of them at once: each text below finds out for itself.
    }
    intptr_t added = 0;
    for (size_t i = 0; i < count; ++i) {
        const char* text = block ? block + spans[i].offset : nullptr;
        try {
            if (append_text(*box, armed, text, spans[i].length) >= 0) ++added;
        } catch (...) {
            // Out of room for this text, as LB_ERRSPACE: the next ones are still tried.
        }
    }
    return added;
}

intptr_t ListPeekTexts(podkit_handle list, intptr_t first, size_t count, const char** texts,
                       intptr_t* lengths) {
    ListBox* box = find(list);
    if (!box || !holds(*box, first)) return LB_ERR;
    const auto n = static_cast<uint32_t>(std::min<size_t>(count, UINT32_MAX));
    size_t i = 0;
    box->items.each_from(static_cast<uint32_t>(first), n, [&](const Item& item) {
        texts[i] = box->texts.text(item);
        lengths[i] = static_cast<intptr_t>(item.length);
        ++i;
    });
    return static_cast<intptr_t>(i);
}

uint64_t ListCompareCount() {
    return g_compares;
}

}  // namespace platform

PODKIT_EXPORT podkit_handle HOSTLISTCREATE(int16_t sorted) {
    using namespace platform;
    for (uint32_t tries = 1; tries < kHandles; ++tries) {
        const uint32_t handle = g_next;
        g_next = g_next + 1 < kHandles ? g_next + 1 : 1;
        if (handle >= g_lists.size()) {
            try {
                g_lists.resize(std::min<size_t>(kHandles, std::max<size_t>(64, handle * 2)));
            } catch (const std::bad_alloc&) {
                return 0;
            }
        }
        if (g_lists[handle]) continue;
        g_lists[handle].reset(new (std::nothrow) ListBox{sorted != 0, {}, {}});
        return g_lists[handle] ? static_cast<uint16_t>(handle) : 0;
    }
    return 0;
}

PODKIT_EXPORT int16_t HOSTLISTDESTROY(podkit_handle list) {
    if (!platform::find(list)) return 0;
    platform::g_lists[list].reset();
    return 1;
}

PODKIT_EXPORT intptr_t HOSTSENDMESSAGE(podkit_handle list, uint16_t message, intptr_t wparam,
                                       intptr_t lparam) {
    platform::ListBox* box = platform::find(list);
    if (!box) return LB_ERR;
    try {
        return platform::dispatch(*box, message, wparam, lparam);
    } catch (...) {
        return LB_ERRSPACE;  // an item that could not be stored: the control is out of room
    }
}
