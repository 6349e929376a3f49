// List box controls and the string comparison they sort by.
//
// The library fills the host's list boxes and reads them back only by sending messages (the LB_
// values of host.h). On Linux the controls live in this process: a host makes them with
// HOSTLISTCREATE, and the library and the host send their messages through the same function,
// HOSTSENDMESSAGE. A Windows back end sends the real messages instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "podkit/host.h"

namespace platform {

// Compares two strings without regard to letter case, as the platform's lstrcmpi does: below 0,
// 0 or above 0 as a sorts before, with or after b. Letters of the ANSI character set (ASCII and
// the accented letters of code page 1252) fold to lower case; all other bytes compare by value.
// A null string counts as empty.
int CompareNoCase(const char* a, const char* b);

// Sends a list box message. What the library relies on:
//   LB_ADDSTRING     lparam string; the new item's position (a sorted list places it after the
//                    items that compare equal; among items that inserts left out of order,
//                    where a halving search over the positions lands, which depends on the
//                    items alone), or LB_ERRSPACE when the control is out of room
//   LB_INSERTSTRING  wparam position (-1: after the last item), lparam string; never sorts; the
//                    new position, LB_ERR for a position below -1 or above the count, or
//                    LB_ERRSPACE
//   LB_DELETESTRING  wparam position; the items left, or LB_ERR
//   LB_RESETCONTENT  removes every item; 0
//   LB_GETTEXT       wparam position, lparam buffer of at least the text length + 1 bytes; the
//                    text's length, or LB_ERR
//   LB_GETTEXTLEN    wparam position; the text's length, or LB_ERR
//   LB_GETCOUNT      the number of items
//   LB_GETITEMDATA   wparam position; the item's value (0 until one is set), or LB_ERR
//   LB_SETITEMDATA   wparam position, lparam value; 0, or LB_ERR
// The control copies every string it is given. Any message to an unknown handle answers LB_ERR.
inline intptr_t SendListMessage(podkit_handle list, uint16_t message, intptr_t wparam,
                                intptr_t lparam) {
    return HOSTSENDMESSAGE(list, message, wparam, lparam);
}

// The library's bulk transfers, which know each text's length already. Each does what its
// message does, with the same results and the same fault injection, without measuring a text
// again or copying it through a buffer where the platform can do without.
//
// ListInsertText: inserts the length bytes at text (no NUL needed, none among them) as
// LB_INSERTSTRING inserts a string of them at position.
intptr_t ListInsertText(podkit_handle list, intptr_t position, const char* text, size_t length);

// ListPeekText: the text of the item at position, as LB_GETTEXTLEN and LB_GETTEXT give it: its
// length, or LB_ERR (nothing in *text then). *text stays readable, without a NUL behind it,
// until the next message to the list box.
intptr_t ListPeekText(podkit_handle list, intptr_t position, const char** text);

// A text inside a block of bytes: its first byte's offset from the block and its length.
struct TextSpan {
    uint32_t offset;
    uint32_t length;
};

// ListAppendTexts: the count texts that spans mark in block (no NUL needed, none among them),
// each inserted behind the last item as ListInsertText(list, -1, ...) would insert it, in order:
// one add each for the list-add fault, a text that fails to go in (fault or no room) left out
// and the ones after it still added, a sorting list box not sorting them. The number of texts
// added, or LB_ERR for an unknown handle.
intptr_t ListAppendTexts(podkit_handle list, const char* block, const TextSpan* spans,
                         size_t count);

// A column of texts inside a block, each with the value its item is to hold.
struct TextColumn {
    const char* block;
    const TextSpan* spans;  // no NUL among a span's bytes
    const intptr_t* data;
};

// ListAddPairs: for i from 0 to count - 1 in order, what these messages do when each of them
// succeeds, in one go:
//   LB_ADDSTRING text i of `texts` to list, giving position p; LB_SETITEMDATA p, data i;
//   LB_INSERTSTRING text i of `partner_texts` into partner at p; LB_SETITEMDATA there, data i.
// Sorting the new texts once in place of a search for each, so that a sorted list box takes
// them in O(n log n) without moving items about. true when done; false, with nothing changed,
// where it cannot promise the same outcome (a list-add fault armed, an unknown handle, one list
// box twice, the two holding different counts, a sorted list's items out of order, no room),
// and the caller sends the messages itself. With count 0 (the columns may then be empty) it
// answers whether it takes pairs for these two lists at all, so that a caller can ask before
// it gathers them.
bool ListAddPairs(podkit_handle list, const TextColumn& texts, podkit_handle partner,
                  const TextColumn& partner_texts, size_t count);

// ListPeekTexts: the texts of up to count items from position first on, as ListPeekText gives
// each: texts[i] and lengths[i] for the item at first + i. The number of items given (fewer at
// the end of the list, or where an item's text cannot be read), or LB_ERR when first is not an
// item. The texts stay readable until the next message to the list box.
intptr_t ListPeekTexts(podkit_handle list, intptr_t first, size_t count, const char** texts,
                       intptr_t* lengths);

// Comparisons sorted adds have made so far, so that tests and benchmarks can check that placing
// n items costs O(n log n) of them.
uint64_t ListCompareCount();

}  // namespace platform
