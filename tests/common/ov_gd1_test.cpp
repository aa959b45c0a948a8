// Gain and delay: exact integer delays, the gain, limits of the settings.
#include "common/ov_gd1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/alloc_count.h"
#include "common/ov_status.h"

TEST(OvGd1, SettingsAndTheirLimits)
{
    ov_gd1 gd;
    ov_gd1_state st;
    ASSERT_EQ(ov_gd1_init(&gd, &st, 0, 0, 10, 48000, 64), OV_OK);
    EXPECT_EQ(gd.max_delay, 481);  // round(480.5), halves away from zero
    // At 48 kHz 20 ms would be 960 samples and is cut to the maximum of 481, while a negative time
    // becomes 0. The two small values sit on either side of half a sample: 0.01 ms is 0.48 and
    // rounds to 0, 0.0105 ms is 0.504 and rounds to 1.
    const struct { float ms; int samples; } cases[] = {
        {20, 481}, {-1, 0}, {0.01f, 0}, {0.0105f, 1}, {1, 48}, {10, 480},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(ov_gd1_set(&gd, 0, k.ms), k.samples) << k.ms;
        EXPECT_EQ(gd.delay, k.samples);
    }
    ov_gd1_free(&gd, &st);
    EXPECT_EQ(st.buffer, nullptr);
    EXPECT_EQ(ov_gd1_init(&gd, &st, 0, 0, 10, 0, 64), OV_ERR_RATE);
    EXPECT_EQ(st.buffer, nullptr);
}

TEST(OvGd1, DelaysExactlyAndScales)
{
    const struct { float gain_db; int delay; int block; } cases[] = {
        {0, 0, 64}, {6, 0, 64}, {0, 1, 64}, {-3, 17, 32}, {0, 480, 64}, {0, 481, 100}, {2, 63, 64},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.delay << " samples, block " << k.block);
        ov_gd1 gd;
        ov_gd1_state st;
        // Dividing by 48 samples per millisecond turns the wanted delay into the setting; 17
        // samples become about 0.354 ms, which must round back to exactly 17.
        ASSERT_EQ(ov_gd1_init(&gd, &st, k.gain_db, k.delay / 48.0f, 10, 48000, k.block), OV_OK);
        ASSERT_EQ(gd.delay, k.delay);
        const float gain = std::pow(10.0f, k.gain_db / 20.0f);
        std::vector<float> x(3000), y(3000);
        for (size_t n = 0; n < x.size(); ++n)
            x[n] = (float)std::sin(0.1 * (double)n * (double)n);
        // Counts of every size up to a block, so that writes wrap anywhere.
        size_t at = 0;
        // The count runs 1, 2, up to the block size and then starts again at 1, since block %
        // block + 1 is 1; the last piece is cut to what is left of the signal.
        for (int count = 1; at < x.size(); count = count % k.block + 1) {
            const int c = (int)std::min<size_t>((size_t)count, x.size() - at);
            ov_gd1_process(&gd, &st, &x[at], &y[at], c);
            at += (size_t)c;
        }
        // Until the delay has passed, the output is the silence of a freshly initialised buffer.
        for (size_t n = 0; n < x.size(); ++n)
            ASSERT_EQ(y[n], n >= (size_t)k.delay ? x[n - (size_t)k.delay] * gain : 0.0f) << n;
        ov_gd1_free(&gd, &st);
    }
}

TEST(OvGd1, ZeroDelaySixDecibels)
{
    ov_gd1 gd;
    ov_gd1_state st;
    ASSERT_EQ(ov_gd1_init(&gd, &st, 6, 0, 1, 48000, 4), OV_OK);
    float x[4] = {1, -0.5f, 0.25f, 0}, y[4];
    ov_gd1_process_block(&gd, &st, x, y);
    // 6 dB is a factor of 10^(6/20), about 1.995, not exactly 2.
    EXPECT_NEAR(y[0], 1.995, 1e-3);
    EXPECT_NEAR(y[1], -0.5 * 1.995, 1e-3);
    ov_gd1_free(&gd, &st);
}

TEST(OvGd1, InPlaceResetAndNoAllocation)
{
    ov_gd1 gd;
    ov_gd1_state st;
    ASSERT_EQ(ov_gd1_init(&gd, &st, 0, 3 / 48.0f, 1, 48000, 8), OV_OK);
    std::vector<float> x = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::size_t before = alloc_count();
    // Input and output are the same array, so a sample must be stored before its place is
    // overwritten.
    ov_gd1_process_block(&gd, &st, x.data(), x.data());
    EXPECT_EQ(alloc_count(), before);
    EXPECT_EQ(x, (std::vector<float>{0, 0, 0, 1, 2, 3, 4, 5}));
    // The delay line still holds 6, 7 and 8 here; without the reset they would be the first three
    // outputs of the silent block below.
    ov_gd1_reset(&gd, &st);
    std::vector<float> z(8, 0.0f), y(8);
    ov_gd1_process_block(&gd, &st, z.data(), y.data());
    EXPECT_EQ(y, z);
    ov_gd1_free(&gd, &st);
}
