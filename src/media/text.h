// Text between byte blocks and list boxes, one line per item.
#pragma once

#include <cstdint>

#include "podkit/podkit.h"

// Empties the list box, then inserts each line of the text block at the end, in order. A line is
// a run of bytes that are TAB or 0x20 and above; every other byte ends it, and a run of them is
// one gap. Lines keep their first 255 bytes. Returns the lines handed to the control (taken or
// not), at most 32767 so that the count never reads as a result code.
int16_t LISTBLOADTEXT(podkit_handle list, const char* text, int32_t length);

// Collects the items into out, each followed by CR LF, the whole NUL-terminated within capacity
// bytes. Items longer than 255 characters are passed over; collecting stops at the first item that
// does not fit. Returns the bytes written without the NUL, or -10 when capacity is below 1 (out is
// not touched) or the control holds no items, a negative count or more than 32768 items (out
// holds an empty string).
int32_t LISTBSAVETEXT(podkit_handle list, char* out, int32_t capacity);
