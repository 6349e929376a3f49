// Runs a fuzz target's checks over files and folders of inputs without libFuzzer, so that the
// seeds and every kept finding replay in the normal test suite.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        if (fs::is_directory(argv[i], error)) {
            for (const auto& item : fs::directory_iterator(argv[i]))
                inputs.push_back(item.path());
        } else if (fs::exists(argv[i], error)) {
            inputs.push_back(argv[i]);
        }
    }
    for (const fs::path& input : inputs) {
        const podfuzz::Bytes bytes = podfuzz::read_bytes(input.string());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
