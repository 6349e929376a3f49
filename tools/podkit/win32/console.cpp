// Windows: Ctrl-C and Ctrl-Break come to a console control handler, on a thread of their own;
// the waveOut player writes nothing to the standard error stream, so it is left open.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "cli.h"
#include "console.h"

namespace podcli {
namespace {

std::atomic<bool> g_interrupted{false};

BOOL WINAPI on_control(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // closing: the default
    g_interrupted = true;
    return TRUE;
}

}  // namespace

CtrlCWatch::CtrlCWatch() {
    g_interrupted = false;
    SetConsoleCtrlHandler(on_control, TRUE);
}

CtrlCWatch::~CtrlCWatch() {
    SetConsoleCtrlHandler(on_control, FALSE);
}

bool CtrlCWatch::pressed() const {
    return g_interrupted;
}

QuietErrors::QuietErrors() = default;
QuietErrors::~QuietErrors() = default;

const char* const kNoAudioHint = "check that Windows has a playback device";

bool prepare_standard_streams() {
    // Entries and archives pass through the standard streams as bytes, never as text.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    return true;
}

// The Windows shell opens a document by its file association, not by PODKIT_OPENER.
const char* const kNoOpenerHint = "or associate a program with the file type";

void fail_folder_walk(const std::string& path, const std::error_code& error) {
    // The run time's codes there are not all errno values; its own words serve.
    fail(path + ": cannot be read (" + error.message() + ")");
}

}  // namespace podcli
