// An open archive as every host uses it: the file, its header and directory with full names
// (read through the format code of src/pod), entry lookup, reading entries into the host's
// buffers, and the changes the library's exports make. Any number of Archives may be open at
// once; the library keeps one loaded directory, and an Archive loads its own file into it
// when it needs an export (use_library), dropping another Archive's.
//
// A read never returns stale bytes. Before it reads (and again after), an Archive compares
// the file that its path names now with the one it read (device and inode, length, time);
// when those moved it reads the header and directory again. When they are still what it
// holds, nothing is lost; when not, a read by index fails with POD_ERR_CHANGED until
// reload(), and a read by a name reloads and looks the name up again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hostkit/entry_lookup.h"
#include "hostkit/file.h"
#include "hostkit/picture_import.h"
#include "hostkit/status.h"
#include "pod/survey.h"

namespace hostkit {

// What a host does to an archive while it holds the archive's lock: shared to read, exclusive
// to change.
enum class Access { read, change };

class Archive {
public:
    Archive() = default;
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Opens the archive at `path` (closing the one open before) and reads its header and
    // directory. The library is not involved. Fails with POD_ERR_OPEN and the system's words
    // ("no such file or directory", "is a directory", "a pipe, not a regular file"),
    // POD_ERR_INVALID or POD_ERR_READ "not a POD archive" (a short header or directory, an
    // entry count out of range).
    Status open(const std::string& path);

    // open(), then the library's directory loaded with it and the archive's lock held (shared
    // for Access::read, exclusive for Access::change) until close(); the header and directory
    // are confirmed under the lock, and read again when a change slipped in before it. Also
    // POD_ERR_CHANGED "in use by another program (its lock was not released within 10 s)"
    // and "keeps changing while it is read" (no stable state within 10 s); for Access::change
    // the system's reason when the file cannot be opened for writing.
    Status open_locked(const std::string& path, Access access);

    // Gives back the lock and the library's directory when this Archive holds them.
    void close();
    bool is_open() const { return file_.is_open(); }

    const std::string& path() const { return path_; }
    const std::string& comment() const { return comment_; }
    const std::vector<Entry>& entries() const { return entries_; }
    int16_t count() const { return static_cast<int16_t>(entries_.size()); }
    // The entry of that index, or null.
    const Entry* entry(int16_t index) const;

    // Entry lookup over this directory (entry_lookup.h).
    Lookup find(std::string_view which) const { return find_entry(entries_, which); }
    std::vector<int16_t> find_all(const std::vector<std::string>& words, std::string& error) const {
        return find_entries(entries_, words, error);
    }

    // Whether the file on disk still holds what this Archive read: 1 when it does (also when
    // only its time or identity moved and the header and directory are the same bytes),
    // POD_ERR_CHANGED when another program changed them (or removed the file).
    Status check_current();
    // Reads the header and the directory again, from the file the path names now.
    Status reload();

    // Reads up to `length` bytes at `at` within entry `index` into `buffer` (no further than
    // the entry's end; `got` says how many). Checks first that the archive is current:
    // POD_ERR_CHANGED, nothing read, when it was changed. POD_ERR_RANGE for an unknown index
    // or a damaged entry ("damaged directory entry (S bytes at O)": negative, larger than the
    // library reads or starting beyond 64 MiB), POD_ERR_READ "incomplete: ..." when the file
    // ends inside the entry.
    Status read(int16_t index, int64_t at, void* buffer, size_t length, size_t& got);

    // The same for an entry a host names by `key` as find() takes it: when the archive was
    // changed, it is loaded again and the key looked up anew. `index` gives the entry read.
    Status read_named(std::string_view key, int64_t at, void* buffer, size_t length, size_t& got,
                      int16_t& index);

    // The whole entry, handed to `sink` in pieces of at most a mebibyte; `sink` returns false
    // to stop (the result is then 0). The checks of read() first.
    Status read_entry(int16_t index, const std::function<bool(const uint8_t*, size_t)>& sink);

    // Makes the library's loaded directory this archive's. Fails with PODINITDIR's codes, with
    // POD_ERR_STATE when another Archive holds the library's lock, and with POD_ERR_CHANGED
    // when the library found another directory than this Archive holds, or the archive on disk
    // changed since this Archive read it (reload first).
    Status use_library();

    // Holds the archive's lock across calls, nesting; the library's exports on this archive
    // nest inside it. POD_ERR_CHANGED when it was not had within 10 s.
    Status lock(bool exclusive);
    void unlock();

    // Changes through the library's exports, under the exclusive lock, once the archive on disk
    // is confirmed to be what this Archive holds (POD_ERR_CHANGED, nothing written, when not).
    // The directory is read again afterwards.
    Status replace(int16_t index, const void* data, int32_t length);
    Status replace_from_file(int16_t index, const std::string& file);
    // A raw picture replaced by an 8-bit BMP file, as PODREPLACEENTRYPIC does.
    Status import_bmp(int16_t index, const std::string& file);
    // A raw picture replaced by a picture file of any kind (picture_import.h), its colours
    // fitted to `palette`; `imported` says how.
    Status import_picture(int16_t index, const std::string& file, const Picture& picture,
                          const Palette& palette, bool dither, ImportResult& imported);
    // `restored`: whether there was a replacement to undo.
    Status restore(int16_t index, bool& restored);

    // The entry's chain of backup records, newest first (pod::walk_chain), read now.
    Status chain(int16_t index, pod::Chain& out);
    // Everything verify reports (pod::survey_archive), read now.
    Status survey(pod::Survey& out);
    // The bytes behind the end of the archive's data (a trailer another program added), which
    // the next change cuts; 0 when none.
    int64_t trailer_length() const;
    // What an unfinished replacement (one killed part way) left behind the end of data, when
    // that is what the bytes there are (pod::unfinished_replacement): no trailer, the next
    // change reclaims them.
    pod::Unfinished unfinished() const;

    // The open file, for hosts that read it as a whole (survey, rebuild).
    const ReadFile& file() const { return file_; }

private:
    Status read_head();
    Status open_file();
    Status check_place(const Entry& entry) const;
    bool library_matches() const;
    Status change(int16_t index, const std::function<int16_t()>& work, int16_t& result);
    void drop_library();

    std::string path_;
    ReadFile file_;
    FileIdentity identity_;
    pod::ArchiveHead head_;  // the header and the directory as read
    std::string comment_;
    std::vector<Entry> entries_;
    bool changed_ = false;  // another program changed the archive: reads by index fail
    int lock_depth_ = 0;    // HOSTARCHIVELOCK calls of this Archive not yet matched
};

// A result of the library's exports as a Status: 1 and more are success; a failure carries the
// result's text (HOSTRESULTTEXT), or, for a file operation that the system refused, the
// system's reason (`system_error`, errno right after the call): the one place where the
// library's results become words.
Status library_status(int32_t code, int system_error = 0);

// The same for an export that failed just now, with the system's reason the library kept for
// it (HOSTLASTSYSTEMERROR: errno on Linux, GetLastError() on Windows), e.g. "no space left on
// device" for a change that met a full disk.
Status export_status(int32_t code);

}  // namespace hostkit
