#include <gtest/gtest.h>

#include <set>
#include <string>

#include "frame/frame.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

TEST(Frame, ScratchCopyCutsAt255) {
    const std::string long_text(300, 'x');
    EXPECT_EQ(std::string(frame::to_scratch(long_text.c_str())), std::string(255, 'x'));
    EXPECT_EQ(std::string(frame::to_scratch("short")), "short");
    EXPECT_EQ(std::string(frame::to_scratch(nullptr)), "") << "a null text counts as empty";
}

TEST(Frame, BoundedCopy) {
    char out[4];
    EXPECT_EQ(frame::copy_bounded(out, "abcdef", sizeof out), 3u);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(frame::copy_bounded(out, "", sizeof out), 0u);
    EXPECT_STREQ(out, "");
}

TEST(Frame, ExitProcedureReturnsOne) {
    EXPECT_EQ(WEP(0), 1);
    EXPECT_EQ(WEP(1), 1);
}

TEST(Frame, EveryResultCodeHasItsOwnText) {
    const int32_t codes[] = {POD_ERR_OPEN,  POD_ERR_MEMORY,  POD_ERR_STATE,  POD_ERR_LOCK,
                             POD_ERR_RANGE, POD_ERR_SEEK,    POD_ERR_READ,   POD_ERR_INVALID,
                             POD_ERR_WRITE, POD_ERR_CHANGED, POD_ERR_BITMAP, POD_ERR_DIMS,
                             POD_ERR_DEPTH};
    std::set<std::string> texts;
    for (int32_t code : codes) {
        const std::string text = HOSTRESULTTEXT(code);
        EXPECT_NE(text, "unknown result") << code;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size(codes));
    EXPECT_STREQ(HOSTRESULTTEXT(-2), "file cannot be opened");
    EXPECT_STREQ(HOSTRESULTTEXT(-24), "the archive was changed by another program; load it again");
    EXPECT_STREQ(HOSTRESULTTEXT(0), "unknown result");
    EXPECT_STREQ(HOSTRESULTTEXT(-5), "unknown result");
    EXPECT_STREQ(HOSTRESULTTEXT(1), "unknown result");
}

}  // namespace
