// ADPCM read the shared way gives, sample for sample, what SDL's WAVE loader gives for the same
// blocks: the decoder the Linux player used before both players shared one reading.
#if !defined(_WIN32)

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "media/wave.h"
#include "platform/wave.h"

namespace {

using podtest::Bytes;

// The pointer types come from SDL.h through decltype, which never evaluates its operand, so the
// test program needs SDL's header but does not have to be linked with the library.
struct SdlWave {
    decltype(&SDL_RWFromConstMem) from_memory = nullptr;
    decltype(&SDL_LoadWAV_RW) load = nullptr;
    decltype(&SDL_FreeWAV) free = nullptr;
    decltype(&SDL_GetError) error = nullptr;
};

template <typename Function>
bool bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Stops at the first symbol that is missing, leaving the later pointers null, so sdl may be used
// only after true. The library is not closed again, which keeps the pointers valid.
bool open_sdl(SdlWave& sdl) {
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    return library && bind(library, "SDL_RWFromConstMem", sdl.from_memory) &&
           bind(library, "SDL_LoadWAV_RW", sdl.load) && bind(library, "SDL_FreeWAV", sdl.free) &&
           bind(library, "SDL_GetError", sdl.error);
}

TEST(WaveAdpcm, DecodesAsSdlsLoaderDoes) {
    SdlWave sdl;
    if (!open_sdl(sdl)) GTEST_SKIP() << "SDL2 is not there to compare with";
    struct Case {
        bool ima;
        uint16_t channels;
        uint16_t align;
    };
    // The small blocks probe the edges. An IMA mono block of 36 bytes is a 4-byte header and 32
    // bytes of nibbles: 1 + 64 samples. A Microsoft stereo block of 14 bytes is two 7-byte headers
    // alone, which already carry two frames.
    const Case cases[] = {{true, 1, 256},  {true, 2, 512},  {true, 1, 36}, {true, 6, 1536},
                          {false, 1, 256}, {false, 2, 512}, {false, 1, 8}, {false, 2, 14}};
    for (const Case& c : cases) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message()
                         << (c.ima ? "IMA" : "Microsoft") << " channels " << c.channels << " block "
                         << c.align << " seed " << seed);
            const Bytes format = c.ima ? podtest::ima_adpcm_format(c.channels, 22050, c.align)
                                       : podtest::ms_adpcm_format(c.channels, 22050, c.align);
            const Bytes image = podtest::wave_image(
                format, podtest::adpcm_blocks(c.ima, c.channels, c.align, 5, seed));

            platform::WaveSound ours;
            ASSERT_TRUE(platform::WaveDecode(image.data(), image.size(), ours));
            // Copied out first, because WaveFree gives up the buffer that ours.samples points
            // into.
            const Bytes decoded(ours.samples, ours.samples + ours.length);
            platform::WaveFree(ours);

            SDL_AudioSpec loaded{};
            Uint8* samples = nullptr;
            Uint32 length = 0;
            // The 1 lets SDL close the memory stream itself, whether or not the load succeeds.
            ASSERT_NE(sdl.load(sdl.from_memory(image.data(), static_cast<int>(image.size())), 1,
                               &loaded, &samples, &length),
                      nullptr)
                << sdl.error();
            const Bytes theirs(samples, samples + length);
            sdl.free(samples);
            EXPECT_EQ(loaded.format, AUDIO_S16LSB);
            EXPECT_EQ(loaded.channels, c.channels);
            EXPECT_EQ(decoded, theirs);
        }
    }
}

}  // namespace

#endif
