/*
 * Keeps one POD archive open as a directory in memory and guards it against other programs
 * changing the file. Bytes are read straight from file_, while locks and edits go through the
 * podkit library, which holds one directory for the whole process; g_library_owner records which
 * Archive that is. Reads compare the file under path_ with identity_ and head_ before and after,
 * and a mismatch sets changed_ until the head is read again. Edits run through change(): load the
 * library's directory, lock, check, do the work, read the head back, unlock.
 */
#include "hostkit/archive.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "hostkit/host_objects.h"
#include "hostkit/system_reason.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace hostkit {
namespace {

constexpr const char* kChanged = "changed by another program since it was read";
constexpr const char* kNotArchive = "not a POD archive";
constexpr const char* kLockTimeout =
    "in use by another program (its lock was not released within 10 s)";
// Upper bound of the buffer in read_entry(), 1 MiB, so a large entry is streamed and not held
// whole.
constexpr size_t kPiece = size_t{1} << 20;

// The Archive whose file the library's one directory holds, or null.
Archive* g_library_owner = nullptr;

// Compares the header bytes and each entry's name, offset and size, but no entry data. The count
// is compared first because the loop indexes both lists by a's length.
bool same_head(const pod::ArchiveHead& a, const pod::ArchiveHead& b) {
    if (!std::equal(std::begin(a.header), std::end(a.header), std::begin(b.header))) return false;
    if (a.entries.size() != b.entries.size()) return false;
    for (size_t i = 0; i < a.entries.size(); ++i) {
        const pod::ArchiveEntry& x = a.entries[i];
        const pod::ArchiveEntry& y = b.entries[i];
        if (x.name != y.name || x.offset != y.offset || x.size != y.size) return false;
    }
    return true;
}

}  // namespace

// Turns a result code into a Status, preferring the system's reason when a file operation failed
// and an error number is at hand. Code 0 becomes a failure here too, so callers for whom 0 is a
// normal answer must test for it themselves.
Status library_status(int32_t code, int system_error) {
    if (code > 0) return {code, 0, {}};
    const bool file_operation = code == POD_ERR_OPEN || code == POD_ERR_SEEK ||
                                code == POD_ERR_READ || code == POD_ERR_WRITE;
    if (file_operation && system_error != 0)
        return Status::failure(code, system_reason(system_error), system_error);
    return Status::failure(code, HOSTRESULTTEXT(code));
}

Status export_status(int32_t code) {
    // Fetched before any other library call, as HOSTRESULTTEXT below is one as well.
    const int32_t error = HOSTLASTSYSTEMERROR();
    if (code > 0) return {code, 0, {}};
    const bool file_operation = code == POD_ERR_OPEN || code == POD_ERR_SEEK ||
                                code == POD_ERR_READ || code == POD_ERR_WRITE;
    if (file_operation && error != 0) return Status::failure(code, library_reason(error), error);
    return Status::failure(code, HOSTRESULTTEXT(code));
}

Archive::~Archive() {
    close();
}

// The locks go back first, while this Archive still owns the library's directory, since unlock()
// calls the library just for the owner. path_ is kept, so reload() can open the same file again
// afterwards.
void Archive::close() {
    while (lock_depth_ > 0)
        unlock();
    drop_library();
    file_.close();
    head_ = {};
    entries_.clear();
    comment_.clear();
    changed_ = false;
}

void Archive::drop_library() {
    if (g_library_owner != this) return;
    PODFREEDIR();
    g_library_owner = nullptr;
    lock_depth_ = 0;  // PODFREEDIR gave the lock back
}

Status Archive::open_file() {
    Status opened = file_.open(path_);
    if (opened.ok()) return opened;
    // The archive is named in the system's own words: a folder is "is a directory", as the
    // library's open finds it.
    if (opened.text == "a folder, not a regular file") opened.system_error = EISDIR;
    if (opened.system_error != 0) opened.text = system_reason(opened.system_error);
    return opened;
}

Status Archive::open(const std::string& path) {
    close();
    path_ = path;
    Status opened = open_file();
    if (opened.ok()) opened = read_head();
    if (!opened.ok()) close();
    return opened;
}

// Fills head_, comment_, entries_ and identity_ from file_ and clears changed_. The new head stays
// in a local until both it and the identity have been read, so a failure leaves the earlier
// directory in place. Pointers from entry() are invalid after a success.
Status Archive::read_head() {
    pod::ArchiveHead head = pod::read_head(file_.reader());
    switch (head.problem) {
        case pod::HeadProblem::none:
            break;
        case pod::HeadProblem::read_failed: {
            const int error = errno != 0 ? errno : EIO;
            return Status::failure(POD_ERR_READ, system_reason(error), error);
        }
        case pod::HeadProblem::header_short:
        case pod::HeadProblem::directory_short:
            return Status::failure(POD_ERR_READ, kNotArchive);
        case pod::HeadProblem::count_invalid:
            return Status::failure(POD_ERR_INVALID, kNotArchive);
    }
    if (!file_.identity(identity_)) {
        const int error = errno;
        return Status::failure(POD_ERR_READ, system_reason(error), error);
    }
    head_ = std::move(head);
    comment_ = pod::header_comment(head_.header);
    entries_.clear();
    entries_.reserve(head_.entries.size());
    for (size_t i = 0; i < head_.entries.size(); ++i) {
        const pod::ArchiveEntry& stored = head_.entries[i];
        entries_.push_back({static_cast<int16_t>(i), stored.offset, stored.size, stored.name});
    }
    changed_ = false;
    return {};
}

// On success the lock is still held, and the caller ends it with unlock() or close(). Each round
// opens, loads the library's directory, locks and compares; only a change by another program leads
// to another round, other failures return at once.
Status Archive::open_locked(const std::string& path, Access access) {
    // Each new attempt follows a change that another program completed, so some program always
    // gets on; the bound is the one the lock itself waits.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        Status opened = open(path);
        if (!opened.ok()) return opened;
        if (access == Access::change) {
            if (const int refused = write_refusal(path)) {
                close();
                return Status::failure(POD_ERR_OPEN, system_reason(refused), refused);
            }
        }
        Status loaded = use_library();
        if (loaded.ok()) {
            Status locked = lock(access == Access::change);
            if (!locked.ok()) {
                close();
                return locked;
            }
            // Under the lock nothing changes any more: what was read must still be there.
            if (check_current().ok() && library_matches()) return {};
        } else if (loaded.code != POD_ERR_CHANGED) {
            close();
            return loaded;
        }
        close();  // and with it the lock: read again
        // Tested after a full attempt, so at least one is made even if waiting for the lock used
        // up the time.
        if (std::chrono::steady_clock::now() > give_up)
            return Status::failure(POD_ERR_CHANGED, "keeps changing while it is read");
    }
}

// The pointer goes into entries_ and lasts until the directory is read again or closed. An index
// outside the directory gives null.
const Entry* Archive::entry(int16_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return nullptr;
    return &entries_[static_cast<size_t>(index)];
}

// Looks at the path and not at the open handle, so a deleted or replaced file is noticed. It may
// swap file_ and identity_ but leaves entries_ alone, which is why read() and chain() can keep
// using an Entry across it.
Status Archive::check_current() {
    if (!is_open()) return Status::failure(POD_ERR_STATE, "not open");
    FileIdentity now;
    if (!ReadFile::path_identity(path_, now)) {
        changed_ = true;
        return Status::failure(POD_ERR_CHANGED, kChanged);
    }
    // An equal identity does not clear an earlier changed_: a file that vanished and came back is
    // still reported until read_head() succeeds.
    if (now == identity_) return changed_ ? Status::failure(POD_ERR_CHANGED, kChanged) : Status{};
    if (!now.same_file(identity_)) {
        // Another file under the path (a rename over it): read that one from now on.
        if (!open_file().ok()) {
            changed_ = true;
            return Status::failure(POD_ERR_CHANGED, kChanged);
        }
    }
    const pod::ArchiveHead head = pod::read_head(file_.reader());
    FileIdentity read_from;
    if (head.problem != pod::HeadProblem::none || !same_head(head, head_) ||
        !file_.identity(read_from)) {
        changed_ = true;
        return Status::failure(POD_ERR_CHANGED, kChanged);
    }
    // The file differs but its head is the same, for example after bytes were appended. The new
    // identity is taken over so that the next check is cheap again and sizes derived from it are
    // current.
    identity_ = read_from;
    return changed_ ? Status::failure(POD_ERR_CHANGED, kChanged) : Status{};
}

Status Archive::reload() {
    if (path_.empty()) return Status::failure(POD_ERR_STATE, "not open");
    // Dropping the library's directory would give back a lock that the caller still counts on.
    if (lock_depth_ > 0) return Status::failure(POD_ERR_STATE, "reloaded while locked");
    drop_library();  // its table is of the old directory
    Status opened = open_file();
    if (!opened.ok()) return opened;
    return read_head();
}

// Offsets and sizes come from the file and may hold any value, so they are bounded before read()
// adds them up.
Status Archive::check_place(const Entry& entry) const {
    if (entry.offset < 0 || entry.size < 0 || entry.size > POD_MAX_TRANSFER ||
        entry.offset > POD_MAX_OFFSET) {
        return Status::failure(POD_ERR_RANGE, "damaged directory entry (" +
                                                  std::to_string(entry.size) + " bytes at " +
                                                  std::to_string(entry.offset) + ")");
    }
    return {};
}

// Reads up to length bytes starting at byte at of the entry. A success with got at 0 means the end
// was reached; on failure got is 0 as well, whatever the buffer already holds.
Status Archive::read(int16_t index, int64_t at, void* buffer, size_t length, size_t& got) {
    got = 0;
    Status current = check_current();
    if (!current.ok()) return current;
    const Entry* found = entry(index);
    if (found == nullptr)
        return Status::failure(POD_ERR_RANGE, "no entry @" + std::to_string(index));
    Status place = check_place(*found);
    if (!place.ok()) return place;
    if (at < 0) return Status::failure(POD_ERR_RANGE, "a read before the entry's start");
    if (at >= found->size) return {};
    // Clipped to the entry: with size 100, at 90 and length 64, want is 10.
    const size_t want =
        static_cast<size_t>(std::min<int64_t>(found->size - at, static_cast<int64_t>(length)));
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (got < want) {
        const int64_t read =
            file_.read_at(found->offset + at + static_cast<int64_t>(got), bytes + got, want - got);
        if (read < 0) {
            const int error = errno != 0 ? errno : EIO;
            got = 0;
            return Status::failure(POD_ERR_READ, system_reason(error), error);
        }
        if (read == 0) {
            // The file ended inside the entry. In an archive of 1000 bytes, an entry of 300 bytes
            // at 900 has 100 of them; the clamp gives 0 when the entry starts beyond the end.
            const int64_t held =
                std::clamp<int64_t>(identity_.size - found->offset, 0, found->size);
            got = 0;
            return Status::failure(POD_ERR_READ, "incomplete: the archive holds " +
                                                     std::to_string(held) + " of its " +
                                                     std::to_string(found->size) + " bytes");
        }
        got += static_cast<size_t>(read);
    }
    // A change while the bytes were read would make them another entry's.
    current = check_current();
    if (!current.ok()) {
        got = 0;
        return current;
    }
    return {};
}

// Finds the entry by key instead of by an index that a change could make stale. It reloads when
// the directory is out of date and repeats a disturbed read once; a second disturbance is returned
// as POD_ERR_CHANGED. While locked, reload() refuses and its error is returned.
Status Archive::read_named(std::string_view key, int64_t at, void* buffer, size_t length,
                           size_t& got, int16_t& index) {
    got = 0;
    index = -1;
    Status current = check_current();
    if (current.code == POD_ERR_CHANGED) current = reload();
    if (!current.ok()) return current;
    const Lookup lookup = find(key);
    if (lookup.index < 0) return Status::failure(POD_ERR_RANGE, lookup.error);
    index = lookup.index;
    Status done = read(index, at, buffer, length, got);
    if (done.code != POD_ERR_CHANGED) return done;
    // Changed while it was read: once more, from the new directory.
    Status again = reload();
    if (!again.ok()) return again;
    const Lookup second = find(key);
    if (second.index < 0) return Status::failure(POD_ERR_RANGE, second.error);
    index = second.index;
    return read(index, at, buffer, length, got);
}

// Hands the entry to sink in order, piece by piece: 2.5 MiB arrive as 1, 1 and 0.5 MiB, and a last
// read of 0 bytes ends the loop. Each read() checks for changes by itself, so sink may already
// have taken pieces when a failure is returned.
Status Archive::read_entry(int16_t index, const std::function<bool(const uint8_t*, size_t)>& sink) {
    const Entry* found = entry(index);
    if (found == nullptr)
        return Status::failure(POD_ERR_RANGE, "no entry @" + std::to_string(index));
    // At least one byte, which also keeps a negative size from becoming a huge one in the cast;
    // read() then refuses such an entry.
    std::vector<uint8_t> piece(std::min(kPiece, static_cast<size_t>(std::max(found->size, 1))));
    for (int64_t done = 0;;) {
        size_t got = 0;
        Status read_now = read(index, done, piece.data(), piece.size(), got);
        if (!read_now.ok()) return read_now;
        if (got == 0) return {};
        // A stop asked for by sink gives code 0 and no text, unlike a failed read, which carries a
        // reason.
        if (!sink(piece.data(), got)) return {0, 0, {}};
        done += static_cast<int64_t>(got);
    }
}

// Compares the library's table with entries_ by offset and size; names are not compared.
bool Archive::library_matches() const {
    if (g_library_owner != this) return false;
    for (const Entry& listed : entries_) {
        int32_t offset = 0, size = 0;
        if (PODGETDIRENTRY(&offset, &size, listed.index) < 0) return false;
        if (offset != listed.offset || size != listed.size) return false;
    }
    // One entry more than this Archive knows would answer too.
    int32_t offset = 0, size = 0;
    return PODGETDIRENTRY(&offset, &size, count()) == POD_ERR_RANGE;
}

// Makes the library's single directory this Archive's. Another owner without a lock loses it and
// has to load again later, while one holding a lock makes this call fail.
Status Archive::use_library() {
    if (!is_open()) return Status::failure(POD_ERR_STATE, "not open");
    // The library's table is this Archive's directory: both stay right while the file does.
    if (g_library_owner == this) return check_current();
    if (g_library_owner != nullptr) {
        if (g_library_owner->lock_depth_ > 0)
            return Status::failure(POD_ERR_STATE, "another open archive holds the library's lock");
        g_library_owner->drop_library();
    }
    errno = 0;
    int16_t count = PODINITDIR(path_.c_str());
    if (count == POD_ERR_STATE) {
        // A directory loaded past the kit: the kit's hosts share the one the library has.
        PODFREEDIR();
        errno = 0;
        count = PODINITDIR(path_.c_str());
    }
    if (count == POD_ERR_INVALID || count == POD_ERR_READ)
        return Status::failure(count, kNotArchive);
    if (count < 0) return library_status(count, errno);
    // Set before the comparison, because library_matches() and drop_library() both do nothing
    // useful for an Archive that is not the owner.
    g_library_owner = this;
    if (!library_matches()) {
        drop_library();
        changed_ = true;
        return Status::failure(POD_ERR_CHANGED, kChanged);
    }
    return {};
}

// Locks nest: each success adds one to lock_depth_ and needs its own unlock(). The directory is
// loaded first, as the library's lock belongs to the directory it holds.
Status Archive::lock(bool exclusive) {
    Status loaded = use_library();
    if (!loaded.ok()) return loaded;
    const int16_t locked = HOSTARCHIVELOCK(exclusive ? 1 : 0);
    // From this call the code means that the wait ran out, not that the directory differs, hence
    // the separate text.
    if (locked == POD_ERR_CHANGED) return Status::failure(locked, kLockTimeout);
    if (locked < 0) return library_status(locked);
    ++lock_depth_;
    return {};
}

void Archive::unlock() {
    if (lock_depth_ == 0) return;
    --lock_depth_;
    if (g_library_owner == this) HOSTARCHIVEUNLOCK();
}

// Runs work under an exclusive lock, after checking that index still means the entry the caller
// saw. result receives the export's raw code, and stays 0 when work did not run.
Status Archive::change(int16_t index, const std::function<int16_t()>& work, int16_t& result) {
    result = 0;
    if (entry(index) == nullptr)
        return Status::failure(POD_ERR_RANGE, "no entry @" + std::to_string(index));
    Status locked = lock(true);
    if (!locked.ok()) return locked;
    Status current = check_current();
    if (current.ok() && !library_matches()) current = Status::failure(POD_ERR_CHANGED, kChanged);
    if (!current.ok()) {
        unlock();
        return current;
    }
    result = work();
    // The system's reason the library kept for the export, before anything else can clear it.
    const Status done = export_status(result);
    // Read back under the lock: this is this program's own change.
    Status reread = read_head();
    unlock();
    // Only negative codes fail here. A result of 0 passes as the status of the reread, which
    // restore() relies on.
    if (result < 0) return done;
    return reread;
}

Status Archive::replace(int16_t index, const void* data, int32_t length) {
    int16_t result = 0;
    return change(
        index, [&] { return PODREPLACEENTRYDTA(index, data, length); }, result);
}

Status Archive::replace_from_file(int16_t index, const std::string& file) {
    int16_t result = 0;
    return change(
        index, [&] { return PODREPLACEENTRY(file.c_str(), index); }, result);
}

Status Archive::import_bmp(int16_t index, const std::string& file) {
    int16_t result = 0;
    return change(
        index, [&] { return PODREPLACEENTRYPIC(file.c_str(), index); }, result);
}

Status Archive::import_picture(int16_t index, const std::string& file, const Picture& picture,
                               const Palette& palette, bool dither, ImportResult& imported) {
    int16_t result = 0;
    Status done = change(
        index,
        [&] {
            imported = hostkit::import_picture(entries_, index, file, picture, palette, dither);
            if (imported.imported) return int16_t{1};
            // A refused import must reach change() as a negative code, or it would count as done.
            return imported.code < 0 ? imported.code : int16_t{POD_ERR_INVALID};
        },
        result);
    // The import's own words say more than the result code's (the size that would fit, ...).
    if (!done.ok() && !imported.imported && !imported.error.empty()) done.text = imported.error;
    return done;
}

Status Archive::restore(int16_t index, bool& restored) {
    int16_t result = 0;
    Status done = change(
        index, [&] { return PODRESTOREENTRY(index); }, result);
    // A result of 0 is a success with nothing left to restore, so restored is false while the
    // status is fine.
    restored = done.ok() && result == 1;
    return done;
}

Status Archive::chain(int16_t index, pod::Chain& out) {
    Status current = check_current();
    if (!current.ok()) return current;
    const Entry* found = entry(index);
    if (found == nullptr)
        return Status::failure(POD_ERR_RANGE, "no entry @" + std::to_string(index));
    out = pod::walk_chain(file_.reader(), index, found->offset);
    // The walk reads the file without a lock, so out is valid only if this second check passes
    // too.
    return check_current();
}

Status Archive::survey(pod::Survey& out) {
    Status current = check_current();
    if (!current.ok()) return current;
    out = pod::survey_archive(file_.reader(), identity_.size);
    return check_current();
}

// Bytes behind the end of the entries' data: a file of 5600 bytes whose data end at 5000 has 600.
// A file cut short gives 0, not a negative length.
int64_t Archive::trailer_length() const {
    const int64_t end = pod::data_end(head_.entries);
    return identity_.size > end ? identity_.size - end : 0;
}

// Judges by the directory and size last read, without checking the path again.
pod::Unfinished Archive::unfinished() const {
    return pod::unfinished_replacement(file_.reader(), head_.entries, identity_.size);
}

}  // namespace hostkit
