// podkit play ARCHIVE ENTRY: plays a sound entry and waits until it has ended, with a progress
// bar of its length on a terminal. Ctrl-C stops the sound and ends the command.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "console.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

// The sound's length in seconds, or a negative value when its head does not say.
double sound_seconds(const Archive& archive, const EntryInfo& entry) {
    std::vector<uint8_t> head(static_cast<size_t>(std::clamp<int32_t>(entry.size, 0, 4096)));
    if (head.empty()) return -1;
    const int32_t got = FILEREADSTRING(head.data(), entry.offset, static_cast<int32_t>(head.size()),
                                       archive.path.c_str());
    if (got <= 0) return -1;
    return wave_seconds(head.data(), static_cast<size_t>(got));
}

void draw_progress(double elapsed, double seconds) {
    constexpr int kWidth = 40;
    if (seconds > 0) {
        const double done = std::min(elapsed / seconds, 1.0);
        const int filled = static_cast<int>(done * kWidth);
        std::fprintf(stderr, "\r[%s%s] %5.1f / %.1f s", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, '.').c_str(), std::min(elapsed, seconds),
                     seconds);
    } else {
        std::fprintf(stderr, "\r%5.1f s", elapsed);
    }
    std::fflush(stderr);
}

// A sound that cannot start still stops the one playing; an empty block is such a sound.
void stop_sound() {
    const podkit_handle empty = HOSTMEMALLOC(0);
    if (!empty) return;
    SOUNDPLAYMEM(empty);
    HOSTMEMFREE(empty);
}

void play_entry(const std::string& path, const std::string& which) {
    const Archive archive = open_archive(path);
    const EntryInfo& entry = archive.entries[static_cast<size_t>(find_entry(archive, which))];
    check_entry_place(archive, entry);
    const double seconds = sound_seconds(archive, entry);

    const CtrlCWatch ctrl_c;
    // -1: the sound started; 0: it did not; below: a result code.
    int16_t result = 0;
    {
        const QuietErrors quiet;
        result = PODSHOWWAV(entry.index);
    }
    if (result != -1) {
        if (result < 0) fail(entry.name, result);
        fail(entry.name +
             ": the sound did not start: not a playable WAVE sound, or no audio device could be "
             "opened (" +
             kNoAudioHint + ")");
    }
    notes() << "playing " << printable(entry.name);
    if (seconds >= 0) {
        char length[32];
        std::snprintf(length, sizeof length, " (%.1f s)", seconds);
        notes() << length;
    }
    notes() << '\n';
    flush_standard_output();

    const bool terminal = isatty(STDERR_FILENO) == 1 && !g_quiet;
    const auto start = std::chrono::steady_clock::now();
    while (HOSTSOUNDPLAYING() && !ctrl_c.pressed()) {
        if (terminal) {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            draw_progress(elapsed.count(), seconds);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const bool interrupted = ctrl_c.pressed();
    if (interrupted) stop_sound();
    if (terminal) {
        if (!interrupted) draw_progress(seconds > 0 ? seconds : 0, seconds);
        std::fputc('\n', stderr);
    }
    if (interrupted) throw Interrupted("stopped");
}

}  // namespace

void add_play_command(CLI::App& app) {
    auto path = std::make_shared<std::string>();
    auto entry = std::make_shared<std::string>();
    auto* command =
        add_command(app, "play",
                    "Play a sound entry and wait until it has ended (Ctrl-C stops it: status 130)");
    if (!defines(*command)) return;
    command->add_option("ARCHIVE", *path, "Archive to read")->required();
    command->add_option("ENTRY", *entry, "Sound entry: @index, name or bare file name")->required();
    add_quiet_flag(command);
    command->callback([path, entry] { play_entry(*path, *entry); });
}

}  // namespace podcli
