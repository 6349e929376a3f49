/*
 * Checks three small parts of the library: the copies that cut text to a fixed size, the value the
 * exit procedure returns, and the text given for each result code. The tests share no state and
 * can run in any order.
 */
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
    // Four bytes hold three characters and the terminator, so "abcdef" is cut to "abc" and the
    // count returned is 3, without the NUL.
    char out[4];
    EXPECT_EQ(frame::copy_bounded(out, "abcdef", sizeof out), 3u);
    EXPECT_STREQ(out, "abc");
    // An empty source must still write the terminator, or the "abc" of the first copy would remain
    // in the buffer.
    EXPECT_EQ(frame::copy_bounded(out, "", sizeof out), 0u);
    EXPECT_STREQ(out, "");
}

TEST(Frame, ExitProcedureReturnsOne) {
    EXPECT_EQ(WEP(0), 1);
    EXPECT_EQ(WEP(1), 1);
}

// The texts are taken from the header's comments by the build; comments that wrap over two
// lines or hold a semicolon must come through whole.
TEST(Frame, EveryResultCodeHasItsOwnText) {
    struct Case {
        int32_t code;
        const char* text;  // null: any text of its own
    };
    const Case cases[] = {
        {POD_ERR_OPEN, "file cannot be opened"},
        {POD_ERR_MEMORY, nullptr},
        {POD_ERR_STATE,
         "wrong state (no directory loaded, a directory already loaded, or the image buffer "
         "busy)"},
        {POD_ERR_LOCK, nullptr},
        {POD_ERR_RANGE, nullptr},
        {POD_ERR_SEEK, nullptr},
        {POD_ERR_READ, nullptr},
        {POD_ERR_INVALID,
         "entry count out of range, palette too short, backup record of another entry, or file "
         "to measure cannot be opened"},
        {POD_ERR_WRITE, nullptr},
        {POD_ERR_CHANGED, "the archive was changed by another program; load it again"},
        {POD_ERR_BITMAP, nullptr},
        {POD_ERR_DIMS, nullptr},
        {POD_ERR_DEPTH, "pixel depth not supported"},
    };
    // The set drops duplicates, so with 13 cases a shared text leaves at most 12 members and the
    // size check below fails.
    std::set<std::string> texts;
    for (const Case& c : cases) {
        const std::string text = HOSTRESULTTEXT(c.code);
        EXPECT_NE(text, "unknown result") << c.code;
        if (c.text) {
            EXPECT_EQ(text, c.text) << c.code;
        }
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size(cases)) << "two codes share a text";
    // Neither zero, positive numbers nor unused negative ones may borrow a real text. INT32_MIN
    // has no positive counterpart in 32 bits, so a lookup that negated the code would overflow on
    // it.
    for (const int32_t other : {0, 1, -1, -5, -25, -33, INT32_MIN})
        EXPECT_STREQ(HOSTRESULTTEXT(other), "unknown result") << other;
}

}  // namespace
