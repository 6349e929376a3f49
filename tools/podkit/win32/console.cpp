// Windows: Ctrl-C and Ctrl-Break come to a console control handler, on a thread of their own;
// the waveOut player writes nothing to the standard error stream, so it is left open.
#include <windows.h>

#include <atomic>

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

}  // namespace podcli
