// POSIX: Ctrl-C is SIGINT; the audio libraries below SDL write to the standard error stream.
#include "console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "cli.h"

namespace podcli {
namespace {

// The type a signal handler may write to; the handler does nothing else.
volatile std::sig_atomic_t g_interrupted = 0;
// There is one slot for the former handling of SIGINT, so two watches must not overlap: the second
// would overwrite what the first has to put back.
struct sigaction g_previous {};

void on_interrupt(int /*signal*/) {
    g_interrupted = 1;
}

}  // namespace

CtrlCWatch::CtrlCWatch() {
    g_interrupted = 0;
    // No flags are set, SA_RESTART among them, so Ctrl-C can also end a blocking system call early
    // with EINTR.
    struct sigaction handler {};
    handler.sa_handler = on_interrupt;
    sigemptyset(&handler.sa_mask);
    sigaction(SIGINT, &handler, &g_previous);
}

CtrlCWatch::~CtrlCWatch() {
    sigaction(SIGINT, &g_previous, nullptr);
}

bool CtrlCWatch::pressed() const {
    return g_interrupted != 0;
}

// Redirects the descriptor, not just the stream, so that libraries writing to it directly are
// silenced too. Text already buffered is flushed first to reach the real stream.
QuietErrors::QuietErrors() {
    if (g_verbose) return;
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
}

QuietErrors::~QuietErrors() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
}

const char* const kNoAudioHint =
    "SDL_AUDIODRIVER chooses the driver; SDL_AUDIODRIVER=dummy plays silently";

// Fills closed standard descriptors, lest a file opened later gets number 0, 1 or 2 and receives
// stray output. Each is opened in the wrong direction on purpose: using it still fails, as on a
// closed one.
bool prepare_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number: fd itself.
        if (open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) != fd) return false;
    }
    return true;
}

const char* const kNoOpenerHint = "or set PODKIT_OPENER";

void fail_folder_walk(const std::string& path, const std::error_code& error) {
    fail_system(path, error.value());
}

}  // namespace podcli
