// List boxes are the platform's own LISTBOX controls, children of a message-only window so that
// they need no desktop; the handles are their HWNDs. Messages go to them through SendMessageA.
// The comparison the library filters by is the platform's lstrcmpiA.
#include "platform/listbox.h"

#include <windows.h>

#include <string>
#include <vector>

#include "frame/frame.h"
#include "platform/fault.h"

namespace platform {
namespace {

HWND native(podkit_handle list) {
    return reinterpret_cast<HWND>(list);
}

// True for a live list box control; any other window, or none, is an unknown handle.
bool is_list_box(HWND window) {
    if (!window || !::IsWindow(window)) return false;
    char name[16] = {};
    return ::GetClassNameA(window, name, sizeof name) > 0 && ::lstrcmpiA(name, "ListBox") == 0;
}

// The platform's message for one of the 16-bit values the host API also accepts; 0 for others.
UINT from_16_bit(UINT message) {
    switch (message) {
        case 0x401:
            return LB_ADDSTRING;
        case 0x402:
            return LB_INSERTSTRING;
        case 0x403:
            return LB_DELETESTRING;
        case 0x405:
            return LB_RESETCONTENT;
        case 0x40A:
            return LB_GETTEXT;
        case 0x40B:
            return LB_GETTEXTLEN;
        case 0x40C:
            return LB_GETCOUNT;
        case 0x41A:
            return LB_GETITEMDATA;
        case 0x41B:
            return LB_SETITEMDATA;
        default:
            return 0;
    }
}

}  // namespace

int CompareNoCase(const char* a, const char* b) {
    return ::lstrcmpiA(a ? a : "", b ? b : "");
}

intptr_t ListInsertText(podkit_handle list, intptr_t position, const char* text, size_t length) {
    // The control takes a NUL-terminated string: the text is copied once to have one.
    std::string copy;
    try {
        copy.assign(text, length);
    } catch (...) {
        return LB_ERRSPACE;
    }
    return HOSTSENDMESSAGE(list, LB_INSERTSTRING, position,
                           reinterpret_cast<intptr_t>(copy.c_str()));
}

intptr_t ListPeekText(podkit_handle list, intptr_t position, const char** text) {
    // The control copies texts out only: into this buffer, kept until the next call.
    static std::string g_peeked;
    const intptr_t length = HOSTSENDMESSAGE(list, LB_GETTEXTLEN, position, 0);
    if (length < 0) return LB_ERR;
    try {
        g_peeked.assign(static_cast<size_t>(length) + 1, '\0');
    } catch (...) {
        return LB_ERR;
    }
    const intptr_t got =
        HOSTSENDMESSAGE(list, LB_GETTEXT, position, reinterpret_cast<intptr_t>(g_peeked.data()));
    if (got < 0) return LB_ERR;
    *text = g_peeked.data();
    return got;
}

intptr_t ListAppendTexts(podkit_handle list, const char* block, const TextSpan* spans,
                         size_t count) {
    if (!is_list_box(native(list))) return LB_ERR;
    intptr_t added = 0;
    for (size_t i = 0; i < count; ++i) {
        const char* text = block ? block + spans[i].offset : nullptr;
        if (!text) {
            // As the message does for a missing string: the add is still counted for the fault.
            HOSTSENDMESSAGE(list, LB_INSERTSTRING, -1, 0);
            continue;
        }
        if (ListInsertText(list, -1, text, spans[i].length) >= 0) ++added;
    }
    return added;
}

intptr_t ListPeekTexts(podkit_handle list, intptr_t first, size_t count, const char** texts,
                       intptr_t* lengths) {
    // The control copies texts out only: all of them into this buffer, kept until the next call.
    // Their offsets are turned into pointers once the buffer has stopped growing.
    static std::string g_peeked;
    static std::vector<size_t> g_offsets;
    g_peeked.clear();
    g_offsets.clear();
    size_t given = 0;
    for (; given < count; ++given) {
        const intptr_t position = first + static_cast<intptr_t>(given);
        const intptr_t length = HOSTSENDMESSAGE(list, LB_GETTEXTLEN, position, 0);
        if (length < 0) break;
        const size_t at = g_peeked.size();
        try {
            g_peeked.resize(at + static_cast<size_t>(length) + 1);
            g_offsets.push_back(at);
        } catch (...) {
            break;
        }
        const intptr_t got =
            HOSTSENDMESSAGE(list, LB_GETTEXT, position, reinterpret_cast<intptr_t>(&g_peeked[at]));
        if (got < 0) break;
        lengths[given] = got;
    }
    for (size_t i = 0; i < given; ++i)
        texts[i] = g_peeked.data() + g_offsets[i];
    if (given == 0) return LB_ERR;
    return static_cast<intptr_t>(given);
}

bool ListAddPairs(podkit_handle, const TextColumn&, podkit_handle, const TextColumn&, size_t) {
    return false;  // the controls hold their items themselves: the caller sends the messages
}

uint64_t ListCompareCount() {
    return 0;  // the control sorts by itself; its comparisons cannot be counted from outside
}

}  // namespace platform

PODKIT_EXPORT podkit_handle HOSTLISTCREATE(int16_t sorted) {
    DWORD style = WS_CHILD | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;
    if (sorted) style |= LBS_SORT;
    HWND list = ::CreateWindowExA(0, "LISTBOX", "", style, 0, 0, 100, 100, HWND_MESSAGE, nullptr,
                                  ::GetModuleHandleA(nullptr), nullptr);
    return reinterpret_cast<podkit_handle>(list);
}

PODKIT_EXPORT int16_t HOSTLISTDESTROY(podkit_handle list) {
    if (!platform::is_list_box(platform::native(list))) return 0;
    return ::DestroyWindow(platform::native(list)) ? 1 : 0;
}

PODKIT_EXPORT intptr_t HOSTSENDMESSAGE(podkit_handle list, uint16_t message, intptr_t wparam,
                                       intptr_t lparam) {
    HWND window = platform::native(list);
    if (!platform::is_list_box(window)) return LB_ERR;
    UINT sent = message;
    if (const UINT translated = platform::from_16_bit(message)) sent = translated;
    switch (sent) {
        case LB_ADDSTRING:
        case LB_INSERTSTRING:
            if (platform::fault_hit(platform::Fault::list_add)) return LB_ERRSPACE;
            if (lparam == 0) return LB_ERR;
            // The control takes the position unsigned: every position below -1 is out of range.
            if (sent == LB_INSERTSTRING && wparam < -1) return LB_ERR;
            break;
        case LB_GETTEXT:
            if (lparam == 0) return LB_ERR;
            break;
        default:
            break;
    }
    return static_cast<intptr_t>(
        ::SendMessageA(window, sent, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam)));
}
