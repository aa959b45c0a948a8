/*
 * Pins two parallel numberings of equaliser filter types, "mez" and "ov", to literal tables. Every
 * number and string is spelled out here, so renumbering a type or rewording an entry in the
 * library fails a test. The first and third tests check the word and name tables, the second the
 * conversions between the numberings, and the last what the conversions do with numbers they don't
 * accept.
 */
#include "common/ov_eq_type.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The 33 device words as the settings file writes them, in number order.
TEST(OvEqType, DeviceWordsAreTheSettingsFileWords)
{
    const char* const file_words[OV_EQ_DEVICE_TYPE_COUNT] = {
        "OFF", "BELL", "LOW SHELVING", "HIGH SHELVING", "LOW PASS", "HIGH PASS", "ALL PASS", "AP_1",
        "LS_1", "LS_3_A", "LS_3_B", "LS_4_A", "LS_4_B", "HS_1", "HS_3_A", "HS_3_B", "HS_4_A", "HS_4_B",
        "LP_1", "LPLR_2", "LP_3_A", "LP_3_B", "LP_4_A", "LP_4_B", "HP_1", "HPLR_2", "HP_3_A", "HP_3_B",
        "HP_4_A", "HP_4_B", "HP_Q", "LS_Q", "HS_Q"};
    for (int t = 0; t < OV_EQ_DEVICE_TYPE_COUNT; ++t) EXPECT_STREQ(ov_eq_type_words[t], file_words[t]) << t;
    // These two have words but lie outside the device range, so the loop above doesn't reach them.
    EXPECT_STREQ(ov_eq_type_words[OV_EQ_LP_Q], "LP_Q");
    EXPECT_STREQ(ov_eq_type_words[OV_EQ_ZERO], "ZERO");
}

// Both conversions as one table: mez type, its device type, and the mez type
// that device type comes back as.
TEST(OvEqType, ConversionsBothWays)
{
    // The trip from mez and back loses detail where several types share a device type: 1, 24 and
    // 25 all become 4, which returns as 1.
    const struct { int mez, ov, back; } rows[] = {
        {0, 0, 0},   {1, 4, 1},   {2, 5, 2},   {3, 2, 3},   {4, 3, 4},   {5, 1, 5},   {6, 6, 6},
        {7, 7, 7},   {8, 8, 8},   {9, 9, 9},   {10, 10, 10}, {11, 11, 11}, {12, 12, 12}, {13, 13, 13},
        {14, 14, 14}, {15, 15, 15}, {16, 16, 16}, {17, 17, 17}, {18, 18, 18}, {19, 19, 19}, {20, 20, 20},
        {21, 21, 21}, {22, 22, 22}, {23, 23, 23},
        {24, 4, 1},  {25, 4, 1},  // fourth-order Linkwitz-Riley: two plain sections on the device
        {26, 24, 26}, {27, 25, 27}, {28, 26, 28}, {29, 27, 29}, {30, 28, 30}, {31, 29, 31},
        {32, 5, 2},  {33, 5, 2},
        {34, 30, 34}, {35, 31, 35}, {36, 32, 36},
    };
    // Makes a newly added mez type fail here until it has a row.
    ASSERT_EQ(sizeof rows / sizeof rows[0], (size_t)MEZ_EQ_TYPE_COUNT);
    for (const auto& r : rows) {
        EXPECT_EQ(ov_eq_type_from_mez(r.mez), r.ov) << r.mez;
        EXPECT_EQ(mez_eq_type_from_ov(r.ov), r.back) << r.mez;
    }
    // Every device type survives the round trip the other way.
    for (int t = 0; t < OV_EQ_DEVICE_TYPE_COUNT; ++t) EXPECT_EQ(ov_eq_type_from_mez(mez_eq_type_from_ov(t)), t) << t;
}

TEST(OvEqType, DisplayNames)
{
    EXPECT_STREQ(mez_eq_type_names[0], "Off");
    EXPECT_STREQ(mez_eq_type_names[5], "Bell");
    EXPECT_STREQ(mez_eq_type_names[25], "Low Pass Lw-R (24dB/oct) B");
    EXPECT_STREQ(mez_eq_type_names[36], "High Shelving with Q (12dB/oct)");
    // Only entry 5 differs between the two name tables: "Bell" is filled with spaces to 26
    // characters.
    EXPECT_EQ(std::strlen(mez_eq_type_names_padded[5]), 26u);
    EXPECT_EQ(std::string(mez_eq_type_names_padded[5]).rfind("Bell ", 0), 0u);
    for (int t = 0; t < MEZ_EQ_TYPE_COUNT; ++t)
        if (t != 5) EXPECT_STREQ(mez_eq_type_names_padded[t], mez_eq_type_names[t]) << t;
}

using OvEqTypeDeathTest = ::testing::Test;

TEST(OvEqTypeDeathTest, NumbersOutsideTheTablesEndTheProcess)
{
    // The messages are regular expressions, hence the escaped parentheses; the anchors allow no
    // other stderr output.
    const struct { int type; bool from_mez; const char* message; } cases[] = {
        {37, true, "^ERROR: Invalid ZEQ EQ type \\(37\\)\n$"},
        {-1, true, "^ERROR: Invalid ZEQ EQ type \\(-1\\)\n$"},
        {33, false, "^ERROR: Invalid MezLib EQ type \\(33\\)\n$"},
        {39, false, "^ERROR: Invalid MezLib EQ type \\(39\\)\n$"},
        {-5, false, "^ERROR: Invalid MezLib EQ type \\(-5\\)\n$"},
    };
    // EXPECT_EXIT runs each call in a child process, so the loop survives the exit.
    for (const auto& c : cases) {
        if (c.from_mez)
            EXPECT_EXIT(ov_eq_type_from_mez(c.type), ::testing::ExitedWithCode(1), c.message);
        else
            EXPECT_EXIT(mez_eq_type_from_ov(c.type), ::testing::ExitedWithCode(1), c.message);
    }
}
