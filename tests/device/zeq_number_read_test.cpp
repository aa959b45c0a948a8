// Numbers in files read whole and in decimal: a table of value texts with
// their verdicts, and every number format the writers use read back.
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <stdio.h>

#include <string>

#include "device/zeq_number_read.h"

namespace {

constexpr int no = 0;

// text -> verdict (1 a number) and the value meant, as a person reads it.
struct DecimalCase {
    const char* text;
    int number;
    double value;
};

const DecimalCase kDecimals[] = {
    {"0", 1, 0.0},
    {"09", 1, 9.0},             // decimal, never octal
    {"-3.00", 1, -3.0},
    {"+0.00", 1, 0.0},
    {"  -12.10  ", 1, -12.1},   // blanks around are allowed
    {"\t7\r", 1, 7.0},
    {".5", 1, 0.5},
    {"5.", 1, 5.0},
    {"1e3", 1, 1000.0},
    {"-2.5E-1", 1, -0.25},
    {"0.800000", 1, 0.8},
    {"0,800000", no, 0},        // a decimal comma
    {"0x10", no, 0},            // no base prefix
    {"0x1p3", no, 0},           // no hexadecimal float
    {"48000\x80xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", no, 0},
    {"+0.00\xF0+0.00", no, 0},
    {"1 2", no, 0},
    {"abc", no, 0},
    {"", no, 0},
    {"   ", no, 0},
    {"-", no, 0},
    {".", no, 0},
    {"1e", no, 0},
    {"1e+", no, 0},
    {"--1", no, 0},
    {"1.2.3", no, 0},
    {"infinity", no, 0},
    {"12dB", no, 0},
};

TEST(NumberRead, DecimalsAreReadWholeOrNotAtAll)
{
    for (const DecimalCase& c : kDecimals) {
        SCOPED_TRACE(c.text);
        double v = 123.0;
        EXPECT_EQ(zeq_read_decimal(c.text, &v), c.number);
        if (c.number)
            EXPECT_DOUBLE_EQ(v, c.value);
        else
            EXPECT_EQ(v, 123.0); // untouched
    }
    double v = 0;
    EXPECT_EQ(zeq_read_decimal(nullptr, &v), 0);
    // What printf writes for values that are not finite reads back as such.
    ASSERT_EQ(zeq_read_decimal("-inf", &v), 1);
    EXPECT_TRUE(isinf(v) && v < 0);
    ASSERT_EQ(zeq_read_decimal("+nan", &v), 1);
    EXPECT_TRUE(isnan(v));
    ASSERT_EQ(zeq_read_decimal("1e999", &v), 1); // a number, only out of every range
    EXPECT_TRUE(isinf(v));
}

TEST(NumberRead, IntegersMasksAndBitFields)
{
    struct Case {
        const char* text;
        int integer;   // zeq_read_integer's verdict
        long long i;
        int mask;      // zeq_read_unsigned's
        int bits;      // zeq_read_bit_field's
        long long b;
    };
    const Case cases[] = {
        {"12", 1, 12, 1, 1, 12},
        {"09", 1, 9, 1, 1, 9},
        {" -2 ", 1, -2, no, 1, -2},
        {"+5", 1, 5, no, 1, 5},
        {"0x0003", no, 0, no, 1, 3},
        {"0X00FF", no, 0, no, 1, 255},
        {"0x8000", no, 0, no, 1, 0x8000},
        {"0x", no, 0, no, no, 0},
        {"0x123456789", no, 0, no, no, 0}, // beyond 32 bits
        {"0xG1", no, 0, no, no, 0},
        {"1.0", no, 0, no, no, 0},
        {"1e3", no, 0, no, no, 0},
        {"12abc", no, 0, no, no, 0},
        {"abc", no, 0, no, no, 0},
        {"", no, 0, no, no, 0},
        {"18446744073709551615", 1, LLONG_MAX, 1, 1, LLONG_MAX}, // clamped as a whole number
        {"18446744073709551616", 1, LLONG_MAX, no, 1, LLONG_MAX}, // no mask beyond 64 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        long long i = -7;
        EXPECT_EQ(zeq_read_integer(c.text, &i), c.integer);
        if (c.integer)
            EXPECT_EQ(i, c.i);
        uint64_t m = 7;
        EXPECT_EQ(zeq_read_unsigned(c.text, &m), c.mask);
        long long b = -7;
        EXPECT_EQ(zeq_read_bit_field(c.text, &b), c.bits);
        if (c.bits)
            EXPECT_EQ(b, c.b);
    }
    uint64_t m = 0;
    ASSERT_EQ(zeq_read_unsigned("18446744073709551615", &m), 1);
    EXPECT_EQ(m, UINT64_MAX);
}

TEST(NumberRead, ListItemsRunToTheNextBlankAndNonNumbersAreNaN)
{
    const char* text = "  -120.00 +1.00\t0,5  x 1e2  ";
    const char* cursor = text;
    double got[8];
    int n = 0;
    while (n < 8 && zeq_read_list_item(&cursor, &got[n]))
        n++;
    ASSERT_EQ(n, 5);
    EXPECT_DOUBLE_EQ(got[0], -120.0);
    EXPECT_DOUBLE_EQ(got[1], 1.0);
    EXPECT_TRUE(isnan(got[2])); // "0,5"
    EXPECT_TRUE(isnan(got[3])); // "x"
    EXPECT_DOUBLE_EQ(got[4], 100.0);
    double v = 0;
    EXPECT_EQ(zeq_read_list_item(&cursor, &v), 0);
}

// Every number format the settings and project writers use reads back as the
// value printf wrote, whatever its padding or sign.
TEST(NumberRead, EveryWrittenFormatReadsBack)
{
    const char* const formats[] = {
        "%+.1f", "%+.2f", "%.0f", "%.2f", "%.3f", "%-4.2f", "%-+8.2f ", "%8.0f ", "%8.1f ",
        "%-14.0f ", "%-14.2f ", "%-+14.2f ", "%f",
    };
    const double values[] = {0.0, -0.0, 1.0, -3.0, -12.1, 12.5, 0.025, 19999.0, -120.0, 2000.0, 1e-7};
    for (const char* f : formats)
        for (double x : values) {
            char text[64];
            snprintf(text, sizeof text, f, x);
            SCOPED_TRACE(std::string(f) + " -> \"" + text + "\"");
            double v = 1e9;
            ASSERT_EQ(zeq_read_decimal(text, &v), 1);
            EXPECT_EQ(v, strtod(text, nullptr));
        }
    for (long long x : {0LL, 1LL, 12LL, 255LL, -1LL, 2147483647LL}) {
        char text[32];
        snprintf(text, sizeof text, "%lld", x);
        long long v = 0;
        ASSERT_EQ(zeq_read_integer(text, &v), 1) << text;
        EXPECT_EQ(v, x);
    }
    for (unsigned x : {0x0000u, 0x0001u, 0x00FFu, 0x8000u, 0xFFFFu}) {
        char text[16];
        snprintf(text, sizeof text, "0x%04X", x);
        long long v = -1;
        ASSERT_EQ(zeq_read_bit_field(text, &v), 1) << text;
        EXPECT_EQ(v, (long long)x);
    }
}

} // namespace
