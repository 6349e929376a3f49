#include "platform/sound.h"

#include <SDL.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "frame/frame.h"
#include "platform/memory.h"

namespace platform {
namespace {

// The sound the device plays. The audio thread reads and ends it inside the device lock; the
// host's thread changes it only inside that lock too. Plain data, so that nothing of it is torn
// down at exit while the audio thread might still run.
struct Playback {
    Uint8* samples;         // decoded by SDL's WAVE loader, in the device's format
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
    if (g_playback.samples) SDL_FreeWAV(g_playback.samples);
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
    char previous[64] = {};
    const char* hint = SDL_GetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
    const bool had_hint = hint != nullptr;
    if (had_hint) frame::copy_bounded(previous, hint, sizeof previous);
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    g_audio_up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    SDL_ResetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
    if (had_hint) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, previous);
    // Registered after the library's own static data were built, so it runs before they are
    // destroyed: the audio thread is gone before the memory blocks it may free.
    if (g_audio_up && !g_exit_hooked) g_exit_hooked = std::atexit(shutdown_at_exit) == 0;
    return g_audio_up;
}

void close_device() {
    if (!g_device) return;
    SDL_LockAudioDevice(g_device);
    end_sound();
    SDL_UnlockAudioDevice(g_device);
    SDL_CloseAudioDevice(g_device);
    g_device = 0;
}

// A device playing exactly the sound's format; SDL converts to what the hardware takes. The
// device stays open while sounds of that format follow, and is opened afresh for another one.
bool device_for(const SDL_AudioSpec& format) {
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
    g_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (!g_device) return false;
    g_device_format = wanted;
    SDL_LockAudioDevice(g_device);
    g_silence = obtained.silence;
    SDL_UnlockAudioDevice(g_device);
    return true;
}

}  // namespace

void SoundStop() {
    if (!g_device) return;
    SDL_LockAudioDevice(g_device);
    end_sound();
    SDL_UnlockAudioDevice(g_device);
}

bool SoundStart(const void* image, size_t size, podkit_handle release) {
    if (!image || size == 0 || size > static_cast<size_t>(INT_MAX)) return false;
    if (!audio_up()) return false;
    SDL_RWops* source = SDL_RWFromConstMem(image, static_cast<int>(size));
    if (!source) return false;
    SDL_AudioSpec format{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(source, 1, &format, &samples, &length)) return false;
    if (!device_for(format)) {
        SDL_FreeWAV(samples);
        return false;
    }
    SDL_LockAudioDevice(g_device);
    end_sound();
    g_playback = Playback{samples, length, 0, release, true};
    SDL_UnlockAudioDevice(g_device);
    SDL_PauseAudioDevice(g_device, 0);
    return true;
}

bool SoundPlaying() {
    if (!g_device) return false;
    SDL_LockAudioDevice(g_device);
    const bool playing = g_playback.playing;
    SDL_UnlockAudioDevice(g_device);
    return playing;
}

void SoundShutdown() {
    close_device();
    if (g_audio_up) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_audio_up = false;
}

}  // namespace platform

PODKIT_EXPORT int16_t HOSTSOUNDPLAYING(void) {
    return platform::SoundPlaying() ? -1 : 0;
}
