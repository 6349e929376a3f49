/** \file host.h
 * \brief podkit: the host API, for making what the exports take and for testing hosts.
 *
 * The exports of podkit.h take handles of memory blocks, list boxes and device contexts. On
 * Linux the library itself provides them, and a host makes them with the functions here: the
 * same blocks, controls and drawing surfaces that the library uses for its own work. Beside
 * that: whether a sound plays, the texts of the result codes, and fault injection, with which
 * a test makes one future platform operation fail.
 *
 * The conventions of podkit.h hold here too (one call at a time; handles are #podkit_handle
 * values, 0 is never valid). Unlike the exports, these functions say their results plainly:
 * 1 or a handle for success, 0 for failure, unless a function says otherwise.
 */
#ifndef PODKIT_HOST_H
#define PODKIT_HOST_H

#include <stdint.h>

#include "podkit.h"

#ifdef __cplusplus
extern "C" {
#endif

/** \defgroup memory Memory blocks
 * Movable memory blocks, reached through an address only while locked: the same blocks that
 * the library allocates for itself, and what SOUNDPLAYMEM() takes. A new block is all zero.
 * @{ */

/** Allocates a memory block.
 * \param size its size in bytes, 0 to 64 MiB; a size of 0 gives a block that can be locked
 *        and holds no bytes.
 * \returns the block's handle, or 0 when refused (a negative size, above 64 MiB, no memory).
 */
PODKIT_API podkit_handle HOSTMEMALLOC(int32_t size);

/** Locks a memory block and gives its address, which stays the same for the block's life.
 * Locks nest: each lock needs its own HOSTMEMUNLOCK().
 * \param block the block.
 * \returns the block's first byte, or null for an unknown block or a failed lock.
 */
PODKIT_API void* HOSTMEMLOCK(podkit_handle block);

/** Takes one lock off a memory block.
 * \param block the block.
 * \returns 1 when it was locked (one lock fewer now), 0 when it was not locked or is unknown.
 */
PODKIT_API int16_t HOSTMEMUNLOCK(podkit_handle block);

/** Frees a memory block, also when it is still locked; its handle and address are invalid
 * afterwards.
 * \param block the block.
 * \returns 1, or 0 for an unknown block.
 */
PODKIT_API int16_t HOSTMEMFREE(podkit_handle block);

/** Counts the memory blocks alive now, the library's own included: a host can check that a
 * sequence of calls leaves none behind (a playing sound holds one until it ends).
 * \returns the number of blocks.
 */
PODKIT_API int32_t HOSTMEMCOUNT(void);
/** @} */

/** \defgroup listbox List box controls
 * In-process list boxes: ordered lists of text items, each with a data value, driven by the
 * messages below with the values of the 16-bit platform. The library sends its own messages
 * through HOSTSENDMESSAGE() too. A string parameter is a `const char*` in lparam; the control
 * copies it. On Windows the list boxes are the platform's own controls (a host passes its
 * HWND) and the LB_ names have the values of `<windows.h>`.
 * @{ */
#if defined(_WIN32)
/* On Windows the list boxes are the platform's own controls and these are its messages, spelt
 * as <windows.h> spells them so that either header may come first. HOSTSENDMESSAGE there also
 * takes the 16-bit values below. */
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#else
/** Adds the string in lparam; a sorted list places it by the case-insensitive comparison that
 * PODLISTDIR() uses, after the items that compare equal. Among items that #LB_INSERTSTRING left
 * out of order it goes where a halving search over the positions lands, so that the items alone
 * decide the place, never the order of the calls that put them there. Result: the new item's
 * position. */
#define LB_ADDSTRING 0x401
/** Inserts the string in lparam at position wparam, never sorting; -1 or the item count
 * appends. Result: the new item's position; #LB_ERR for a position below -1 or above the
 * count. */
#define LB_INSERTSTRING 0x402
/** Deletes the item at position wparam. Result: the number of items left. */
#define LB_DELETESTRING 0x403
/** Deletes every item. Result: 0. */
#define LB_RESETCONTENT 0x405
/** Copies the text of the item at position wparam, with its NUL, into the buffer in lparam,
 * which must hold the item's length + 1 bytes. Result: the text's length. */
#define LB_GETTEXT 0x40A
/** Result: the length of the text of the item at position wparam. */
#define LB_GETTEXTLEN 0x40B
/** Result: the number of items. */
#define LB_GETCOUNT 0x40C
/** Result: the data value of the item at position wparam. */
#define LB_GETITEMDATA 0x41A
/** Sets the data value of the item at position wparam to lparam. Result: 0. */
#define LB_SETITEMDATA 0x41B
#endif
/** The result of a message to an unknown list box, with a position that holds no item, or
 * that the list box does not know. */
#define LB_ERR (-1)
/** The result when the list box has no room for another item. */
#define LB_ERRSPACE (-2)

/** Makes an empty list box.
 * \param sorted nonzero keeps the items sorted as #LB_ADDSTRING places them.
 * \returns the list box's handle, or 0 when refused.
 */
PODKIT_API podkit_handle HOSTLISTCREATE(int16_t sorted);

/** Destroys a list box and its items.
 * \param list the list box.
 * \returns 1, or 0 for an unknown handle.
 */
PODKIT_API int16_t HOSTLISTDESTROY(podkit_handle list);

/** Sends a message to a list box.
 * \param list the list box.
 * \param message one of the LB_ messages.
 * \param wparam the message's position argument, or 0.
 * \param lparam the message's string, buffer or data value, or 0.
 * \returns the message's result, as each message says; #LB_ERR for an unknown handle or
 *          message, #LB_ERRSPACE when an item cannot be stored.
 */
PODKIT_API intptr_t HOSTSENDMESSAGE(podkit_handle list, uint16_t message, intptr_t wparam,
                                    intptr_t lparam);
/** @} */

/** \defgroup dc Device contexts
 * Device contexts that draw on a true-colour surface in memory, for PODSHOWPIC(). Pixels are
 * 0x00RRGGBB, rows top first; drawing clips to the surface.
 * @{ */

/** Makes a device context with a surface of its own, all black, with the default palette
 * selected.
 * \param width the surface's width in pixels, 1 or more.
 * \param height the surface's height in pixels, 1 or more.
 * \returns the device context's handle, or 0 when refused (a size below 1, a surface above
 *          2^26 pixels, no memory).
 */
PODKIT_API podkit_handle HOSTDCCREATE(int16_t width, int16_t height);

/** Destroys a device context made by HOSTDCCREATE() and its surface.
 * \param dc the device context.
 * \returns 1, or 0 for an unknown handle.
 */
PODKIT_API int16_t HOSTDCDESTROY(podkit_handle dc);

/** Reads one pixel of a device context's surface.
 * \param dc the device context.
 * \param x the column, from 0 at the left.
 * \param y the row, from 0 at the top.
 * \returns the colour as 0x00RRGGBB, or -1 outside the surface or for an unknown dc.
 */
PODKIT_API int32_t HOSTDCGETPIXEL(podkit_handle dc, int16_t x, int16_t y);

/** Gives a device context's whole surface.
 * \param dc the device context.
 * \returns width x height pixels as 0x00RRGGBB, top row first, valid until the dc is
 *          destroyed; null for an unknown dc.
 */
PODKIT_API const uint32_t* HOSTDCGETBITS(podkit_handle dc);

/** Tells which palette is selected into a device context now: a fresh one has the default
 * palette, and PODSHOWPIC() leaves the one it found.
 * \param dc the device context.
 * \returns the palette's handle, or 0 for an unknown dc.
 */
PODKIT_API podkit_handle HOSTDCGETPALETTE(podkit_handle dc);

/** Counts the drawing objects alive now (palettes, bitmaps, memory device contexts), beyond
 * the host's own device contexts: a host can check that drawing leaves none behind.
 * \returns the number of objects.
 */
PODKIT_API int32_t HOSTGDICOUNT(void);
/** @} */

/** \defgroup playing Sound
 * Playback goes through SDL2's audio, so SDL's own settings apply: SDL_AUDIODRIVER=dummy
 * plays into nothing at real speed; SDL_AUDIODRIVER=disk with SDL_DISKAUDIOFILE=F writes what
 * is played into F. Where no audio device can be opened, a sound does not start.
 * @{ */

/** Tells whether a sound plays.
 * \returns -1 while a sound plays, 0 otherwise.
 */
PODKIT_API int16_t HOSTSOUNDPLAYING(void);
/** @} */

/** \defgroup archivelock Archive lock
 * Every export that changes the loaded archive holds an exclusive advisory lock on the
 * archive file for its whole run, and every export that reads it a shared one, so that two
 * programs never change one archive at the same time. A host that needs several calls to see
 * one unchanged archive (list, read, then replace) holds the lock across them. The exports'
 * own locking nests inside the host's in the same process: an export under the host's
 * exclusive lock does not wait for itself, and one that changes the archive under the host's
 * shared lock makes it exclusive for its run (the host's lock then stays exclusive until all
 * its calls are matched). The lock is advisory: programs that do not use it are not held back.
 *
 * The lock holds a file, not a name. Once a call has the lock, it makes sure that the
 * archive's path still names the file it locked (the same device and inode; on Windows the
 * same volume serial number and file index). When another program renamed a new file over the
 * archive while the call waited (an in-place rebuild, say), the call opens the path again and
 * takes the lock on the new file, within the same 10 seconds. When the host holds the lock and
 * the file at the path was replaced between its calls, the lock is on a file that is no longer
 * the archive: the next call that needs the archive, and the next HOSTARCHIVELOCK(), fail with
 * #POD_ERR_CHANGED and write nothing. A change is never written into a file that is no longer
 * the archive.
 *
 * Under the host's exclusive lock no other program can change the archive, so the exports
 * check its header and directory on disk once and rely on that check for the changes that
 * follow. The host's own writes to the archive through the library end that reliance:
 * FILEWRITESTRING(), FILESETSIZE(), FILESETTIME(), PODSAVEENTRY() or PODSAVEPIC() onto the
 * archive, by any path that reaches the file, make the next change check the disk again, so
 * that a change the host made by hand (an entry renamed) gives #POD_ERR_CHANGED as it would
 * without the lock, and is kept. Writes through the host's own file calls are not seen.
 * @{ */

/** Locks the loaded archive, or takes one more hold on a lock already held; waits up to 10
 * seconds for another program to let go.
 * \param exclusive nonzero for an exclusive lock (no other program reads or changes the
 *        archive meanwhile), 0 for a shared one (no other program changes it).
 * \returns 1 when the lock is held, or:
 * \retval POD_ERR_STATE no directory is loaded.
 * \retval POD_ERR_CHANGED the lock was not had within 10 seconds, or the lock held already is
 *         on a file that the archive's path no longer names (nothing more is held).
 *
 * The lock is released when every HOSTARCHIVELOCK() is matched by HOSTARCHIVEUNLOCK(), by
 * PODFREEDIR(), or by the end of the process (a kill too).
 */
PODKIT_API int16_t HOSTARCHIVELOCK(int16_t exclusive);

/** Takes one hold off the archive lock; the last one releases it.
 * \returns 1 when a lock was held (one hold fewer now), 0 otherwise.
 */
PODKIT_API int16_t HOSTARCHIVEUNLOCK(void);
/** @} */

/** \defgroup resulttext Result texts
 * @{ */

/** Gives a short English text for a result code, for a host to show: "file cannot be
 * opened" for #POD_ERR_OPEN, and so on (the texts are the comments of the \ref results
 * "result codes").
 * \param code a result code.
 * \returns a static text; "unknown result" for any value that is not a result code.
 */
PODKIT_API const char* HOSTRESULTTEXT(int32_t code);
/** @} */

/** \defgroup systemreason The system's reason
 * A result code says which step failed ("a read failed or delivered too little"); where the
 * step failed because the system refused a call (a full disk, a permission, a name that is
 * no file), the system's own reason says why. Every export clears it when it starts, and the
 * exports that reach files keep the reason of the system call that made them fail.
 * @{ */

/** Gives the system's reason for the last export's failure.
 * \returns errno on Linux (ENOSPC for a full disk, EACCES for a permission, ...), the value of
 *          GetLastError() on Windows (ERROR_DISK_FULL, ...), of the system call that made the
 *          last export fail; 0 when that export succeeded, or failed for a reason of its own (a
 *          range, a state, a file that is no archive, a fault injected with HOSTSETFAULT()).
 *          A host turns it into words with strerror() (Linux) or FormatMessage() (Windows).
 */
PODKIT_API int32_t HOSTLASTSYSTEMERROR(void);
/** @} */

/** \defgroup faults Fault injection
 * Makes one future call of a platform operation fail, so that a test can walk through every
 * failure path of a host or of the library: `after` calls of the operation still succeed, the
 * next one fails, and the operation works normally again after that.
 * @{ */
/** A memory allocation gives no block. */
#define HOST_FAULT_MEM_ALLOC 1
/** A memory lock gives a null address. */
#define HOST_FAULT_MEM_LOCK 2
/** Making a palette fails. */
#define HOST_FAULT_PALETTE_CREATE 3
/** Selecting a palette into a device context fails. */
#define HOST_FAULT_PALETTE_SELECT 4
/** Making a device bitmap fails. */
#define HOST_FAULT_DEVICE_BITMAP 5
/** A file cannot be opened. */
#define HOST_FAULT_FILE_OPEN 6
/** Positioning in a file fails. */
#define HOST_FAULT_FILE_POSITION 7
/** A read delivers nothing. */
#define HOST_FAULT_FILE_READ 8
/** A write stores nothing. */
#define HOST_FAULT_FILE_WRITE 9
/** A list box answers an add or insert with #LB_ERRSPACE. */
#define HOST_FAULT_LIST_ADD 10
/** Closing a file reports failure (the file is closed all the same). */
#define HOST_FAULT_FILE_CLOSE 11
/** Cutting or extending a file fails. */
#define HOST_FAULT_FILE_LENGTH 12
/** The file status query fails. */
#define HOST_FAULT_FILE_STATUS 13
/** Setting a file's time fails. */
#define HOST_FAULT_FILE_TIME 14
/** Flushing a file's buffer fails. */
#define HOST_FAULT_FILE_FLUSH 15
/** The archive lock is not had (the export gives #POD_ERR_CHANGED). */
#define HOST_FAULT_ARCHIVE_LOCK 16

/** Arms or clears a fault.
 * \param operation one of the HOST_FAULT_ values.
 * \param after the number of calls of the operation that still succeed before one fails;
 *        -1 clears a pending fault.
 * \returns 1, or 0 for an unknown operation.
 */
PODKIT_API int16_t HOSTSETFAULT(int16_t operation, int32_t after);
/** @} */

#ifdef __cplusplus
}
#endif

#endif
