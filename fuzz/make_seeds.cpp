// Writes the seed corpora of the fuzz targets into DIR/<target>/: the demo archive and small
// edge-case archives, BMP files written by the library, editing sequences, texts and paths.
#include <cstdio>
#include <filesystem>
#include <string>

#include "archive_writer.h"
#include "demo_archive.h"
#include "fuzz_support.h"
#include "hostkit/png_write.h"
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

// The archive seeds and a small archive with replacements by the library: two chains, one of
// them two records long, and an undone replacement left behind as unreferenced bytes.
void survey_seeds(const fs::path& dir) {
    archive_seeds(dir);
    std::string error;
    const std::string archive = podfuzz::scratch_path("survey.pod");
    podfuzz::write_bytes(
        archive,
        podtool::build_archive(
            "r", {{"A", Bytes(30, 1)}, {"B\\C.RAW", Bytes(12, 2)}, {"D", Bytes(5, 3)}}, error));
    if (PODINITDIR(archive.c_str()) < 0) return;
    const uint8_t data[] = {4, 5, 6, 7, 8, 9, 10};
    PODREPLACEENTRYDTA(1, data, 7);
    PODREPLACEENTRYDTA(0, data, 3);
    PODREPLACEENTRYDTA(1, data, 5);
    PODREPLACEENTRYDTA(2, data, 2);
    PODRESTOREENTRY(0);
    PODFREEDIR();
    seed(dir, "replaced.pod", podfuzz::read_bytes(archive));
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

// Picture files of the kinds people import: the library's own 8-bit BMP, an indexed and a
// true-colour PNG.
void picture_seeds(const fs::path& dir) {
    const std::string archive = podfuzz::scratch_path("pictures.pod");
    podfuzz::write_bytes(archive, podtool::demo_archive());
    if (PODINITDIR(archive.c_str()) < 0) return;
    PODSETPALETTE(0);
    fs::create_directories(dir);
    PODSAVEPIC((dir / "brick8.bmp").string().c_str(), 4);
    PODFREEDIR();
    hostkit::IndexedPicture picture;
    picture.width = 13;
    picture.height = 5;
    for (int i = 0; i < picture.width * picture.height; ++i)
        picture.indices.push_back(static_cast<uint8_t>(i * 7));
    for (size_t i = 0; i < picture.colours.size(); ++i)
        picture.colours[i] = static_cast<uint8_t>(i);
    Bytes png;
    std::string error;
    if (hostkit::write_indexed_png(hostkit::bytes_sink, &png, picture, 1, error)) {
        seed(dir, "indexed.png", png);
    }
    hostkit::PngWriter writer;
    Bytes rgb_png;
    if (writer.begin(hostkit::bytes_sink, &rgb_png, 3, 2)) {
        const uint8_t row[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
        if (writer.write_row(row) && writer.write_row(row) && writer.finish()) {
            seed(dir, "rgb.png", rgb_png);
        }
    }
    seed(dir, "indexed.bmp", hostkit::encode_bmp8(picture));
}

void edit_seeds(const fs::path& dir) {
    // Operation, index, length, then length bytes of data.
    seed(dir, "replace-restore", Bytes{0, 0, 4, 1, 2, 3, 4, 3, 0, 0});
    seed(dir, "reserve-reload-restore", Bytes{1, 1, 30, 4, 0, 0, 3, 1, 0});
    seed(dir, "file-twice", Bytes{2, 2, 3, 9, 9, 9, 2, 2, 1, 8, 3, 2, 0, 3, 2, 0, 3, 2, 0});
}

void text_seeds(const fs::path& dir) {
    // Sorted flag, capacity / 8, then text, NUL, path, NUL, file name.
    static const char kLines[] =
        "ONE\r\nTWO\r\n\r\nTHREE\0"
        "C:\\GAME\\ART\\SKY.RAW\0"
        "SKY.RAW";
    Bytes lines{1, 20};
    lines.insert(lines.end(), kLines, kLines + sizeof kLines - 1);
    seed(dir, "lines", lines);
    seed(dir, "dots", Bytes{0, 1, 'A', 0, '.', '.', '\\', 'X', 0, 'A', '.', 'B', '.', 'C'});
}

// The bytes of a string literal, NULs included.
template <size_t N>
Bytes raw(const char (&literal)[N]) {
    return Bytes(literal, literal + N - 1);
}

// WAVE heads (the sound's length) that double as entry names and printed text.
void tool_reader_seeds(const fs::path& dir) {
    Bytes wave = raw("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0");
    const Bytes format{1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0};
    wave.insert(wave.end(), format.begin(), format.end());
    const Bytes data = raw("data\x10\0\0\0");
    wave.insert(wave.end(), data.begin(), data.end());
    wave.resize(wave.size() + 16, 0x80);
    seed(dir, "wave", wave);
    // The format chunk cut right after the sample rate: the byte rate is not there.
    Bytes cut = raw("RIFF\x14\0\0\0WAVEfmt \x10\0\0\0");
    cut.insert(cut.end(), format.begin(), format.begin() + 8);
    seed(dir, "wave-cut-format", cut);
    seed(dir, "name", raw("C:\\..\\ART\\.\\A\x01\x1b[31m.TXT"));
    seed(dir, "utf8", raw("caf\xc3\xa9 \xc2\x9b \xe9 \xf0\x9f\x8e\xb5"));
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
    survey_seeds(dir / "survey");
    text_seeds(dir / "text_paths");
    tool_reader_seeds(dir / "tool_readers");
    picture_seeds(dir / "picture_read");
    return 0;
}
