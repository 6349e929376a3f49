// The sound player over the platform's waveform audio (waveOut): one buffer per sound, and a
// thread of the player's own that waits for the device's end-of-buffer event, closes the device
// and frees the release block. (The simpler sndPlaySound cannot say when a sound has ended.)
//
// WAVE file image: "RIFF", its length, "WAVE", then chunks of a 4-byte id, a 4-byte length and
// the data padded to an even length. "fmt " starts with format tag (2), channels (2), samples
// per second (4), bytes per second (4), block align (2), bits per sample (2); "data" holds the
// samples. Every length is checked against the bytes that are there.
#include "platform/sound.h"

#include <windows.h>
// after <windows.h>, which it needs
#include <mmsystem.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "frame/bytes.h"
#include "frame/frame.h"
#include "platform/memory.h"

namespace platform {
namespace {

struct Playback {
    HWAVEOUT device = nullptr;
    HANDLE done = nullptr;    // set by the device when the buffer has played or was reset
    HANDLE waiter = nullptr;  // the thread that closes the device after the sound
    WAVEHDR buffer{};
    std::vector<uint8_t> samples;
    podkit_handle release = 0;
};

std::mutex g_mutex;  // the host's calls, one at a time
Playback g_playback;
std::atomic<bool> g_playing{false};
bool g_exit_hooked = false;

struct Format {
    WAVEFORMATEX wave{};
    const uint8_t* samples = nullptr;
    uint32_t length = 0;
};

bool chunk_id(const uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

// The format and samples of a WAVE image; false when it is not one the device can be asked for.
bool parse_wave(const uint8_t* image, size_t size, Format& format) {
    if (size < 12 || !chunk_id(image, "RIFF") || !chunk_id(image + 8, "WAVE")) return false;
    bool have_format = false;
    size_t at = 12;
    while (at + 8 <= size) {
        const uint8_t* chunk = image + at;
        const uint32_t declared = frame::get_u32(chunk + 4);
        const size_t body = at + 8;
        const size_t available = size - body;
        const size_t length = declared < available ? declared : available;
        if (chunk_id(chunk, "fmt ")) {
            if (length < 16) return false;
            const uint8_t* f = image + body;
            format.wave.wFormatTag = frame::get_u16(f);
            format.wave.nChannels = frame::get_u16(f + 2);
            format.wave.nSamplesPerSec = frame::get_u32(f + 4);
            format.wave.nAvgBytesPerSec = frame::get_u32(f + 8);
            format.wave.nBlockAlign = frame::get_u16(f + 12);
            format.wave.wBitsPerSample = frame::get_u16(f + 14);
            format.wave.cbSize = 0;
            have_format = true;
        } else if (chunk_id(chunk, "data")) {
            if (!have_format) return false;
            const WAVEFORMATEX& w = format.wave;
            // Which of these the device plays is waveOutOpen's to say.
            const bool known = w.wFormatTag == WAVE_FORMAT_PCM || w.wFormatTag == 3;  // float
            if (!known || w.nChannels == 0 || w.nBlockAlign == 0 || w.nSamplesPerSec == 0 ||
                w.wBitsPerSample == 0) {
                return false;
            }
            // Whole sample frames only; a cut-off tail is dropped.
            const size_t frames = length / w.nBlockAlign;
            if (frames == 0 || frames * w.nBlockAlign > 0x7FFFFFFF) return false;
            format.samples = image + body;
            format.length = static_cast<uint32_t>(frames * w.nBlockAlign);
            return true;
        }
        if (declared > available) return false;
        at = body + declared + (declared & 1);
    }
    return false;
}

// Runs on the waiter thread: the buffer has played (or was reset); give everything back.
DWORD WINAPI wait_for_end(void* /*unused*/) {
    Playback& p = g_playback;
    while ((p.buffer.dwFlags & WHDR_DONE) == 0)
        ::WaitForSingleObject(p.done, INFINITE);
    ::waveOutUnprepareHeader(p.device, &p.buffer, sizeof p.buffer);
    ::waveOutClose(p.device);
    p.device = nullptr;
    if (p.release) GlobalFree(p.release);
    p.release = 0;
    g_playing = false;
    return 0;
}

// Ends the sound and waits for the waiter to finish. Caller holds g_mutex.
void stop_locked(DWORD wait) {
    Playback& p = g_playback;
    if (!p.waiter) return;
    if (p.device) ::waveOutReset(p.device);
    ::WaitForSingleObject(p.waiter, wait);
    ::CloseHandle(p.waiter);
    ::CloseHandle(p.done);
    p.waiter = p.done = nullptr;
    p.samples.clear();
    p.samples.shrink_to_fit();
}

// At exit, the other threads of the process may already be gone: wait a moment, not forever.
void stop_at_exit() {
    std::lock_guard<std::mutex> guard(g_mutex);
    stop_locked(1000);
}

}  // namespace

void SoundStop() {
    std::lock_guard<std::mutex> guard(g_mutex);
    stop_locked(INFINITE);
}

bool SoundStart(const void* image, size_t size, podkit_handle release) {
    if (!image || size == 0) return false;
    Format format;
    if (!parse_wave(static_cast<const uint8_t*>(image), size, format)) return false;
    std::lock_guard<std::mutex> guard(g_mutex);
    stop_locked(INFINITE);
    Playback& p = g_playback;
    try {
        p.samples.assign(format.samples, format.samples + format.length);
    } catch (const std::bad_alloc&) {
        return false;
    }
    p.done = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!p.done) return false;
    if (::waveOutOpen(&p.device, WAVE_MAPPER, &format.wave, reinterpret_cast<DWORD_PTR>(p.done), 0,
                      CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        p.device = nullptr;
        ::CloseHandle(p.done);
        p.done = nullptr;
        return false;
    }
    p.buffer = WAVEHDR{};
    p.buffer.lpData = reinterpret_cast<LPSTR>(p.samples.data());
    p.buffer.dwBufferLength = format.length;
    bool started = ::waveOutPrepareHeader(p.device, &p.buffer, sizeof p.buffer) == MMSYSERR_NOERROR;
    if (started && ::waveOutWrite(p.device, &p.buffer, sizeof p.buffer) != MMSYSERR_NOERROR) {
        ::waveOutUnprepareHeader(p.device, &p.buffer, sizeof p.buffer);
        started = false;
    }
    if (started) {
        p.release = release;
        g_playing = true;
        p.waiter = ::CreateThread(nullptr, 0, wait_for_end, nullptr, 0, nullptr);
        if (p.waiter) {
            if (!g_exit_hooked) g_exit_hooked = std::atexit(stop_at_exit) == 0;
            return true;
        }
        // No thread to wait for the end: stop at once; the caller keeps its block.
        p.release = 0;
        g_playing = false;
        ::waveOutReset(p.device);
        ::waveOutUnprepareHeader(p.device, &p.buffer, sizeof p.buffer);
    }
    ::waveOutClose(p.device);
    p.device = nullptr;
    ::CloseHandle(p.done);
    p.done = nullptr;
    return false;
}

bool SoundPlaying() {
    return g_playing;
}

void SoundShutdown() {
    SoundStop();
}

}  // namespace platform
