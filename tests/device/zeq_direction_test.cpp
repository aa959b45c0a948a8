// Output directions and the single-record validators of the equaliser cell
// and the crossover.
#include <gtest/gtest.h>

#include <cstring>

#include "device/zeq_direction.h"
#include "device/zeq_formats.h"
#include "device/zeq_validate.h"

namespace {

// Each map argument is a mask in which bit n stands for output n, so 0x0001 puts FL on output 0
// and 0x8000 puts the sub on output 15. A second bit copies a speaker: 0x0081 also feeds output 7
// with FL, which then reports FL's 30 degrees.
zeq_speaker_config config(int fmt, int sub, int fl_map = 0x0001, int sub_map = 0x8000)
{
    zeq_speaker_config c = {fmt, sub, 0, fl_map, 0x0002, 0x0004, 0x0008, 0x0010, sub_map};
    return c;
}

// Angles are in degrees with positive azimuth to the left: FL expects 30, FRH expects -30. A row
// for an unused or out-of-range output expects ZEQ_NO_DIRECTION for both angles.
struct Direction {
    const char *what;
    zeq_speaker_config config;
    unsigned output;
    int azimuth, elevation;
};

// Expected values from the direction tables: row 0 for the normal places,
// row 1 for the alternative rear-centre and rear-height places.
const Direction directions[] = {
    {"5-I + 4H: FL", config(13, 1), 0, 30, 0},
    {"5-I + 4H: RR", config(13, 1), 4, -110, 0},
    {"5-I + 4H: FRH", config(13, 1), 10, -30, 30},
    {"5-I + 4H: RLH", config(13, 1), 11, 110, 30},
    {"5-I + 4H: SUB", config(13, 1), 15, 0, 0},
    {"5-I + 4H: unused RLC", config(13, 1), 5, ZEQ_NO_DIRECTION, ZEQ_NO_DIRECTION},
    {"5-I without sub: SUB unused", config(11, 0), 15, ZEQ_NO_DIRECTION, ZEQ_NO_DIRECTION},
    {"4-I + 4H + T: top output RRC", config(7, 0), 6, 0, 90},
    {"6-I: RLC normal place", config(24, 0), 5, 140, 0},
    {"5-III: RLC behind (rear-centre row)", config(18, 0), 5, 180, 0},
    {"5-III + 5H: RRC raised (rear-centre row)", config(22, 0), 6, 180, 30},
    {"6-I + 6H: RLCH normal place", config(28, 0), 13, 140, 30},
    {"4-II + 4H: RLCH as front wide height", config(10, 0), 13, 70, 30},
    {"4-II + 4H: RRCH as front wide height", config(10, 0), 14, -70, 30},
    {"9 + 6H: height variant 2 keeps the normal row", config(83, 0), 14, -140, 30},
    {"2 with FL copied to FLW", config(0, 0, 0x0081), 7, 30, 0},
    {"2 with sub copied to RL", config(0, 1, 0x0001, 0x8008), 3, 0, 0},
    {"output 16", config(13, 1), 16, ZEQ_NO_DIRECTION, ZEQ_NO_DIRECTION},
};

} // namespace

TEST(OutputDirection, Table)
{
    for (const Direction &d : directions) {
        EXPECT_EQ(zeq_output_azimuth(&d.config, ZEQ_MODEL_4096, d.output), d.azimuth) << d.what;
        EXPECT_EQ(zeq_output_elevation(&d.config, ZEQ_MODEL_4096, d.output), d.elevation) << d.what;
    }
}

TEST(OutputDirection, OnlyTheSixteenOutputModel)
{
    // Output 0 of this configuration has azimuth 30 on ZEQ_MODEL_4096, so a missing direction here
    // can only come from the model argument.
    zeq_speaker_config c = config(13, 1);
    for (int model : {(int)ZEQ_MODEL_577, (int)ZEQ_MODEL_1089, (int)ZEQ_MODEL_2113, 1234}) {
        EXPECT_EQ(zeq_output_azimuth(&c, model, 0), ZEQ_NO_DIRECTION) << model;
        EXPECT_EQ(zeq_output_elevation(&c, model, 0), ZEQ_NO_DIRECTION) << model;
    }
}

TEST(OutputDirection, EveryUsedOutputOfEveryFormatHasOne)
{
    for (int fmt = 0; fmt < ZEQ_NUM_SPEAKER_FMTS; fmt++) {
        zeq_speaker_config c = config(fmt, 1);
        // The same record is passed as input and output, so whatever the check writes back is what
        // the mask and direction calls below work on.
        zeq_check_speaker_config(&c, &c, ZEQ_MODEL_4096);
        unsigned used = zeq_format_output_mask(&c, nullptr, nullptr, nullptr, nullptr, nullptr);
        for (unsigned o = 0; o < 16; o++) {
            int az = zeq_output_azimuth(&c, ZEQ_MODEL_4096, o);
            int el = zeq_output_elevation(&c, ZEQ_MODEL_4096, o);
            bool in_use = (used >> o) & 1;
            // The comparison runs both ways: a used output without a direction fails, and so does
            // an unused output that has one.
            EXPECT_EQ(az != ZEQ_NO_DIRECTION, in_use) << fmt << " output " << o;
            if (in_use) {
                EXPECT_TRUE(az >= -180 && az <= 180) << fmt << " output " << o;
                EXPECT_TRUE(el == 0 || el == 30 || el == 90) << fmt << " output " << o;
            }
        }
    }
}

TEST(SingleRecordValidators, EqualiserCell)
{
    struct Row {
        zeq_eq_cell in, out;
    } rows[] = {
        {{1, 1000.0f, -3.0f, 1.41f}, {1, 1000.0f, -3.0f, 1.41f}},
        {{33, 10.0f, -30.0f, 0.1f}, {0, 20.0f, -18.0f, 0.2f}},
        {{-1, 30000.0f, 9.0f, 50.0f}, {0, 20000.0f, 6.0f, 20.0f}},
        {{32, 20.0f, 6.0f, 20.0f}, {32, 20.0f, 6.0f, 20.0f}},
    };
    for (const Row &r : rows) {
        // Validating a copy in place shows that input and output may be the same record, and keeps
        // r.in intact for the comparisons.
        zeq_eq_cell c = r.in;
        int changed = zeq_eq_cell_validate(&c, &c);
        // The result must be exactly 1 or 0, as it is compared with a bool. In the second row 10
        // Hz, -30 dB and Q 0.1 are raised to 20, -18 and 0.2, but type 33 falls back to 0 instead
        // of the nearest valid 32.
        EXPECT_EQ(changed, std::memcmp(&r.in, &r.out, sizeof c) != 0);
        EXPECT_EQ(std::memcmp(&c, &r.out, sizeof c), 0) << r.in.type << " " << r.in.freq_Hz;
    }
}

TEST(SingleRecordValidators, Crossover)
{
    struct Row {
        zeq_xover in, out;
    } rows[] = {
        {{0, 80.0f, 0, 0, 0, 0}, {0, 80.0f, 0, 0, 0, 0}},     // OFF stays OFF
        {{7, 10.0f, 2, -1, 1, 0}, {1, 20.0f, 1, 0, 1, 0}},
        {{5, 300.0f, 0, 0, 0, 5}, {5, 250.0f, 0, 0, 0, 1}},
    };
    for (const Row &r : rows) {
        // Left uninitialised on purpose of the comparison: the validator has to write all six
        // fields for the bytes to match. Order 7 becomes 1, not the nearest valid 5, while flags
        // are limited to 0 and 1, so 2 gives 1 and -1 gives 0.
        zeq_xover out;
        int changed = zeq_xover_validate(&out, &r.in);
        EXPECT_EQ(changed, std::memcmp(&r.in, &r.out, sizeof out) != 0);
        EXPECT_EQ(std::memcmp(&out, &r.out, sizeof out), 0) << r.in.order;
    }
}
