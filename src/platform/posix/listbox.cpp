// The in-process list box: a vector of items per control, handles handed out round a table of
// 65535 like the memory blocks' so that a stale handle is not reused soon. Only the host's
// thread touches list boxes, so no lock is taken.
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

// One allocation per item: its text with the NUL.
struct Item {
    std::unique_ptr<char[]> text;
    size_t length = 0;
    intptr_t data = 0;
};

struct ListBox {
    bool sorted = false;
    std::vector<Item> items;
};

Item make_item(const char* text) {
    const size_t length = std::strlen(text);
    Item item{std::make_unique_for_overwrite<char[]>(length + 1), length, 0};
    std::memcpy(item.text.get(), text, length + 1);
    return item;
}

constexpr uint32_t kHandles = 65536;  // handle 0 is never given out

std::array<std::unique_ptr<ListBox>, kHandles> g_lists;
uint32_t g_next = 1;
uint64_t g_compares = 0;

// Code page 1252 pairs its capitals with small letters 0x20 above them (0xD7, the
// multiplication sign, excepted), and four capitals elsewhere.
unsigned char fold(unsigned char c) {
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

ListBox* find(uint16_t handle) {
    return g_lists[handle].get();  // slot 0 stays empty
}

bool holds(const ListBox& box, intptr_t position) {
    return position >= 0 && static_cast<size_t>(position) < box.items.size();
}

intptr_t add_string(ListBox& box, const char* text) {
    if (fault_hit(Fault::list_add)) return LB_ERRSPACE;
    if (!text) return LB_ERR;
    auto at = box.items.end();
    if (box.sorted) {
        // Binary search, behind the items that compare equal.
        at = std::upper_bound(box.items.begin(), box.items.end(), text,
                              [](const char* wanted, const Item& item) {
                                  ++g_compares;
                                  return CompareNoCase(wanted, item.text.get()) < 0;
                              });
    }
    at = box.items.insert(at, make_item(text));
    return at - box.items.begin();
}

intptr_t insert_string(ListBox& box, intptr_t position, const char* text) {
    if (fault_hit(Fault::list_add)) return LB_ERRSPACE;
    const auto count = static_cast<intptr_t>(box.items.size());
    if (!text || position < -1 || position > count) return LB_ERR;
    if (position == -1) position = count;
    box.items.insert(box.items.begin() + position, make_item(text));
    return position;
}

intptr_t get_text(const ListBox& box, intptr_t position, char* out) {
    if (!holds(box, position) || !out) return LB_ERR;
    const Item& item = box.items[static_cast<size_t>(position)];
    std::memcpy(out, item.text.get(), item.length + 1);
    return static_cast<intptr_t>(item.length);
}

intptr_t dispatch(ListBox& box, uint16_t message, intptr_t wparam, intptr_t lparam) {
    const auto* text = reinterpret_cast<const char*>(lparam);
    switch (message) {
        case LB_ADDSTRING:
            return add_string(box, text);
        case LB_INSERTSTRING:
            return insert_string(box, wparam, text);
        case LB_DELETESTRING:
            if (!holds(box, wparam)) return LB_ERR;
            box.items.erase(box.items.begin() + wparam);
            return static_cast<intptr_t>(box.items.size());
        case LB_RESETCONTENT:
            box.items.clear();
            return 0;
        case LB_GETTEXT:
            return get_text(box, wparam, reinterpret_cast<char*>(lparam));
        case LB_GETTEXTLEN:
            if (!holds(box, wparam)) return LB_ERR;
            return static_cast<intptr_t>(box.items[static_cast<size_t>(wparam)].length);
        case LB_GETCOUNT:
            return static_cast<intptr_t>(box.items.size());
        case LB_GETITEMDATA:
            if (!holds(box, wparam)) return LB_ERR;
            return box.items[static_cast<size_t>(wparam)].data;
        case LB_SETITEMDATA:
            if (!holds(box, wparam)) return LB_ERR;
            box.items[static_cast<size_t>(wparam)].data = lparam;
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
        const unsigned char x = fold(*p), y = fold(*q);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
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
        if (g_lists[handle]) continue;
        g_lists[handle].reset(new (std::nothrow) ListBox{sorted != 0, {}});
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
