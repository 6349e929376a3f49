/* podkit: the host API.
 *
 * A host on Linux makes the things it hands to the exports (memory blocks, list boxes, device
 * contexts) through these functions, and tests make platform operations fail through
 * HOSTSETFAULT. Handles are podkit_handle (podkit.h); 0 is never a valid handle.
 */
#ifndef PODKIT_HOST_H
#define PODKIT_HOST_H

#include <stdint.h>

#include "podkit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Memory blocks: the same movable blocks the library allocates for itself. A new block is all
 * zero; a size below 0 or above 64 MiB is refused. */
PODKIT_API podkit_handle
HOSTMEMALLOC(int32_t size);                        /* 0 when refused; size 0 gives an empty block */
PODKIT_API void* HOSTMEMLOCK(podkit_handle block); /* first byte, or null; locks nest */
PODKIT_API int16_t HOSTMEMUNLOCK(podkit_handle block); /* 1 when it was locked, else 0 */
PODKIT_API int16_t HOSTMEMFREE(podkit_handle block);   /* 1, or 0 for an unknown block */
PODKIT_API int32_t HOSTMEMCOUNT(void); /* blocks alive now, the library's included */

/* List box controls. On Windows the messages are the platform's own, spelt as <windows.h>
 * spells them so that either header may come first; HOSTSENDMESSAGE there also takes the 16-bit
 * values of the other branch. */
#if defined(_WIN32)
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
#define LB_ADDSTRING 0x401
#define LB_INSERTSTRING 0x402
#define LB_DELETESTRING 0x403
#define LB_RESETCONTENT 0x405
#define LB_GETTEXT 0x40A
#define LB_GETTEXTLEN 0x40B
#define LB_GETCOUNT 0x40C
#define LB_GETITEMDATA 0x41A
#define LB_SETITEMDATA 0x41B
#endif
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)

PODKIT_API podkit_handle
HOSTLISTCREATE(int16_t sorted); /* sorted != 0 keeps it sorted; 0 when refused */
PODKIT_API int16_t HOSTLISTDESTROY(podkit_handle list); /* 1, or 0 for an unknown handle */
PODKIT_API intptr_t HOSTSENDMESSAGE(podkit_handle list, uint16_t message, intptr_t wparam,
                                    intptr_t lparam);

/* Device contexts drawing on a true-colour surface. Pixels are 0x00RRGGBB. */
PODKIT_API podkit_handle HOSTDCCREATE(int16_t width,
                                      int16_t height); /* all black; 0 when refused */
PODKIT_API int16_t HOSTDCDESTROY(podkit_handle dc);
PODKIT_API int32_t HOSTDCGETPIXEL(podkit_handle dc, int16_t x,
                                  int16_t y);               /* -1 outside or unknown */
PODKIT_API const uint32_t* HOSTDCGETBITS(podkit_handle dc); /* width*height pixels, top row first */
PODKIT_API podkit_handle HOSTDCGETPALETTE(podkit_handle dc); /* the palette selected into it now */
PODKIT_API int32_t HOSTGDICOUNT(void); /* palettes, bitmaps and memory dcs alive now */

/* Sound. */
PODKIT_API int16_t HOSTSOUNDPLAYING(void); /* -1 while a sound plays, 0 otherwise */

/* Archive lock. Every export that changes the loaded archive holds an exclusive advisory lock
 * on the archive file for its whole run, every export that reads it a shared one, so that two
 * programs never change one archive at the same time. A host holds the lock across several
 * calls: HOSTARCHIVELOCK(0) shared, HOSTARCHIVELOCK(1) exclusive. The exports' own locking
 * nests inside the host's in the same process; an export that changes the archive under the
 * host's shared lock makes it exclusive for its run. Once exclusive, the host's lock stays so
 * until all its calls are matched. The lock is released when every HOSTARCHIVELOCK is matched
 * by HOSTARCHIVEUNLOCK, by PODFREEDIR, and by the process's end (a kill too). Programs that
 * do not use the library are not held back. */
PODKIT_API int16_t HOSTARCHIVELOCK(int16_t exclusive); /* 1; -4 no directory loaded; -24 not had
                                                          within 10 s */
PODKIT_API int16_t HOSTARCHIVEUNLOCK(void); /* 1 when a lock was held (one fewer now), else 0 */

/* Result texts. */
PODKIT_API const char* HOSTRESULTTEXT(int32_t code); /* "unknown result" for other values */

/* Fault injection: `after` calls of the operation still succeed, the next one fails, later
 * ones work again. after = -1 clears a pending fault. 1, or 0 for an unknown operation. */
#define HOST_FAULT_MEM_ALLOC 1
#define HOST_FAULT_MEM_LOCK 2
#define HOST_FAULT_PALETTE_CREATE 3
#define HOST_FAULT_PALETTE_SELECT 4
#define HOST_FAULT_DEVICE_BITMAP 5
#define HOST_FAULT_FILE_OPEN 6
#define HOST_FAULT_FILE_POSITION 7
#define HOST_FAULT_FILE_READ 8
#define HOST_FAULT_FILE_WRITE 9
#define HOST_FAULT_LIST_ADD 10
#define HOST_FAULT_FILE_CLOSE 11   /* closing reports failure; the stream is closed all the same */
#define HOST_FAULT_FILE_LENGTH 12  /* cutting or extending a file fails */
#define HOST_FAULT_FILE_STATUS 13  /* the file status query fails */
#define HOST_FAULT_FILE_TIME 14    /* setting a file's time fails */
#define HOST_FAULT_FILE_FLUSH 15   /* flushing a stream's buffer fails */
#define HOST_FAULT_ARCHIVE_LOCK 16 /* the archive lock is not had (-24) */
PODKIT_API int16_t HOSTSETFAULT(int16_t operation, int32_t after);

#ifdef __cplusplus
}
#endif

#endif
