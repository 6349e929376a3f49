// What `play` needs of the console while it waits for a sound, each system its own way.
#pragma once

namespace podcli {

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
