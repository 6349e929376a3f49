/*
 * Checks that utc_text turns signed 32-bit seconds since 1970 into a UTC date and time, with leap
 * days, a time before 1970 and both ends of the range.
 */
#include "hostkit/history.h"

#include <gtest/gtest.h>

namespace {

TEST(KitHistory, ArchiveTimesAreCivilDatesInUtcAcrossTheWholeRange) {
    const struct {
        int32_t time;
        const char* text;
    } cases[] = {
        {0, "1970-01-01 00:00:00 UTC"},
        {951782400, "2000-02-29 00:00:00 UTC"},  // a leap day of a 400-year leap year
        {1709251199, "2024-02-29 23:59:59 UTC"},
        {INT32_MAX, "2038-01-19 03:14:07 UTC"},
        {-1, "1969-12-31 23:59:59 UTC"},
        {INT32_MIN, "1901-12-13 20:45:52 UTC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostkit::utc_text(c.time), c.text) << c.time;
}

}  // namespace
