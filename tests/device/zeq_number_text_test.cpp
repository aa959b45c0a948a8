// Numbers as text without a negative zero: each case against what printf
// writes for the value, or for zero where the value rounds to zero.
#include <gtest/gtest.h>

#include <math.h>

#include <string>

#include "device/zeq_number_text.h"

TEST(NumberText, OnlyANegativeZeroLosesItsSign)
{
    struct Case {
        const char *format;
        double value;
        const char *text;
    };
    const Case cases[] = {
        {"%.1f", -0.0, "0.0"},
        {"%.1f", -0.04, "0.0"},       // rounds to zero
        {"%.1f", -0.06, "-0.1"},      // does not
        {"%.2f", -0.5, "-0.50"},
        {"%.1f", 0.0, "0.0"},
        {"%.1f", 2.5, "2.5"},
        {"%+.1f", -0.0, "+0.0"},      // as a positive zero under the format
        {"%+.2f", -0.001, "+0.00"},
        {"%-+8.2f ", -0.0, "+0.00    "},
        {"%8.1f", -0.0, "     0.0"},
        {"%.0f", -0.4, "0"},
        {"%.0f", -0.6, "-1"},
        {"%f", -1e-9, "0.000000"},
        {"%f", -1e-6, "-0.000001"},
        {"%e", -0.0, "0.000000e+00"},
        {"%e", -1e-30, "-1.000000e-30"},
        {"%.1f", -INFINITY, "-inf"},
    };
    for (const Case &c : cases) {
        char out[64];
        const int n = zeq_format_number(out, sizeof out, c.format, c.value);
        EXPECT_STREQ(out, c.text) << c.format << " " << c.value;
        EXPECT_EQ(n, (int)std::string(c.text).size());
    }
    EXPECT_EQ(zeq_unsigned_zero("%.1f", -0.04), 0.0);
    EXPECT_FALSE(signbit(zeq_unsigned_zero("%.1f", -0.0)));
    EXPECT_EQ(zeq_unsigned_zero("%.1f", -0.06), -0.06);
    EXPECT_TRUE(isnan(zeq_unsigned_zero("%.1f", -NAN)));
}
