// A host that loads podkit.dll at run time, starts a sound and unloads the library while the
// sound plays must go on running: unloading stops the sound, and nothing of the library runs
// in any thread once it is gone.
#if defined(_WIN32)

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "archive_writer.h"
#include "media/wave.h"
#include "podkit/podkit.h"
#include "support.h"

namespace {

using podtest::Bytes;

// The library as a host sees it: a module and the exports it looks up by name.
class LoadedLibrary {
public:
    LoadedLibrary() {
        // The build names the DLL by its Unix path; Wine shows the Unix root as drive Z:.
        std::string path = PODKIT_DLL;
        if (!path.empty() && path[0] == '/') path = "Z:" + path;
        module_ = ::LoadLibraryA(path.c_str());
    }
    ~LoadedLibrary() { unload(); }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool loaded() const { return module_ != nullptr; }
    bool unload() {
        const bool freed = module_ && ::FreeLibrary(module_);
        module_ = nullptr;
        return freed;
    }

    template <typename Function>
    Function* get(const char* name) const {
        return reinterpret_cast<Function*>(
            reinterpret_cast<void*>(::GetProcAddress(module_, name)));
    }

private:
    HMODULE module_ = nullptr;
};

using InitDir = int16_t(const char*);
using ShowWav = int16_t(int16_t);
using Playing = int16_t();
using PlayMem = int16_t(podkit_handle);
using MemAlloc = podkit_handle(int32_t);
using MemLock = void*(podkit_handle);
using MemUnlock = int16_t(podkit_handle);

class UnloadTest : public podtest::PodTest {
protected:
    // A fault in another thread ends the test program at once, not in the system's debugger.
    void SetUp() override {
        PodTest::SetUp();
        previous_filter_ = ::SetUnhandledExceptionFilter(end_at_fault);
    }
    void TearDown() override {
        ::SetUnhandledExceptionFilter(previous_filter_);
        PodTest::TearDown();
    }

    static LONG WINAPI end_at_fault(EXCEPTION_POINTERS* /*unused*/) {
        std::fputs("a fault in a thread of the host\n", stderr);
        return EXCEPTION_EXECUTE_HANDLER;
    }

    // Lets a sound that still played after the unload reach the device for a while: the
    // library's code, had it left any running, would be reached meanwhile.
    static void keep_running() { ::Sleep(1500); }

    static bool library_gone() { return ::GetModuleHandleA("podkit.dll") == nullptr; }

    LPTOP_LEVEL_EXCEPTION_FILTER previous_filter_ = nullptr;
};

TEST_F(UnloadTest, UnloadingWhileAnEntryPlaysStopsItAndTheHostGoesOn) {
    std::string error;
    const Bytes archive =
        podtool::build_archive("sounds", {{"SOUND\\LONG.WAV", podtest::long_wave()}}, error);
    ASSERT_TRUE(error.empty()) << error;
    const std::string file = path("sounds.pod");
    podtest::write_all(file, archive);

    // Twice: a second load starts afresh and unloads as cleanly.
    for (int round = 0; round < 2; ++round) {
        LoadedLibrary library;
        ASSERT_TRUE(library.loaded());
        ASSERT_EQ(library.get<InitDir>("PODINITDIR")(file.c_str()), 1);
        ASSERT_EQ(library.get<ShowWav>("PODSHOWWAV")(0), -1);
        ASSERT_EQ(library.get<Playing>("HOSTSOUNDPLAYING")(), -1);
        ASSERT_TRUE(library.unload());
        EXPECT_TRUE(library_gone());
        keep_running();
    }
}

TEST_F(UnloadTest, UnloadingWhileAHostBlockPlaysLeavesTheBlockToTheHost) {
    const Bytes wave = podtest::long_wave();
    LoadedLibrary library;
    ASSERT_TRUE(library.loaded());
    const podkit_handle block =
        library.get<MemAlloc>("HOSTMEMALLOC")(static_cast<int32_t>(wave.size()));
    ASSERT_NE(block, 0u);
    std::memcpy(library.get<MemLock>("HOSTMEMLOCK")(block), wave.data(), wave.size());
    library.get<MemUnlock>("HOSTMEMUNLOCK")(block);
    ASSERT_EQ(library.get<PlayMem>("SOUNDPLAYMEM")(block), -1);
    ASSERT_TRUE(library.unload());
    EXPECT_TRUE(library_gone());
    keep_running();
    // The block is the platform's own and still the host's.
    EXPECT_EQ(::GlobalFree(reinterpret_cast<HGLOBAL>(block)), nullptr);
}

}  // namespace

#endif
