// The host kit's C interface (include/podkit/hostkit.h): a handle is an Archive with the
// texts of its last call. No C++ exception crosses it: the kit reports by results, and a
// failed allocation is caught at the edge.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "hostkit/archive.h"
#include "hostkit/extract_plan.h"
#include "hostkit/findings.h"
#include "hostkit/history.h"
#include "hostkit/names.h"
#include "hostkit/palette_rule.h"
#include "hostkit/picture_import.h"
#include "hostkit/picture_read.h"
#include "podkit/host.h"
#include "podkit/hostkit.h"

// Wraps each call on an open archive as a plain C function that returns a count, an index or 1 on
// success and a negative code on failure. Calls that can fail with words run inside guarded(),
// check their arguments, ask the Archive, and finish through report() or success(), which leave
// the error text for podkit_error_text. Lists too rich for a C array, such as findings and extract
// paths, are built in the handle by one call and fetched item by item by another. Strings handed
// out belong to the handle and last until the call that rebuilds them or podkit_close.
struct podkit_archive {
    hostkit::Archive archive;
    std::string error;
    // The system's own error number behind the last failure, or 0 when the failure had none or the
    // last call succeeded.
    int32_t system_error = 0;
    // Set by podkit_history alone, apart from `error`, because a chain with a problem still counts
    // as a successful call.
    std::string history_problem;
    // Owns the characters that the text pointers in `findings` refer to, so the two vectors must
    // be cleared and rebuilt together.
    std::vector<std::string> finding_texts;
    std::vector<podkit_finding> findings;
    // Runs parallel to extract_paths: the same position in both describes one target.
    std::vector<int32_t> extract_indices;
    std::vector<std::string> extract_paths;
};

namespace {

// Ends a failed call: stores the status's words and system error in the handle and passes its code
// on as the result. An ok status clears both.
int32_t report(podkit_archive* handle, const hostkit::Status& status) {
    handle->error = status.ok() ? std::string() : status.text;
    handle->system_error = status.ok() ? 0 : status.system_error;
    return status.code;
}

// Ends a successful call. Clearing the old error here keeps a later podkit_error_text from
// reporting a failure that is already over.
int32_t success(podkit_archive* handle, int32_t result) {
    handle->error.clear();
    handle->system_error = 0;
    return result;
}

// Runs the body with allocation failures turned into POD_ERR_MEMORY.
template <typename Body>
int32_t guarded(podkit_archive* handle, Body body) {
    // Without a handle there is nowhere to keep a text, so the code is all the caller gets. The
    // bodies passed in can therefore use the handle unchecked.
    if (handle == nullptr) return POD_ERR_STATE;
    try {
        return body();
    } catch (const std::bad_alloc&) {
        handle->error = "out of memory";
        handle->system_error = 0;
        return POD_ERR_MEMORY;
    }
}

// Has to run on the 32-bit index before it is narrowed to int16_t: 65536 would become 0 and reach
// the first entry instead of being refused.
bool valid_index(const podkit_archive* handle, int32_t index) {
    return index >= 0 && index < handle->archive.count();
}

// Gives the refusal a text that names the index as the caller passed it, for example "no entry
// @7".
int32_t no_entry(podkit_archive* handle, int32_t index) {
    return report(handle,
                  hostkit::Status::failure(POD_ERR_RANGE, "no entry @" + std::to_string(index)));
}

}  // namespace

extern "C" {

// Creates the handle before opening the file, so that a failed open still leaves a handle whose
// error text can be read. The caller must therefore pass it to podkit_close after a failure too.
int32_t podkit_open(const char* path, podkit_archive** archive) {
    if (archive == nullptr) return POD_ERR_STATE;
    *archive = new (std::nothrow) podkit_archive;
    // The one failure that leaves the caller with a null handle, which podkit_error_text answers
    // with "no archive".
    if (*archive == nullptr) return POD_ERR_MEMORY;
    podkit_archive* handle = *archive;
    return guarded(handle, [&] {
        // A null path becomes an empty one, since a std::string must not be built from a null
        // pointer. The other calls treat null keys and paths the same way.
        const hostkit::Status opened = handle->archive.open(path != nullptr ? path : "");
        return opened.ok() ? success(handle, 1) : report(handle, opened);
    });
}

// Null is accepted, as delete ignores it. Every string obtained from the handle becomes invalid
// here.
void podkit_close(podkit_archive* archive) {
    delete archive;
}

// The pointer refers to the handle's own string, so copy the text before making another call on
// the same handle.
const char* podkit_error_text(const podkit_archive* archive) {
    return archive != nullptr ? archive->error.c_str() : "no archive";
}

int32_t podkit_system_error(const podkit_archive* archive) {
    return archive != nullptr ? archive->system_error : 0;
}

// Returns 1 while the file still matches what was read. POD_ERR_CHANGED means that indices held by
// the caller may no longer fit and podkit_reload is due.
int32_t podkit_check(podkit_archive* archive) {
    return guarded(archive, [&] {
        const hostkit::Status current = archive->archive.check_current();
        return current.ok() ? success(archive, 1) : report(archive, current);
    });
}

int32_t podkit_reload(podkit_archive* archive) {
    return guarded(archive, [&] {
        const hostkit::Status loaded = archive->archive.reload();
        // Gives the new entry count, which may differ from the former one; entries copied out and
        // indices found before the reload need to be fetched again.
        return loaded.ok() ? success(archive, archive->archive.count()) : report(archive, loaded);
    });
}

const char* podkit_path(const podkit_archive* archive) {
    return archive != nullptr ? archive->archive.path().c_str() : "";
}

const char* podkit_comment(const podkit_archive* archive) {
    return archive != nullptr ? archive->archive.comment().c_str() : "";
}

int32_t podkit_entry_count(const podkit_archive* archive) {
    return archive != nullptr ? archive->archive.count() : 0;
}

// Copies the entry into the caller's struct, so it outlives the handle but does not follow later
// changes. Leaves the handle's error text as it was, even on failure.
int32_t podkit_entry_at(const podkit_archive* archive, int32_t index, podkit_entry* entry) {
    if (archive == nullptr || entry == nullptr || !valid_index(archive, index))
        return POD_ERR_RANGE;
    const hostkit::Entry& found = archive->archive.entries()[static_cast<size_t>(index)];
    entry->index = found.index;
    entry->offset = found.offset;
    entry->size = found.size;
    // One byte is held back for the terminating zero, so a name longer than the array is cut, not
    // overrun.
    const size_t length = std::min(found.name.size(), sizeof entry->name - 1);
    std::memcpy(entry->name, found.name.data(), length);
    entry->name[length] = '\0';
    return 1;
}

// Returns the entry's index, where 0 is the first entry and a success; only a negative result
// means that the lookup failed.
int32_t podkit_find(podkit_archive* archive, const char* key) {
    return guarded(archive, [&] {
        const hostkit::Lookup lookup = archive->archive.find(key != nullptr ? key : "");
        if (lookup.index < 0)
            return report(archive, hostkit::Status::failure(POD_ERR_RANGE, lookup.error));
        return success(archive, lookup.index);
    });
}

int32_t podkit_find_all(podkit_archive* archive, const char* key, int32_t* indices,
                        int32_t capacity) {
    return guarded(archive, [&] {
        std::string error;
        const std::vector<int16_t> found =
            archive->archive.find_all({key != nullptr ? key : ""}, error);
        if (!error.empty()) return report(archive, hostkit::Status::failure(POD_ERR_RANGE, error));
        // Writes no more than `capacity` indices but returns the full number found: with 5 matches
        // and room for 2, two are written and 5 comes back, telling the caller how much room to
        // provide. The signed 64-bit comparison makes a negative capacity write nothing.
        for (size_t i = 0; i < found.size() && static_cast<int64_t>(i) < capacity; ++i)
            indices[i] = found[i];
        return success(archive, static_cast<int32_t>(found.size()));
    });
}

int32_t podkit_read(podkit_archive* archive, int32_t index, int32_t at, void* buffer,
                    int32_t length) {
    return guarded(archive, [&] {
        // A negative length must be stopped here, because the cast to size_t below would turn it
        // into a huge one. A null buffer is fine for a length of 0.
        if (length < 0 || (buffer == nullptr && length > 0))
            return report(archive, hostkit::Status::failure(POD_ERR_RANGE, "no room to read into"));
        if (!valid_index(archive, index)) return no_entry(archive, index);
        size_t got = 0;
        const hostkit::Status read = archive->archive.read(static_cast<int16_t>(index), at, buffer,
                                                           static_cast<size_t>(length), got);
        // The result can be less than `length`, as reading stops at the entry's end: 32 bytes
        // asked for at 90 in an entry of 100 give 10. It never exceeds `length`, so it fits the
        // int32_t.
        return read.ok() ? success(archive, static_cast<int32_t>(got)) : report(archive, read);
    });
}

int32_t podkit_read_named(podkit_archive* archive, const char* key, int32_t at, void* buffer,
                          int32_t length, int32_t* index) {
    // Set before guarded() so that the caller finds -1 even when the call ends early on a null
    // handle or a bad buffer.
    if (index != nullptr) *index = -1;
    return guarded(archive, [&] {
        if (length < 0 || (buffer == nullptr && length > 0))
            return report(archive, hostkit::Status::failure(POD_ERR_RANGE, "no room to read into"));
        size_t got = 0;
        int16_t found = -1;
        const hostkit::Status read = archive->archive.read_named(
            key != nullptr ? key : "", at, buffer, static_cast<size_t>(length), got, found);
        // Passed on before the status is looked at. The index can differ from one found earlier,
        // since a changed archive is reloaded and the key looked up anew.
        if (index != nullptr) *index = found;
        return read.ok() ? success(archive, static_cast<int32_t>(got)) : report(archive, read);
    });
}

// Needed before calling the library's exports directly, as the library holds one directory at a
// time and another handle may have put its own there. Returns the entry count.
int32_t podkit_use(podkit_archive* archive) {
    return guarded(archive, [&] {
        const hostkit::Status used = archive->archive.use_library();
        return used.ok() ? success(archive, archive->archive.count()) : report(archive, used);
    });
}

// The directory is read again after the change, so an offset or size taken earlier with
// podkit_entry_at may be out of date.
int32_t podkit_replace(podkit_archive* archive, int32_t index, const void* data, int32_t length) {
    return guarded(archive, [&] {
        if (!valid_index(archive, index)) return no_entry(archive, index);
        const hostkit::Status done =
            archive->archive.replace(static_cast<int16_t>(index), data, length);
        return done.ok() ? success(archive, 1) : report(archive, done);
    });
}

int32_t podkit_replace_from_file(podkit_archive* archive, int32_t index, const char* path) {
    return guarded(archive, [&] {
        if (!valid_index(archive, index)) return no_entry(archive, index);
        const hostkit::Status done = archive->archive.replace_from_file(
            static_cast<int16_t>(index), path != nullptr ? path : "");
        return done.ok() ? success(archive, 1) : report(archive, done);
    });
}

int32_t podkit_import_bmp(podkit_archive* archive, int32_t index, const char* path) {
    return guarded(archive, [&] {
        if (!valid_index(archive, index)) return no_entry(archive, index);
        const hostkit::Status done =
            archive->archive.import_bmp(static_cast<int16_t>(index), path != nullptr ? path : "");
        return done.ok() ? success(archive, 1) : report(archive, done);
    });
}

int32_t podkit_import_picture(podkit_archive* archive, int32_t index, const char* path,
                              const uint8_t* palette, int32_t dither, int32_t* how) {
    // Stays -1 on every failure; only a finished import overwrites it.
    if (how != nullptr) *how = -1;
    return guarded(archive, [&] {
        if (!valid_index(archive, index)) return no_entry(archive, index);
        if (palette == nullptr)
            return report(archive, hostkit::Status::failure(POD_ERR_RANGE, "no palette given"));
        const std::string file = path != nullptr ? path : "";
        // Read before the lock is taken: a large file keeps no one else waiting.
        hostkit::Picture picture;
        std::string error;
        if (!hostkit::read_picture(file, picture, error))
            return report(archive, hostkit::Status::failure(POD_ERR_OPEN, error));
        hostkit::Palette colours{};
        // Copies as many bytes as a Palette holds, so the caller's array must be at least that
        // long; no length is passed to check it against.
        std::copy(palette, palette + colours.size(), colours.begin());
        hostkit::ImportResult imported;
        const hostkit::Status done = archive->archive.import_picture(
            static_cast<int16_t>(index), file, picture, colours, dither != 0, imported);
        if (!done.ok()) return report(archive, done);
        if (how != nullptr) *how = static_cast<int32_t>(imported.source);
        return success(archive, 1);
    });
}

int32_t podkit_picture_size(podkit_archive* archive, int32_t index, int32_t* width,
                            int32_t* height) {
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    return guarded(archive, [&] {
        if (!valid_index(archive, index)) return no_entry(archive, index);
        // entry_picture_size takes an index and no archive, so it answers for whatever directory
        // the library has loaded. Without this step it could measure an entry of another archive.
        const hostkit::Status used = archive->archive.use_library();
        if (!used.ok()) return report(archive, used);
        int16_t w = 0, h = 0;
        const int16_t sized = hostkit::entry_picture_size(static_cast<int16_t>(index), w, h);
        // Gets words of its own because here the code means that the entry is no raw picture;
        // other failures take the library's general text below.
        if (sized == POD_ERR_DIMS) {
            return report(archive, hostkit::Status::failure(sized,
                                                            "no raw picture: the library shows "
                                                            "entries of 1 to 81920 bytes"));
        }
        if (sized < 0)
            return report(archive, hostkit::Status::failure(sized, HOSTRESULTTEXT(sized)));
        if (width != nullptr) *width = w;
        if (height != nullptr) *height = h;
        return success(archive, 1);
    });
}

int32_t podkit_restore(podkit_archive* archive, int32_t index) {
    return guarded(archive, [&] {
        if (!valid_index(archive, index)) return no_entry(archive, index);
        bool restored = false;
        const hostkit::Status done =
            archive->archive.restore(static_cast<int16_t>(index), restored);
        // Distinguishes 1, a replacement was undone, from 0, there was none to undo. Both are
        // successes.
        return done.ok() ? success(archive, restored ? 1 : 0) : report(archive, done);
    });
}

int32_t podkit_history(podkit_archive* archive, int32_t index, podkit_replacement* steps,
                       int32_t capacity) {
    return guarded(archive, [&] {
        // Cleared ahead of the index check, so that a failed call cannot leave the problem of an
        // entry asked about earlier.
        archive->history_problem.clear();
        if (!valid_index(archive, index)) return no_entry(archive, index);
        pod::Chain chain;
        const hostkit::Status read = archive->archive.chain(static_cast<int16_t>(index), chain);
        if (!read.ok()) return report(archive, read);
        // Fills the array newest first, up to `capacity`, while the result below counts the whole
        // chain; a larger result tells the caller that older steps were left out.
        for (size_t i = 0; i < chain.steps.size() && static_cast<int64_t>(i) < capacity; ++i) {
            const pod::ChainStep& step = chain.steps[i];
            steps[i] = {step.at, step.record.former_offset, step.record.former_size,
                        step.record.time};
        }
        archive->history_problem = hostkit::history_problem(chain);
        return success(archive, static_cast<int32_t>(chain.steps.size()));
    });
}

const char* podkit_history_problem(const podkit_archive* archive) {
    return archive != nullptr ? archive->history_problem.c_str() : "";
}

int32_t podkit_verify(podkit_archive* archive) {
    return guarded(archive, [&] {
        archive->findings.clear();
        archive->finding_texts.clear();
        pod::Survey survey;
        const hostkit::Status read = archive->archive.survey(survey);
        if (!read.ok()) return report(archive, read);
        // All texts are stored before any pointer to them is taken. Adding to the vector can move
        // its strings, which would leave pointers taken in the same loop dangling.
        for (const pod::Finding& finding : survey.findings)
            archive->finding_texts.push_back(hostkit::finding_text(survey, finding));
        for (size_t i = 0; i < survey.findings.size(); ++i) {
            const pod::Finding& finding = survey.findings[i];
            archive->findings.push_back({finding.entry, finding.other,
                                         hostkit::finding_kind(finding.kind),
                                         archive->finding_texts[i].c_str()});
        }
        return success(archive, static_cast<int32_t>(archive->findings.size()));
    });
}

// Copies the finding, but its text pointer still refers to the handle and ends with the next
// podkit_verify or podkit_close.
int32_t podkit_finding_at(const podkit_archive* archive, int32_t number, podkit_finding* finding) {
    if (archive == nullptr || finding == nullptr || number < 0 ||
        static_cast<size_t>(number) >= archive->findings.size()) {
        return POD_ERR_RANGE;
    }
    *finding = archive->findings[static_cast<size_t>(number)];
    return 1;
}

// Works out where the entries matching `key` would be extracted and keeps the plan in the handle
// for podkit_extract_target_at. Returns the number of targets; no file is written here.
int32_t podkit_extract_plan(podkit_archive* archive, const char* key, int32_t fold_case) {
    return guarded(archive, [&] {
        archive->extract_indices.clear();
        archive->extract_paths.clear();
        std::string error;
        const std::vector<int16_t> found =
            archive->archive.find_all({key != nullptr ? key : ""}, error);
        if (!error.empty()) return report(archive, hostkit::Status::failure(POD_ERR_RANGE, error));
        // The file system's way of telling two paths apart, as the tool's extract has it.
        const hostkit::NameKey same = [](const std::string& path) { return path; };
        // For file systems that ignore case: "Maps/a.raw" and "MAPS/A.RAW" get the same key and so
        // count as one path. The cast to unsigned char is required, since toupper is undefined for
        // negative values other than EOF.
        const hostkit::NameKey folded = [](const std::string& path) {
            std::string folded_path = path;
            for (char& c : folded_path)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return folded_path;
        };
        for (const hostkit::ExtractTarget& target : hostkit::plan_extract(
                 archive->archive.entries(), found, fold_case != 0 ? folded : same)) {
            // The index goes in first, so if memory runs out between the two lines, extract_paths
            // is the shorter vector, and that is the one podkit_extract_target_at checks against.
            archive->extract_indices.push_back(target.index);
            archive->extract_paths.push_back(hostkit::joined_parts(target.parts));
        }
        return success(archive, static_cast<int32_t>(archive->extract_paths.size()));
    });
}

// Returns null past the last target, so a caller can loop until null. The path stays valid until
// the next podkit_extract_plan or podkit_close.
const char* podkit_extract_target_at(const podkit_archive* archive, int32_t number,
                                     int32_t* index) {
    if (index != nullptr) *index = -1;
    if (archive == nullptr || number < 0 ||
        static_cast<size_t>(number) >= archive->extract_paths.size()) {
        return nullptr;
    }
    if (index != nullptr) *index = archive->extract_indices[static_cast<size_t>(number)];
    return archive->extract_paths[static_cast<size_t>(number)].c_str();
}

int64_t podkit_trailer_length(const podkit_archive* archive) {
    return archive != nullptr ? archive->archive.trailer_length() : 0;
}

int32_t podkit_palette_for(const podkit_archive* archive, int32_t picture, const char** reason) {
    // Set first so that `reason` points to a usable text on every way out, including a refused
    // index and a failed allocation.
    if (reason != nullptr) *reason = hostkit::palette_reason_text(hostkit::PaletteReason::none);
    if (archive == nullptr || !valid_index(archive, picture)) return POD_ERR_RANGE;
    // Catches the failed allocation itself because guarded() writes to the handle, which is const
    // here; the error text is left unchanged.
    try {
        const auto& entries = archive->archive.entries();
        const hostkit::PaletteChoice choice =
            hostkit::choose_palette(entries, entries[static_cast<size_t>(picture)].name);
        if (reason != nullptr) *reason = hostkit::palette_reason_text(choice.reason);
        return choice.index;
    } catch (const std::bad_alloc&) {
        return POD_ERR_MEMORY;
    }
}

// Needs no handle. Returns the full length of the printable text without the terminating zero, so
// a first call with a null `out` tells how much to allocate: the result plus 1.
int32_t podkit_printable(const char* text, char* out, int32_t capacity) {
    try {
        const std::string shown = hostkit::printable(text != nullptr ? text : "");
        if (out != nullptr && capacity > 0) {
            // Cuts the text to leave room for the zero: 12 characters into a capacity of 8 copy 7,
            // and the result is still 12. The check for a capacity above 0 keeps the subtraction
            // from wrapping around.
            const size_t length = std::min(shown.size(), static_cast<size_t>(capacity) - 1);
            std::memcpy(out, shown.data(), length);
            out[length] = '\0';
        }
        return static_cast<int32_t>(std::min<size_t>(shown.size(), INT32_MAX));
    } catch (const std::bad_alloc&) {
        return POD_ERR_MEMORY;
    }
}

}  // extern "C"
