#include "new_archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archive_writer.h"
#include "cli.h"

namespace podcli {
namespace {

// The bytes go to a temporary file beside the target, renamed over it when complete.
class TempOutput {
public:
    TempOutput(const std::string& target, bool force) : target_(target) {
        check_overwrite(target, force);
        temp_ = target + ".podkit-tmp-" + std::to_string(::getpid());
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) fail(target + ": cannot be written (" + std::strerror(errno) + ")");
    }
    ~TempOutput() {
        if (fd_ >= 0) ::close(fd_);
        if (!done_) ::unlink(temp_.c_str());
    }
    TempOutput(const TempOutput&) = delete;
    TempOutput& operator=(const TempOutput&) = delete;

    bool write(const uint8_t* bytes, size_t count) {
        while (count > 0) {
            const ssize_t put = ::write(fd_, bytes, count);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                error_ = put < 0 ? errno : ENOSPC;
                return false;
            }
            bytes += put;
            count -= static_cast<size_t>(put);
        }
        return true;
    }
    std::string reason() const { return std::strerror(error_); }

    void commit() {
        if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
            fd_ = -1;
            fail(target_ + ": cannot be written (" + std::strerror(errno) + ")");
        }
        fd_ = -1;
        if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
            fail(target_ + ": cannot be written (" + std::strerror(errno) + ")");
        }
        done_ = true;
    }

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    int error_ = 0;
    bool done_ = false;
};

}  // namespace

int64_t write_new_archive(const std::string& out, bool force, const NewArchive& archive,
                          pod::NameCheck names) {
    const pod::Layout layout = pod::plan_archive(archive.entries, names);
    if (layout.problem != pod::LayoutProblem::none) {
        fail(out + ": " + podtool::layout_message(layout, archive.entries));
    }
    TempOutput output(out, force);
    const auto write = [&](const uint8_t* bytes, size_t count) {
        return output.write(bytes, count);
    };
    const pod::WriteResult result =
        pod::write_archive(archive.header.data(), archive.entries, layout, archive.read, write);
    const std::string source =
        result.entry < archive.sources.size() ? archive.sources[result.entry] : "";
    switch (result.problem) {
        case pod::WriteProblem::none:
            break;
        case pod::WriteProblem::write_failed:
            fail(out + ": cannot be written (" + output.reason() + ")");
        case pod::WriteProblem::read_failed:
            fail(source + ": cannot be read (" + std::strerror(errno) + ")");
        case pod::WriteProblem::data_short:
            fail(source + ": shorter than when it was measured; nothing written");
        case pod::WriteProblem::data_long:
            fail(source + ": grew while it was packed; nothing written");
    }
    output.commit();
    return layout.length;
}

}  // namespace podcli
