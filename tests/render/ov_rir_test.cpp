// The room-response convolver: sizes, tables, its transform against the DFT,
// block convolution against the direct sum, smoothing, accumulate and reset.
#include "render/ov_rir.h"

#include "support/alloc_count.h"
#include "rir_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// Sizes and smoothing: pieces of B samples, ceil(L / B) of them (at least
// one); the transform the smallest power of two holding a piece and a block,
// 2B - 1 (at least 4); alpha = 1 - exp(-B / (rate * 0.001 * time)) above
// 0.01 ms, and the glide as long as (1 - alpha)^k stays at or above 2^-24.
TEST(OvRir, SizesAndSmoothingCoefficient)
{
    struct Case {
        int block, length;
        float changeover_ms;
        int fft_size, partitions;
        double alpha;
        int glide_blocks;
    } cases[] = {
        {2048, 4800, 0.0f, 4096, 3, 1.0, 0},
        {2048, 1, 0.0f, 4096, 1, 1.0, 0},
        {2, 1, 0.0f, 4, 1, 1.0, 0},
        {1, 1, 0.0f, 4, 1, 1.0, 0},
        {2048, 28800, 0.01f, 4096, 15, 1.0, 0},  // 0.01 ms is not above the limit
        {2048, 192000, 100.0f, 4096, 94, 1.0 - std::exp(-2048.0 / 4800.0), 39},  // about 0.347
        {1000, 4800, 0.0f, 2048, 5, 1.0, 0},
        {3, 0, 0.0f, 8, 1, 1.0, 0},              // an empty response still leaves room for the block
    };
    for (const Case &c : cases) {
        owned_rir r(c.block, 48000.0f, c.length, c.changeover_ms);
        EXPECT_EQ(r.rir.fft_size, c.fft_size) << c.block << " " << c.length;
        EXPECT_EQ(r.rir.partitions, c.partitions) << c.block << " " << c.length;
        EXPECT_NEAR(r.rir.smoothing, c.alpha, 1e-6) << c.changeover_ms;
        EXPECT_EQ(r.rir.glide_blocks, c.glide_blocks) << c.changeover_ms;
        EXPECT_EQ(r.rir.reserved, 0);
    }
}

// The twiddles are W[j] = e^(-2 pi i j / N) as (t[j], t[j + N/4]); bitrev as a table.
TEST(OvRir, TablesHoldTwiddlesAndBitReversal)
{
    for (int n : {4, 8, 1024, 32768}) {
        std::vector<float> t(static_cast<size_t>(5 * n / 4));
        std::vector<int> rev(static_cast<size_t>(n));
        ov_rir_fft_tables(n, t.data(), rev.data());
        for (int j = 0; j < n; ++j) {
            const std::complex<double> w = std::polar(1.0, -2.0 * kPi * j / n);
            ASSERT_NEAR(t[size_t(j)], w.real(), 6e-8) << n << " " << j;
            if (j + n / 4 < 5 * n / 4)
                ASSERT_NEAR(t[size_t(j + n / 4)], w.imag(), 6e-8) << n << " " << j;
        }
    }
    const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    std::vector<float> t(10);
    std::vector<int> rev(8);
    ov_rir_fft_tables(8, t.data(), rev.data());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rev[size_t(i)], expected[i]);
}

// Forward and inverse against the DFT summed in double precision, in the
// N/2 + 1 bin layout, for every size from 1 up.
TEST(OvRir, TransformsMatchTheDirectDft)
{
    for (int n = 1; n <= 512; n *= 2) {
        std::vector<float> t(size_t(std::max(1, 5 * n / 4)));
        std::vector<int> rev(static_cast<size_t>(n));
        ov_rir_fft_tables(n, t.data(), rev.data());
        const std::vector<float> x = uniform_noise(size_t(n), unsigned(n));
        std::vector<float> spectrum(size_t(n + 2), 99.0f), back(static_cast<size_t>(n));
        ov_rir_fft_forward(x.data(), spectrum.data(), n, t.data(), rev.data());

        std::vector<double> truth(size_t(n + 2), 0.0);
        for (int k = 0; k <= n / 2; ++k) {
            std::complex<double> sum = 0.0;
            for (int i = 0; i < n; ++i)
                sum += double(x[size_t(i)]) * std::polar(1.0, -2.0 * kPi * double(k) * i / n);
            truth[size_t(2 * k)] = sum.real();
            truth[size_t(2 * k + 1)] = (k == 0 || 2 * k == n) ? 0.0 : sum.imag();
        }
        const size_t used = size_t(2 * (n / 2) + 2);
        std::vector<float> ours(spectrum.begin(), spectrum.begin() + long(used));
        truth.resize(used);
        EXPECT_LT(relative_error(ours, truth), 2e-6) << "forward N=" << n;
        EXPECT_EQ(spectrum[1], 0.0f);

        // The inverse of a spectrum with junk in the ignored imaginary parts.
        std::vector<float> junk = spectrum;
        junk[1] = 5.0f;
        if (n >= 2)
            junk[size_t(n + 1)] = -7.0f;
        ov_rir_fft_inverse(junk.data(), back.data(), n, t.data(), rev.data());
        EXPECT_LT(relative_error(back, x), 2e-6) << "inverse N=" << n;
        EXPECT_EQ(junk[1], 5.0f) << "spectrum left as given";
    }
}

// Overlap-save equals the linear convolution summed directly (block 2048).
TEST(OvRir, BlocksEqualTheDirectConvolution)
{
    for (int length : {1, 4800, 28800}) {
        std::vector<float> h = uniform_noise(size_t(length), 7u + unsigned(length));
        for (size_t k = 0; k < h.size(); ++k)
            h[k] *= float(std::exp(-double(k) / 6000.0));
        const std::vector<float> x = uniform_noise(4 * 2048, 3u);
        owned_rir r(2048, 48000.0f, length, 0.0f);
        r.load(h);
        EXPECT_LT(relative_error(r.run(x), direct_convolution(x, h)), 1e-5) << "L=" << length;
    }
}

// Blocks of any size, the response cut into many pieces: still the linear
// convolution summed directly.
TEST(OvRir, AnyBlockSizeAndManyPiecesEqualTheDirectConvolution)
{
    struct Case {
        int block, length;
    } cases[] = {{1000, 4800}, {3, 50}, {1, 7}, {64, 3001}, {2048, 2048}, {2048, 2049}};
    for (const Case &c : cases) {
        std::vector<float> h = uniform_noise(size_t(c.length), 17u + unsigned(c.length));
        for (size_t k = 0; k < h.size(); ++k)
            h[k] *= float(std::exp(-double(k) / 1500.0));
        const std::vector<float> x = uniform_noise(size_t(6 * c.block + 40 * c.length / c.block + 50) /
                                                       size_t(c.block) * size_t(c.block), 23u);
        owned_rir r(c.block, 48000.0f, c.length, 0.0f);
        r.load(h);
        EXPECT_LT(relative_error(r.run(x), direct_convolution(x, h)), 1e-5) << "B=" << c.block << " L=" << c.length;
    }
}

// A unit impulse reproduces the input in the same block; one at sample 10
// delays it by 10 samples across the block boundaries.
TEST(OvRir, DeltaResponsesPassAndShift)
{
    struct Case {
        int block, length, at;
    } cases[] = {{2048, 1, 0}, {2048, 4800, 0}, {64, 16, 10}, {2048, 4800, 10}};
    for (const Case &c : cases) {
        std::vector<float> h(size_t(c.length), 0.0f);
        h[size_t(c.at)] = 1.0f;
        const std::vector<float> x = uniform_noise(size_t(4 * c.block), 11u);
        owned_rir r(c.block, 48000.0f, c.length, 0.0f);
        r.load(h);
        const std::vector<float> y = r.run(x);
        for (size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR(y[n], n >= size_t(c.at) ? x[n - size_t(c.at)] : 0.0f, 2e-6)
                << "block " << c.block << " L " << c.length << " at " << c.at << " n " << n;
    }
}

// Accumulate 0 overwrites the output buffer, anything else adds to it.
TEST(OvRir, AccumulateAddsAndZeroOverwrites)
{
    const std::vector<float> h = {0.5f, 0.25f};
    const std::vector<float> x = uniform_noise(256, 5u);
    for (int accumulate : {0, 1, 7}) {
        owned_rir r(256, 48000.0f, 2, 0.0f);
        r.load(h);
        std::vector<float> out(256, 3.0f);
        ov_rir_process(&r.rir, &r.state, &r.work, x.data(), out.data(), accumulate);
        const std::vector<double> y = direct_convolution(x, h);
        for (size_t n = 0; n < out.size(); ++n)
            ASSERT_NEAR(out[n], (accumulate ? 3.0 : 0.0) + y[n], 1e-5) << accumulate;
    }
}

// With a change-over time the filter spectrum moves toward the new one by
// alpha per block, so by linearity the k-th block after a load is
// a_k y_new + (1 - a_k) y_old with a_k = 1 - (1 - alpha)^k. Without one the
// new response is in force in the next block.
TEST(OvRir, SmoothingCrossFadesTheResponses)
{
    const int b = 2048;
    const std::vector<float> h_old = {1.0f, 0.0f, 0.0f, 0.0f};
    const std::vector<float> h_new = {0.0f, 0.0f, 0.0f, -2.0f};
    const std::vector<float> x = uniform_noise(size_t(6 * b), 9u);
    owned_rir old_only(b, 48000.0f, 4, 0.0f), new_only(b, 48000.0f, 4, 0.0f);
    old_only.load(h_old);
    new_only.load(h_new);
    const std::vector<float> y_old = old_only.run(x), y_new = new_only.run(x);

    for (float changeover : {100.0f, 0.0f}) {
        owned_rir r(b, 48000.0f, 4, changeover);
        r.load(h_old);
        ov_rir_reset(&r.rir, &r.state);
        std::vector<float> y(x.size());
        for (int blk = 0; blk < 6; ++blk) {
            if (blk == 2)
                r.load(h_new);
            ov_rir_process(&r.rir, &r.state, &r.work, &x[size_t(blk * b)], &y[size_t(blk * b)], 0);
        }
        const double alpha = r.rir.smoothing;
        for (int blk = 2; blk < 6; ++blk) {
            const double a = 1.0 - std::pow(1.0 - alpha, blk - 1);
            for (int i = 0; i < b; ++i) {
                const size_t n = size_t(blk * b + i);
                ASSERT_NEAR(y[n], a * y_new[n] + (1.0 - a) * y_old[n], 2e-5)
                    << "change-over " << changeover << " block " << blk;
            }
        }
    }
}

// The glide stops after glide_blocks blocks with the loaded filter in force:
// from then on the output is that of a convolver that only ever had it, bit
// for bit (the same delay line times the same spectra).
TEST(OvRir, GlideEndsOnTheLoadedFilter)
{
    const int b = 256;
    const std::vector<float> h_old = uniform_noise(700, 31u), h_new = uniform_noise(700, 32u);
    owned_rir r(b, 48000.0f, 700, 20.0f), fresh(b, 48000.0f, 700, 0.0f);
    ASSERT_GT(r.rir.glide_blocks, 2);
    r.load(h_old);
    ov_rir_reset(&r.rir, &r.state);
    fresh.load(h_new);
    const int blocks = r.rir.glide_blocks + 4;
    const std::vector<float> x = uniform_noise(size_t(blocks * b), 33u);
    std::vector<float> y(x.size()), expect(x.size());
    r.load(h_new);
    for (int blk = 0; blk < blocks; ++blk) {
        ov_rir_process(&r.rir, &r.state, &r.work, &x[size_t(blk * b)], &y[size_t(blk * b)], 0);
        ov_rir_process(&fresh.rir, &fresh.state, &fresh.work, &x[size_t(blk * b)], &expect[size_t(blk * b)], 0);
    }
    EXPECT_EQ(r.state.glide, 0);
    const size_t settled = size_t(r.rir.glide_blocks * b);
    EXPECT_GT(std::fabs(y[size_t(b / 2)] - expect[size_t(b / 2)]), 1e-3f) << "the first block glides";
    for (size_t n = settled; n < x.size(); ++n)
        ASSERT_EQ(y[n], expect[n]) << n;
}

// Convolvers summed in the frequency domain, one inverse transform for all:
// the sum of their outputs, and a filter run on another convolver's delay
// line (the same input) is that filter convolved with that input.
TEST(OvRir, SumsOfConvolversShareOneInverse)
{
    const int b = 512, len = 3000, blocks = 6;
    const std::vector<float> h1 = uniform_noise(len, 41u), h2 = uniform_noise(len, 42u), h3 = uniform_noise(len, 43u);
    const std::vector<float> x1 = uniform_noise(size_t(blocks * b), 44u), x2 = uniform_noise(size_t(blocks * b), 45u);
    owned_rir a(b, 48000.0f, len, 0.0f), one(b, 48000.0f, len, 0.0f), two(b, 48000.0f, len, 0.0f),
        three(b, 48000.0f, len, 0.0f);
    OvRirState s1{}, s2{}, s3{};
    ASSERT_EQ(ov_rir_create(nullptr, &s1, nullptr, b, 48000.0f, len, 0.0f), 0);
    ASSERT_EQ(ov_rir_create(nullptr, &s2, nullptr, b, 48000.0f, len, 0.0f), 0);
    ASSERT_EQ(ov_rir_create(nullptr, &s3, nullptr, b, 48000.0f, len, 0.0f), 0);
    ov_rir_load(&a.rir, &s1, &a.work, h1.data());
    ov_rir_load(&a.rir, &s2, &a.work, h2.data());
    ov_rir_load(&a.rir, &s3, &a.work, h3.data());
    one.load(h1);
    two.load(h2);
    three.load(h3);
    // s1 and s2 take x1 and x2; s3's filter runs on s1's delay line.
    const std::vector<float> y1 = one.run(x1), y2 = two.run(x2), y3 = three.run(x1);
    std::vector<float> sum(x1.size(), 1.0f);
    for (int blk = 0; blk < blocks; ++blk) {
        const size_t at = size_t(blk * b);
        ov_rir_push(&a.rir, &s1, &a.work, &x1[at]);
        ov_rir_push(&a.rir, &s2, &a.work, &x2[at]);
        ov_rir_sum_clear(&a.rir, &a.work);
        ov_rir_sum_add(&a.rir, &s1, &s1, &a.work);
        ov_rir_sum_add(&a.rir, &s2, &s2, &a.work);
        ov_rir_sum_add(&a.rir, &s3, &s1, &a.work);
        ov_rir_sum_output(&a.rir, &a.work, &sum[at], 1);
    }
    std::vector<double> expect(x1.size());
    for (size_t n = 0; n < x1.size(); ++n)
        expect[n] = 1.0 + double(y1[n]) + double(y2[n]) + double(y3[n]);
    EXPECT_LT(relative_error(sum, expect), 2e-6);
    ov_rir_destroy(nullptr, &s1, nullptr);
    ov_rir_destroy(nullptr, &s2, nullptr);
    ov_rir_destroy(nullptr, &s3, nullptr);
}

// After reset the next block is convolved as if all earlier input were silence.
TEST(OvRir, ResetForgetsThePast)
{
    const std::vector<float> h = uniform_noise(500, 4u);
    const std::vector<float> past = uniform_noise(3 * 512, 1u), x = uniform_noise(512, 2u);
    owned_rir used(512, 48000.0f, 500, 0.0f), fresh(512, 48000.0f, 500, 0.0f);
    used.load(h);
    fresh.load(h);
    used.run(past);
    ov_rir_reset(&used.rir, &used.state);
    const std::vector<float> a = used.run(x), b = fresh.run(x);
    for (size_t n = 0; n < a.size(); ++n)
        ASSERT_FLOAT_EQ(a[n], b[n]) << n;
}

// States created without their own tables and scratch borrow another
// convolver's; before any load, and after loading a null response, they are silent.
TEST(OvRir, SharedTablesAndSilenceBeforeLoad)
{
    const int b = 1024, len = 3000;
    owned_rir first(b, 44100.0f, len, 0.0f);
    OvRirState second{};
    ASSERT_EQ(ov_rir_create(nullptr, &second, nullptr, b, 44100.0f, len, 0.0f), 0);
    const std::vector<float> x = uniform_noise(size_t(b), 8u);
    std::vector<float> y(size_t(b), 1.0f);
    ov_rir_process(&first.rir, &second, &first.work, x.data(), y.data(), 0);
    for (float v : y)
        ASSERT_EQ(v, 0.0f) << "an unloaded convolver is silent";

    const std::vector<float> h = uniform_noise(size_t(len), 6u);
    ov_rir_load(&first.rir, &second, &first.work, h.data());
    owned_rir alone(b, 44100.0f, len, 0.0f);
    alone.load(h);
    std::vector<float> expect(static_cast<size_t>(b));
    ov_rir_process(&alone.rir, &alone.state, &alone.work, x.data(), expect.data(), 0);
    ov_rir_process(&first.rir, &second, &first.work, x.data(), y.data(), 0);
    ov_rir_process(&alone.rir, &alone.state, &alone.work, x.data(), expect.data(), 0);
    for (int i = 0; i < b; ++i)
        ASSERT_FLOAT_EQ(y[size_t(i)], expect[size_t(i)]);

    ov_rir_load(&first.rir, &second, &first.work, nullptr);
    ov_rir_process(&first.rir, &second, &first.work, x.data(), y.data(), 0);
    for (float v : y)
        ASSERT_EQ(v, 0.0f) << "a null response loads silence";
    ov_rir_destroy(nullptr, &second, nullptr);
}

// Impossible sizes fail like an allocation: message, -2, nothing held; a
// second destroy frees nothing twice.
TEST(OvRir, FailedCreateLeavesNothing)
{
    struct Case {
        int block, length;
    } cases[] = {{0, 100}, {-5, 1}, {2048, 1 << 30}};
    for (const Case &c : cases) {
        OvRir rir{};
        OvRirState state{};
        OvRirWork work{};
        testing::internal::CaptureStderr();
        EXPECT_EQ(ov_rir_create(&rir, &state, &work, c.block, 48000.0f, c.length, 0.0f), -2);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "RIR memory allocation problem!\n");
        EXPECT_EQ(rir.twiddles, nullptr);
        EXPECT_EQ(rir.bitrev, nullptr);
        EXPECT_EQ(state.history, nullptr);
        EXPECT_EQ(state.target, nullptr);
        EXPECT_EQ(work.time, nullptr);
        ov_rir_destroy(&rir, &state, &work);
        ov_rir_destroy(&rir, &state, &work);
    }
}

// Load, process and reset run in the audio callback: no allocation.
TEST(OvRir, AudioPathAllocatesNothing)
{
    owned_rir r(2048, 48000.0f, 28800, 50.0f);
    const std::vector<float> h = uniform_noise(28800, 3u), x = uniform_noise(2048, 4u);
    std::vector<float> y(2048);
    const size_t before = alloc_count();
    for (int i = 0; i < 3; ++i) {
        ov_rir_load(&r.rir, &r.state, &r.work, h.data());
        ov_rir_process(&r.rir, &r.state, &r.work, x.data(), y.data(), i & 1);
        ov_rir_reset(&r.rir, &r.state);
    }
    EXPECT_EQ(alloc_count(), before);
}

} // namespace
