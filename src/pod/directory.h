// The loaded archive: the directory table built by PODINITDIR and the state around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "frame/frame.h"
#include "podkit/podkit.h"

namespace pod {

// One directory entry as the library keeps it in memory.
struct DirRecord {
    int32_t offset;      // as stored
    int32_t size;        // as stored
    char name[10];       // name part, at most 9 characters
    char extension[4];   // extension without its dot, at most 3 characters
    char directory[16];  // directory part with its separator, at most 15 characters
};

extern int16_t g_dir_loaded;                      // 1 while a directory table is loaded
extern int16_t g_entry_count;                     // records in the table
extern char g_archive_path[frame::kScratchSize];  // the path given to PODINITDIR
extern uint8_t g_header[POD_HEADER_SIZE];         // the archive header as last read
// The directory entries as the file held them at the load, with the library's own updates
// since: what the archive on disk must still hold before the library changes it. The spare
// bytes behind the last entry let the load read any part of a name as 16 bytes.
constexpr int32_t kEntriesSpare = 16;
extern uint8_t g_entries[POD_MAX_ENTRIES * POD_DIRENTRY_SIZE + kEntriesSpare];

}  // namespace pod

// The address of record 0 with the table locked; null when no directory is loaded, the table
// is locked already or the lock fails. Every user gives it back with PODUNLOCKDIR.
pod::DirRecord* PODLOCKDIR();

// Unlocks the table when it is locked; otherwise does nothing.
void PODUNLOCKDIR();

// 1 when the archive's header and directory on disk are still what the table holds (the
// library's own updates included); -24 when another program changed them (or cut the archive
// inside them); -21 when they cannot be read; -4 when no directory is loaded. Read through
// `archive` when the caller has the archive open already (unbuffered), else opened by path.
int16_t PODCHECKDIR(std::FILE* archive = nullptr);
