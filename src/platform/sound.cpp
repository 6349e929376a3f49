// The host's sound call, the same over every back end's player.
#include "platform/sound.h"

#include "frame/frame.h"
#include "podkit/host.h"

PODKIT_EXPORT int16_t HOSTSOUNDPLAYING(void) {
    return platform::SoundPlaying() ? -1 : 0;
}
