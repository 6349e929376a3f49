// Shell launching: a file opened in a directory, or the program the profile's "Extensions"
// section registers for an extension started with the caller's parameters. Neither waits for
// what it starts; both report only whether the shell accepted the request.
#include <cstdint>

#include "frame/frame.h"
#include "platform/profile.h"
#include "platform/shell.h"
#include "platform/system_error.h"

namespace {

constexpr size_t kKeySize = 4;  // the first 3 characters of the extension

// The shell's result read as a signed 16-bit number: 32 or more is success.
int16_t accepted(uint16_t result) {
    return static_cast<int16_t>(result) >= 32 ? -1 : 0;
}

}  // namespace

PODKIT_EXPORT int16_t EXECOPENFILE(const char* file, const char* directory) {
    platform::ClearSystemError();
    return accepted(
        platform::ShellOpen(file, nullptr, directory, platform::ShellLookup::directory_first));
}

PODKIT_EXPORT int16_t EXECOPENFILEEXT(const char* parameters, const char* directory,
                                      const char* extension) {
    platform::ClearSystemError();
    char key[kKeySize];
    frame::copy_bounded(key, extension, sizeof key);
    char* program = frame::g_scratch;
    const int32_t read = platform::ReadProfileString("Extensions", key, "-", program,
                                                     static_cast<int32_t>(frame::kScratchSize));
    // A missing key gives the default "-"; no registered value is shorter than 5 characters.
    if (read <= 4) return 0;
    // The program path ends at the first blank, control byte or byte of 0x80 and above.
    for (size_t i = 0; i < frame::kScratchSize; ++i) {
        if (static_cast<int8_t>(program[i]) <= 0x20) {
            program[i] = '\0';
            break;
        }
    }
    return accepted(platform::ShellOpen(program, parameters, directory,
                                        platform::ShellLookup::search_path_first));
}
