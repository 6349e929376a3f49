// What the tool needs of the console and its standard streams, each system its own way
// (console.cpp, win32/console.cpp).
#pragma once

#include <string>
#include <system_error>

namespace podcli {

// Makes the standard streams ready before anything else is opened: byte streams, never text,
// and (POSIX) a stand-in for a standard stream the program was started without, which
// refuses to be used (output read-only, input write-only), so that the next file opened, the
// archive itself, cannot take its number and receive the results. False when there is no
// stand-in to be had.
bool prepare_standard_streams();

// What the user can do when no program could open an exported file.
extern const char* const kNoOpenerHint;

// Fails naming `path` with the reason of a failed walk of a folder, in the system's words.
[[noreturn]] void fail_folder_walk(const std::string& path, const std::error_code& error);

// Ctrl-C noticed instead of ending the program, for as long as the object lives, so that the
// command can stop what it started and end with status 130. One at a time.
class CtrlCWatch {
public:
    CtrlCWatch();
    ~CtrlCWatch();
    CtrlCWatch(const CtrlCWatch&) = delete;
    CtrlCWatch& operator=(const CtrlCWatch&) = delete;

    bool pressed() const;
};

// The standard error stream kept from what the audio libraries below the library write there
// (a missing device in many lines of their own), for as long as the object lives; under
// --verbose they are shown.
class QuietErrors {
public:
    QuietErrors();
    ~QuietErrors();
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    int saved_ = -1;
};

// What the user can do when a sound does not start for want of a device.
extern const char* const kNoAudioHint;

}  // namespace podcli
