// The sound player: one sound at a time, played in the background through SDL2's audio on Linux
// and waveOut on Windows. SDL's own settings apply (SDL_AUDIODRIVER, SDL_DISKAUDIOFILE, ...);
// its audio is started at the first sound, so settings a host makes before that sound take
// effect. Both read the image with WaveDecode (platform/wave.h), so they take the same sounds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "podkit/podkit.h"

namespace platform {

// Stops the sound that is playing, at once; does nothing when none plays.
void SoundStop();

// Starts a complete WAVE file image of size bytes without waiting for it to play, replacing a
// sound that still plays. The image is decoded during the call and not read afterwards.
// False, with nothing heard, when the bytes are not a playable sound or no audio device can be
// opened. release names a memory block that the player frees once this sound has ended or was
// stopped (0 for none; on Windows an end is seen at the player's next call); a sound that does
// not start leaves that block to the caller.
bool SoundStart(const void* image, size_t size, podkit_handle release);

// True from a sound's start until its last sample has been handed to the device.
bool SoundPlaying();

// Stops the sound, closes the device and SDL's audio; the next sound opens them again with the
// settings of that moment. Also runs at process exit on Linux, and when podkit.dll is unloaded
// on Windows.
void SoundShutdown();

}  // namespace platform
