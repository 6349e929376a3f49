// Writes the seed corpora of the fuzz targets into DIR/<target>/: the demo archive and small
// edge-case archives, BMP files written by the library, editing sequences, texts and paths.
#include <cstdio>
#include <filesystem>
#include <string>

#include "archive_writer.h"
#include "demo_archive.h"
#include "fuzz_support.h"
#include "podkit/podkit.h"

namespace {

namespace fs = std::filesystem;
using podfuzz::Bytes;

void seed(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    fs::create_directories(dir);
    podfuzz::write_bytes((dir / name).string(), bytes);
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

void archive_seeds(const fs::path& dir) {
    seed(dir, "demo.pod", podtool::demo_archive());
    std::string error;
    seed(dir, "empty.pod", podtool::build_archive("", {}, error));
    seed(dir, "short.pod", Bytes(40, 0));
    Bytes truncated = podtool::build_archive("t", {{"A.RAW", Bytes(4096, 7)}}, error);
    truncated.resize(2000);
    seed(dir, "truncated.pod", truncated);
    seed(dir, "small.pod",
         podtool::build_archive("s",
                                {{"PAL.PAL", Bytes(768, 9)},
                                 {"ART\\X.RAW", Bytes(320, 1)},
                                 {"T\\A.TXT", text("one\r\ntwo\r\n\tthree")},
                                 {"E", {}}},
                                error));
}

void bmp_seeds(const fs::path& dir) {
    const std::string archive = podfuzz::scratch_path("seeds.pod");
    podfuzz::write_bytes(archive, podtool::demo_archive());
    if (PODINITDIR(archive.c_str()) < 0) return;
    PODSETPALETTE(0);
    fs::create_directories(dir);
    // The import target is 64 x 64; the other sizes reach the refusing paths.
    const int16_t pictures[] = {4, 7, 3};
    for (int16_t index : pictures) {
        const fs::path file = dir / ("picture" + std::to_string(index) + ".bmp");
        PODSAVEPIC(file.string().c_str(), index);
    }
    PODFREEDIR();
}

void edit_seeds(const fs::path& dir) {
    // Operation, index, length, then length bytes of data.
    seed(dir, "replace-restore", Bytes{0, 0, 4, 1, 2, 3, 4, 3, 0, 0});
    seed(dir, "reserve-reload-restore", Bytes{1, 1, 30, 4, 0, 0, 3, 1, 0});
    seed(dir, "file-twice", Bytes{2, 2, 3, 9, 9, 9, 2, 2, 1, 8, 3, 2, 0, 3, 2, 0, 3, 2, 0});
}

void text_seeds(const fs::path& dir) {
    // Sorted flag, capacity / 8, then text, NUL, path, NUL, file name.
    Bytes lines{1, 20};
    for (char c : std::string("ONE\r\nTWO\r\n\r\nTHREE\x00C:\\GAME\\ART\\SKY.RAW\x00SKY.RAW", 47))
        lines.push_back(static_cast<uint8_t>(c));
    seed(dir, "lines", lines);
    seed(dir, "dots", Bytes{0, 1, 'A', 0, '.', '.', '\\', 'X', 0, 'A', '.', 'B', '.', 'C'});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    archive_seeds(dir / "archive");
    bmp_seeds(dir / "bmp_import");
    edit_seeds(dir / "edit");
    text_seeds(dir / "text_paths");
    return 0;
}
