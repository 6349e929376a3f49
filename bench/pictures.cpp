// Picture display and import against baselines in the same run: PODSHOWPIC against filling the
// drawn area, PODREPLACEENTRYPIC against searching the nearest palette colour for every pixel.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "demo_archive.h"
#include "frame/bytes.h"
#include "picture/palette.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

std::string scratch_file(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("podkit-bench-" + name)).string();
}

// The demo archive: palette at 0, the 320 x 200 sky at 1.
const std::string& demo_file() {
    static const std::string file = [] {
        const std::string path = scratch_file("pictures.pod");
        std::string error;
        podtool::write_file(path, podtool::demo_archive(), error);
        return path;
    }();
    return file;
}

void load_demo() {
    PODFREEDIR();
    PODINITDIR(demo_file().c_str());
    PODSETPALETTE(0);
}

void BM_ShowPic320x200(benchmark::State& state) {
    const auto scale = static_cast<int16_t>(state.range(0));
    load_demo();
    const podkit_handle dc =
        HOSTDCCREATE(static_cast<int16_t>(320 * scale), static_cast<int16_t>(200 * scale));
    int16_t width = 0, height = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PODSHOWPIC(dc, &width, &height, scale, 1));
    }
    state.SetItemsProcessed(state.iterations() * 64000 * scale * scale);  // drawn pixels
    HOSTDCDESTROY(dc);
    PODFREEDIR();
}
BENCHMARK(BM_ShowPic320x200)->Arg(1)->Arg(2)->Arg(4);

// The same display at scale 0, which draws nothing: what each call costs around the drawing
// (the entry's read under the archive lock, the buffers, the palette and the bitmap).
void BM_ShowPic320x200NothingDrawn(benchmark::State& state) {
    load_demo();
    const podkit_handle dc = HOSTDCCREATE(320, 200);
    int16_t width = 0, height = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PODSHOWPIC(dc, &width, &height, 0, 1));
    }
    HOSTDCDESTROY(dc);
    PODFREEDIR();
}
BENCHMARK(BM_ShowPic320x200NothingDrawn);

void BM_FillDrawnArea(benchmark::State& state) {
    const int64_t scale = state.range(0);
    std::vector<uint32_t> surface(static_cast<size_t>(64000 * scale * scale));
    uint32_t colour = 0;
    for (auto _ : state) {
        std::fill(surface.begin(), surface.end(), ++colour);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 64000 * scale * scale);
}
BENCHMARK(BM_FillDrawnArea)->Arg(1)->Arg(2)->Arg(4);

void BM_MemsetDrawnArea(benchmark::State& state) {
    const int64_t scale = state.range(0);
    std::vector<uint32_t> surface(static_cast<size_t>(64000 * scale * scale));
    int value = 0;
    for (auto _ : state) {
        std::memset(surface.data(), ++value & 0xFF, surface.size() * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 64000 * scale * scale);
}
BENCHMARK(BM_MemsetDrawnArea)->Arg(1)->Arg(2)->Arg(4);

// A 320 x 200 BMP whose 256 colours are the demo palette's, each a little off, so that every
// nearest-colour search runs through the whole palette.
const std::string& import_bmp() {
    static const std::string file = [] {
        const std::vector<uint8_t> palette = podtool::demo_entries()[0].data;
        const std::vector<uint8_t> sky = podtool::demo_entries()[1].data;
        std::vector<uint8_t> bmp(1078, 0);
        bmp[0] = 'B';
        bmp[1] = 'M';
        frame::put_le32(&bmp[2], 1078 + 64000);
        frame::put_le32(&bmp[10], 1078);
        frame::put_le32(&bmp[14], 40);
        frame::put_le32(&bmp[18], 320);
        frame::put_le32(&bmp[22], 200);
        frame::put_le16(&bmp[26], 1);
        frame::put_le16(&bmp[28], 8);
        for (int i = 0; i < 256; ++i) {
            bmp[54 + 4 * i] = static_cast<uint8_t>(std::min(255, palette[3 * i + 2] + 3));
            bmp[55 + 4 * i] = static_cast<uint8_t>(std::max(0, palette[3 * i + 1] - 2));
            bmp[56 + 4 * i] = static_cast<uint8_t>(std::min(255, palette[3 * i] + 1));
        }
        for (int row = 199; row >= 0; --row)
            bmp.insert(bmp.end(), sky.begin() + row * 320, sky.begin() + (row + 1) * 320);
        const std::string path = scratch_file("import.bmp");
        std::string error;
        podtool::write_file(path, bmp, error);
        return path;
    }();
    return file;
}

void BM_ReplaceEntryPic320x200(benchmark::State& state) {
    const std::string archive = scratch_file("import.pod");
    std::filesystem::copy_file(demo_file(), archive,
                               std::filesystem::copy_options::overwrite_existing);
    PODFREEDIR();
    PODINITDIR(archive.c_str());
    PODSETPALETTE(0);
    const std::string& bmp = import_bmp();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PODREPLACEENTRYPIC(bmp.c_str(), 1));
        state.PauseTiming();
        PODRESTOREENTRY(1);  // keeps the archive from growing
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 64000);
    PODFREEDIR();
    std::remove(archive.c_str());
}
BENCHMARK(BM_ReplaceEntryPic320x200)->Unit(benchmark::kMicrosecond);

// What an import without the remap table would cost: one nearest-colour search per pixel.
void BM_NearestSearchPerPixel320x200(benchmark::State& state) {
    load_demo();
    std::vector<uint8_t> bmp;
    std::string error;
    podtool::read_file(import_bmp(), bmp, error);
    std::vector<uint8_t> out(64000);
    for (auto _ : state) {
        for (size_t i = 0; i < out.size(); ++i) {
            const uint8_t* quad = &bmp[54 + 4 * bmp[1078 + i]];
            out[i] = PALNEARESTINDEX(bmp[1078 + i], quad[2], quad[1], quad[0]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 64000);
    PODFREEDIR();
}
BENCHMARK(BM_NearestSearchPerPixel320x200)->Unit(benchmark::kMicrosecond);

}  // namespace
