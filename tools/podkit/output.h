// Files the tool writes: whole or not at all, never the archive, never through a planted link.
// Every command that writes a file goes through Output.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hostkit {
class ReadFile;
}  // namespace hostkit

namespace podcli {

// A file's identity: its device and inode (on Windows: volume serial and file index), the same
// through every link to it.
struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool known = false;
};

// The identity of the file at path (links followed); unknown when it does not exist.
FileId file_id(const std::string& path);

// An output file. Its bytes go to a temporary file beside the target, which commit() renames
// into place; an output dropped before commit() leaves nothing behind. Without force, an
// existing target is refused (also one that appears while the output is written); with force
// it is replaced in one step. A target that is the archive, through any link, is refused. A
// target that exists and is a device or a pipe is written in place: it cannot be replaced.
// On POSIX, Ctrl-C, a hang-up, a kill or the file size limit removes the temporary file before
// the program ends, for every output not yet committed and for the signals still at their
// default when the first output opens (the tool is single-threaded). On
// Windows, Ctrl-C (unless the program was started with it ignored), Ctrl-Break and the closing
// of the console do the same, through a console control handler.
class Output {
public:
    // The target at path; links in its folder part are the user's own choice and followed.
    Output(const std::string& path, bool force, const FileId& archive);
    // The target `name` in the folder open as folder_fd (kept open by the caller), shown as
    // `shown` in messages. A link at the name is refused, even with force.
    Output(int folder_fd, const std::string& name, const std::string& shown, bool force,
           const FileId& archive);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Where the bytes go until commit(): a path for the library's exports, or the descriptor.
    const std::string& path() const { return write_path_; }
    int fd() const { return fd_; }
    const std::string& shown() const { return shown_; }

    // A message about the temporary file, told of the target instead.
    std::string about_target(std::string message) const;

    // Appends bytes to the file; fails naming the target with the system's reason.
    void write(const void* bytes, size_t count);

    // Appends count bytes at offset of the file (inside the system where it can); the bytes
    // copied, fewer where the file ends. Fails naming the file or the target.
    int64_t copy_from(const hostkit::ReadFile& file, int64_t offset, int64_t count);

    // Makes the written file the target. Fails (and leaves the target as it was) when the bytes
    // did not reach the disk or the target appeared meanwhile without force.
    void commit();

private:
    friend class OutputBatch;
    void open_temporary();
    // commit() in its two steps: the file closed (made durable first when `sync`), then renamed
    // onto the target.
    void close_file(bool sync);
    void place();

    int folder_fd_ = -1;
    bool own_folder_ = false;
    std::string name_;
    std::string shown_;
    std::string temp_name_;
    std::string write_path_;
    int fd_ = -1;
    bool force_ = false;
    bool in_place_ = false;
    bool keep_links_out_ = false;
    bool done_ = false;
    mode_t mode_ = 0;
    bool keep_mode_ = false;
    bool replacing_ = false;  // a file is there already, which the output is to replace
    int pending_slot_ = -1;   // where the signal handler finds the temporary file
};

// Many outputs committed together, for a command that writes many files (extract): each file
// is written and closed as it comes (add), and commit() then makes all their bytes durable in
// one step, renames each onto its target and makes the new names durable in one more step.
// Every target is still whole or not there (or as it was); the disk is waited for once per
// command, not once per file. While a batch lives, the signals that end the program are held
// back but for a moment every few hundredths of a second, so that each output's temporary
// file is made and listed without a call to the system of its own.
class OutputBatch {
public:
    OutputBatch();
    ~OutputBatch();
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;

    // Takes an output whose bytes are all written and closes its file; fails (dropping the
    // output, and with it its temporary file) as commit() would.
    void add(std::unique_ptr<Output> output);

    // Commits every output taken: `placed` is told of each that reached its target, `failed`
    // of each that did not, with the message.
    void commit(const std::function<void(const Output&)>& placed,
                const std::function<void(const Output&, const std::string&)>& failed);

private:
    std::vector<std::unique_ptr<Output>> outputs_;
};

}  // namespace podcli
