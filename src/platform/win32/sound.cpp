// The sound player over the platform's waveform audio (waveOut): one buffer per sound, opened
// without a callback. No thread and no function of the library's runs for the device: the
// player sees that a sound has ended when the host next calls it (the buffer's done flag), and
// then closes the device and frees the release block. So a host may unload podkit.dll while a
// sound plays: the unload stops the sound, and nothing of the library's is left to run. (The
// simpler sndPlaySound cannot say when a sound has ended.)
#include "platform/sound.h"

#include <windows.h>
// after <windows.h>, which they need
#include <mmreg.h>
#include <mmsystem.h>

#include "frame/frame.h"
#include "platform/memory.h"
#include "platform/wave.h"

namespace platform {
namespace {

// Plain data, so that nothing of it is torn down before the unload has stopped the sound.
struct Playback {
    HWAVEOUT device;
    WAVEHDR buffer;
    WaveSound sound;
    podkit_handle release;
};

SRWLOCK g_lock = SRWLOCK_INIT;  // the host's calls, one at a time
Playback g_playback;
bool g_winmm_pinned = false;

class Guard {
public:
    Guard() { ::AcquireSRWLockExclusive(&g_lock); }
    ~Guard() { ::ReleaseSRWLockExclusive(&g_lock); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

// The format asked of the device. The extensible form says what the plain one cannot (32-bit
// integers, more than two channels), with the usual speaker layout for the channel count.
void describe(const WaveSound& sound, WAVEFORMATEXTENSIBLE& format) {
    static constexpr DWORD kSpeakers[kWaveMaxChannels + 1] = {0,    0x4,  0x3,   0x7,  0x33,
                                                              0x37, 0x3F, 0x13F, 0x63F};
    const bool is_float = sound.format == SampleFormat::f32;
    const WORD bits = static_cast<WORD>(WaveSampleBytes(sound.format) * 8);
    format = WAVEFORMATEXTENSIBLE{};
    WAVEFORMATEX& wave = format.Format;
    wave.nChannels = sound.channels;
    wave.nSamplesPerSec = sound.rate;
    wave.nBlockAlign = static_cast<WORD>(sound.channels * (bits / 8));
    wave.nAvgBytesPerSec = sound.rate * wave.nBlockAlign;
    wave.wBitsPerSample = bits;
    if (sound.channels <= 2 && sound.format != SampleFormat::s32) {
        wave.wFormatTag = is_float ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
        return;
    }
    wave.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    wave.cbSize = static_cast<WORD>(sizeof format - sizeof wave);
    format.Samples.wValidBitsPerSample = bits;
    format.dwChannelMask = kSpeakers[sound.channels];
    // {0000000x-0000-0010-8000-00AA00389B71}: PCM (1) or IEEE float (3).
    format.SubFormat = GUID{
        is_float ? 3UL : 1UL, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

bool buffer_done() {
    // The device sets the flag from a thread of its own.
    return (*static_cast<volatile DWORD*>(&g_playback.buffer.dwFlags) & WHDR_DONE) != 0;
}

// Stops the sound; the device no longer reads the buffer afterwards.
void stop_device() {
    Playback& p = g_playback;
    if (!buffer_done()) ::waveOutReset(p.device);  // marks the buffer done
    ::waveOutUnprepareHeader(p.device, &p.buffer, sizeof p.buffer);
}

// Gives back what the sound holds, the device once closed. Caller holds g_lock.
void forget_locked() {
    WaveFree(g_playback.sound);
    if (g_playback.release) GlobalFree(g_playback.release);
    g_playback = Playback{};
}

void close_locked() {
    if (g_playback.device) {
        stop_device();
        ::waveOutClose(g_playback.device);
    }
    forget_locked();
}

// A sound that has played to its end is closed here, at the host's next call.
void reap_locked() {
    if (g_playback.device && buffer_done()) close_locked();
}

// waveOut stays loaded for the process's life once a device was opened through it: a device
// the unload leaves to be closed later must find its code there.
void pin_winmm() {
    HMODULE winmm = nullptr;
    if (!g_winmm_pinned) {
        g_winmm_pinned = ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, "winmm.dll", &winmm);
    }
}

// At the unload, under the loader's lock: the sound stops at once, and the device is closed by
// a thread that runs the system's waveOutClose alone (its signature is a thread's), once the
// loader lets it start. Closing here would wait for the device's own threads, and they wait
// for the loader's lock.
void release_at_unload() {
    const Guard guard;
    if (g_playback.device) {
        stop_device();
        HMODULE winmm = ::GetModuleHandleA("winmm.dll");
        auto* close = winmm ? reinterpret_cast<LPTHREAD_START_ROUTINE>(
                                  reinterpret_cast<void*>(::GetProcAddress(winmm, "waveOutClose")))
                            : nullptr;
        HANDLE closer =
            close ? ::CreateThread(nullptr, 0, close, g_playback.device, 0, nullptr) : nullptr;
        if (closer) ::CloseHandle(closer);
    }
    forget_locked();
}

}  // namespace

void SoundStop() {
    const Guard guard;
    close_locked();
}

bool SoundStart(const void* image, size_t size, podkit_handle release) {
    if (!image || size == 0) return false;
    WaveSound sound;
    if (!WaveDecode(image, size, sound)) return false;
    const Guard guard;
    close_locked();
    WAVEFORMATEXTENSIBLE format;
    describe(sound, format);
    Playback& p = g_playback;
    if (::waveOutOpen(&p.device, WAVE_MAPPER, &format.Format, 0, 0, CALLBACK_NULL) !=
        MMSYSERR_NOERROR) {
        p.device = nullptr;
        WaveFree(sound);
        return false;
    }
    pin_winmm();
    p.sound = sound;
    p.buffer = WAVEHDR{};
    p.buffer.lpData = reinterpret_cast<LPSTR>(sound.samples);
    p.buffer.dwBufferLength = sound.length;
    if (::waveOutPrepareHeader(p.device, &p.buffer, sizeof p.buffer) != MMSYSERR_NOERROR) {
        ::waveOutClose(p.device);
        forget_locked();
        return false;
    }
    if (::waveOutWrite(p.device, &p.buffer, sizeof p.buffer) != MMSYSERR_NOERROR) {
        close_locked();
        return false;
    }
    p.release = release;
    return true;
}

bool SoundPlaying() {
    const Guard guard;
    reap_locked();
    return g_playback.device != nullptr;
}

void SoundShutdown() {
    SoundStop();
}

}  // namespace platform

// Unloading the library (FreeLibrary, not the process's end) stops the sound first, so that the
// device never reads samples that are gone. At the process's end the system closes the device
// itself, and the threads it would talk to may be gone already.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) platform::release_at_unload();
    return TRUE;
}
