// The in-process list box. Handles are handed out round a table of 65535 like the memory
// blocks' so that a stale handle is not reused soon. Only the host's thread touches list boxes,
// so no lock is taken.
//
// A list box keeps all its texts in one store, each with its NUL, and its items as offset and
// length into it. The items' order is a chunked sequence: chunks of at most kChunkMost items in
// position order, their counts side by side and totalled per group of chunks, so that finding a
// position and inserting at one cost a walk over short arrays and a move inside one chunk, not
// a move of every later item. Sorted adds search the chunks by their last items' keys, then the
// keys inside one chunk: 16 folded bytes of each text kept beside the item, so that only texts
// that share their first 16 bytes are read from the store. That search needs the items in
// order; where inserts left them otherwise, an add halves the positions instead.
#include "platform/listbox.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "frame/frame.h"
#include "platform/fault.h"

namespace platform {
namespace {

// An item's own part: where its text lies in the store, and its value.
struct Entry {
    uint32_t offset;  // of the text in the store
    uint32_t length;  // without the NUL
    intptr_t data;
};

// In a sorted list box, the first 16 bytes of an item's text folded, see fold_key; compared as
// one number, high word first.
struct Key {
    uint64_t high, low;
    // Both worked out without a branch: a search over shuffled texts could not predict one.
    friend bool operator==(const Key& a, const Key& b) {
        return ((a.high ^ b.high) | (a.low ^ b.low)) == 0;
    }
    friend bool operator<(const Key& a, const Key& b) {
        __extension__ using Wide = unsigned __int128;
        return (Wide{a.high} << 64 | a.low) < (Wide{b.high} << 64 | b.low);
    }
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

    const char* text(const Entry& item) const { return bytes_.get() + item.offset; }

    void drop(const Entry& item) { garbage_ += item.length + size_t{1}; }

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

constexpr size_t kKeyBytes = 16;

// The first 16 bytes of a text folded as CompareNoCase folds them, the first one highest, zeros
// behind a shorter text. Two texts whose keys differ compare as their keys do; with equal keys
// they are equal when either is shorter than 16 bytes, else their bytes from the 17th on decide.
// A sorted add thus mostly compares numbers kept in the chunks, not texts scattered in the store.
Key fold_key(const char* text, size_t length) {
    uint64_t words[2] = {0, 0};
    for (size_t i = 0; i < kKeyBytes; ++i) {
        const uint64_t byte = i < length ? kFold[static_cast<unsigned char>(text[i])] : 0u;
        words[i / 8] = words[i / 8] << 8 | byte;
    }
    return {words[0], words[1]};
}

__extension__ using Wide = unsigned __int128;

// Inside a chunk an item is searched by 8 of its key's bytes, from the chunk's prefix on: the
// bytes before it are the same in every item of the chunk.
constexpr uint32_t kWindow = 8;
constexpr uint32_t kPrefixMost = static_cast<uint32_t>(kKeyBytes) - kWindow;

// The key's bytes from `prefix` (0 to kPrefixMost) on, kWindow of them.
uint64_t window(const Key& key, uint32_t prefix) {
    return static_cast<uint64_t>((Wide{key.high} << 64 | key.low) >> (64 - 8 * prefix));
}

// How many leading bytes two keys share, kPrefixMost at most.
uint32_t shared_bytes(const Key& a, const Key& b) {
    const uint64_t differ = a.high ^ b.high;
    return differ == 0 ? kPrefixMost : static_cast<uint32_t>(__builtin_clzll(differ)) / 8;
}

uint64_t g_compares = 0;  // comparisons of sorted adds, keys and texts alike

// Small enough that an insert moves little and a chunk's keys span few cache lines, large
// enough that the index over the chunks stays short.
constexpr uint32_t kChunkMost = 64;

// Chunks per group in the position index: a position is found by walking the groups' totals,
// then the counts of one group's chunks.
constexpr size_t kGroup = 32;

// A chunk's items in position order, in the slots from `first` on: each item's key, apart from
// the rest so that a search reads only keys, and the slot of its entry. The entries fill the
// slots from 0 on in any order, so that an insert or a removal moves keys and a byte per item,
// never entries. It moves the items on its shorter side, so there may be free slots at either
// end. Its count is kept in the sequence, beside the other chunks' counts.
struct Chunk {
    uint32_t first;
    uint32_t prefix;            // how many leading key bytes all its items share, if keyed
    uint8_t slots[kChunkMost];  // of the entries, in position order
    uint64_t keys[kChunkMost];  // each item's key window from the prefix on, if keyed
    Entry entries[kChunkMost];

    uint64_t* key(uint32_t at) { return keys + first + at; }
    const uint64_t* key(uint32_t at) const { return keys + first + at; }
    Entry& entry(uint32_t at) { return entries[slots[first + at]]; }
    const Entry& entry(uint32_t at) const { return entries[slots[first + at]]; }

    // Puts the entry of a new item at `at` into the first free entry slot (`count`, the items
    // before the new one), its slot and key being made room for already.
    void fill(uint32_t at, uint32_t count, const Entry& entry) {
        slots[first + at] = static_cast<uint8_t>(count);
        entries[count] = entry;
    }
};
static_assert(kChunkMost <= 256, "entry slots are bytes");

// No position: one that an insert has to work out.
constexpr uint32_t kUnplaced = UINT32_MAX;

// Where a position lies: its chunk and its place in that chunk.
struct Place {
    size_t chunk;
    uint32_t at;
};

// The items in position order.
class Sequence {
public:
    // Its items' texts lie in the store.
    explicit Sequence(const TextStore& texts) : texts_(&texts) {}
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() {
        for (Chunk* chunk : chunks_)
            delete chunk;
    }

    uint32_t size() const { return size_; }

    // Whether the sequence keeps each item's key. An unkeyed one never reads or writes keys, so
    // a list box that is never searched (a sorted one filled by inserts only) pays nothing.
    bool keyed() const { return keyed_; }

    // Whether every item, keyed, sorts with or before the next one, as sorted adds keep them.
    // Among items in order the search over the chunks finds the one place behind the equal
    // items; among items out of order (inserts put them anywhere) a search depends on where it
    // looks, so sorted adds then look by position alone, as the chunks do not come into it.
    bool in_order() const { return disorder_ == 0; }

    // Starts keeping keys; throws std::bad_alloc, with nothing changed, when there is no room.
    void keep_keys() {
        lasts_.resize(chunks_.size());
        uint32_t disorder = 0;
        const Entry* previous = nullptr;
        Key previous_key{};
        for (size_t c = 0; c < chunks_.size(); ++c) {
            Chunk& chunk = *chunks_[c];
            const uint32_t count = counts_[c];
            Key keys[kChunkMost];
            for (uint32_t i = 0; i < count; ++i) {
                const Entry& item = chunk.entry(i);
                keys[i] = full_key(item);
                if (previous) disorder += out_of_order(*previous, previous_key, item, keys[i]);
                previous = &item;
                previous_key = keys[i];
            }
            const Key& last = keys[count - 1];
            // Inserts put the items in any order: all of them, not just the ends, tell the prefix.
            chunk.prefix = kPrefixMost;
            for (uint32_t i = 0; i < count; ++i)
                chunk.prefix = std::min(chunk.prefix, shared_bytes(keys[i], last));
            for (uint32_t i = 0; i < count; ++i)
                *chunk.key(i) = window(keys[i], chunk.prefix);
            lasts_[c] = last;
        }
        disorder_ = disorder;
        keyed_ = true;
    }

    // The item at a position below size().
    Entry& operator[](uint32_t position) {
        const Place place = locate(position);
        return chunks_[place.chunk]->entry(place.at);
    }

    // Calls visit on every item in position order.
    template <typename Visit>
    void each(Visit visit) {
        for (size_t c = 0; c < chunks_.size(); ++c) {
            for (uint32_t i = 0; i < counts_[c]; ++i)
                visit(chunks_[c]->entry(i));
        }
    }

    // Puts the item behind the last one; throws std::bad_alloc, with nothing changed, when
    // there is no room. The positions before it stay where they are, and so does the cache.
    // `in_place` as insert takes it.
    void push_back(const Entry& entry, const Key& key, bool in_place = false) {
        if (!room_behind()) {
            insert(place_of(size_), entry, key, size_, nullptr, in_place);
            return;
        }
        Chunk& chunk = *chunks_.back();
        const uint32_t at = last_count()++;
        if (keyed_ && !in_place && at > 0)
            disorder_ += out_of_order(chunk.entry(at - 1), lasts_.back(), entry, key);
        chunk.fill(at, at, entry);
        if (keyed_) {
            *chunk.key(at) = window_in(chunks_.size() - 1, at, key);
            lasts_.back() = key;
        }
        ++sums_[(chunks_.size() - 1) / kGroup];
        ++size_;
    }

    // Puts n items behind the last one, item i made by make(i, entry, key) in place; gives how
    // many went in: fewer when there is no room for a chunk.
    template <typename Make>
    size_t append(size_t n, Make make) {
        size_t done = 0;
        Key unkeyed;
        while (done < n) {
            if (!room_behind()) {
                Entry entry;
                Key key;
                make(done, entry, key);
                try {
                    insert(place_of(size_), entry, key, size_);
                } catch (const std::bad_alloc&) {
                    return done;
                }
                ++done;
                continue;
            }
            Chunk& chunk = *chunks_.back();
            const uint32_t count = last_count();
            const auto take =
                static_cast<uint32_t>(std::min<size_t>(n - done, kChunkMost - chunk.first - count));
            // Taken once: make writes texts through char pointers, which would otherwise make
            // every item reload the chunk's first slot.
            Entry* const entries = chunk.entries + count;
            uint8_t* const slots = chunk.slots + chunk.first + count;
            uint64_t* const keys = keyed_ ? chunk.key(count) : nullptr;
            // Unkeyed, a loop of its own: beside the keys' code, the loop would have too few
            // registers for what each item needs and reload them from the stack.
            if (!keys) {
                for (uint32_t k = 0; k < take; ++k) {
                    slots[k] = static_cast<uint8_t>(count + k);
                    make(done + k, entries[k], unkeyed);
                }
            } else {
                for (uint32_t k = 0; k < take; ++k) {
                    slots[k] = static_cast<uint8_t>(count + k);
                    Key key;
                    make(done + k, entries[k], key);
                    if (count + k > 0) {
                        const Entry& previous = k > 0 ? entries[k - 1] : chunk.entry(count - 1);
                        disorder_ += out_of_order(previous, lasts_.back(), entries[k], key);
                    }
                    keys[k] = window_in(chunks_.size() - 1, count + k, key);
                    lasts_.back() = key;
                }
            }
            last_count() += take;
            sums_[(chunks_.size() - 1) / kGroup] += take;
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
            const uint32_t take = std::min(n - done, counts_[place.chunk] - place.at);
            for (uint32_t i = 0; i < take; ++i)
                visit(chunk.entry(place.at + i));
            done += take;
            place = {place.chunk + 1, 0};
        }
        return done;
    }

    // The place of a position from 0 to size(): size() is behind the last item.
    Place place_of(uint32_t position) {
        if (position == size_) {
            if (chunks_.empty()) return {0, 0};
            return {chunks_.size() - 1, last_count()};
        }
        return locate(position);
    }

    // The place behind the items that do not sort after the text, in a keyed sequence: the
    // chunk by the keys of the chunks' last items, kept side by side, then the item by the
    // chunk's key windows. `after(entry, from)` tells whether an item that agrees with the text
    // on their first `from` bytes folded sorts after the text; the keys settle that wherever
    // they differ. When the key shares the found chunk's prefix, its window there goes to
    // `*searched` and `*windowed` is set, so that the insert that follows need not work it out.
    template <typename After>
    Place upper_bound(const Key& key, After after, uint64_t* searched, bool* windowed) const {
        if (chunks_.empty()) return {0, 0};
        const size_t chunk = partition(lasts_.data(), chunks_.size(), key, [&](size_t c) {
            return after(chunks_[c]->entry(counts_[c] - 1), kKeyBytes);
        });
        if (chunk == chunks_.size()) return {chunk - 1, last_count()};
        const Chunk& found = *chunks_[chunk];
        // All its key slots are fetched at once, without waiting for the chunk's first slot to
        // be read, so that the steps of the search do not wait for one line after another.
        for (uint32_t i = 0; i < kChunkMost; i += 64 / sizeof(*found.keys))
            __builtin_prefetch(found.keys + i);
        // The chunk's last item sorts after the text. A text that differs from it within the
        // prefix thus sorts before every item of the chunk.
        const uint32_t prefix = found.prefix;
        if (shared_bytes(key, lasts_[chunk]) < prefix) return {chunk, 0};
        // The last item can be left out of the search.
        *searched = window(key, prefix);
        *windowed = true;
        const size_t at = partition(found.key(0), counts_[chunk] - 1, *searched, [&](size_t i) {
            return after(found.entry(static_cast<uint32_t>(i)), prefix + kWindow);
        });
        return {chunk, static_cast<uint32_t>(at)};
    }

    // The position of a place.
    uint32_t position_of(Place place) const {
        if (place.chunk + 1 == chunks_.size()) return size_ - last_count() + place.at;
        return prefix(place.chunk) + place.at;
    }

    // Puts the item at the place and gives its position (a full chunk is split first), worked
    // out unless the caller knows it already; throws std::bad_alloc, with nothing changed, when
    // there is no room. A look-up of that position next, as setting the new item's value is,
    // finds it at once. `window`, when given, is the key's window in the place's chunk, from
    // upper_bound: a split keeps the prefix in both halves, so it still holds after one.
    // `in_place` tells that the item goes where a search of items in order put it, which keeps
    // them in order.
    uint32_t insert(Place place, const Entry& entry, const Key& key, uint32_t position = kUnplaced,
                    const uint64_t* window = nullptr, bool in_place = false) {
        if (chunks_.empty() || counts_[place.chunk] == kChunkMost) place = make_room(place);
        if (keyed_ && !in_place) {
            const Entry* front = in_front(place);
            const Entry* back = at_place(place);
            disorder_ += out_of_order(front, &entry) + out_of_order(&entry, back);
            disorder_ -= out_of_order(front, back);
        }
        Chunk& chunk = *chunks_[place.chunk];
        const uint32_t count = counts_[place.chunk];
        const uint32_t at = place.at, behind = count - at;
        const uint64_t own = !keyed_ ? 0 : window ? *window : window_in(place.chunk, count, key);
        // Toward the free slots in front when the items in front are fewer, or when there are
        // no free slots behind.
        if (chunk.first > 0 && (at < behind || chunk.first + count == kChunkMost)) {
            move(chunk, chunk.first, chunk.first - 1, at);
            --chunk.first;
        } else {
            move(chunk, chunk.first + at, chunk.first + at + 1, behind);
        }
        chunk.fill(at, count, entry);
        if (keyed_) {
            *chunk.key(at) = own;
            if (behind == 0) lasts_[place.chunk] = key;
        }
        ++counts_[place.chunk];
        ++sums_[place.chunk / kGroup];
        ++size_;
        const uint32_t start =
            position == kUnplaced ? position_of({place.chunk, 0}) : position - at;
        cached_ = true;
        cached_chunk_ = place.chunk;
        cached_start_ = start;
        return start + at;
    }

    // Removes the item at a position below size() and gives it.
    Entry erase(uint32_t position) {
        // Taking an item out of items in order leaves them in order.
        if (keyed_ && !in_order()) {
            const Entry* front = position > 0 ? &(*this)[position - 1] : nullptr;
            const Entry* back = position + 1 < size_ ? &(*this)[position + 1] : nullptr;
            const Entry& item = (*this)[position];
            disorder_ += out_of_order(front, back);
            disorder_ -= out_of_order(front, &item) + out_of_order(&item, back);
        }
        const Place place = locate(position);
        Chunk& chunk = *chunks_[place.chunk];
        const uint8_t slot = chunk.slots[chunk.first + place.at];
        const Entry entry = chunk.entries[slot];
        const uint32_t count = --counts_[place.chunk];
        const uint32_t at = place.at, behind = count - at;
        if (at < behind) {
            move(chunk, chunk.first, chunk.first + 1, at);
            ++chunk.first;
        } else {
            move(chunk, chunk.first + at + 1, chunk.first + at, behind);
        }
        // The last entry takes the freed slot, so that the entries still fill the slots from 0.
        if (slot != count) {
            chunk.entries[slot] = chunk.entries[count];
            auto* const last = static_cast<uint8_t*>(
                std::memchr(chunk.slots + chunk.first, static_cast<int>(count), count));
            *last = slot;
        }
        if (keyed_ && count > 0 && behind == 0)
            lasts_[place.chunk] = full_key(chunk.entry(count - 1));
        --size_;
        cached_ = false;
        if (count == 0) {
            release(place.chunk);
        } else {
            --sums_[place.chunk / kGroup];
        }
        return entry;
    }

    // Empties the sequence; its chunks are kept for the items that come next, as a list box is
    // mostly refilled after it is emptied.
    void clear() {
        try {
            spare_.reserve(spare_.size() + chunks_.size());
            for (Chunk* chunk : chunks_)
                spare_.emplace_back(chunk);  // within the room reserved: nothing throws
        } catch (const std::bad_alloc&) {
            // No room to keep them: they are freed.
            for (Chunk* chunk : chunks_)
                delete chunk;
        }
        chunks_.clear();
        counts_.clear();
        sums_.clear();
        lasts_.clear();
        size_ = 0;
        disorder_ = 0;
        cached_ = false;
    }

private:
    // The first of n keys in order that sorts after the text's key (n when none does), `tie(i)`
    // telling for a key equal to the text's whether its item sorts after the text. The range
    // shrinks by the same steps whatever the outcomes, each step a conditional move rather than
    // a branch, which a search over shuffled texts could not predict; only the rare ties branch.
    template <typename K, typename Tie>
    static size_t partition(const K* keys, size_t n, const K& key, Tie tie) {
        // The answer lies from base to base + outcomes - 1. Each step keeps the larger of the
        // two halves' sizes whichever half it keeps, so that only base depends on the outcome.
        // base is an address as a number, not an index: each probe is then one add away from it,
        // so that a step waits for a load, a compare and a conditional move only (kept as a
        // pointer, gcc 12 makes the choice a branch).
        const auto first = reinterpret_cast<uintptr_t>(keys);
        uintptr_t base = first;
        size_t outcomes = n + 1;
        uint64_t compares = 0;
        while (outcomes > 1) {
            const size_t half = outcomes / 2;
            const uintptr_t step = half * sizeof(K);
            const K& probe = *reinterpret_cast<const K*>(base + (step - sizeof(K)));
            bool after;
            if (probe == key) [[unlikely]]
                after = tie((base - first) / sizeof(K) + half - 1);
            else
                after = key < probe;
            base = __builtin_expect_with_probability(after, 0, 0.5) ? base : base + step;
            outcomes -= half;
            ++compares;
        }
        g_compares += compares;
        return (base - first) / sizeof(K);
    }

    // Moves n items of the chunk from slot `from` on to slot `to` on, keys too when keyed; their
    // entries stay where they are.
    void move(Chunk& chunk, uint32_t from, uint32_t to, uint32_t n) const {
        std::memmove(chunk.slots + to, chunk.slots + from, n);
        if (keyed_) std::memmove(chunk.keys + to, chunk.keys + from, n * sizeof(*chunk.keys));
    }

    // The key of an item, from its text.
    Key full_key(const Entry& item) const { return fold_key(texts_->text(item), item.length); }

    // 1 when the first item sorts after the second, else 0 (also when either is missing).
    uint32_t out_of_order(const Entry& a, const Key& a_key, const Entry& b,
                          const Key& b_key) const {
        if (!(a_key == b_key)) return b_key < a_key ? 1 : 0;
        if (a.length < kKeyBytes || b.length < kKeyBytes) return 0;
        return CompareNoCase(texts_->text(a) + kKeyBytes, texts_->text(b) + kKeyBytes) > 0 ? 1 : 0;
    }
    uint32_t out_of_order(const Entry* a, const Entry* b) const {
        if (!a || !b) return 0;
        return out_of_order(*a, full_key(*a), *b, full_key(*b));
    }

    // The item in front of a place, and the one at it; null where there is none.
    const Entry* in_front(Place place) const {
        if (place.at > 0) return &chunks_[place.chunk]->entry(place.at - 1);
        if (place.chunk == 0) return nullptr;
        return &chunks_[place.chunk - 1]->entry(counts_[place.chunk - 1] - 1);
    }
    const Entry* at_place(Place place) const {
        if (place.at < counts_[place.chunk]) return &chunks_[place.chunk]->entry(place.at);
        if (place.chunk + 1 == chunks_.size()) return nullptr;
        return &chunks_[place.chunk + 1]->entry(0);
    }

    // The window of a new item's key in a chunk holding `count` other items, the chunk's last
    // key (of those others) in lasts_. A key that does not share the chunk's prefix lowers the
    // prefix first, each other item's window taking in the prefix bytes that it drops.
    uint64_t window_in(size_t c, uint32_t count, const Key& key) {
        Chunk& chunk = *chunks_[c];
        if (count == 0) {
            chunk.prefix = kPrefixMost;
        } else if (const uint32_t shared = shared_bytes(key, lasts_[c]); shared < chunk.prefix) {
            const uint32_t shift = 8 * (chunk.prefix - shared);  // 8 to 64
            const uint64_t kept = (~uint64_t{0} >> (shift - 1)) >> 1;
            const uint64_t head = window(lasts_[c], shared) & ~kept;
            uint64_t* const keys = chunk.key(0);
            for (uint32_t i = 0; i < count; ++i)
                keys[i] = head | ((keys[i] >> (shift - 1)) >> 1);
            chunk.prefix = shared;
        }
        return window(key, chunk.prefix);
    }

    // Whether the last chunk has a free slot behind its last item, as putting items behind the
    // last one needs; a last chunk with free slots in front only has its items moved to the
    // front first.
    bool room_behind() {
        if (chunks_.empty()) return false;
        Chunk& chunk = *chunks_.back();
        const uint32_t count = last_count();
        if (count == kChunkMost) return false;
        if (chunk.first + count == kChunkMost) {
            move(chunk, chunk.first, 0, count);
            chunk.first = 0;
        }
        return true;
    }

    // The place of a position below size(). Reading the items in order, as collecting a list
    // box does, finds each one in the chunk of the one before or in the next chunk.
    Place locate(uint32_t position) {
        if (cached_ && position >= cached_start_) {
            uint32_t offset = position - cached_start_;
            if (offset < counts_[cached_chunk_]) return {cached_chunk_, offset};
            offset -= counts_[cached_chunk_];
            if (cached_chunk_ + 1 < chunks_.size() && offset < counts_[cached_chunk_ + 1]) {
                cached_start_ += counts_[cached_chunk_];
                ++cached_chunk_;
                return {cached_chunk_, offset};
            }
        }
        // The group, then the chunk, whose first position is the last one not beyond it.
        size_t chunk = 0;
        uint32_t start = 0;
        const size_t groups = (chunks_.size() + kGroup - 1) / kGroup;
        for (size_t g = 0; g + 1 < groups && start + sums_[g] <= position; ++g) {
            start += sums_[g];
            chunk += kGroup;
        }
        while (start + counts_[chunk] <= position) {
            start += counts_[chunk];
            ++chunk;
        }
        cached_ = true;
        cached_chunk_ = chunk;
        cached_start_ = start;
        return {chunk, position - start};
    }

    uint32_t& last_count() { return counts_[chunks_.size() - 1]; }
    uint32_t last_count() const { return counts_[chunks_.size() - 1]; }

    // The sum of the n first of kGroup numbers. All are summed, those from the n-th on masked,
    // so that the work does not depend on n: a loop of varying length would mostly mispredict
    // its end, and this one runs as vector code.
    static uint32_t sum_front(const uint32_t* numbers, uint32_t n) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < kGroup; ++i)
            sum += numbers[i] & (0u - static_cast<uint32_t>(i < n));  // masks without a branch
        return sum;
    }

    // Items in the chunks in front of the chunk: those of the groups in front of its group,
    // then the counts of its group's chunks in front of it (the padding behind the last chunk
    // counts 0).
    uint32_t prefix(size_t chunk) const {
        const size_t group = chunk / kGroup;
        const uint32_t sum =
            sum_front(counts_.data() + group * kGroup, static_cast<uint32_t>(chunk % kGroup));
        return group == 0 ? sum : sum + in_groups(group);
    }

    // Items in the groups in front of a group; apart, so that the boxes that are one group
    // long do not carry its code. The padding behind the last group counts 0.
    [[gnu::noinline]] uint32_t in_groups(size_t group) const {
        const size_t block = group / kGroup;
        uint32_t sum = 0;
        for (size_t b = 0; b < block; ++b)  // boxes of more than kGroup * kGroup chunks only
            sum += sum_front(sums_.data() + b * kGroup, kGroup);
        return sum +
               sum_front(sums_.data() + block * kGroup, static_cast<uint32_t>(group % kGroup));
    }

    // Totals the groups again from the one holding the chunk on, after chunks came or went
    // there: every later group's chunks have moved by one.
    void resum(size_t chunk) {
        // One group past the last, which a removal may have emptied.
        const size_t groups = std::min(sums_.size(), chunks_.size() / kGroup + 1);
        for (size_t g = chunk / kGroup; g < groups; ++g) {
            uint32_t sum = 0;
            const size_t end = std::min(chunks_.size(), (g + 1) * kGroup);
            for (size_t c = g * kGroup; c < end; ++c)
                sum += counts_[c];
            sums_[g] = sum;
        }
    }

    // Makes room for n elements. Grows by half at least: a reserve of exactly one more would
    // copy the whole index at every split.
    template <typename T>
    static void make_room_for(std::vector<T>& index, size_t n) {
        if (n > index.capacity())
            index.reserve(std::max({n, index.capacity() * 3 / 2, size_t{16}}));
    }

    // Drops the emptied chunk, kept for reuse when there is room to keep it.
    void release(size_t chunk) {
        const auto at = static_cast<std::ptrdiff_t>(chunk);
        try {
            spare_.emplace_back(chunks_[chunk]);
        } catch (const std::bad_alloc&) {
            // No room to keep it: it is freed.
            delete chunks_[chunk];
        }
        chunks_.erase(chunks_.begin() + at);
        std::copy(counts_.begin() + at + 1, counts_.end(), counts_.begin() + at);
        counts_.back() = 0;
        if (keyed_) lasts_.erase(lasts_.begin() + at);
        resum(chunk);
    }

    // A full chunk (or none at all) where an item must go: a new chunk behind the last one for
    // an item behind the last item, otherwise the chunk split in halves, each half in the
    // middle slots of its chunk so that the next inserts into it have room on both sides.
    // Gives the place the item goes to.
    Place make_room(Place place) {
        std::unique_ptr<Chunk> fresh;
        if (spare_.empty()) {
            fresh = std::make_unique_for_overwrite<Chunk>();
        } else {
            fresh = std::move(spare_.back());
            spare_.pop_back();
        }
        const size_t chunks = chunks_.size() + 1;
        make_room_for(chunks_, chunks);
        if (counts_.size() < chunks) counts_.resize(counts_.size() + kGroup);
        if (sums_.size() * kGroup < chunks) sums_.resize(sums_.size() + kGroup);
        if (keyed_) make_room_for(lasts_, chunks);
        // Nothing below throws.
        if (chunks_.empty() || (place.chunk + 1 == chunks_.size() && place.at == last_count())) {
            // Behind the last item: one chunk more, the groups' totals as they were.
            fresh->first = 0;
            chunks_.push_back(fresh.release());
            if (keyed_) lasts_.push_back(Key{});  // set as the item goes in
            return {chunks_.size() - 1, 0};
        }
        const size_t split = place.chunk;
        const auto behind = static_cast<std::ptrdiff_t>(split) + 1;
        Chunk& full = *chunks_[split];  // its items in every slot
        constexpr uint32_t kHalf = kChunkMost / 2, kMiddle = kChunkMost / 4;
        // Each half's entries go to the slots from 0 on, in position order.
        Entry kept[kHalf];
        for (uint32_t i = 0; i < kHalf; ++i) {
            kept[i] = full.entries[full.slots[i]];
            fresh->entries[i] = full.entries[full.slots[kHalf + i]];
        }
        std::memcpy(full.entries, kept, sizeof kept);
        for (uint32_t i = 0; i < kHalf; ++i) {
            full.slots[kMiddle + i] = static_cast<uint8_t>(i);
            fresh->slots[kMiddle + i] = static_cast<uint8_t>(i);
        }
        fresh->first = kMiddle;
        full.first = kMiddle;
        if (keyed_) {
            fresh->prefix = full.prefix;
            std::memcpy(fresh->keys + kMiddle, full.keys + kHalf, kHalf * sizeof(*full.keys));
            std::memmove(full.keys + kMiddle, full.keys, kHalf * sizeof(*full.keys));
        }
        chunks_.insert(chunks_.begin() + behind, fresh.release());
        const auto end = counts_.begin() + static_cast<std::ptrdiff_t>(chunks);
        std::copy_backward(counts_.begin() + behind, end - 1, end);
        counts_[split] = kHalf;
        counts_[split + 1] = kHalf;
        if (keyed_) {
            lasts_.insert(lasts_.begin() + behind, lasts_[split]);
            lasts_[split] = full_key(full.entry(kHalf - 1));
        }
        resum(split);
        if (place.at > kHalf) return {split + 1, place.at - kHalf};
        return place;
    }

    const TextStore* texts_;
    bool keyed_ = false;
    // Owned, as plain pointers so that a split moves the later ones with one memmove.
    std::vector<Chunk*> chunks_;
    std::vector<std::unique_ptr<Chunk>> spare_;  // emptied chunks, for reuse
    // Each chunk's items, then 0 up to a whole number of groups.
    std::vector<uint32_t> counts_;
    std::vector<uint32_t> sums_;  // each group's items, then 0 up to a whole number of kGroup
    std::vector<Key> lasts_;      // the key of each chunk's last item, if keyed
    uint32_t size_ = 0;
    uint32_t disorder_ = 0;  // neighbours of which the first sorts after the second, if keyed
    bool cached_ = false;    // the chunk that the last look-up found, and its first position
    size_t cached_chunk_ = 0;
    uint32_t cached_start_ = 0;
};

struct ListBox {
    explicit ListBox(bool sort) : sorted(sort) {}
    bool sorted;
    TextStore texts;
    Sequence items{texts};
};

constexpr uint32_t kHandles = 65536;  // handle 0 is never given out

// Grown as handles are first handed out, so that a program with few list boxes never builds,
// pages in or tears down a table for all 65535.
std::vector<std::unique_ptr<ListBox>> g_lists;
uint32_t g_next = 1;

ListBox* find(uint16_t handle) {
    return handle < g_lists.size() ? g_lists[handle].get() : nullptr;  // slot 0 stays empty
}

bool holds(const ListBox& box, intptr_t position) {
    return position >= 0 && static_cast<uint64_t>(position) < box.items.size();
}

// Stores the length bytes of text at the place, whose position the caller may know already
// (and whether a search of items in order found it, see Sequence::insert); the position, or
// LB_ERRSPACE when there is no room.
intptr_t store(ListBox& box, Place place, const char* text, size_t length, const Key& key,
               uint32_t position = kUnplaced, const uint64_t* window = nullptr,
               bool in_place = false) {
    if (length >= UINT32_MAX || box.items.size() == UINT32_MAX) return LB_ERRSPACE;
    const Entry entry{box.texts.add(text, length), static_cast<uint32_t>(length), 0};
    try {
        return static_cast<intptr_t>(
            box.items.insert(place, entry, key, position, window, in_place));
    } catch (const std::bad_alloc&) {
        box.texts.drop(entry);
        return LB_ERRSPACE;
    }
}

Key key_of(const ListBox& box, const char* text, size_t length) {
    return box.items.keyed() ? fold_key(text, length) : Key{};
}

// Where a sorted add puts a text among items out of order: the first position that a halving
// search over the positions 0 to the count finds sorting after the text, the upper half taken
// where the middle item does not. Among items in order that is the place behind the equal
// ones; among others, one answer that depends on the items alone, never on how they came.
uint32_t bound_by_position(ListBox& box, const char* text, size_t length, const Key& key) {
    uint32_t first = 0, n = box.items.size();
    while (n > 0) {
        const uint32_t half = n / 2, middle = first + half;
        const Entry& item = box.items[middle];
        const Key item_key = fold_key(box.texts.text(item), item.length);
        ++g_compares;
        bool after;  // the middle item sorts after the text
        if (!(key == item_key)) {
            after = key < item_key;
        } else {
            after = length >= kKeyBytes && item.length >= kKeyBytes &&
                    CompareNoCase(text + kKeyBytes, box.texts.text(item) + kKeyBytes) < 0;
        }
        if (after) {
            n = half;
        } else {
            first = middle + 1;
            n -= half + 1;
        }
    }
    return first;
}

intptr_t add_string(ListBox& box, const char* text) {
    if (fault_hit(Fault::list_add)) return LB_ERRSPACE;
    if (!text) return LB_ERR;
    const size_t length = std::strlen(text);
    if (!box.sorted) {
        const uint32_t end = box.items.size();
        return store(box, box.items.place_of(end), text, length, {}, end);
    }
    if (!box.items.keyed()) box.items.keep_keys();
    // Behind the items that compare equal. Texts that agree on their first bytes, none of them
    // the end of either, leave the further bytes to decide.
    const Key key = fold_key(text, length);
    if (!box.items.in_order()) {
        const uint32_t position = bound_by_position(box, text, length, key);
        return store(box, box.items.place_of(position), text, length, key, position);
    }
    uint64_t window = 0;
    bool windowed = false;
    const Place place = box.items.upper_bound(
        key,
        [&](const Entry& item, size_t from) {
            return length >= from && item.length >= from &&
                   CompareNoCase(text + from, box.texts.text(item) + from) < 0;
        },
        &window, &windowed);
    return store(box, place, text, length, key, kUnplaced, windowed ? &window : nullptr, true);
}

intptr_t insert_text(ListBox& box, intptr_t position, const char* text, size_t length) {
    if (fault_hit(Fault::list_add)) return LB_ERRSPACE;
    const auto count = static_cast<intptr_t>(box.items.size());
    if (!text || position < -1 || position > count) return LB_ERR;
    if (position == -1) position = count;
    const auto at = static_cast<uint32_t>(position);
    return store(box, box.items.place_of(at), text, length, key_of(box, text, length), at);
}

// Puts the text behind the last item, as insert_text at -1 does; `armed` tells whether the
// list-add fault must be asked at all.
intptr_t append_text(ListBox& box, bool armed, const char* text, size_t length) {
    if (armed && fault_hit(Fault::list_add)) return LB_ERRSPACE;
    if (!text) return LB_ERR;
    if (length >= UINT32_MAX || box.items.size() == UINT32_MAX) return LB_ERRSPACE;
    const Entry entry{box.texts.add(text, length), static_cast<uint32_t>(length), 0};
    try {
        box.items.push_back(entry, key_of(box, text, length));
    } catch (const std::bad_alloc&) {
        box.texts.drop(entry);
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
                [&](Entry& item) { item.offset = live.add(box.texts.text(item), item.length); });
            box.texts.adopt(std::move(live));
        } catch (const std::bad_alloc&) {
            // No room for a fresh store: the garbage stays until a later removal.
        }
    }
    return static_cast<intptr_t>(box.items.size());
}

intptr_t get_text(ListBox& box, intptr_t position, char* out) {
    if (!holds(box, position) || !out) return LB_ERR;
    const Entry& item = box.items[static_cast<uint32_t>(position)];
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
    const Entry& item = box->items[static_cast<uint32_t>(position)];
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
    // Texts in order with a byte between each and the next (a line and its end, say) are
    // copied as one block, each text's NUL written over the byte behind it. Both are worked
    // out by loops without a branch, in 32-bit lanes, so that they run as vector code.
    size_t bytes = count;
    for (size_t i = 0; i < count; ++i)
        bytes += spans[i].length;
    uint32_t crowded = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
        const uint32_t end = spans[i].offset + spans[i].length;  // wraps round past 2^32
        crowded |= static_cast<uint32_t>(end < spans[i].offset) |
                   static_cast<uint32_t>(end >= spans[i + 1].offset);
    }
    const bool apart = crowded == 0;
    const uint32_t from = spans[0].offset;
    const size_t length = size_t{spans[count - 1].offset} + spans[count - 1].length + 1 - from;
    // Not when most of the block lies between the texts (long lines cut short, say): the store
    // would keep it all.
    if (apart && !armed && block && length <= 2 * bytes &&
        box->items.size() + uint64_t{count} < UINT32_MAX) {
        try {
            // The last text's NUL may lie behind the block: it is not copied.
            const uint32_t base = box->texts.add_block(block + from, length - 1, length, bytes);
            const bool keyed = box->items.keyed();
            char* const copy = box->texts.at(base);
            const auto make = [&](size_t i, Entry& item, Key& key) {
                const uint32_t offset = spans[i].offset - from;
                char* text = copy + offset;
                text[spans[i].length] = '\0';
                item.offset = base + offset;
                item.length = spans[i].length;
                item.data = 0;
                if (keyed) key = fold_key(text, spans[i].length);
            };
            const size_t added = box->items.append(count, make);
            // No room for a chunk: the rest one by one, as each would go in alone.
            intptr_t in = static_cast<intptr_t>(added);
            for (size_t i = added; i < count; ++i) {
                Entry item;
                Key key{};
                make(i, item, key);
                try {
                    box->items.push_back(item, key);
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
    box->items.each_from(static_cast<uint32_t>(first), n, [&](const Entry& item) {
        texts[i] = box->texts.text(item);
        lengths[i] = static_cast<intptr_t>(item.length);
        ++i;
    });
    return static_cast<intptr_t>(i);
}

uint64_t ListCompareCount() {
    return g_compares;
}

namespace {

// A new item of ListAddPairs, its text in the store already.
struct Incoming {
    Entry entry;
    Key key;
};

// CompareNoCase of two texts of a sorted list box, their keys known; counted as a sorted add's
// comparison.
int compare_keyed(const TextStore& texts, const Entry& a, const Key& a_key, const Entry& b,
                  const Key& b_key) {
    ++g_compares;
    if (!(a_key == b_key)) return a_key < b_key ? -1 : 1;
    if (a.length < kKeyBytes || b.length < kKeyBytes) return 0;
    return CompareNoCase(texts.text(a) + kKeyBytes, texts.text(b) + kKeyBytes);
}

// Adds the column's texts to the store, each with its value and key; throws std::bad_alloc when
// there is no room, with the texts it added given up.
void take_texts(ListBox& box, const TextColumn& column, Incoming* items, size_t count) {
    size_t done = 0;
    try {
        size_t bytes = count;
        for (size_t i = 0; i < count; ++i)
            bytes += column.spans[i].length;
        box.texts.reserve(bytes);
        for (; done < count; ++done) {
            const char* text = column.block + column.spans[done].offset;
            const uint32_t length = column.spans[done].length;
            items[done].entry = {box.texts.add(text, length), length, column.data[done]};
            items[done].key = key_of(box, text, length);
        }
    } catch (const std::bad_alloc&) {
        for (size_t i = 0; i < done; ++i)
            box.texts.drop(items[i].entry);
        throw;
    }
}

// Puts the item at a position up to the count, `in_place` as Sequence::insert takes it; throws
// std::bad_alloc, with nothing changed, when there is no room.
void put(ListBox& box, uint32_t position, const Incoming& item, bool in_place) {
    if (position == box.items.size()) {
        box.items.push_back(item.entry, item.key, in_place);
    } else {
        box.items.insert(box.items.place_of(position), item.entry, item.key, position, nullptr,
                         in_place);
    }
}

// The new items' order by value, and among equal texts as they came, as one add after another
// puts them; the comparisons counted into `compares`.
void sort_order(const TextStore& texts, const Incoming* items, uint32_t* order, size_t count,
                uint64_t& compares) {
    // Texts of at most 12 bytes (a sizes list's, say) leave the last 4 bytes of their keys
    // zero: with the index there, one number sorts a text by its key and then by its index.
    constexpr size_t kPackedMost = kKeyBytes - sizeof(uint32_t);
    bool short_texts = count <= UINT32_MAX;
    for (size_t i = 0; i < count; ++i)
        short_texts &= items[i].entry.length <= kPackedMost;
    if (short_texts) {
        std::vector<Wide> sorting(count);
        for (size_t i = 0; i < count; ++i)
            sorting[i] = Wide{items[i].key.high} << 64 | (items[i].key.low | i);
        std::sort(sorting.begin(), sorting.end(), [&](Wide a, Wide b) {
            ++compares;
            return a < b;
        });
        for (size_t k = 0; k < count; ++k)
            order[k] = static_cast<uint32_t>(sorting[k]);
        return;
    }
    // Otherwise the keys beside the indices: the texts are read only where keys tie.
    struct Sortable {
        Key key;
        uint32_t index;
        bool long_text;  // of kKeyBytes or more, so that a tie of keys may not be one of texts
    };
    std::vector<Sortable> sorting(count);
    for (size_t i = 0; i < count; ++i) {
        sorting[i] = {items[i].key, static_cast<uint32_t>(i), items[i].entry.length >= kKeyBytes};
    }
    std::sort(sorting.begin(), sorting.end(), [&](const Sortable& a, const Sortable& b) {
        ++compares;
        if (!(a.key == b.key)) return a.key < b.key;
        if (a.long_text && b.long_text) [[unlikely]] {
            const int c = CompareNoCase(texts.text(items[a.index].entry) + kKeyBytes,
                                        texts.text(items[b.index].entry) + kKeyBytes);
            if (c != 0) return c < 0;
        }
        return a.index < b.index;  // in their order among equals, as one add after another
    });
    for (size_t k = 0; k < count; ++k)
        order[k] = sorting[k].index;
}

// Where each new item of a sorted list box goes, by the new items' order: as a sorted add puts
// it, behind the items that compare equal, the ones there before and the new ones before it.
// Merged with the items there, which must be in order: among items out of order each add
// searches by position, which a merge cannot follow; false when they are not.
bool sorted_places(ListBox& box, const Incoming* items, uint32_t* order, uint32_t* places,
                   size_t count) {
    if (!box.items.in_order()) return false;
    const TextStore& texts = box.texts;
    uint64_t compares = 0;
    sort_order(texts, items, order, count, compares);
    g_compares += compares;
    const uint32_t had = box.items.size();
    std::vector<Incoming> old(had);
    if (had > 0) {
        size_t j = 0;
        box.items.each_from(0, had, [&](const Entry& item) {
            old[j++] = {item, fold_key(texts.text(item), item.length)};
        });
    }
    uint32_t j = 0;
    for (size_t k = 0; k < count; ++k) {
        const Incoming& item = items[order[k]];
        while (j < had && compare_keyed(texts, old[j].entry, old[j].key, item.entry, item.key) <= 0)
            ++j;
        places[k] = j + static_cast<uint32_t>(k);
    }
    return true;
}

}  // namespace

bool ListAddPairs(podkit_handle list, const TextColumn& texts, podkit_handle partner,
                  const TextColumn& partner_texts, size_t count) {
    ListBox* const box = find(list);
    ListBox* const other = find(partner);
    if (!box || !other || box == other) return false;
    if (count > 0 && (!texts.block || !partner_texts.block)) return false;
    // Each message must meet the fault where one is armed.
    if (fault_armed(Fault::list_add)) return false;
    const uint32_t had = box->items.size();
    // Partners of other counts make the inserts refuse or misplace rows: each finds out itself.
    if (other->items.size() != had || count >= UINT32_MAX - had) return false;
    if (count == 0) return true;
    // A merge reads every item there: worse than a search for each of a few new ones.
    if (box->sorted && had / 8 > count) return false;
    std::vector<Incoming> items, rows;
    std::vector<uint32_t> order, places;
    try {
        items.resize(count);
        rows.resize(count);
        order.resize(count);
        places.resize(count);
        if (box->sorted && !box->items.keyed()) box->items.keep_keys();
    } catch (const std::bad_alloc&) {
        return false;
    }
    try {
        take_texts(*box, texts, items.data(), count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto give_up = [&] {
        for (size_t k = 0; k < count; ++k) {
            box->texts.drop(items[k].entry);
            other->texts.drop(rows[k].entry);
        }
        return false;
    };
    try {
        take_texts(*other, partner_texts, rows.data(), count);
    } catch (const std::bad_alloc&) {
        for (const Incoming& item : items)
            box->texts.drop(item.entry);
        return false;
    }
    for (size_t k = 0; k < count; ++k) {
        order[k] = static_cast<uint32_t>(k);
        places[k] = had + static_cast<uint32_t>(k);
    }
    try {
        if (box->sorted && !sorted_places(*box, items.data(), order.data(), places.data(), count))
            return give_up();
    } catch (const std::bad_alloc&) {
        return give_up();
    }
    // In the order of their places, so that the items in front of each are in place already.
    size_t done = 0;
    try {
        for (; done < count; ++done) {
            const uint32_t i = order[done];
            put(*box, places[done], items[i], box->sorted);
            try {
                put(*other, places[done], rows[i], false);
            } catch (const std::bad_alloc&) {
                box->items.erase(places[done]);
                throw;
            }
        }
    } catch (const std::bad_alloc&) {
        // Taken out again from the last one on, which leaves the items as they were.
        while (done > 0) {
            --done;
            box->items.erase(places[done]);
            other->items.erase(places[done]);
        }
        return give_up();
    }
    return true;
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
        g_lists[handle].reset(new (std::nothrow) ListBox(sorted != 0));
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
