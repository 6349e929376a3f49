// A test helper program started by the shell tests: it writes its working directory and its
// arguments, each followed by a NUL, to the file PODKIT_RECORDER_OUT names. It writes a
// neighbour first and renames it into place, so that a test never reads half a record.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* out = std::getenv("PODKIT_RECORDER_OUT");
    if (!out) return 2;
    const std::string part = std::string(out) + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (!file) return 3;
    char here[4096] = {};
    if (!getcwd(here, sizeof here)) return 4;
    std::fwrite(here, 1, std::string(here).size() + 1, file);
    for (int i = 1; i < argc; ++i)
        std::fwrite(argv[i], 1, std::string(argv[i]).size() + 1, file);
    if (std::fclose(file) != 0) return 5;
    return std::rename(part.c_str(), out) == 0 ? 0 : 6;
}
