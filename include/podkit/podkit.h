/* podkit: the library's exports.
 *
 * Every export is a plain C function over the library's single global state. Results are
 * 16-bit or 32-bit signed integers: failures are the negative result codes below, success is
 * 1, an index, a count or a byte total as each export documents. Predicates return -1 for
 * true and 0 for false. Calls must come one at a time.
 */
#ifndef PODKIT_PODKIT_H
#define PODKIT_PODKIT_H

#include <stdint.h>

#if defined(PODKIT_BUILDING) && !defined(_WIN32)
#define PODKIT_API __attribute__((visibility("default")))
#else
#define PODKIT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** The handle of a list box, a device context or a memory block: 16 bits on Linux, where the
 * library makes them itself; on Windows the platform's own pointer-sized handle (HWND, HDC,
 * HGLOBAL), so that a host passes its controls and device contexts directly. 0 is never a valid
 * handle. */
#if defined(_WIN32)
typedef uintptr_t podkit_handle;
#else
typedef uint16_t podkit_handle;
#endif

/** \defgroup results Result codes
 * The failures every export may report, as negative numbers. Each code's comment is also the
 * text HOSTRESULTTEXT() gives for it: the library's build takes its texts from these lines, so
 * the two cannot disagree. Which codes an export gives, and when, is listed with the export.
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

/* Sizes a host needs. */
#define POD_HEADER_SIZE 84        /* archive header */
#define POD_DIRENTRY_SIZE 40      /* one directory entry */
#define POD_MAX_ENTRIES 1024      /* largest entry count an archive may declare */
#define POD_NAME_SIZE 32          /* name field of a directory entry */
#define POD_BACKUP_RECORD_SIZE 20 /* record written in front of replacement data */
#define POD_PALETTE_SIZE 768      /* 256 colours of red, green, blue */
#define POD_BMP_HEADER_SIZE 1078  /* file header, info header and 256-colour table */
#define POD_MAX_TRANSFER 16777216 /* longest range one file transfer moves */
#define POD_MAX_OFFSET 67108864   /* furthest offset one file transfer starts at */
#define POD_SPLITDIR_SIZE 69      /* out buffer of DIRSPLITDIR */
#define POD_SPLITFILE_SIZE 13     /* out buffer of DIRSPLITFILE */
#define POD_SPLITROOT_SIZE 9      /* out buffer of DIRSPLITROOT */
#define POD_MAKEPATH_SIZE 83      /* out buffer of DIRMAKEPATH */

/* A backup record (POD_BACKUP_RECORD_SIZE bytes) begins with the magic and ends with the tag,
 * both little-endian. */
#define POD_BACKUP_MAGIC 0x24061968
#define POD_BACKUP_TAG 0x0666

/* Archive directory */
PODKIT_API int16_t PODINITDIR(const char* path);
PODKIT_API int16_t PODFREEDIR(void);
PODKIT_API int16_t PODGETDIRENTRY(int32_t* offset, int32_t* size, int16_t index);
PODKIT_API int16_t PODLISTDIR(podkit_handle sizes_list, podkit_handle names_list,
                              const char* dir_filter, const char* ext_filter);

/* Entry editing */
PODKIT_API int16_t PODSAVEENTRY(const char* path, int16_t index);
PODKIT_API int16_t PODREPLACEENTRYDTA(int16_t index, const void* data, int32_t length);
PODKIT_API int16_t PODREPLACEENTRY(const char* path, int16_t index);
PODKIT_API int16_t PODRESTOREENTRY(int16_t index);

/* Palette and pictures */
PODKIT_API int16_t PODSETPALETTE(int16_t index);
PODKIT_API int16_t PODSETMYPALETTE(const void* data);
PODKIT_API int16_t PODSHOWPIC(podkit_handle dc, int16_t* drawn_width, int16_t* drawn_height,
                              int16_t scale, int16_t index);
PODKIT_API int16_t PODSAVEPIC(const char* path, int16_t index);
PODKIT_API int16_t PODREPLACEENTRYPIC(const char* path, int16_t index);

/* Sound */
PODKIT_API int16_t PODSHOWWAV(int16_t index);
PODKIT_API int16_t SOUNDPLAYMEM(podkit_handle block);

/* Text */
PODKIT_API int16_t PODSHOWTEXT(podkit_handle list, int16_t index);
PODKIT_API int16_t LISTBLOADFROMSTRING(podkit_handle list, const char* text, int32_t length);
PODKIT_API int32_t LISTBSAVETOSTRING(podkit_handle list, char* out, int32_t capacity);

/* Files */
PODKIT_API int32_t FILEREADSTRING(void* buffer, int32_t offset, int32_t length, const char* path);
PODKIT_API int32_t FILEWRITESTRING(const void* buffer, int32_t offset, int32_t length,
                                   const char* path);
PODKIT_API int32_t FILEGETTIME(const char* path);
PODKIT_API int16_t FILESETTIME(const char* path, int32_t time);
PODKIT_API int16_t FILESETSIZE(const char* path, int32_t size);
PODKIT_API int32_t FILEGETSIZE(const char* path);

/* Paths */
PODKIT_API int16_t DIREXISTFILE(const char* path);
PODKIT_API int16_t DIREXISTDIR(const char* path);
PODKIT_API int16_t DIRSPLITDIR(char* out, const char* path);
PODKIT_API int16_t DIRSPLITFILE(char* out, const char* path);
PODKIT_API int16_t DIRSPLITROOT(char* out, const char* path);
PODKIT_API int16_t DIRMAKEPATH(char* out, const char* directory, const char* file_name);

/* Shell */
PODKIT_API int16_t EXECOPENFILE(const char* file, const char* directory);
PODKIT_API int16_t EXECOPENFILEEXT(const char* parameters, const char* directory,
                                   const char* extension);

/* Numbers */
PODKIT_API int16_t NUMGETCHAR(const void* data, int32_t index);
PODKIT_API int16_t NUMGETSHORT(const void* data, int32_t index);
PODKIT_API int32_t NUMGETLONG(const void* data, int32_t index);

/* Exit procedure */
PODKIT_API int16_t WEP(int16_t exit_kind);

#ifdef __cplusplus
}
#endif

#endif
