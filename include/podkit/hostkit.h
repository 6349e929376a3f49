/** \file hostkit.h
 * \brief The host kit's C interface: POD archives by handle, any number open at once, with
 * full entry names, lookup by the names users type, reads into the caller's buffers, changes,
 * history and verify findings (libpodkit-host.so, podkit-host.dll).
 *
 * The library's exports (podkit.h) work on one loaded directory with 8-character names. The
 * host kit sits above them and does what every host needs besides calling an export: it opens
 * archives by handle, reads each directory through the format's one description with its
 * full stored names, finds entries, reads them, and makes changes through the library's
 * exports under the archive's lock. Link it with `-lpodkit-host` (pkg-config `podkit-host`,
 * CMake target `podkit::host`); it links the library itself.
 *
 * Conventions that hold for every function:
 * - Results are int32_t: 0 or more for success (1, an index, a count or a byte total, as each
 *   function says), a negative \ref results "result code" of podkit.h for failure.
 *   podkit_error_text() then says what went wrong in one line (without the archive's name),
 *   podkit_system_error() gives the system's reason (errno; 0 when no system call refused).
 *   Nothing is ever printed.
 * - **A read never returns stale bytes.** Before it reads, and again after, a handle compares
 *   the file its path names now with the one it read (device and inode, length, modification
 *   time); when those moved it reads the header and directory again. When another program
 *   changed them, a read by index fails with #POD_ERR_CHANGED until podkit_reload(), and a
 *   read by name (podkit_read_named()) loads the archive again and looks the name up anew.
 * - Many handles may be open at once, also on one file. The library keeps one loaded
 *   directory; a handle loads its own file into it when a change or podkit_use() needs it,
 *   dropping another handle's. Calls must come one at a time (no thread locks are taken).
 * - Entry names are the stored bytes (up to 32, no NUL); lookup ignores letter case and takes
 *   '/' for '\\'. Entry indices count from 0 in directory order.
 */
#ifndef PODKIT_HOSTKIT_H
#define PODKIT_HOSTKIT_H

#include <stdint.h>

#include "podkit/podkit.h"

/** \cond internal */
#if defined(PODKIT_HOST_BUILDING) && !defined(_WIN32)
#define PODKIT_HOST_API __attribute__((visibility("default")))
#elif defined(PODKIT_HOST_BUILDING) && defined(_WIN32)
#define PODKIT_HOST_API __declspec(dllexport)
#else
#define PODKIT_HOST_API
#endif
/** \endcond */

#ifdef __cplusplus
extern "C" {
#endif

/** An open archive. Made by podkit_open(), given back by podkit_close(). */
typedef struct podkit_archive podkit_archive;

/** One directory entry as a handle read it. */
typedef struct podkit_entry {
    int32_t index;                /**< its index, counted from 0 */
    int32_t offset;               /**< where its data start, as stored */
    int32_t size;                 /**< how many bytes they hold, as stored */
    char name[POD_NAME_SIZE + 1]; /**< the full stored name, NUL-terminated */
} podkit_entry;

/** One replacement that PODRESTOREENTRY() (podkit_restore()) can undo, newest first. */
typedef struct podkit_replacement {
    int32_t record; /**< where its 20-byte backup record starts in the archive */
    int32_t offset; /**< where the entry's data were before it */
    int32_t size;   /**< and how many bytes they held */
    int32_t time;   /**< the archive's file time just before it, seconds since 1970 */
} podkit_replacement;

/** One finding of podkit_verify(). The texts stay valid until the next podkit_verify() or
 * podkit_close() of the handle. */
typedef struct podkit_finding {
    int32_t entry;    /**< the entry concerned, or -1 */
    int32_t other;    /**< an overlap's or a name twin's other entry, or -1 */
    const char* kind; /**< "head", "outside", "in-head", "beyond", "overlap", "chain", "trailer"
                           or "name-twin" */
    const char* text; /**< one line that says what was found (names escaped as podkit_printable()
                           does) */
} podkit_finding;

/** Opens the archive at \p path and reads its header and directory.
 * \param path the archive's path.
 * \param archive receives the handle, also on failure (so that podkit_error_text() can say
 *   why); null only when no memory was left for it.
 * \returns 1 on success, or:
 * \retval POD_ERR_OPEN the file cannot be opened or is not a regular file ("no such file or
 *   directory", "is a directory", "a pipe, not a regular file").
 * \retval POD_ERR_READ the file ends inside the header or the directory ("not a POD
 *   archive"), or a read failed.
 * \retval POD_ERR_INVALID the entry count is out of range ("not a POD archive").
 * \retval POD_ERR_MEMORY no memory for the handle.
 * Every handle is given back with podkit_close(), a failed one too. */
PODKIT_HOST_API int32_t podkit_open(const char* path, podkit_archive** archive);

/** Closes the handle: its file, and the library's directory and lock when it holds them.
 * \param archive the handle; null is ignored. */
PODKIT_HOST_API void podkit_close(podkit_archive* archive);

/** The text of the handle's last failure.
 * \param archive the handle.
 * \returns one line without the archive's name; "" after a success. Valid until the next call
 *   on the handle. */
PODKIT_HOST_API const char* podkit_error_text(const podkit_archive* archive);

/** The system's reason of the handle's last failure.
 * \param archive the handle.
 * \returns errno of the system call that refused, 0 when none did. */
PODKIT_HOST_API int32_t podkit_system_error(const podkit_archive* archive);

/** Whether the file on disk still holds what the handle read.
 * \param archive the handle.
 * \returns 1 when it does, or:
 * \retval POD_ERR_CHANGED another program changed the header or the directory (or removed
 *   the file); reads by index fail until podkit_reload(). */
PODKIT_HOST_API int32_t podkit_check(podkit_archive* archive);

/** Reads the header and directory again, from the file the path names now.
 * \param archive the handle.
 * \returns the entry count, or the failures of podkit_open(); #POD_ERR_STATE while the handle
 *   holds the archive's lock. */
PODKIT_HOST_API int32_t podkit_reload(podkit_archive* archive);

/** The path the handle was opened with.
 * \param archive the handle.
 * \returns the path as given, valid while the handle is open. */
PODKIT_HOST_API const char* podkit_path(const podkit_archive* archive);

/** The header's comment.
 * \param archive the handle.
 * \returns its bytes up to the first NUL, valid until the handle reads the archive again. */
PODKIT_HOST_API const char* podkit_comment(const podkit_archive* archive);

/** The number of entries.
 * \param archive the handle.
 * \returns 0 to #POD_MAX_ENTRIES (0 for a failed handle). */
PODKIT_HOST_API int32_t podkit_entry_count(const podkit_archive* archive);

/** One directory entry.
 * \param archive the handle.
 * \param index the entry's index.
 * \param entry receives its index, place and full name.
 * \returns 1, or #POD_ERR_RANGE for an index outside the directory. */
PODKIT_HOST_API int32_t podkit_entry_at(const podkit_archive* archive, int32_t index,
                                        podkit_entry* entry);

/** Finds one entry as users name entries, tried in this order: "@12" or "12" (the index; a
 * number beyond the last index is taken as a name), the full name ("art/sky.raw"), the one
 * entry whose file name (after the last '\\') it is ("sky.raw"), the one entry a shell-style
 * pattern matches ('?' and '*' within a folder, "**" across folders, "[A-Z]" sets).
 * \param archive the handle.
 * \param key the entry's name as the user gave it.
 * \returns the entry's index, or #POD_ERR_RANGE when none or several entries fit
 *   (podkit_error_text() says which, naming the candidates). */
PODKIT_HOST_API int32_t podkit_find(podkit_archive* archive, const char* key);

/** Every entry a key names: a pattern gives each entry it matches, in archive order; another
 * key the one entry podkit_find() gives.
 * \param archive the handle.
 * \param key a name or pattern.
 * \param indices receives up to \p capacity indices (may be null when \p capacity is 0).
 * \param capacity room in \p indices.
 * \returns how many entries the key names (more than \p capacity when \p indices was too
 *   short), or #POD_ERR_RANGE when it names none. */
PODKIT_HOST_API int32_t podkit_find_all(podkit_archive* archive, const char* key, int32_t* indices,
                                        int32_t capacity);

/** Reads bytes of an entry into the caller's buffer, after checking that the archive is
 * current.
 * \param archive the handle.
 * \param index the entry's index.
 * \param at where to start within the entry's data (0 for its first byte).
 * \param buffer receives the bytes.
 * \param length room in \p buffer; fewer bytes are read where the entry ends.
 * \returns the number of bytes read (0 at or beyond the entry's end), or:
 * \retval POD_ERR_CHANGED another program changed the archive; nothing was read.
 * \retval POD_ERR_RANGE an unknown index, a negative \p at or \p length, or a damaged entry
 *   (negative, larger than 16 MiB or starting beyond 64 MiB).
 * \retval POD_ERR_READ the archive ends inside the entry, or the read failed. */
PODKIT_HOST_API int32_t podkit_read(podkit_archive* archive, int32_t index, int32_t at,
                                    void* buffer, int32_t length);

/** podkit_read() of the entry a key names (as podkit_find() takes it). When another program
 * changed the archive, it is loaded again first and the key looked up in the new directory.
 * \param archive the handle.
 * \param key the entry's name as the user gave it.
 * \param at where to start within the entry's data.
 * \param buffer receives the bytes.
 * \param length room in \p buffer.
 * \param index receives the index of the entry read, or -1 (may be null).
 * \returns the number of bytes read, or the failures of podkit_find(), podkit_reload() and
 *   podkit_read(). */
PODKIT_HOST_API int32_t podkit_read_named(podkit_archive* archive, const char* key, int32_t at,
                                          void* buffer, int32_t length, int32_t* index);

/** Makes the library's loaded directory this handle's archive, for the library's exports that
 * work on it (PODSAVEPIC(), PODSHOWTEXT(), PODSHOWWAV(), ...). Another handle's directory is
 * freed.
 * \param archive the handle.
 * \returns the entry count, or PODINITDIR()'s failures, or:
 * \retval POD_ERR_STATE another handle holds the library's lock.
 * \retval POD_ERR_CHANGED the archive on disk changed since the handle read it, or the
 *   library found another directory than the handle holds: podkit_reload() first. */
PODKIT_HOST_API int32_t podkit_use(podkit_archive* archive);

/** Gives an entry new data from memory, as PODREPLACEENTRYDTA() does (undoably), under the
 * archive's exclusive lock and once the archive on disk is confirmed to be what the handle
 * read. The handle's directory is read again afterwards.
 * \param archive the handle.
 * \param index the entry's index.
 * \param data the new bytes (may be null when \p length is 0).
 * \param length their count.
 * \returns 1, or #POD_ERR_CHANGED (nothing written), #POD_ERR_RANGE, or the failures of
 *   PODREPLACEENTRYDTA(). */
PODKIT_HOST_API int32_t podkit_replace(podkit_archive* archive, int32_t index, const void* data,
                                       int32_t length);

/** podkit_replace() with a file's contents, as PODREPLACEENTRY() does.
 * \param archive the handle.
 * \param index the entry's index.
 * \param path the file whose bytes the entry gets.
 * \returns 1, or the failures of podkit_replace() and PODREPLACEENTRY(). */
PODKIT_HOST_API int32_t podkit_replace_from_file(podkit_archive* archive, int32_t index,
                                                 const char* path);

/** Replaces a raw picture entry with an 8-bit BMP file of its dimensions, its colours fitted
 * to the library's palette, as PODREPLACEENTRYPIC() does, under the same conditions as
 * podkit_replace().
 * \param archive the handle.
 * \param index the picture's index.
 * \param path the BMP file.
 * \returns 1, or the failures of podkit_replace() and PODREPLACEENTRYPIC(). */
PODKIT_HOST_API int32_t podkit_import_bmp(podkit_archive* archive, int32_t index, const char* path);

/** Replaces a raw picture entry with a picture file as the tool's import does: PNG of any
 * colour type or BMP of 1 to 32 bits, of the entry's width and height, its colours fitted to
 * \p palette (which becomes the library's palette), under the same conditions as
 * podkit_replace(); undoable with podkit_restore().
 * \param archive the handle.
 * \param index the picture's index.
 * \param path the PNG or BMP file, read whole before the archive is locked.
 * \param palette 768 bytes: red, green, blue of each of 256 colours.
 * \param dither nonzero to fit the colours with Floyd-Steinberg dithering; 0 keeps a picture's
 *   own colour table (256 colours or fewer) or takes each pixel's nearest palette colour.
 * \param how receives how the colours were fitted: 0 the picture's own table, 1 each pixel's
 *   nearest palette colour, 2 dithered; -1 on failure (may be null).
 * \returns 1, or:
 * \retval POD_ERR_OPEN the file cannot be read, is of another kind, or is damaged
 *   (podkit_error_text() says which).
 * \retval POD_ERR_DIMS the entry is no raw picture, or the file's dimensions differ from the
 *   entry's (podkit_error_text() names those that would fit).
 * \retval POD_ERR_RANGE an unknown index, or no palette.
 * and the failures of podkit_replace() and PODREPLACEENTRYPIC(). */
PODKIT_HOST_API int32_t podkit_import_picture(podkit_archive* archive, int32_t index,
                                              const char* path, const uint8_t* palette,
                                              int32_t dither, int32_t* how);

/** The width and height the library gives a raw picture entry (what PODSHOWPIC() draws at
 * scale 1; they depend on the entry's size alone). The library's directory becomes this
 * handle's, as with podkit_use().
 * \param archive the handle.
 * \param index the picture's index.
 * \param width receives its width, 0 on failure (may be null).
 * \param height receives its height: 0 for an entry of fewer than 320 bytes (may be null).
 * \returns 1, or the failures of podkit_use(), or:
 * \retval POD_ERR_RANGE an unknown index.
 * \retval POD_ERR_DIMS the entry is no raw picture (0 bytes, or more than 81,920). */
PODKIT_HOST_API int32_t podkit_picture_size(podkit_archive* archive, int32_t index, int32_t* width,
                                            int32_t* height);

/** Undoes the entry's last replacement, as PODRESTOREENTRY() does, under the same conditions
 * as podkit_replace().
 * \param archive the handle.
 * \param index the entry's index.
 * \returns 1 when it was restored, 0 when there was nothing to restore, or a failure of
 *   podkit_replace() or PODRESTOREENTRY(). */
PODKIT_HOST_API int32_t podkit_restore(podkit_archive* archive, int32_t index);

/** The entry's replacements that restore can undo, newest first, read from the archive now.
 * \param archive the handle.
 * \param index the entry's index.
 * \param steps receives up to \p capacity replacements (may be null when \p capacity is 0).
 * \param capacity room in \p steps.
 * \returns how many replacements restore can undo (more than \p capacity when \p steps was too
 *   short), or #POD_ERR_CHANGED, #POD_ERR_RANGE. Why restore would stop before the entry's
 *   first data is then podkit_history_problem(). */
PODKIT_HOST_API int32_t podkit_history(podkit_archive* archive, int32_t index,
                                       podkit_replacement* steps, int32_t capacity);

/** Why restore stops before the first data of the entry of the last podkit_history() call.
 * \param archive the handle.
 * \returns one line ("a damaged backup record ... at byte N", "a record of entry @3 stands in
 *   front: restore refuses it"), or "" when it does not stop early. */
PODKIT_HOST_API const char* podkit_history_problem(const podkit_archive* archive);

/** Checks the archive as the library will meet it: header and entry count, every entry inside
 * the file, overlaps, names alike but for letter case, every backup chain, bytes behind the
 * end of data.
 * \param archive the handle.
 * \returns the number of findings (0 when sound; each one with podkit_finding_at()), or
 *   #POD_ERR_CHANGED. */
PODKIT_HOST_API int32_t podkit_verify(podkit_archive* archive);

/** One finding of the last podkit_verify().
 * \param archive the handle.
 * \param number the finding's number, from 0.
 * \param finding receives it.
 * \returns 1, or #POD_ERR_RANGE for a number beyond the findings. */
PODKIT_HOST_API int32_t podkit_finding_at(const podkit_archive* archive, int32_t number,
                                          podkit_finding* finding);

/** Plans where extracting entries below a folder writes each one, as the tool's extract does,
 * before anything is written: each name cut into folders and a file name that stay below the
 * folder (a drive letter, leading separators and empty, "." and ".." parts dropped, control
 * bytes made '_'; a name of no parts becomes "entry-INDEX"), and two entries kept apart when
 * they would land on one file or where one needs a folder of the other's name (the one that
 * lost its name gets "~INDEX" behind its file name). The plan is kept with the handle until the
 * next podkit_extract_plan() or podkit_close(). \param archive the handle. \param key a name or
 * pattern, as podkit_find_all() takes it ("**" for every entry). \param fold_case nonzero for a
 * file system that ignores letter case (Windows): names alike but for ASCII letter case are then
 * kept apart too; 0 where letter case counts. \returns the number of targets (each with
 * podkit_extract_target_at()), in the order of the entries the key names, or: \retval POD_ERR_RANGE
 * the key names no entry (podkit_error_text() says why). \retval POD_ERR_MEMORY no memory for the
 * plan. */
PODKIT_HOST_API int32_t podkit_extract_plan(podkit_archive* archive, const char* key,
                                            int32_t fold_case);

/** One target of the last podkit_extract_plan().
 * \param archive the handle.
 * \param number the target's number, from 0.
 * \param index receives the index of the entry written there, or -1 (may be null).
 * \returns the path below the folder, its parts joined by '/' (folders, then the file name),
 *   valid until the next podkit_extract_plan() or podkit_close(); null for a number beyond
 *   the plan. */
PODKIT_HOST_API const char* podkit_extract_target_at(const podkit_archive* archive, int32_t number,
                                                     int32_t* index);

/** The bytes behind the end of the archive's data: a trailer that another program appended,
 * which the next change cuts.
 * \param archive the handle.
 * \returns their count, 0 when none. */
PODKIT_HOST_API int64_t podkit_trailer_length(const podkit_archive* archive);

/** The palette entry a raw picture is shown with unless the host picks one: the entry of 768
 * bytes named after the picture in its folder (.ACT or .PAL), else the only one of its
 * folder, else the archive's first.
 * \param archive the handle.
 * \param picture the picture's index.
 * \param reason receives why this one ("named after the picture", ...); may be null.
 * \returns the palette entry's index, or -1 when the archive has none (#POD_ERR_RANGE for an
 *   unknown picture). */
PODKIT_HOST_API int32_t podkit_palette_for(const podkit_archive* archive, int32_t picture,
                                           const char** reason);

/** A text as it may reach a terminal: control bytes and bytes that are not valid UTF-8 are
 * written as \\xNN.
 * \param text the text (NUL-terminated).
 * \param out receives the escaped text, NUL-terminated and cut to \p capacity - 1 bytes (may be
 *   null when \p capacity is 0).
 * \param capacity room in \p out.
 * \returns the escaped text's length without its NUL (more than \p capacity - 1 when cut). */
PODKIT_HOST_API int32_t podkit_printable(const char* text, char* out, int32_t capacity);

#ifdef __cplusplus
}
#endif

#endif
