// The sound player over SDL2's audio. The image is read by WaveDecode, as on every system, and
// the device is opened for the format it gives; SDL converts that to what the hardware takes.
#include "platform/sound.h"

#include <SDL.h>
#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "frame/frame.h"
#include "platform/memory.h"
#include "platform/wave.h"

namespace platform {
namespace {

// SDL2 is opened at the first sound, so that a program that never plays one does not load it
// and the many libraries it pulls in. The functions the player uses, found in it by name.
struct Sdl {
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_GetHint) GetHint;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_LockAudioDevice) LockAudioDevice;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_ResetHint) ResetHint;
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_SetHintWithPriority) SetHintWithPriority;
    decltype(&SDL_UnlockAudioDevice) UnlockAudioDevice;
};

constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

const Sdl* g_sdl = nullptr;  // set once SDL2 is open
bool g_sdl_tried = false;

template <typename Function>
bool bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Opens SDL2 once; false, for good, when it or one of its functions is missing. It is never
// closed, as SDL2 keeps global state.
bool sdl_open() {
    if (g_sdl_tried) return g_sdl != nullptr;
    g_sdl_tried = true;
    void* library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    static Sdl loaded;
    const bool whole = bind(library, "SDL_CloseAudioDevice", loaded.CloseAudioDevice) &&
                       bind(library, "SDL_GetHint", loaded.GetHint) &&
                       bind(library, "SDL_InitSubSystem", loaded.InitSubSystem) &&
                       bind(library, "SDL_LockAudioDevice", loaded.LockAudioDevice) &&
                       bind(library, "SDL_OpenAudioDevice", loaded.OpenAudioDevice) &&
                       bind(library, "SDL_PauseAudioDevice", loaded.PauseAudioDevice) &&
                       bind(library, "SDL_QuitSubSystem", loaded.QuitSubSystem) &&
                       bind(library, "SDL_ResetHint", loaded.ResetHint) &&
                       bind(library, "SDL_SetHint", loaded.SetHint) &&
                       bind(library, "SDL_SetHintWithPriority", loaded.SetHintWithPriority) &&
                       bind(library, "SDL_UnlockAudioDevice", loaded.UnlockAudioDevice);
    if (whole) g_sdl = &loaded;
    return whole;
}

// The sound the device plays. The audio thread reads and ends it inside the device lock; the
// host's thread changes it only inside that lock too. Plain data, so that nothing of it is torn
// down at exit while the audio thread might still run.
struct Playback {
    Uint8* samples;         // decoded by WaveDecode, in the device's format
    Uint32 length;          // bytes
    Uint32 position;        // bytes handed to the device so far
    podkit_handle release;  // block to free once the sound has ended, or 0
    bool playing;
};

Playback g_playback;
Uint8 g_silence = 0;

bool g_audio_up = false;  // SDL's audio subsystem initialised by us
bool g_exit_hooked = false;
SDL_AudioDeviceID g_device = 0;
SDL_AudioSpec g_device_format{};  // the format the device was opened for

// Drops the current sound and frees what belongs to it. Runs inside the device lock.
void end_sound() {
    std::free(g_playback.samples);
    if (g_playback.release) GlobalFree(g_playback.release);
    g_playback = Playback{};
}

// The audio thread's callback: the next stretch of the sound, silence behind its end.
void feed(void* /*unused*/, Uint8* stream, int bytes) {
    const Uint32 wanted = static_cast<Uint32>(bytes);
    Uint32 copied = 0;
    if (g_playback.playing) {
        const Uint32 left = g_playback.length - g_playback.position;
        copied = left < wanted ? left : wanted;
        std::memcpy(stream, g_playback.samples + g_playback.position, copied);
        g_playback.position += copied;
        if (g_playback.position == g_playback.length) end_sound();
    }
    std::memset(stream + copied, g_silence, wanted - copied);
}

void shutdown_at_exit() {
    SoundShutdown();
}

// Starts SDL's audio once. SDL's audio brings its event subsystem with it, which would take
// over the host's SIGINT and SIGTERM; the library keeps its hands off the host's signals.
bool audio_up() {
    if (g_audio_up) return true;
    if (!sdl_open()) return false;
    char previous[64] = {};
    const char* hint = g_sdl->GetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
    const bool had_hint = hint != nullptr;
    if (had_hint) frame::copy_bounded(previous, hint, sizeof previous);
    g_sdl->SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    g_audio_up = g_sdl->InitSubSystem(SDL_INIT_AUDIO) == 0;
    g_sdl->ResetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
    if (had_hint) g_sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, previous);
    // Registered after the library's own static data were built, so it runs before they are
    // destroyed: the audio thread is gone before the memory blocks it may free.
    if (g_audio_up && !g_exit_hooked) g_exit_hooked = std::atexit(shutdown_at_exit) == 0;
    return g_audio_up;
}

void close_device() {
    if (!g_device) return;
    g_sdl->LockAudioDevice(g_device);
    end_sound();
    g_sdl->UnlockAudioDevice(g_device);
    g_sdl->CloseAudioDevice(g_device);
    g_device = 0;
}

SDL_AudioFormat sdl_format(SampleFormat format) {
    switch (format) {
        case SampleFormat::u8:
            return AUDIO_U8;
        case SampleFormat::s16:
            return AUDIO_S16LSB;
        case SampleFormat::s32:
            return AUDIO_S32LSB;
        case SampleFormat::f32:
            return AUDIO_F32LSB;
    }
    return AUDIO_U8;
}

// A device playing exactly the sound's format; SDL converts to what the hardware takes. The
// device stays open while sounds of that format follow, and is opened afresh for another one.
bool device_for(const WaveSound& sound) {
    SDL_AudioSpec format{};
    format.freq =
        sound.rate > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(sound.rate);
    format.format = sdl_format(sound.format);
    format.channels = static_cast<Uint8>(sound.channels);
    if (g_device && g_device_format.freq == format.freq &&
        g_device_format.format == format.format && g_device_format.channels == format.channels) {
        return true;
    }
    close_device();
    SDL_AudioSpec wanted{};
    wanted.freq = format.freq;
    wanted.format = format.format;
    wanted.channels = format.channels;
    // Buffers of about 20 ms, so that a stop is heard at once.
    wanted.samples = 256;
    while (wanted.samples < 4096 && wanted.samples * 50 < format.freq)
        wanted.samples *= 2;
    wanted.callback = feed;
    SDL_AudioSpec obtained{};
    g_device = g_sdl->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (!g_device) return false;
    g_device_format = wanted;
    g_sdl->LockAudioDevice(g_device);
    g_silence = obtained.silence;
    g_sdl->UnlockAudioDevice(g_device);
    return true;
}

}  // namespace

void SoundStop() {
    if (!g_device) return;
    g_sdl->LockAudioDevice(g_device);
    end_sound();
    g_sdl->UnlockAudioDevice(g_device);
}

bool SoundStart(const void* image, size_t size, podkit_handle release) {
    if (!image || size == 0) return false;
    WaveSound sound;
    if (!WaveDecode(image, size, sound)) return false;
    if (!audio_up() || !device_for(sound)) {
        WaveFree(sound);
        return false;
    }
    g_sdl->LockAudioDevice(g_device);
    end_sound();
    g_playback = Playback{sound.samples, sound.length, 0, release, true};
    g_sdl->UnlockAudioDevice(g_device);
    g_sdl->PauseAudioDevice(g_device, 0);
    return true;
}

bool SoundPlaying() {
    if (!g_device) return false;
    g_sdl->LockAudioDevice(g_device);
    const bool playing = g_playback.playing;
    g_sdl->UnlockAudioDevice(g_device);
    return playing;
}

void SoundShutdown() {
    close_device();
    if (g_audio_up) g_sdl->QuitSubSystem(SDL_INIT_AUDIO);
    g_audio_up = false;
}

}  // namespace platform
