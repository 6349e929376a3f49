// What the Win32 drawing layer leaves in the host's device context: a stretch sets the mode it
// needs only for its own length, and the host's mode is there again afterwards.
#if defined(_WIN32)

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "frame/bytes.h"
#include "platform/gdi.h"
#include "podkit/host.h"
#include "support.h"

namespace {

class GdiWindows : public podtest::PodTest {};

TEST_F(GdiWindows, StretchPutsTheHostsStretchModeBack) {
    // A 2 x 2 8-bit bitmap, all of colour 0.
    std::vector<uint8_t> info(40 + 4 * 256, 0);
    frame::put_le32(info.data(), 40);
    frame::put_le32(info.data() + 4, 2);
    frame::put_le32(info.data() + 8, 2);
    frame::put_le16(info.data() + 12, 1);
    frame::put_le16(info.data() + 14, 8);
    const std::vector<uint8_t> bits(8, 0);
    const platform::HBITMAP bitmap = platform::CreateDIBitmap(
        0, info.data(), platform::kCbmInit, bits.data(), info.data(), platform::kDibRgbColors);
    ASSERT_NE(bitmap, 0u);
    const podkit_handle dc = HOSTDCCREATE(8, 8);
    ASSERT_NE(dc, 0u);
    const platform::HDC memory = platform::CreateCompatibleDC(dc);
    const platform::HGDIOBJ kept = platform::SelectObject(memory, bitmap);

    for (const int mode : {HALFTONE, BLACKONWHITE, COLORONCOLOR}) {
        ASSERT_NE(::SetStretchBltMode(reinterpret_cast<::HDC>(dc), mode), 0);
        EXPECT_TRUE(platform::StretchBlt(dc, 0, 0, 8, 8, memory, 0, 0, 2, 2, platform::kSrcCopy));
        EXPECT_EQ(::GetStretchBltMode(reinterpret_cast<::HDC>(dc)), mode);
    }

    platform::SelectObject(memory, kept);
    platform::DeleteDC(memory);
    platform::DeleteObject(bitmap);
    HOSTDCDESTROY(dc);
}

}  // namespace

#endif
