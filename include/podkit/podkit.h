/** \file podkit.h
 * \brief podkit: the library's exports, for reading and editing POD game archives.
 *
 * A POD archive is one file holding many named entries: an 84-byte header (a 32-bit entry
 * count and an 80-byte comment), a directory of 40-byte entries (a 32-byte name, the data's
 * size and offset), and the entries' data. The library loads the directory of one archive at a
 * time (PODINITDIR() ... PODFREEDIR()) and works on its entries by index: it copies them out,
 * replaces their data (undoably: every replacement keeps a backup record in the archive, so
 * PODRESTOREENTRY() can step back one replacement at a time, also in a later session), shows
 * and exports raw 8-bit pictures through a 256-colour palette, imports BMP files into them,
 * plays sound entries and puts text entries into list boxes. Beside that it offers small file,
 * path, shell and number services.
 *
 * Conventions that hold for every export:
 * - Every export is a plain C function over the library's one global state. Calls must come
 *   one at a time (the library takes no thread locks); none keeps a file open between calls.
 * - Failures are the negative \ref results "result codes"; HOSTRESULTTEXT() (host.h) gives a
 *   text for each. Success is 1, an index, a count or a byte total, as each export says.
 *   Predicates return -1 for true and 0 for false. Nothing is ever printed or logged.
 * - Every path or text argument is copied into a 256-byte buffer before use: only its first
 *   255 characters count, and a longer one is cut silently. A null string counts as empty.
 *   Paths are used as given: a relative path is resolved against the current directory at
 *   every call.
 * - Entry indices count from 0 in directory order. Offsets and sizes are signed 32-bit values
 *   as stored in the archive: values of 2^31 and above read as negative.
 * - The exports that change the loaded archive (PODREPLACEENTRYDTA(), PODREPLACEENTRY(),
 *   PODRESTOREENTRY(), PODREPLACEENTRYPIC()) hold an exclusive advisory lock on the archive
 *   file for their whole run, and the exports that read it a shared one; a host can hold the
 *   lock across calls with HOSTARCHIVELOCK() (host.h). The lock holds the file that the
 *   archive's path names: an export that waited while another program renamed a new file over
 *   the archive locks the new one. An export that cannot have the lock within 10 seconds, that
 *   finds the archive changed on disk by another program since the directory was loaded, or
 *   whose lock (the host's) is on a file that the archive's path no longer names, fails with
 *   #POD_ERR_CHANGED and writes nothing.
 * - Handles of list boxes, device contexts and memory blocks are #podkit_handle values; on
 *   Linux a host makes them with the functions of host.h.
 */
#ifndef PODKIT_PODKIT_H
#define PODKIT_PODKIT_H

#include <stdint.h>

/** \cond internal */
#if defined(PODKIT_BUILDING) && !defined(_WIN32)
#define PODKIT_API __attribute__((visibility("default")))
#else
#define PODKIT_API
#endif
/** \endcond */

#ifdef __cplusplus
extern "C" {
#endif

/** The handle of a list box, a device context or a memory block: 16 bits on Linux, where the
 * library makes them itself (host.h); the platform's own pointer-sized handle (HWND, HDC,
 * HGLOBAL) on Windows, so that a host passes its controls and device contexts directly.
 * 0 is never a valid handle. */
#if defined(_WIN32)
typedef uintptr_t podkit_handle;
#else
typedef uint16_t podkit_handle;
#endif

/** \defgroup results Result codes
 * The failures the exports report, as negative numbers. Each code's comment is also the text
 * HOSTRESULTTEXT() gives for it: the library's build takes its texts from these lines, so the
 * two cannot disagree. Which codes an export gives, and when, is listed with the export.
 * @{ */
/** file cannot be opened */
#define POD_ERR_OPEN (-2)
/** memory or a drawing object cannot be allocated */
#define POD_ERR_MEMORY (-3)
/** wrong state (no directory loaded, a directory already loaded, or the image buffer busy) */
#define POD_ERR_STATE (-4)
/** memory block cannot be locked */
#define POD_ERR_LOCK (-6)
/** index or range out of bounds */
#define POD_ERR_RANGE (-10)
/** seek failed or picture data not completely written */
#define POD_ERR_SEEK (-20)
/** read failed or delivered too little */
#define POD_ERR_READ (-21)
/** entry count out of range, palette too short, backup record of another entry, or file to
 * measure cannot be opened */
#define POD_ERR_INVALID (-22)
/** directory entry or backup record cannot be written */
#define POD_ERR_WRITE (-23)
/** the archive was changed by another program; load it again */
#define POD_ERR_CHANGED (-24)
/** not a usable bitmap file */
#define POD_ERR_BITMAP (-30)
/** picture dimensions not acceptable */
#define POD_ERR_DIMS (-31)
/** pixel depth not supported */
#define POD_ERR_DEPTH (-32)
/** @} */

/** \defgroup sizes Sizes and limits
 * Sizes of the archive's parts, of the buffers the exports fill, and the limits of one file
 * transfer.
 * @{ */
/** Bytes of the archive header: the 32-bit entry count, then an 80-byte comment. */
#define POD_HEADER_SIZE 84
/** Bytes of one directory entry: 32 name bytes, the 32-bit size, the 32-bit offset. */
#define POD_DIRENTRY_SIZE 40
/** The largest entry count an archive may declare. */
#define POD_MAX_ENTRIES 1024
/** Bytes of a directory entry's name field; a name that fills it has no NUL. */
#define POD_NAME_SIZE 32
/** Bytes of the backup record written in front of replacement data. */
#define POD_BACKUP_RECORD_SIZE 20
/** Bytes of a palette: 256 colours of red, green, blue, one byte each. */
#define POD_PALETTE_SIZE 768
/** Bytes in front of the pixels of a BMP file that PODSAVEPIC() writes: file header, info
 * header and a 256-colour table. */
#define POD_BMP_HEADER_SIZE 1078
/** The longest range one file transfer moves (16 MiB); also the largest entry that can be
 * saved, replaced from a file, played or shown as text. */
#define POD_MAX_TRANSFER 16777216
/** The furthest offset one file transfer starts at (64 MiB). */
#define POD_MAX_OFFSET 67108864
/** Bytes the out buffer of DIRSPLITDIR() must hold. */
#define POD_SPLITDIR_SIZE 69
/** Bytes the out buffer of DIRSPLITFILE() must hold. */
#define POD_SPLITFILE_SIZE 13
/** Bytes the out buffer of DIRSPLITROOT() must hold. */
#define POD_SPLITROOT_SIZE 9
/** Bytes the out buffer of DIRMAKEPATH() must hold. */
#define POD_MAKEPATH_SIZE 83
/** @} */

/** \defgroup backup Backup record
 * Every replacement writes a backup record of #POD_BACKUP_RECORD_SIZE bytes directly in front
 * of the entry's new data, little-endian:
 *
 * | offset | size | field |
 * |---|---|---|
 * | 0 | 4 | #POD_BACKUP_MAGIC |
 * | 4 | 4 | the archive's file time just before the replacement (FILEGETTIME()) |
 * | 8 | 4 | the entry's former data offset |
 * | 12 | 4 | the entry's former size |
 * | 16 | 2 | the entry's index |
 * | 18 | 2 | #POD_BACKUP_TAG |
 *
 * An entry whose data have such a record in front of them (magic and tag in place) has been
 * replaced; following the former offsets from record to record gives its whole history,
 * newest first, which is what PODRESTOREENTRY() steps back through.
 * @{ */
/** The first 4 bytes of a backup record (bytes 68 19 06 24). */
#define POD_BACKUP_MAGIC 0x24061968
/** The last 2 bytes of a backup record (bytes 66 06). */
#define POD_BACKUP_TAG 0x0666
/** @} */

/** \defgroup directory Archive directory
 * Loading, freeing, reading and listing the directory of the one loaded archive.
 * @{ */

/** Loads the directory of the archive at \p path; until PODFREEDIR() the other POD exports
 * work on this archive. The header and every directory entry are read once and the file is
 * closed again; the path is remembered as given and opened anew by each later export.
 *
 * \param path the archive file (at most 255 characters count).
 * \returns the entry count, 0 to #POD_MAX_ENTRIES, on success, or:
 * \retval POD_ERR_STATE a directory is already loaded; it stays loaded and nothing changes.
 * \retval POD_ERR_OPEN the file cannot be opened for reading (a folder cannot either).
 * \retval POD_ERR_READ the file is shorter than the header, or a directory entry cannot be
 *         read whole.
 * \retval POD_ERR_INVALID the header's entry count is below 0 or above #POD_MAX_ENTRIES.
 * \retval POD_ERR_MEMORY no memory for the directory table.
 * \retval POD_ERR_LOCK the directory table's memory cannot be locked.
 * \retval POD_ERR_CHANGED the archive's lock was not had within 10 seconds.
 *
 * On every failure but #POD_ERR_STATE no directory is loaded, nothing is held, and another
 * PODINITDIR() may follow at once.
 */
PODKIT_API int16_t PODINITDIR(const char* path);

/** Discards the loaded directory, so that another archive can be loaded. A hold on the
 * archive's lock that the host took with HOSTARCHIVELOCK() ends too.
 *
 * \returns 1, or:
 * \retval POD_ERR_STATE no directory is loaded.
 */
PODKIT_API int16_t PODFREEDIR(void);

/** Gives an entry's data offset and size, from the directory in memory.
 *
 * \param[out] offset receives the offset of the entry's first data byte in the archive.
 * \param[out] size receives the entry's size in bytes.
 * \param index the entry, from 0.
 * \returns \p index on success, or:
 * \retval POD_ERR_STATE no directory is loaded.
 * \retval POD_ERR_RANGE \p index is below 0 or not below the entry count.
 * \retval POD_ERR_LOCK the directory table cannot be locked.
 *
 * The values are as stored; they are not checked against the file's length. On failure
 * neither out value is written.
 */
PODKIT_API int16_t PODGETDIRENTRY(int32_t* offset, int32_t* size, int16_t index);

/** Adds the loaded directory's entries, in directory order, to two list boxes, keeping those
 * whose directory and extension match the filters. For each kept entry the sizes list gets the
 * size as decimal text (item data: the entry's offset) and the names list a row of fixed
 * columns (item data: the entry's index): the name's first 8 characters filled to 8, a space,
 * the extension's first 3 characters filled to 3, two spaces, then the directory's first 15
 * characters, so a row is 14 to 29 characters long. Bytes below 0x20 or from 0x80 up in the
 * name and extension show as spaces. The lists are not emptied first.
 *
 * \param sizes_list the list box for sizes, or 0 for none.
 * \param names_list the list box for names, or 0 for none.
 * \param dir_filter keeps only entries in this directory, compared case-insensitively with
 *        the entry's directory part (`ART\` for `ART\SKY.RAW`; a backslash is added when
 *        missing; its first 19 characters count; the entry's side is cut to 15 characters).
 *        Empty or null keeps every directory.
 * \param ext_filter keeps only entries with this extension, without its dot (`RAW`; its first
 *        3 characters count; compared case-insensitively). Empty or null keeps every extension.
 * \returns the number of entries that matched the filters, or:
 * \retval POD_ERR_STATE no directory is loaded.
 * \retval POD_ERR_LOCK the directory table cannot be locked.
 *
 * A row that a list box has no room for is left out of both lists, so that their positions
 * stay aligned.
 */
PODKIT_API int16_t PODLISTDIR(podkit_handle sizes_list, podkit_handle names_list,
                              const char* dir_filter, const char* ext_filter);
/** @} */

/** \defgroup editing Entry editing
 * Copying an entry out, replacing its data, and undoing replacements. A replacement never
 * overwrites data in place: it appends a backup record (see \ref backup) and the new data
 * behind the archive's end of data (the furthest end of any entry's data, rounded up to a
 * multiple of 4), and only then points the directory entry at them.
 * @{ */

/** Writes an entry's bytes to a file: a missing file is created, an existing one is
 * overwritten and cut to the entry's size.
 *
 * \param path the file to write.
 * \param index the entry, from 0.
 * \returns 1 on success, or:
 * \retval POD_ERR_STATE no directory is loaded.
 * \retval POD_ERR_RANGE \p index is out of range, or the entry cannot be transferred: its size
 *         is 0 or above #POD_MAX_TRANSFER, or its offset beyond #POD_MAX_OFFSET.
 * \retval POD_ERR_LOCK the directory table or the working memory cannot be locked.
 * \retval POD_ERR_MEMORY no working memory for the entry.
 * \retval POD_ERR_OPEN the archive or the file cannot be opened.
 * \retval POD_ERR_SEEK positioning in the archive or the file fails.
 * \retval POD_ERR_READ the file did not receive all bytes, or could not be cut to the entry's
 *         size.
 * \retval POD_ERR_CHANGED the archive's lock was not had within 10 seconds.
 *
 * Where the archive ends inside the entry, the missing bytes are written as zeros. On failure
 * the file may have been created or partly written. The archive is never changed.
 */
PODKIT_API int16_t PODSAVEENTRY(const char* path, int16_t index);

/** Gives an entry new data from memory, or reserves zero-filled room for them. The backup
 * record and the data are appended behind the end of data; the entry then names the new data
 * and PODRESTOREENTRY() can bring the former data back.
 *
 * \param index the entry, from 0.
 * \param data \p length bytes of new data; or null to reserve: the archive is made to end
 *        with \p length zero bytes behind the record, for the caller to fill (for instance with
 *        FILEWRITESTRING() at the offset PODGETDIRENTRY() then gives).
 * \param length the new size: 1 to #POD_MAX_TRANSFER bytes with \p data; 0 or more when
 *        reserving.
 * \returns \p index on success (not 1), or:
 * \retval POD_ERR_STATE no directory is loaded.
 * \retval POD_ERR_RANGE \p index is out of range, or a reservation's \p length is negative,
 *         or its area (behind the record, which starts at the end of data rounded up to a
 *         multiple of 4) would end past 2^31 - 1 bytes, the largest length a signed 32-bit
 *         offset can reach. Such an area's offset would wrap round below the end of data, where
 *         the next replacement would write over it; the call writes nothing.
 * \retval POD_ERR_LOCK the directory table cannot be locked.
 * \retval POD_ERR_WRITE the backup record or the directory entry cannot be written (also when
 *         the record would start beyond #POD_MAX_OFFSET), or a reservation cannot set the
 *         archive's length.
 * \retval POD_ERR_READ the data cannot be written whole (also for a \p length of 0 or above
 *         #POD_MAX_TRANSFER with \p data), or the header and directory on disk cannot be read
 *         back to be checked, or the directory entry cannot be read whole.
 * \retval POD_ERR_CHANGED the archive was changed by another program since the directory was
 *         loaded, or its lock was not had within 10 seconds; nothing was written.
 *
 * On failure the entry still names its former data, on disk and in memory, and the archive is
 * cut back to the length it had before the call and gets its file time back (bytes it held
 * behind its end of data that the record or the data overwrote stay overwritten). A process
 * killed part way leaves at most the backup record and part of the data behind the end of
 * data, which belong to no entry: `podkit verify` names them an unfinished replacement, the
 * next replacement overwrites them and the next restore cuts them away.
 * HOSTLASTSYSTEMERROR() (host.h) gives the system's reason where a system call failed.
 */
PODKIT_API int16_t PODREPLACEENTRYDTA(int16_t index, const void* data, int32_t length);

/** Gives an entry the contents of a file as its new data, as PODREPLACEENTRYDTA() does with
 * memory: the backup record first, then the archive cut behind it, then the file's bytes, and
 * only when they are all written is the entry pointed at them.
 *
 * \param path the file whose bytes become the entry's data (1 to #POD_MAX_TRANSFER bytes).
 * \param index the entry, from 0.
 * \returns 1 on success, or, the file's own failures first (#POD_ERR_INVALID, then
 *          #POD_ERR_READ for its length, also where no directory is loaded):
 * \retval POD_ERR_STATE no directory is loaded.
 * \retval POD_ERR_RANGE \p index is out of range, or the file is empty or longer than
 *         #POD_MAX_TRANSFER.
 * \retval POD_ERR_LOCK the directory table or the working memory cannot be locked.
 * \retval POD_ERR_CHANGED the archive was changed by another program since the directory was
 *         loaded, or its lock was not had within 10 seconds; nothing was written.
 * \retval POD_ERR_INVALID the file cannot be opened.
 * \retval POD_ERR_READ the file's length cannot be had (or is 2 GiB or more); the header and
 *         directory on disk cannot be read back to be checked; the file's bytes did not all
 *         reach the archive; or the directory entry cannot be read whole.
 * \retval POD_ERR_MEMORY no working memory for the file.
 * \retval POD_ERR_OPEN the file or the archive cannot be opened.
 * \retval POD_ERR_SEEK positioning in the file or the archive fails.
 * \retval POD_ERR_WRITE the backup record or the directory entry cannot be written (also when
 *         the record would start beyond #POD_MAX_OFFSET), or the archive's length cannot be
 *         set.
 *
 * On failure the entry still names its former data, and the archive is cut back to the length
 * it had before the call and gets its file time back. A process killed part way leaves the
 * entry at its former data too, with at most the backup record and part of the file's bytes
 * behind the end of data, which belong to no entry: `podkit verify` names them an unfinished
 * replacement, the next replacement overwrites them and the next restore cuts them away.
 * HOSTLASTSYSTEMERROR() (host.h) gives the system's reason where a system call failed.
 */
PODKIT_API int16_t PODREPLACEENTRY(const char* path, int16_t index);

/** Undoes the last replacement of an entry: the entry names the data it had before, the
 * archive is cut to its end of data and gets back the file time it had before that
 * replacement. Called again, it steps back one replacement further, until the entry holds its
 * first data.
 *
 * \param index the entry, from 0.
 * \returns 1 when the entry was restored, 0 when there is nothing to restore (no backup record
 *          stands in front of its data; nothing changes), or:
 * \retval POD_ERR_STATE no directory is loaded.
 * \retval POD_ERR_RANGE \p index is out of range.
 * \retval POD_ERR_LOCK the directory table cannot be locked.
 * \retval POD_ERR_READ the 20 bytes in front of the entry's data cannot be read (for instance
 *         when its offset is below 20), the header and directory on disk cannot be read back
 *         to be checked, or the entry's directory entry cannot be read whole.
 * \retval POD_ERR_INVALID the backup record in front of the data names another entry; nothing
 *         changes.
 * \retval POD_ERR_WRITE the directory entry cannot be written; nothing changes.
 * \retval POD_ERR_CHANGED the archive was changed by another program since the directory was
 *         loaded, or its lock was not had within 10 seconds; nothing was written.
 */
PODKIT_API int16_t PODRESTOREENTRY(int16_t index);
/** @} */

/** \defgroup pictures Palette and pictures
 * A raw picture entry holds one byte per pixel, an index into the palette, rows top first, no
 * header. Its dimensions follow from its size: 4096 bytes are 64 x 64, 4160 are 64 x 65,
 * 27648 are 256 x 108, 65536 are 256 x 256; any other size from 1 to 81920 is 320 pixels wide
 * with size / 320 rows (64000 bytes are 320 x 200). The palette holds 256 colours of red,
 * green and blue, one byte each, used unchanged; it starts all black and stays as set, across
 * archives, until it is set again.
 * @{ */

/** Sets the palette from the first #POD_PALETTE_SIZE bytes of an entry.
 *
 * \param index the palette entry, from 0.
 * \returns #POD_PALETTE_SIZE (768) when the palette was set; 0 when the archive ended inside
 *          the entry's first 768 bytes (the palette then holds the bytes that arrived, then its
 *          former colours); or:
 * \retval POD_ERR_STATE no directory is loaded.
 * \retval POD_ERR_RANGE \p index is out of range, or the entry's offset lies beyond
 *         #POD_MAX_OFFSET.
 * \retval POD_ERR_LOCK the directory table cannot be locked.
 * \retval POD_ERR_INVALID the entry is shorter than 768 bytes.
 * \retval POD_ERR_OPEN the archive cannot be opened.
 * \retval POD_ERR_SEEK positioning in the archive fails.
 * \retval POD_ERR_CHANGED the archive's lock was not had within 10 seconds.
 *
 * On every negative result the palette is unchanged.
 */
PODKIT_API int16_t PODSETPALETTE(int16_t index);

/** Sets the palette from the host's memory.
 *
 * \param data #POD_PALETTE_SIZE bytes: red, green, blue for colours 0 to 255. Null leaves the
 *        palette as it is.
 * \returns 1; there is no failure.
 */
PODKIT_API int16_t PODSETMYPALETTE(const void* data);

/** Draws a raw picture entry on a device context, enlarged by a whole factor, with its top
 * left corner at (0, 0): each pixel in its palette colour, drawing clipped to the surface. The
 * device context's selected palette is the same afterwards.
 *
 * \param dc the device context to draw on (HOSTDCCREATE() on Linux).
 * \param[out] drawn_width receives width x \p scale (16-bit, wrapping); may be null.
 * \param[out] drawn_height receives height x \p scale (16-bit, wrapping); may be null.
 * \param scale the enlargement; 0 draws nothing and succeeds.
 * \param index the picture entry, from 0.
 * \returns 1 on success, or:
 * \retval POD_ERR_STATE no directory is loaded, or the device bitmap cannot be made.
 * \retval POD_ERR_RANGE \p index is out of range, or the entry's offset lies beyond
 *         #POD_MAX_OFFSET.
 * \retval POD_ERR_LOCK the directory table or working memory cannot be locked.
 * \retval POD_ERR_DIMS the entry's size is 0 or above 81920 bytes.
 * \retval POD_ERR_MEMORY no memory, or the palette cannot be made or selected into \p dc
 *         (also for an unknown \p dc).
 * \retval POD_ERR_OPEN the archive cannot be opened.
 * \retval POD_ERR_SEEK positioning in the archive fails.
 * \retval POD_ERR_READ the archive ends inside the entry.
 * \retval POD_ERR_CHANGED the archive's lock was not had within 10 seconds.
 *
 * The out values are written only on success. Every failure leaves nothing drawn and nothing
 * held.
 */
PODKIT_API int16_t PODSHOWPIC(podkit_handle dc, int16_t* drawn_width, int16_t* drawn_height,
                              int16_t scale, int16_t index);

/** Saves a raw picture entry as an uncompressed 8-bit BMP file: #POD_BMP_HEADER_SIZE bytes of
 * head (its colour table is the palette, each colour as blue, green, red, 0), then the rows,
 * bottom row first. A missing file is created, an existing one replaced.
 *
 * \param path the BMP file to write.
 * \param index the picture entry, from 0.
 * \returns 1 on success, or:
 * \retval POD_ERR_STATE no directory is loaded.
 * \retval POD_ERR_RANGE \p index is out of range, or the entry's offset lies beyond
 *         #POD_MAX_OFFSET.
 * \retval POD_ERR_LOCK the directory table or working memory cannot be locked.
 * \retval POD_ERR_DIMS the entry's size is 0 or above 81920 bytes.
 * \retval POD_ERR_MEMORY no working memory.
 * \retval POD_ERR_OPEN the archive or the BMP file cannot be opened.
 * \retval POD_ERR_SEEK positioning in the archive fails, or the BMP file was not written
 *         whole (a full disk, say); the file is then incomplete.
 * \retval POD_ERR_READ the archive ends inside the entry.
 * \retval POD_ERR_CHANGED the archive's lock was not had within 10 seconds.
 */
PODKIT_API int16_t PODSAVEPIC(const char* path, int16_t index);

/** Replaces the pixels of a raw picture entry with those of an 8-bit BMP file of the same
 * dimensions, each colour of the file's table fitted to the nearest palette colour (smallest
 * sum of the red, green and blue differences; a colour the palette holds at its own index
 * keeps that index, so a picture saved with PODSAVEPIC() comes back byte for byte). The entry
 * keeps its size; the replacement is undoable as with PODREPLACEENTRYDTA().
 *
 * \param path the BMP file: "BM", a 40-byte info header, width 1 to 512, height 1 to 256
 *        (rows bottom first), 8 bits per pixel, uncompressed, a full 256-colour table.
 * \param index the picture entry, from 0.
 * \returns 1 on success, or:
 * \retval POD_ERR_STATE no directory is loaded.
 * \retval POD_ERR_RANGE \p index is out of range.
 * \retval POD_ERR_LOCK the directory table or working memory cannot be locked.
 * \retval POD_ERR_OPEN the BMP file or the archive cannot be opened.
 * \retval POD_ERR_BITMAP the file is not a usable BMP file (head, compression, colour table).
 * \retval POD_ERR_DIMS the file's width or height is out of bounds, or differs from the
 *         entry's dimensions.
 * \retval POD_ERR_DEPTH the file does not have 8 bits per pixel.
 * \retval POD_ERR_READ the file ends inside its pixel rows; or the header and directory on
 *         disk cannot be read back to be checked, or the directory entry cannot be read whole.
 * \retval POD_ERR_SEEK the pixels did not all reach the archive.
 * \retval POD_ERR_MEMORY no working memory.
 * \retval POD_ERR_WRITE the backup record or the directory entry cannot be written, or the
 *         archive's length cannot be set.
 * \retval POD_ERR_CHANGED the archive was changed by another program since the directory was
 *         loaded, or its lock was not had within 10 seconds; nothing was written.
 *
 * The pixel rows are read from the file's bfOffBits, or from byte 1078 (behind the colour
 * table) where the file cannot be positioned there. The file is read, checked, fitted to the
 * entry and to the palette before the archive is touched; then the pixels take the road of
 * PODREPLACEENTRY(): the backup record, the archive cut behind it, the pixels, and only then
 * the entry. On failure the entry still names its former picture, on disk and in memory, and
 * the archive is cut back to the length it had before the call and gets its file time back;
 * a process killed part way leaves the entry at its former picture too. The palette is not
 * changed.
 */
PODKIT_API int16_t PODREPLACEENTRYPIC(const char* path, int16_t index);
/** @} */

/** \defgroup sound Sound
 * Sounds are complete WAVE file images in memory, played in the background, one at a time: a
 * new sound stops the one before it. HOSTSOUNDPLAYING() (host.h) tells whether one plays.
 * @{ */

/** Starts playing a sound entry (a WAVE file image) and returns at once. The library frees the
 * memory it read the entry into when the sound has ended or was stopped.
 *
 * \param index the sound entry, from 0.
 * \returns -1 when the sound started; 0 when it did not (not a playable sound, or no audio
 *          device); or:
 * \retval POD_ERR_STATE no directory is loaded.
 * \retval POD_ERR_RANGE \p index is out of range, or the entry's size is 0 or above
 *         #POD_MAX_TRANSFER, or its offset beyond #POD_MAX_OFFSET.
 * \retval POD_ERR_LOCK the directory table or working memory cannot be locked.
 * \retval POD_ERR_MEMORY no memory for the entry.
 * \retval POD_ERR_OPEN the archive cannot be opened.
 * \retval POD_ERR_SEEK positioning in the archive fails.
 * \retval POD_ERR_CHANGED the archive's lock was not had within 10 seconds.
 *
 * A sound already playing is stopped by every call that gets as far as starting the new one.
 */
PODKIT_API int16_t PODSHOWWAV(int16_t index);

/** Starts playing the WAVE file image in a memory block of the host and returns at once.
 * The sound is decoded during the call: the block stays the host's and may be changed or
 * freed as soon as the call returns.
 *
 * \param block a memory block holding a complete WAVE file (HOSTMEMALLOC() on Linux); a block
 *        the host keeps locked can be played too.
 * \returns -1 when the sound started; 0 when it did not (an unknown block, a block that cannot
 *          be locked, bytes that are not a playable sound, no audio device).
 */
PODKIT_API int16_t SOUNDPLAYMEM(podkit_handle block);
/** @} */

/** \defgroup text Text
 * Text passes between entries, host memory and list boxes line by line. A line is a run of
 * tabs and bytes from 0x20 up; every other byte (CR, LF, NUL, ...) ends a line, and empty
 * lines are dropped. A line longer than 255 characters keeps its first 255.
 * @{ */

/** Empties a list box and fills it with the lines of a text entry, in order (also in a sorted
 * list box).
 *
 * \param list the list box.
 * \param index the text entry, from 0.
 * \returns the number of lines put in the list, or:
 * \retval POD_ERR_STATE no directory is loaded.
 * \retval POD_ERR_RANGE \p index is out of range, or the entry's size is 0 or above
 *         #POD_MAX_TRANSFER, or its offset beyond #POD_MAX_OFFSET.
 * \retval POD_ERR_LOCK the directory table or working memory cannot be locked.
 * \retval POD_ERR_MEMORY no memory for the entry.
 * \retval POD_ERR_OPEN the archive cannot be opened.
 * \retval POD_ERR_SEEK positioning in the archive fails.
 * \retval POD_ERR_CHANGED the archive's lock was not had within 10 seconds.
 *
 * An entry of more than 32767 lines puts all of them in the list and gives 32767: a larger
 * count would not fit the 16-bit result, and wrapped round it would read as a result code.
 * On failure the list box is as it was.
 */
PODKIT_API int16_t PODSHOWTEXT(podkit_handle list, int16_t index);

/** Empties a list box and fills it with the lines of a text in the host's memory, in order.
 *
 * \param list the list box.
 * \param text \p length bytes of text (need not end with a NUL); null empties the list only.
 * \param length the number of bytes of \p text; 0 or less empties the list only.
 * \returns the number of lines put in the list; there is no failure. A text of more than
 *          32767 lines puts all of them in the list and gives 32767: a larger count would not
 *          fit the 16-bit result, and wrapped round it would read as a result code.
 */
PODKIT_API int16_t LISTBLOADFROMSTRING(podkit_handle list, const char* text, int32_t length);

/** Writes the items of a list box into a text, each followed by CR LF, and ends it with a NUL.
 *
 * \param list the list box.
 * \param[out] out the text buffer of \p capacity bytes.
 * \param capacity the size of \p out in bytes. Items are written while an item, its CR LF and
 *        the NUL still fit; the first item that does not fit ends the text.
 * \returns the number of bytes written before the NUL, or:
 * \retval POD_ERR_RANGE \p capacity is below 1 or \p out is null; or the list is empty,
 *         unknown, or holds more than 32768 items (\p out then holds an empty text).
 *
 * Items longer than 255 characters, and items that cannot be read, are passed over.
 */
PODKIT_API int32_t LISTBSAVETOSTRING(podkit_handle list, char* out, int32_t capacity);
/** @} */

/** \defgroup files Files
 * Byte ranges, times and lengths of any file. A transfer moves its range in chunks of 16384
 * bytes and counts only whole chunks: its result is the byte count (a multiple of 16384 when
 * short of \p length) or a negative code, never both.
 * @{ */

/** Reads a byte range of a file into the host's buffer.
 *
 * \param[out] buffer receives the bytes; at least \p length bytes.
 * \param offset where the range starts in the file, 0 to #POD_MAX_OFFSET.
 * \param length the range's length, 1 to #POD_MAX_TRANSFER.
 * \param path the file.
 * \returns the number of bytes read: \p length, or fewer (a multiple of 16384) when the file
 *          ends inside the range, in which case the bytes up to the file's end are in
 *          \p buffer all the same; or:
 * \retval POD_ERR_RANGE \p offset or \p length is outside its bounds; nothing was read.
 * \retval POD_ERR_OPEN the file cannot be opened for reading.
 * \retval POD_ERR_SEEK the file cannot be positioned at \p offset.
 */
PODKIT_API int32_t FILEREADSTRING(void* buffer, int32_t offset, int32_t length, const char* path);

/** Writes the host's bytes into a byte range of a file. An existing file keeps its other
 * bytes (and grows when the range reaches past its end); a missing file is created, and then
 * the bytes go to its start, whatever \p offset says.
 *
 * \param buffer the bytes to write; at least \p length bytes.
 * \param offset where the range starts in the file, 0 to #POD_MAX_OFFSET.
 * \param length the range's length, 1 to #POD_MAX_TRANSFER.
 * \param path the file.
 * \returns the number of bytes that reached the system: \p length, or fewer (a multiple of
 *          16384) when the device refused some (a full disk), or 0 when closing the file
 *          reported a failure (which bytes it holds is then unknown); or:
 * \retval POD_ERR_RANGE \p offset or \p length is outside its bounds; nothing was written.
 * \retval POD_ERR_OPEN the file can neither be opened for update nor created.
 * \retval POD_ERR_SEEK the file cannot be positioned at \p offset.
 *
 * Part of a chunk that failed may have reached the file. A write onto the loaded archive
 * (under any name of it) counts as another program's change to the exports that follow, also
 * under the host's exclusive lock; so do FILESETSIZE() and FILESETTIME() of it.
 */
PODKIT_API int32_t FILEWRITESTRING(const void* buffer, int32_t offset, int32_t length,
                                   const char* path);

/** Gives a file's modification time.
 *
 * \param path the file.
 * \returns seconds since 1970-01-01 00:00:00 UTC, as 32 bits; -1 when the file cannot be
 *          examined.
 */
PODKIT_API int32_t FILEGETTIME(const char* path);

/** Sets a file's access and modification times.
 *
 * \param path the file.
 * \param time seconds since 1970-01-01 00:00:00 UTC, as FILEGETTIME() gives them.
 * \returns 0 when the times were set, -1 when not (note: not the usual -1 for true).
 */
PODKIT_API int16_t FILESETTIME(const char* path, int32_t time);

/** Cuts or extends a file to a length; an extension is filled with zero bytes.
 *
 * \param path the file; it must exist.
 * \param size the new length in bytes.
 * \returns -1 when the file could be opened for update, 0 when not (nothing is created).
 *          Whether the length changed is not reported: FILEGETSIZE() tells.
 */
PODKIT_API int16_t FILESETSIZE(const char* path, int32_t size);

/** Gives a file's length.
 *
 * \param path the file.
 * \returns the length in bytes, or:
 * \retval POD_ERR_INVALID the file cannot be opened for reading (not #POD_ERR_OPEN).
 * \retval POD_ERR_READ the length cannot be had, or is 2 GiB or more.
 */
PODKIT_API int32_t FILEGETSIZE(const char* path);
/** @} */

/** \defgroup paths Paths
 * Tests of paths and the split and join of DOS-style paths (`C:\GAME\ART\SKY.RAW`: drive
 * `C:`, directory `\GAME\ART\`, name `SKY` of at most 8 characters, extension `.RAW` of at
 * most 3 after the dot). Backslashes and slashes both separate; nothing is checked against
 * the file system but by the two tests. A part that the path lacks gives an empty text.
 * @{ */

/** Tells whether a path names an existing regular file.
 * \param path the path.
 * \returns -1 when it does, 0 when not (also for a folder or a path that cannot be examined).
 */
PODKIT_API int16_t DIREXISTFILE(const char* path);

/** Tells whether a path names an existing folder.
 * \param path the path.
 * \returns -1 when it does, 0 when not (also for a file or a path that cannot be examined).
 */
PODKIT_API int16_t DIREXISTDIR(const char* path);

/** Gives a path's drive and directory, with the directory's trailing separator:
 * `C:\GAME\ART\` for `C:\GAME\ART\SKY.RAW`.
 * \param[out] out receives the text; at least #POD_SPLITDIR_SIZE (69) bytes. Null: only the
 *        length is given.
 * \param path the path.
 * \returns the length of the text, 0 to 68.
 */
PODKIT_API int16_t DIRSPLITDIR(char* out, const char* path);

/** Gives a path's file name with its extension: `SKY.RAW` for `C:\GAME\ART\SKY.RAW`; a longer
 * name keeps its first 8 characters and a longer extension its first 3.
 * \param[out] out receives the text; at least #POD_SPLITFILE_SIZE (13) bytes. Null: only the
 *        length is given.
 * \param path the path.
 * \returns the length of the text, 0 to 12.
 */
PODKIT_API int16_t DIRSPLITFILE(char* out, const char* path);

/** Gives a path's bare name, without directory and extension: `SKY` for
 * `C:\GAME\ART\SKY.RAW`; at most 8 characters.
 * \param[out] out receives the text; at least #POD_SPLITROOT_SIZE (9) bytes. Null: only the
 *        length is given.
 * \param path the path.
 * \returns the length of the text, 0 to 8.
 */
PODKIT_API int16_t DIRSPLITROOT(char* out, const char* path);

/** Joins a directory and a file name: the directory (its first 68 characters), a backslash
 * unless it is empty or already ends in a backslash or slash, then the file name (its first
 * 13 characters). `C:\GAME` and `SKY.RAW` give `C:\GAME\SKY.RAW`.
 * \param[out] out receives the text; at least #POD_MAKEPATH_SIZE (83) bytes. Null: only the
 *        length is given.
 * \param directory the directory, taken as plain text.
 * \param file_name the file name with its extension.
 * \returns the length of the text, 0 to 82.
 */
PODKIT_API int16_t DIRMAKEPATH(char* out, const char* directory, const char* file_name);
/** @} */

/** \defgroup shell Shell
 * Opening files and starting programs, without waiting for them. Nothing is ever handed to a
 * command interpreter: a program is started directly, with its parameters split into words
 * (blanks separate words, double quotes group them, nothing is expanded).
 * @{ */

/** Opens a file in a working directory: an executable file is started; any other file is
 * handed to the opener program (the environment's PODKIT_OPENER, split into words as
 * parameters are; default xdg-open).
 *
 * \param file the file or program. A name without a slash is a file of \p directory when
 *        one of that name is there, else a program in PATH; any other relative path is taken
 *        from \p directory.
 * \param directory the working directory; null or empty for the current one.
 * \returns -1 when the program was started, 0 when not (no such file or folder, no opener,
 *          the system refused).
 */
PODKIT_API int16_t EXECOPENFILE(const char* file, const char* directory);

/** Starts the program registered for an extension, with the host's parameters. The program
 * comes from the "Extensions" section of the profile file (the environment's PODKIT_PROFILE,
 * else $XDG_CONFIG_HOME/podkit/profile.ini, else ~/.config/podkit/profile.ini; INI syntax,
 * case-insensitive names): the value under the key of the extension's first 3 characters, up
 * to its first blank, control byte or byte from 0x80 up. Values shorter than 5 characters do
 * not count.
 *
 * \param parameters the program's parameters (split into words); null for none.
 * \param directory the working directory; null or empty for the current one.
 * \param extension the extension without its dot (`RAW`; given as `.RAW` the key would be
 *        `.RA`).
 * \returns -1 when the program was started, 0 when not (no registered program, or it could
 *          not be started). A program name without a slash is looked for in PATH first, then
 *          in \p directory.
 */
PODKIT_API int16_t EXECOPENFILEEXT(const char* parameters, const char* directory,
                                   const char* extension);
/** @} */

/** \defgroup numbers Numbers
 * Unsigned little-endian numbers read from the host's bytes. Only the low 16 bits of the
 * position count, and each further byte's position wraps at 65536 too (a read at 65535 takes
 * its second byte from position 0). Nothing is checked: every byte read must lie inside
 * \p data.
 * @{ */

/** Reads one byte.
 * \param data the bytes.
 * \param index the byte's position.
 * \returns the byte, 0 to 255.
 */
PODKIT_API int16_t NUMGETCHAR(const void* data, int32_t index);

/** Reads a 16-bit number, low byte first.
 * \param data the bytes.
 * \param index the position of its first byte.
 * \returns its 16 bits; taken as signed, 0x8000 to 0xFFFF read as -32768 to -1.
 */
PODKIT_API int16_t NUMGETSHORT(const void* data, int32_t index);

/** Reads a 32-bit number, low byte first.
 * \param data the bytes.
 * \param index the position of its first byte.
 * \returns its 32 bits; taken as signed, values of 2^31 and above read as negative.
 */
PODKIT_API int32_t NUMGETLONG(const void* data, int32_t index);
/** @} */

/** \defgroup exit Exit procedure
 * @{ */

/** The library's exit procedure, kept for hosts that call it; it does nothing.
 * \param exit_kind not used.
 * \returns 1.
 */
PODKIT_API int16_t WEP(int16_t exit_kind);
/** @} */

#ifdef __cplusplus
}
#endif

#endif
