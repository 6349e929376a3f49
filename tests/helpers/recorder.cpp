// A test helper program started by the shell tests: it writes its working directory and its
// arguments, each followed by a NUL, to the file PODKIT_RECORDER_OUT names. It writes a
// neighbour first and renames it into place, so that a test never reads half a record. On
// Windows it first writes OUT.how: its own path and the show command it was started with
// (-1 when none was given), each followed by a NUL.
#if defined(_WIN32)
#include <direct.h>
#include <windows.h>
#define getcwd _getcwd
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool write_file(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    const char* out = std::getenv("PODKIT_RECORDER_OUT");
    if (!out) return 2;
#if defined(_WIN32)
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;
    if (!write_file(std::string(out) + ".how",
                    std::string(self) + '\0' + std::to_string(show) + '\0'))
        return 3;
#endif
    char here[4096] = {};
    if (!getcwd(here, sizeof here)) return 4;
    std::string record = std::string(here) + '\0';
    for (int i = 1; i < argc; ++i)
        record += std::string(argv[i]) + '\0';
    const std::string part = std::string(out) + ".part";
    if (!write_file(part, record)) return 5;
    return std::rename(part.c_str(), out) == 0 ? 0 : 6;
}
