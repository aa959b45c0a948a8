// Loudspeaker formats: the format table against its listed outputs, the
// output-to-connector tables, the normaliser's invariants over random
// configurations, multi-room zones and output labels from the documented
// edge cases.
#include "device/zeq_formats.h"

#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <sstream>
#include <string>

namespace {

// The position of a name is its output number, and so its bit in the masks here: FL is bit 0
// (0x0001), RLC bit 5 (0x0020), SUB bit 15 (0x8000). Reordering the names would change each mask
// the tests build from the format rows.
const char* const kNameSet0[16] = { "FL", "FR", "FC", "RL", "RR", "RLC", "RRC", "FLW",
                                    "FRW", "FLH", "FRH", "RLH", "RRH", "RLCH", "RRCH", "SUB" };

// The output bit named in name set 0, from its name.
unsigned output_bit(const std::string& name)
{
    // The comparison is of whole strings, so RLC does not match RLCH, which has a bit of its own
    // (13).
    for (int o = 0; o < 16; o++)
        if (name == kNameSet0[o])
            return 1u << o;
    // ADD_FAILURE marks the test failed but does not stop it. A misspelt name adds no bit, so the
    // mask comparison that follows is likely to fail as well.
    ADD_FAILURE() << "no output " << name;
    return 0;
}

// Splits the list at white space and ORs one bit per word: "FL FR FC" gives 0x1 | 0x2 | 0x4 = 0x7.
// An empty list gives 0, and a name listed twice counts once.
unsigned outputs_from_names(const char* names)
{
    std::istringstream in(names);
    std::string name;
    unsigned mask = 0;
    while (in >> name)
        mask |= output_bit(name);
    return mask;
}

// The format table as published: format, name, outputs by name, top output, v, r.
struct FormatRow { int fmt; const char* name; const char* outputs; const char* top; int v; int r; };
// The top output is kept out of the outputs column and added by the test. Row 7 lists 0x1E1B and
// has RRC (0x0040) as top, 0x1E5B together. In the label tests v picks the names of outputs 13 and
// 14: output 13 is RLCH in format 28 (v 0), FLWH in format 10 (v 1) and RLCH/FLWH in format 68 (v
// 2). With r 1, output 5 reads RC instead of RLC. The array needs all 84 rows, since a missing one
// would be zero-filled and hand null names to the parser.
const FormatRow kFormatRows[84] = {
    { 0 , "2",               "FL FR",                                                       "",      0, 0 },
    { 1 , "2 + 2H",          "FL FR FLH FRH",                                               "",      0, 0 },
    { 2 , "3",               "FL FR FC",                                                    "",      0, 0 },
    { 3 , "3 + 2H",          "FL FR FC FLH FRH",                                            "",      0, 0 },
    { 4 , "4-I",             "FL FR RL RR",                                                 "",      0, 0 },
    { 5 , "4-I + 2H",        "FL FR RL RR FLH FRH",                                         "",      0, 0 },
    { 6 , "4-I + 4H",        "FL FR RL RR FLH FRH RLH RRH",                                 "",      0, 0 },
    { 7 , "4-I + 4H + T",    "FL FR RL RR FLH FRH RLH RRH",                                 "RRC",   0, 0 },
    { 8 , "4-II",            "FL FR FLW FRW",                                               "",      0, 0 },
    { 9 , "4-II + 2H",       "FL FR FLW FRW FLH FRH",                                       "",      0, 0 },
    { 10, "4-II + 4H",       "FL FR FLW FRW FLH FRH RLCH RRCH",                             "",      1, 0 },
    { 11, "5-I",             "FL FR FC RL RR",                                              "",      0, 0 },
    { 12, "5-I + 2H",        "FL FR FC RL RR FLH FRH",                                      "",      0, 0 },
    { 13, "5-I + 4H",        "FL FR FC RL RR FLH FRH RLH RRH",                              "",      0, 0 },
    { 14, "5-I + 4H + T",    "FL FR FC RL RR FLH FRH RLH RRH",                              "RRC",   0, 0 },
    { 15, "5-II",            "FL FR FC FLW FRW",                                            "",      0, 0 },
    { 16, "5-II + 2H",       "FL FR FC FLW FRW FLH FRH",                                    "",      0, 0 },
    { 17, "5-II + 4H",       "FL FR FC FLW FRW FLH FRH RLCH RRCH",                          "",      1, 0 },
    { 18, "5-III",           "FL FR RL RR RLC",                                             "",      0, 1 },
    { 19, "5-III + 2H",      "FL FR RL RR RLC FLH FRH",                                     "",      0, 1 },
    { 20, "5-III + 4H",      "FL FR RL RR RLC FLH FRH RLH RRH",                             "",      0, 1 },
    { 21, "5-III + 4H + T",  "FL FR RL RR RLC FLH FRH RLH RRH",                             "RLCH",  0, 1 },
    { 22, "5-III + 5H",      "FL FR RL RR RLC RRC FLH FRH RLH RRH",                         "",      0, 1 },
    { 23, "5-III + 5H + T",  "FL FR RL RR RLC RRC FLH FRH RLH RRH",                         "RLCH",  0, 1 },
    { 24, "6-I",             "FL FR RL RR RLC RRC",                                         "",      0, 0 },
    { 25, "6-I + 2H",        "FL FR RL RR RLC RRC FLH FRH",                                 "",      0, 0 },
    { 26, "6-I + 4H",        "FL FR RL RR RLC RRC FLH FRH RLH RRH",                         "",      0, 0 },
    { 27, "6-I + 4H + T",    "FL FR RL RR RLC RRC FLH FRH RLH RRH",                         "FC",    0, 0 },
    { 28, "6-I + 6H",        "FL FR RL RR RLC RRC FLH FRH RLH RRH RLCH RRCH",               "",      0, 0 },
    { 29, "6-I + 6H + T",    "FL FR RL RR RLC RRC FLH FRH RLH RRH RLCH RRCH",               "FC",    0, 0 },
    { 30, "6-II",            "FL FR RL RR FLW FRW",                                         "",      0, 0 },
    { 31, "6-II + 2H",       "FL FR RL RR FLW FRW FLH FRH",                                 "",      0, 0 },
    { 32, "6-II + 4H",       "FL FR RL RR FLW FRW FLH FRH RLH RRH",                         "",      0, 0 },
    { 33, "6-II + 4H + T",   "FL FR RL RR FLW FRW FLH FRH RLH RRH",                         "RRC",   0, 0 },
    { 34, "6-II + 6H",       "FL FR RL RR FLW FRW FLH FRH RLH RRH RLCH RRCH",               "",      0, 0 },
    { 35, "6-II + 6H + T",   "FL FR RL RR FLW FRW FLH FRH RLH RRH RLCH RRCH",               "RRC",   0, 0 },
    { 36, "6-III",           "FL FR FC RL RR RLC",                                          "",      0, 1 },
    { 37, "6-III + 2H",      "FL FR FC RL RR RLC FLH FRH",                                  "",      0, 1 },
    { 38, "6-III + 4H",      "FL FR FC RL RR RLC FLH FRH RLH RRH",                          "",      0, 1 },
    { 39, "6-III + 4H + T",  "FL FR FC RL RR RLC FLH FRH RLH RRH",                          "RLCH",  0, 1 },
    { 40, "6-III + 5H",      "FL FR FC RL RR RLC RRC FLH FRH RLH RRH",                      "",      0, 1 },
    { 41, "6-III + 5H + T",  "FL FR FC RL RR RLC RRC FLH FRH RLH RRH",                      "RLCH",  0, 1 },
    { 42, "7-I",             "FL FR FC RL RR RLC RRC",                                      "",      0, 0 },
    { 43, "7-I + 2H",        "FL FR FC RL RR RLC RRC FLH FRH",                              "",      0, 0 },
    { 44, "7-I + 4H",        "FL FR FC RL RR RLC RRC FLH FRH RLH RRH",                      "",      0, 0 },
    { 45, "7-I + 4H + T",    "FL FR FC RL RR RLC RRC FLH FRH RLH RRH",                      "FLW",   0, 0 },
    { 46, "7-I + 6H",        "FL FR FC RL RR RLC RRC FLH FRH RLH RRH RLCH RRCH",            "",      0, 0 },
    { 47, "7-I + 6H + T",    "FL FR FC RL RR RLC RRC FLH FRH RLH RRH RLCH RRCH",            "FLW",   0, 0 },
    { 48, "7-II",            "FL FR FC RL RR FLW FRW",                                      "",      0, 0 },
    { 49, "7-II + 2H",       "FL FR FC RL RR FLW FRW FLH FRH",                              "",      0, 0 },
    { 50, "7-II + 4H",       "FL FR FC RL RR FLW FRW FLH FRH RLH RRH",                      "",      0, 0 },
    { 51, "7-II + 4H + T",   "FL FR FC RL RR FLW FRW FLH FRH RLH RRH",                      "RRC",   0, 0 },
    { 52, "7-II + 6H",       "FL FR FC RL RR FLW FRW FLH FRH RLH RRH RLCH RRCH",            "",      1, 0 },
    { 53, "7-II + 6H + T",   "FL FR FC RL RR FLW FRW FLH FRH RLH RRH RLCH RRCH",            "RRC",   1, 0 },
    { 54, "7-III",           "FL FR RL RR RLC FLW FRW",                                     "",      0, 1 },
    { 55, "7-III + 2H",      "FL FR RL RR RLC FLW FRW FLH FRH",                             "",      0, 1 },
    { 56, "7-III + 4H",      "FL FR RL RR RLC FLW FRW FLH FRH RLH RRH",                     "",      0, 1 },
    { 57, "7-III + 4H + T",  "FL FR RL RR RLC FLW FRW FLH FRH RLH RRH",                     "FC",    0, 1 },
    { 58, "7-III + 5H",      "FL FR RL RR RLC RRC FLW FRW FLH FRH RLH RRH",                 "",      0, 1 },
    { 59, "7-III + 5H + T",  "FL FR RL RR RLC RRC FLW FRW FLH FRH RLH RRH",                 "FC",    0, 1 },
    { 60, "7-III + 6H",      "FL FR RL RR RLC FLW FRW FLH FRH RLH RRH RLCH RRCH",           "",      1, 1 },
    { 61, "7-III + 6H + T",  "FL FR RL RR RLC FLW FRW FLH FRH RLH RRH RLCH RRCH",           "FC",    1, 1 },
    { 62, "7-III + 7H",      "FL FR RL RR RLC RRC FLW FRW FLH FRH RLH RRH RLCH RRCH",       "",      1, 1 },
    { 63, "7-III + 7H + T",  "FL FR RL RR RLC RRC FLW FRW FLH FRH RLH RRH RLCH RRCH",       "FC",    1, 1 },
    { 64, "8-I",             "FL FR RL RR RLC RRC FLW FRW",                                 "",      0, 0 },
    { 65, "8-I + 2H",        "FL FR RL RR RLC RRC FLW FRW FLH FRH",                         "",      0, 0 },
    { 66, "8-I + 4H",        "FL FR RL RR RLC RRC FLW FRW FLH FRH RLH RRH",                 "",      0, 0 },
    { 67, "8-I + 4H + T",    "FL FR RL RR RLC RRC FLW FRW FLH FRH RLH RRH",                 "FC",    0, 0 },
    { 68, "8-I + 6H",        "FL FR RL RR RLC RRC FLW FRW FLH FRH RLH RRH RLCH RRCH",       "",      2, 0 },
    { 69, "8-I + 6H + T",    "FL FR RL RR RLC RRC FLW FRW FLH FRH RLH RRH RLCH RRCH",       "FC",    2, 0 },
    { 70, "8-II",            "FL FR FC RL RR RLC FLW FRW",                                  "",      0, 1 },
    { 71, "8-II + 2H",       "FL FR FC RL RR RLC FLW FRW FLH FRH",                          "",      0, 1 },
    { 72, "8-II + 4H",       "FL FR FC RL RR RLC FLW FRW FLH FRH RLH RRH",                  "",      0, 1 },
    { 73, "8-II + 4H + T",   "FL FR FC RL RR RLC FLW FRW FLH FRH RLH RRH",                  "RRC",   0, 1 },
    { 74, "8-II + 5H",       "FL FR FC RL RR RLC RRC FLW FRW FLH FRH RLH RRH",              "",      0, 1 },
    { 75, "8-II + 5H + T",   "FL FR FC RL RR RLC RRC FLW FRW FLH FRH RLH RRH",              "RLCH",  0, 1 },
    { 76, "8-II + 6H",       "FL FR FC RL RR RLC FLW FRW FLH FRH RLH RRH RLCH RRCH",        "",      1, 1 },
    { 77, "8-II + 6H + T",   "FL FR FC RL RR RLC FLW FRW FLH FRH RLH RRH RLCH RRCH",        "RRC",   1, 1 },
    { 78, "8-II + 7H",       "FL FR FC RL RR RLC RRC FLW FRW FLH FRH RLH RRH RLCH RRCH",    "",      1, 1 },
    { 79, "9",               "FL FR FC RL RR RLC RRC FLW FRW",                              "",      0, 0 },
    { 80, "9 + 2H",          "FL FR FC RL RR RLC RRC FLW FRW FLH FRH",                      "",      0, 0 },
    { 81, "9 + 4H",          "FL FR FC RL RR RLC RRC FLW FRW FLH FRH RLH RRH",              "",      0, 0 },
    { 82, "9 + 4H + T",      "FL FR FC RL RR RLC RRC FLW FRW FLH FRH RLH RRH",              "RLCH",  0, 0 },
    { 83, "9 + 6H",          "FL FR FC RL RR RLC RRC FLW FRW FLH FRH RLH RRH RLCH RRCH",    "",      2, 0 },
};

// Builds a configuration with all six maps at zero, which leaves the normaliser to fill in the
// format's own connectors: format 0 comes back with fr_map 0x0002 on model 4096.
zeq_speaker_config format_config(int fmt, int sub = 0, int multi = 0)
{
    // The values go in by position: format, sub and multi-room first, then the six maps. A field
    // inserted before the maps in the structure would shift them without an error.
    zeq_speaker_config c = { fmt, sub, multi, 0, 0, 0, 0, 0, 0 };
    return c;
}

// Takes the configuration by value, so the caller's copy keeps its raw maps and can be altered and
// normalised again.
zeq_speaker_config normalised(zeq_speaker_config c, int model = 4096)
{
    // Input and output are the same object here, so the tests that use this helper also depend on
    // the normaliser working in place. Its result, 1 for changed and 0 for already normal, is
    // dropped.
    zeq_check_speaker_config(&c, &c, model);
    return c;
}

// Returns the label as a string and checks on each call that the returned length and the text
// agree. A negative result must come with an empty string.
std::string label(const zeq_speaker_config& c, unsigned output, int model = 4096)
{
    char buf[32];
    // The filler holds no zero byte, so a terminator found later was written by the call. Byte 14
    // has to be zero even after a label as short as "FL", which also caps labels at 14 characters.
    memset(buf, '#', sizeof buf);
    int n = zeq_output_label(buf, &c, model, output);
    EXPECT_EQ('\0', buf[14]);
    EXPECT_EQ(n < 0 ? 0 : n, (int)strlen(buf));
    return buf;
}

TEST(ZeqFormats, TableMatchesListedOutputs)
{
    for (const FormatRow& row : kFormatRows) {
        SCOPED_TRACE(row.name);
        unsigned listed = outputs_from_names(row.outputs);
        unsigned top_bit = row.top[0] ? output_bit(row.top) : 0;
        zeq_speaker_config c = format_config(row.fmt);
        // sub, v and r start at values no row expects, so a call that left one of them unwritten
        // would fail the comparison.
        unsigned main = 0, sub = 9, top = 0;
        int v = -1, r = -1;
        unsigned used = zeq_format_output_mask(&c, &main, &sub, &top, &v, &r);
        // The main mask includes the top output. With sub off it is also the whole used mask,
        // which is why the next check expects the two to be equal.
        EXPECT_EQ(listed | top_bit, main);
        EXPECT_EQ(main, used);
        EXPECT_EQ(0u, sub);
        EXPECT_EQ(top_bit, top);
        // This checks the rows above rather than the library: a top output that was also listed
        // would hide in the OR and go unnoticed.
        EXPECT_EQ(0u, listed & top_bit) << "the top output is not among the format's outputs";
        EXPECT_EQ(row.v, v);
        EXPECT_EQ(row.r, r);
        EXPECT_STREQ(row.name, zeq_speaker_fmt_name(row.fmt));
        // Bit 0x4 is FC, tested on the listed outputs without the top one. Format 27 drives FC
        // only as its top speaker and so must report no centre.
        EXPECT_EQ((listed & 0x4) != 0, zeq_speaker_fmt_has_center(row.fmt) != 0);
        // 0x18 is RL and RR together, and both have to be present for a format to count as having
        // a rear pair.
        EXPECT_EQ((listed & 0x18) == 0x18, zeq_speaker_fmt_has_rear(row.fmt) != 0);
        EXPECT_EQ(1, zeq_speaker_fmt_valid(row.fmt, 4096));
        // On model 2113 even format 0 is reported as not valid, although the normaliser falls back
        // to format 0 there. Validity on that model is therefore no test of a normalised
        // configuration.
        EXPECT_EQ(0, zeq_speaker_fmt_valid(row.fmt, 2113));
    }
}

// The documented format ranges of the three queries, independent of the masks.
TEST(ZeqFormats, CentreRearSurroundRanges)
{
    // Both ends of a range count as inside. The result is 0 or 1, which lets it be negated or
    // combined with the table test.
    auto in = [](int f, std::initializer_list<std::pair<int, int>> ranges) {
        for (auto r : ranges)
            if (f >= r.first && f <= r.second)
                return 1;
        return 0;
    };
    // The loop runs past both ends of the table, 0 to 83, so that the answers for unknown formats
    // are pinned too.
    for (int f = -2; f <= 86; f++) {
        bool table = f >= 0 && f <= 83;
        // The expected bool is compared with the returned int, so the query has to return exactly
        // 1 for yes, not just any nonzero value.
        EXPECT_EQ(table && in(f, { { 2, 3 }, { 11, 17 }, { 36, 53 }, { 70, 83 } }), zeq_speaker_fmt_has_center(f)) << f;
        // The negation covers the table test as well, so a format outside the table counts as
        // having rear speakers: -1 and 84 both expect 1. The centre and surround queries answer 0
        // for the same numbers.
        EXPECT_EQ(!(table && in(f, { { 0, 3 }, { 8, 10 }, { 15, 17 } })), zeq_speaker_fmt_has_rear(f)) << f;
        EXPECT_EQ(table && f >= 4, zeq_speaker_fmt_is_surround(f)) << f;
        EXPECT_EQ(table, zeq_speaker_fmt_valid(f, 4096)) << f;
    }
    EXPECT_EQ(1, zeq_speaker_fmt_has_rear(84));
    EXPECT_EQ(0, zeq_speaker_fmt_is_surround(84));
    EXPECT_STREQ("", zeq_speaker_fmt_name(84));
    EXPECT_STREQ("9 + 6H", zeq_speaker_fmt_name(83));
    zeq_speaker_config c = format_config(84);
    // All four results start at 1, so the zeros expected below show that an unknown format clears
    // them instead of leaving old values. The sub pointer may be null.
    unsigned main = 1, top = 1;
    int v = 1, r = 1;
    EXPECT_EQ(0u, zeq_format_output_mask(&c, &main, nullptr, &top, &v, &r));
    EXPECT_EQ(0u, main | top);
    EXPECT_EQ(0, v | r);
}

TEST(ZeqFormats, OutputsToConnectors)
{
    // output -> connector per model, -1 = none.
    const int table[16][4] = {
        // 577 1089 2113 4096
        { 2, 0, 0, 0 }, { 3, 1, 1, 1 }, { -1, 2, 2, 2 }, { -1, 2, 3, 3 },
        { -1, 3, 4, 4 }, { -1, -1, 5, 5 }, { -1, -1, 6, 6 }, { -1, -1, -1, 7 },
        { -1, -1, -1, 8 }, { -1, 2, 5, 9 }, { -1, 3, 6, 10 }, { -1, -1, 2, 11 },
        { -1, -1, 7, 12 }, { -1, -1, -1, 13 }, { -1, -1, -1, 14 }, { -1, 3, 7, 15 },
    };
    // The order must match the columns of the table, since the same index picks the model and its
    // column.
    const int models[4] = { 577, 1089, 2113, 4096 };
    for (int o = 0; o < 16; o++)
        for (int m = 0; m < 4; m++) {
            // An output without a connector becomes an empty mask. The test for -1 also keeps the
            // shift count from being negative.
            unsigned expected = table[o][m] < 0 ? 0 : 1u << table[o][m];
            EXPECT_EQ(expected, zeq_outputs_to_connectors(1u << o, models[m])) << o << " " << models[m];
        }
    EXPECT_EQ(0x8003u, zeq_outputs_to_connectors(0x8003, 1234)) << "other codes use the 4096 table";
    // Of sixteen outputs only FL and FR have a connector on model 577, numbers 2 and 3, so a full
    // mask shrinks to 0x4 | 0x8 = 0xC.
    EXPECT_EQ(0x000Cu, zeq_outputs_to_connectors(0xFFFF, 577));
    // This mask passes through unchanged even for model 577, unlike the connector mapping just
    // above, which drops outputs the model lacks.
    EXPECT_EQ(0xABCDu, zeq_output_mask_for_model(0xABCD, 577));
}

TEST(ZeqFormats, TopOutputFormat27)
{
    zeq_speaker_config c = format_config(27);
    // Claims outputs 2 and 13 for a centre signal that format 27 does not have. Neither may count:
    // bit 13 stays out of the mask, and bit 2 is there only as the top output.
    c.fc_map = 0x0004 | 0x2000;
    unsigned main = 0, top = 0;
    EXPECT_EQ(0x1E7Fu, zeq_format_output_mask(&c, &main, nullptr, &top, nullptr, nullptr))
        << "fc_map is ignored: FC is only the top output";
    EXPECT_EQ(0x1E7Fu, main);
    EXPECT_EQ(0x0004u, top);
    c = normalised(c);
    // Normalising clears the map of a signal the format lacks, while output 2 keeps its label as
    // the top speaker.
    EXPECT_EQ(0, c.fc_map);
    EXPECT_EQ("TOP", label(c, 2));
    // Set after normalising, so only the labels see it: in multi-room mode even a signal's first
    // output carries a number.
    c.multi_room = 1;
    EXPECT_EQ("TOP 1", label(c, 2));
    EXPECT_EQ("UNUSED", label(c, 13));
}

TEST(ZeqFormats, OutputNamesByFormat)
{
    struct Row { int fmt; unsigned output; const char* label; };
    // Formats 18 and 22 have r 1, so output 5 reads RC, where format 24 with r 0 keeps RLC.
    // Formats 10, 68 and 28 have v 1, 2 and 0 and cover the three readings of outputs 13 and 14.
    // Output 2 is in none of format 0's masks and reads UNUSED.
    const Row rows[] = {
        { 18, 5, "RC" }, { 22, 5, "RC" }, { 22, 6, "RCH" }, { 10, 13, "FLWH" }, { 10, 14, "FRWH" },
        { 68, 13, "RLCH/FLWH" }, { 68, 14, "RRCH/FRWH" }, { 28, 13, "RLCH" }, { 24, 5, "RLC" },
        { 0, 0, "FL" }, { 0, 1, "FR" }, { 0, 2, "UNUSED" },
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.label, label(normalised(format_config(r.fmt)), r.output)) << r.fmt << " " << r.output;
    EXPECT_EQ("SUB", label(normalised(format_config(0, 1)), 15));
    EXPECT_EQ("SUB 1", label(normalised(format_config(0, 1, 1)), 15));
    EXPECT_EQ("FL 1", label(normalised(format_config(0, 0, 1)), 0));
}

TEST(ZeqFormats, ExtraOutputsWithoutMultiRoom)
{
    zeq_speaker_config c = format_config(0);
    // On model 4096 a connector has the number of its output, so 0x0005 is FL's own connector 0
    // plus a copy on 2. fr_map is still zero and is filled with FR's own connector 1.
    c.fl_map = 0x0005;
    zeq_speaker_config out;
    zeq_check_speaker_config(&out, &c, 4096);
    EXPECT_EQ(0x0005, out.fl_map);
    EXPECT_EQ(0x0002, out.fr_map);
    EXPECT_EQ("FL 2", label(out, 2));

    // FR asks for connectors 1 and 2, but FL holds 2 already. With multi-room off a connector
    // carries one signal, so FR keeps 0x0002 only.
    c.fr_map = 0x0006;
    zeq_check_speaker_config(&out, &c, 4096);
    EXPECT_EQ(0x0005, out.fl_map);
    EXPECT_EQ(0x0002, out.fr_map) << "connector 2 already belongs to FL";

    // Copies are counted up to the output: the second copy of FL is FL 3.
    c = format_config(0);
    c.fl_map = 0x0001 | 0x0010 | 0x0100;
    c = normalised(c);
    EXPECT_EQ("FL 2", label(c, 4));
    EXPECT_EQ("FL 3", label(c, 8));

    // A SUB copy.
    c = format_config(0, 1);
    // SUB's own connector 15 counts first, so the copy on 8 is number 2 although its bit is the
    // lower one.
    c.sub_map = 0x8000 | 0x0100;
    c = normalised(c);
    EXPECT_EQ(0x8100, c.sub_map);
    EXPECT_EQ("SUB 2", label(c, 8));
    EXPECT_EQ(2, zeq_count_sub_outputs(&c));
}

TEST(ZeqFormats, MultiRoomZones)
{
    zeq_speaker_config c = format_config(0, 0, 1);
    // FL holds connectors 0 and 2, FR 1 and 3. The first connector of each makes zone 0 (0x1 | 0x2
    // = 0x3) and the second of each zone 1 (0x4 | 0x8 = 0xC).
    c.fl_map = 0x0005;
    c.fr_map = 0x000A;
    zeq_speaker_config n = normalised(c);
    EXPECT_EQ(0, memcmp(&n, &c, sizeof c)) << "already normal";
    zeq_room_zones z;
    // The filler shows whether the call also clears the zones beyond the count, which are expected
    // to be zero.
    memset(&z, 0x5A, sizeof z);
    zeq_multi_room_zones(&z, &c, 4096);
    EXPECT_EQ(2, z.count);
    EXPECT_EQ(0x0003u, z.zone[0]);
    EXPECT_EQ(0x000Cu, z.zone[1]);
    EXPECT_EQ(0u, z.zone[2] | z.zone[3]);
    EXPECT_EQ("FL 1", label(c, 0));
    EXPECT_EQ("FR 1", label(c, 1));
    EXPECT_EQ("FL 2", label(c, 2));
    EXPECT_EQ("FR 2", label(c, 3));

    // One connector shared by FL and FR.
    c.fr_map = 0x0006;
    c = normalised(c);
    // The same overlap is trimmed when multi-room is off. Here connector 2 is the second one of
    // both signals, so its label joins the names and gives them one number.
    EXPECT_EQ(0x0006, c.fr_map) << "multi-room keeps shared connectors";
    EXPECT_EQ("FL+FR 2", label(c, 2));

    // Without multi-room: one zone of every used output.
    c = normalised(format_config(11, 1));
    zeq_multi_room_zones(&z, &c, 4096);
    EXPECT_EQ(1, z.count);
    // Format 11 uses outputs 0 to 4 (0x1F), and SUB adds connector 15 (0x8000).
    EXPECT_EQ(0x801Fu, z.zone[0]);
}

TEST(ZeqFormats, ModelNormalisation)
{
    zeq_speaker_config c = format_config(11, 1);
    zeq_speaker_config out;
    // The result 1 says that something was changed. Format 11 falls back to 0 on this model, but
    // sub is kept and moves to the connector the model has for it.
    EXPECT_EQ(1, zeq_check_speaker_config(&out, &c, 2113));
    EXPECT_EQ(0, out.speaker_fmt);
    EXPECT_EQ(1, out.sub);
    EXPECT_EQ(0x0080, out.sub_map) << "SUB is connector 7 on model 2113";

    c = format_config(0, 1, 1);
    EXPECT_EQ(1, zeq_check_speaker_config(&out, &c, 577));
    // Model 577 has no connector for SUB, so sub is switched off along with multi-room, and FL and
    // FR land on connectors 2 and 3.
    EXPECT_EQ(0, out.sub);
    EXPECT_EQ(0, out.multi_room);
    EXPECT_EQ(0x0004, out.fl_map);
    EXPECT_EQ(0x0008, out.fr_map);

    c = format_config(0, 1);
    out = normalised(c);
    EXPECT_EQ(0x8000, out.sub_map);
    EXPECT_EQ(1, zeq_count_sub_outputs(&out));
    // sub_map still holds 0x8000 at this point. The count has to follow the sub flag and not just
    // the bits of the map.
    out.sub = 0;
    EXPECT_EQ(0, zeq_count_sub_outputs(&out));

    // A negative sub becomes 0, while a multi-room value above 1 becomes 1, so the flags are not
    // simply tested for nonzero.
    c = format_config(-3, -1, 7);
    out = normalised(c);
    EXPECT_EQ(0, out.speaker_fmt);
    EXPECT_EQ(0, out.sub);
    EXPECT_EQ(1, out.multi_room);
}

TEST(ZeqFormats, LabelsAndNamesOnlyForModel4096)
{
    zeq_speaker_config c = normalised(format_config(0));
    // The old text is put back before each call, so an empty string afterwards shows that the
    // refused call cleared the buffer. Output 16 is the first number past the last output.
    char buf[16] = "junk";
    EXPECT_EQ(-1, zeq_output_label(buf, &c, 2113, 0));
    EXPECT_STREQ("", buf);
    strcpy(buf, "junk");
    EXPECT_EQ(-1, zeq_output_label(buf, &c, 4096, 16));
    EXPECT_STREQ("", buf);
    strcpy(buf, "junk");
    EXPECT_EQ(-1, zeq_output_name(buf, &c, 2113, 0, 0));
    EXPECT_STREQ("", buf);
    strcpy(buf, "junk");
    EXPECT_EQ(-1, zeq_output_name(buf, &c, 4096, 16, 0));
    EXPECT_STREQ("", buf);
}

TEST(ZeqFormats, OutputNames)
{
    // These names hold for no particular format: outputs 5, 6, 13 and 14 show both readings, where
    // a label picks one by the format.
    const char* const set2[16] = { "FL", "FR", "FC", "RL", "RR", "RLC/RC", "RRC/RCH", "FLW",
                                   "FRW", "FLH", "FRH", "RLH", "RRH", "RLCH/FLWH", "RRCH/FRWH", "SUB" };
    zeq_speaker_config c = normalised(format_config(11, 1));
    for (unsigned o = 0; o < 16; o++) {
        char buf[16];
        memset(buf, '#', sizeof buf);
        EXPECT_EQ((int)strlen(set2[o]), zeq_output_name(buf, &c, 4096, o, 0));
        EXPECT_STREQ(set2[o], buf);
        // Format 11 with sub uses outputs 0 to 4 and 15. With the last argument 1 an output in use
        // gives an empty name and length 0, and the others keep their full name.
        bool used = o <= 4 || o == 15;
        memset(buf, '#', sizeof buf);
        EXPECT_EQ(used ? 0 : (int)strlen(set2[o]), zeq_output_name(buf, &c, 4096, o, 1)) << o;
        EXPECT_STREQ(used ? "" : set2[o], buf);
    }
}

TEST(ZeqFormats, MasksWithAndWithoutTop)
{
    zeq_speaker_config c = normalised(format_config(7, 1));
    unsigned main3 = 0, sub3 = 0, top3 = 0, main2 = 0, sub2 = 0;
    unsigned used3 = zeq_speaker_config_masks(&c, 4096, &main3, &sub3, &top3);
    // Leaves out the top pointer, which must not change the other results.
    unsigned used2 = zeq_speaker_config_masks(&c, 4096, &main2, &sub2);
    EXPECT_EQ(used3, used2);
    EXPECT_EQ(main3, main2);
    EXPECT_EQ(sub3, sub2);
    // Format 7's listed outputs, 0x1E1B, plus its top output RRC, 0x0040. SUB is not part of the
    // main mask and is reported apart as 0x8000.
    EXPECT_EQ(0x1E5Bu, main3);
    EXPECT_EQ(0x0040u, top3);
    EXPECT_EQ(0x8000u, sub3);
}

// Random configurations, garbage included, on every model.
TEST(ZeqFormats, NormaliserInvariants)
{
    // The fixed seed repeats the same sequence from run to run, so a trial number in a failure
    // message can be found again. The distributions may draw differently under another standard
    // library.
    std::mt19937 rng(12345);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int models[] = { 577, 1089, 2113, 4096, 1234 };
    for (int trial = 0; trial < 20000; trial++) {
        int model = models[trial % 5];
        zeq_speaker_config c;
        // About one format in ten is drawn from -5 to 200 and may lie outside the table. The rest
        // are known formats, so most trials reach the map handling with a usable format.
        c.speaker_fmt = any(0, 9) == 0 ? any(-5, 200) : any(0, 83);
        c.sub = any(-1, 2);
        c.multi_room = any(-1, 2);
        int32_t* maps[6] = { &c.fl_map, &c.fr_map, &c.fc_map, &c.rl_map, &c.rr_map, &c.sub_map };
        // About a quarter of the maps get 32 random bits, which puts bits above the sixteen
        // connectors and makes some values negative. The others stay within 16 bits.
        for (int32_t* m : maps)
            *m = any(0, 3) == 0 ? (int32_t)rng() : any(0, 0xFFFF);
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " model " << model);

        zeq_speaker_config once, twice;
        zeq_check_speaker_config(&once, &c, model);
        // A second pass must report no change and return the same bytes, so a normalised
        // configuration can be normalised again at no cost.
        EXPECT_EQ(0, zeq_check_speaker_config(&twice, &once, model));
        EXPECT_EQ(0, memcmp(&once, &twice, sizeof once));

        // Connectors of the model only; model 577 places FL and FR on its
        // table's connectors 2 and 3, and an unknown code, which keeps the
        // 16-output table, places SUB on connector 15.
        unsigned allowed = zeq_model_connectors(model) | (model == 577 ? 0x000Cu : 0u) |
                           (model == 1234 ? 0x8000u : 0u);
        // The order FL, FR, FC, RL, RR, SUB matches the input maps, and the index is the signal
        // number shown in a failure.
        const int32_t* out[6] = { &once.fl_map, &once.fr_map, &once.fc_map, &once.rl_map, &once.rr_map, &once.sub_map };
        unsigned held = 0;
        for (int s = 0; s < 6; s++) {
            unsigned m = (unsigned)*out[s];
            EXPECT_EQ(0u, m & ~allowed) << "signal " << s;
            // Shared connectors are allowed in multi-room mode, so overlap is checked only without
            // it. held gathers the connectors of the signals already visited, which compares each
            // map with all earlier ones.
            if (!once.multi_room) {
                EXPECT_EQ(0u, m & held) << "maps overlap, signal " << s;
                held |= m;
            }
        }
        // Asked for model 4096 whatever the trial's model is, because the query refuses even
        // format 0 on model 2113.
        EXPECT_EQ(1, zeq_speaker_fmt_valid(once.speaker_fmt, 4096));
        if (model != 4096)
            EXPECT_EQ(0, once.speaker_fmt);
        // The flag and the map must agree in both directions: sub on has at least one connector,
        // and sub off leaves no bits behind.
        EXPECT_EQ(once.sub != 0, once.sub_map != 0);
        EXPECT_TRUE(once.sub == 0 || once.sub == 1);
        EXPECT_TRUE(once.multi_room == 0 || once.multi_room == 1);
        // The format's own FL always keeps its connector.
        EXPECT_NE(0u, (unsigned)once.fl_map & zeq_outputs_to_connectors(1u, model));

        // Labels are asked for as model 4096, since other models are refused. Each of the 16
        // outputs must then have a text of 1 to 14 characters, UNUSED included, whatever the input
        // was.
        for (unsigned o = 0; o < 16; o++) {
            char buf[16];
            EXPECT_LE(0, zeq_output_label(buf, &once, 4096, o));
            EXPECT_GE(14u, strlen(buf));
            EXPECT_STRNE("", buf);
        }
    }
}

} // namespace
