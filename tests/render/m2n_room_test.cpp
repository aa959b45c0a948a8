// Diffuser taps and room network: impulse responses against the tap's
// difference equation run in double, the delay ramp against its formula,
// shared input lines, cut delays and the count errors.
#include "render/m2n_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "support/alloc_count.h"

namespace {

// v[n] = d x[n - D1] - g v[n - D2]; y[n] = g v[n] + v[n - D2], in double.
std::vector<double> reference(const std::vector<float>& x, int d1, int d2, double g, double d)
{
    std::vector<double> v(x.size(), 0.0), y(x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n) {
        // Samples before the start count as silence, which matches a tap whose lines have just
        // been set up.
        const double xin = n >= (size_t)d1 ? x[n - (size_t)d1] : 0.0;
        const double old = n >= (size_t)d2 ? v[n - (size_t)d2] : 0.0;
        // v[n] must be complete before y[n] uses it, and d2 must be at least 1, or old would read
        // the entry about to be written.
        v[n] = d * xin - g * old;
        y[n] = g * v[n] + old;
    }
    return y;
}

// Runs the tap over x in frames of its frame length.
std::vector<float> run_tap(const m2n_tap& tap, m2n_tap_memory* mem, const std::vector<float>& x)
{
    std::vector<float> y(x.size(), 0.0f);
    const int n = tap.frame_length;
    // Only whole frames are run. Samples left over at the end stay zero in y, so callers pass a
    // length that is a multiple of the frame.
    for (size_t at = 0; at + (size_t)n <= x.size(); at += (size_t)n)
        m2n_tap_process(&tap, mem, x.data() + at, y.data() + at);
    return y;
}

TEST(M2nTap, DefaultImpulseResponse)
{
    m2n_tap_setup_rec setup;
    m2n_tap_times times;
    m2n_tap_defaults(&setup, &times);
    m2n_tap tap;
    m2n_tap_memory mem;
    ASSERT_EQ(m2n_tap_setup(&setup, &times, &tap, &mem), 0);
    // The default delays are 10 ms and 13 ms at 48 kHz. Here the input line is exactly as long as
    // the pre-delay, unlike the frame-extended line tested further down.
    EXPECT_EQ(tap.in_length, 480);
    EXPECT_EQ(tap.d1, 480);
    EXPECT_EQ(tap.ap_length, 624);
    EXPECT_EQ(tap.d2, 624);
    std::vector<float> x(512 * 6, 0.0f);
    x[0] = 1.0f;
    const auto y = run_tap(tap, &mem, x);
    // g, 1 - g^2, -g (1 - g^2), g^2 (1 - g^2) every D2 samples from D1 on.
    const struct {
        int at;
        double value;
    } peaks[] = {{480, 0.7}, {1104, 0.51}, {1728, -0.357}, {2352, 0.2499}};
    for (const auto& p : peaks) EXPECT_NEAR(y[(size_t)p.at], p.value, 1e-6) << p.at;
    m2n_tap_free(&tap, &mem);
    EXPECT_EQ(mem.in_line, nullptr);
    EXPECT_EQ(mem.ap_line, nullptr);
}

TEST(M2nTap, MatchesItsDifferenceEquation)
{
    // The second case has delays of 48 and 24 samples, both shorter than the 64-sample frame, so
    // the all-pass must feed back samples made within the same frame. It also covers a negative
    // gain.
    struct Case {
        float pre_ms, ap_ms, gain, level_dB;
        int frame;
    } cases[] = {{10, 13, 0.7f, 0}, {1, 0.5f, -0.6f, -6}, {23.3f, 4.7f, 0.5f, 3}, {0.01f, 0.01f, 0.9f, 0}};
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> x(64 * 90);
    for (float& v : x) v = u(rng);
    for (const Case& c : cases) {
        m2n_tap_setup_rec setup;
        m2n_tap_defaults(&setup, nullptr);
        // The rows leave frame out, so it is zero and 64 applies. A row that sets it needs a
        // divisor of the 5760 input samples, or the unprocessed tail would differ from the
        // reference.
        setup.frame_length = c.frame ? c.frame : 64;
        const m2n_tap_times times{c.pre_ms, c.ap_ms, c.gain, c.level_dB};
        m2n_tap tap;
        m2n_tap_memory mem;
        ASSERT_EQ(m2n_tap_setup(&setup, &times, &tap, &mem), 0);
        const auto y = run_tap(tap, &mem, x);
        // The reference takes the delays from the tap, so this test checks the filter and not the
        // rounding of milliseconds to samples.
        const auto want = reference(x, tap.d1, tap.d2, c.gain, std::pow(10.0, c.level_dB / 20.0));
        for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(y[i], want[i], 1e-4) << c.pre_ms << " at " << i;
        m2n_tap_free(&tap, &mem);
    }
}

TEST(M2nTap, LongDelaysAreCutToTheLine)
{
    // A frame-extended line of 10 ms + 512: the pre-delay stops at length - frame - 1.
    m2n_tap_setup_rec setup;
    m2n_tap_times times;
    m2n_tap_defaults(&setup, &times);
    setup.frame_extended = 1;
    m2n_tap tap;
    m2n_tap_memory mem;
    ASSERT_EQ(m2n_tap_setup(&setup, &times, &tap, &mem), 0);
    EXPECT_EQ(tap.in_length, 480 + 512);
    m2n_tap_times longer = times;
    longer.predelay_ms = 100;
    longer.allpass_ms = 100;
    // New times reach the tap without its memory, so the lines cannot grow. The 4800 samples asked
    // for are cut to 992 - 512 - 1 = 479 for the pre-delay and to the whole 624-sample line for
    // the all-pass.
    m2n_tap_set_times(&longer, &tap);
    EXPECT_EQ(tap.d1, 480 + 512 - 512 - 1);
    EXPECT_EQ(tap.d2, 624);
    m2n_tap_free(&tap, &mem);
}

TEST(M2nTapBank, SharedLineGivesEachTapItsOwnResponse)
{
    m2n_tapbank_setup_rec setup;
    m2n_tapbank_times times;
    m2n_tapbank_defaults(&setup, &times);
    setup.count = 3;
    setup.frame_length = 128;
    // At 48 kHz the pre-delays are 96, 360 and 960 samples. The longest comes last, so the shared
    // line cannot be sized from the first tap.
    const float pre[3] = {2, 7.5f, 20}, ap[3] = {3, 1, 5};
    for (int i = 0; i < 3; ++i) {
        times.predelay_ms[i] = pre[i];
        times.allpass_ms[i] = ap[i];
        times.allpass_gain[i] = 0.5f + 0.1f * (float)i;
    }
    m2n_tapbank bank;
    m2n_tapbank_memory mem;
    ASSERT_EQ(m2n_tapbank_setup(&setup, &times, &bank, &mem), 0);
    // Both taps hold the same pointer, so the lines are released once through the bank and not tap
    // by tap.
    EXPECT_EQ(mem.tap[1].in_line, mem.tap[0].in_line);
    std::mt19937 rng(6);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> x(128 * 20);
    for (float& v : x) v = u(rng);
    std::vector<std::vector<float>> y(3, std::vector<float>(x.size(), 0.0f));
    for (size_t at = 0; at < x.size(); at += 128) {
        float* out[3] = {y[0].data() + at, y[1].data() + at, y[2].data() + at};
        m2n_tapbank_process(&bank, &mem, x.data() + at, out);
    }
    for (int i = 0; i < 3; ++i) {
        const auto want = reference(x, bank.tap[i].d1, bank.tap[i].d2, times.allpass_gain[i], 1.0);
        // The line is one frame longer than the longest pre-delay; delays stop one short of that.
        const int line_max = bank.tap[i].in_length - 128 - 1;
        // The line has 960 + 128 samples, so line_max is 959: the 20 ms tap loses one sample while
        // the other two keep their full delay.
        EXPECT_EQ(bank.tap[i].d1, std::min((int)std::lround(pre[i] * 48.0), line_max));
        for (size_t k = 0; k < x.size(); ++k) ASSERT_NEAR(y[(size_t)i][k], want[k], 1e-4) << i << " at " << k;
    }
    m2n_tapbank_free(&bank, &mem);
}

TEST(M2nRoom, DelayRampOfTheRenderer)
{
    // For six signals the pre-delay takes x in fifths: 14 + 36 x 0.2^1.6 = 16.74. The all-pass
    // takes x per pair as 0, 0.5 and 1: 6.0 x (1 + 0.7 x 0.5^1.6) = 7.39. The middle pair is
    // swapped. For two signals the expected values belong to x = 0.4 and 0.6 for the pre-delay and
    // x = 1 for the all-pass.
    struct Case {
        int count;
        std::vector<float> pre;  // a + (b - a) x^1.6, stored after the pair swap
        std::vector<float> ap;   // 6.0 and 4.7 times (1 + 0.7 x^1.6), swapped alike
    } cases[] = {
        {6, {14, 16.74f, 29.90f, 22.31f, 39.19f, 50}, {6.0f, 4.7f, 5.79f, 7.39f, 10.2f, 7.99f}},
        {2, {22.31f, 29.90f}, {10.2f, 7.99f}},
    };
    for (const Case& c : cases) {
        m2n_room_setup_rec setup;
        float params[M2N_ROOM_PARAMS];
        m2n_room_defaults(&setup, params);
        setup.count = c.count;
        // These two scale the banks and must be set after the defaults, which fill params, and
        // before the setup, which turns them into delays.
        params[0] = 1.5f;
        params[1] = 3.0f;
        m2n_room room;
        m2n_room_memory mem;
        ASSERT_EQ(m2n_room_setup(&setup, params, &room, &mem, 14, 50, 1.6f, 0), 0);
        // The setup writes the ramp back into params in unscaled milliseconds, so the scales do
        // not show in these values.
        for (int i = 0; i < c.count; ++i) {
            EXPECT_NEAR(params[M2N_ROOM_PRE + i], c.pre[(size_t)i], 0.01f) << c.count << " pre " << i;
            EXPECT_NEAR(params[M2N_ROOM_AP + i], c.ap[(size_t)i], 0.01f) << c.count << " ap " << i;
        }
        // Taps of bank 1 take the even room signals, scaled by 1.5 and 3.0.
        const int line_max = room.bank[0].tap[0].in_length - 512 - 1;
        EXPECT_EQ(room.bank[0].tap[0].d1,
                  std::min((int)std::lround(1.5 * params[M2N_ROOM_PRE] * 48.0), line_max));
        // For six signals this is 3.0 x 4.7 x 48 = 676.8, rounded to 677 samples.
        EXPECT_EQ(room.bank[1].tap[0].d2, (int)std::lround(3.0 * params[M2N_ROOM_AP + 1] * 48.0));
        m2n_room_free(&room, &mem);
    }
}

TEST(M2nRoom, CountErrors)
{
    // Odd counts and counts beyond the 16 signals of the parameter table and map.
    for (int count : {1, 3, 17, 18, 32, 34}) {
        m2n_room_setup_rec setup;
        float params[M2N_ROOM_PARAMS];
        m2n_room_defaults(&setup, params);
        setup.count = count;
        m2n_room room{};
        m2n_room_memory mem{};
        const auto before = alloc_count();
        // A refused setup returns before it allocates, so there is nothing to free afterwards.
        EXPECT_EQ(m2n_room_setup(&setup, params, &room, &mem, 14, 50, 1.6f, 0), -3) << count;
        EXPECT_EQ(alloc_count(), before) << count;
    }
}

TEST(M2nRoom, SameOutputForTwoTapsAddsBoth)
{
    m2n_room_setup_rec setup;
    float params[M2N_ROOM_PARAMS];
    m2n_room_defaults(&setup, params);
    setup.count = 2;
    // Both signals go to output 0, which is why one output pointer is enough below; a map entry of
    // 1 would read past that array.
    setup.map[0] = 0;
    setup.map[1] = 0;
    m2n_room room;
    m2n_room_memory mem;
    ASSERT_EQ(m2n_room_setup(&setup, params, &room, &mem, 14, 50, 1.6f, 0), 0);
    std::vector<float> left(512 * 8, 0.0f), right(512 * 8, 0.0f), out(512 * 8, 0.0f);
    left[0] = 1.0f;
    right[0] = 1.0f;
    for (size_t at = 0; at < out.size(); at += 512) {
        float* o[1] = {out.data() + at};
        m2n_room_process(&room, &mem, left.data() + at, right.data() + at, o);
    }
    // Each tap's first echo (its all-pass gain) at its own pre-delay.
    const m2n_tap& a = room.bank[0].tap[0];
    const m2n_tap& b = room.bank[1].tap[0];
    // With equal pre-delays both echoes would fall on one sample and add up, and neither single
    // value below would match.
    ASSERT_NE(a.d1, b.d1);
    // At the pre-delay v is d and the all-pass has no past yet, so the output is g x d. If the
    // second tap overwrote the output instead of adding to it, one of the two echoes would be
    // lost.
    EXPECT_NEAR(out[(size_t)a.d1], a.g * a.d, 1e-6f);
    EXPECT_NEAR(out[(size_t)b.d1], b.g * b.d, 1e-6f);
    m2n_room_free(&room, &mem);
}

}  // namespace
