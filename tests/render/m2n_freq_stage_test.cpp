// Spectral stage: the band table against the listed edges and counts, the
// weight spreading against hand-worked values, the depth mix, and the frame
// on silence, bypass, identical and opposite-polarity inputs.
#include "render/m2n_freq_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

const int kN = 512;

// The renderer's flags: defaults plus the whole centre on side output 2.
const int kRendererFlags = 0x0C2C6034 | 0x1000;

// A stage of frame length n with its buffers.
struct Stage {
    m2n_spectral_tuning tuning;
    m2n_spectral_state state{};
    m2n_spectral_memory memory{};
    m2n_spectral_work work{};
    int n;
    std::vector<float> bass[2];
    std::vector<float> prev[2], cur[2], out[3], side[3];

    explicit Stage(int flags, float center_reduction = 0.0f, int frame = kN, float rate = 48000.0f)
        : n(frame)
    {
        m2n_spectral_defaults(&tuning);
        tuning.flags = flags;
        tuning.center_reduction = center_reduction;
        const ov_fft_config config{n, 2 * n, 2 * n};
        EXPECT_EQ(ov_fft_alloc(&state.fft, &config), 0);
        EXPECT_EQ(m2n_spectral_setup(&state, &memory, &work, (float)n, rate, &tuning), 0);
        for (auto& b : bass) b.assign((size_t)n, 0.0f);
        float* bp[2] = {bass[0].data(), bass[1].data()};
        EXPECT_EQ(m2n_spectral_alloc(&state, &memory, &work, n, bp), 0);
        m2n_spectral_reset(&state, &memory);
        for (auto* v : {&prev[0], &prev[1], &cur[0], &cur[1], &out[0], &out[1], &out[2], &side[0],
                        &side[1], &side[2]})
            v->assign((size_t)n, 0.0f);
    }
    ~Stage() { m2n_spectral_free(&state, &memory, &work); }

    // Runs one frame on the blocks a, b (cur); prev takes them afterwards.
    void run(const std::vector<float>& a, const std::vector<float>& b)
    {
        cur[0] = a;
        cur[1] = b;
        for (auto& o : out) std::fill(o.begin(), o.end(), 0.0f);
        const float* earlier[2] = {prev[0].data(), prev[1].data()};
        const float* current[2] = {cur[0].data(), cur[1].data()};
        float* o[5] = {out[0].data(), out[1].data(), out[2].data(), nullptr, nullptr};
        float* s[3] = {side[0].data(), side[1].data(), side[2].data()};
        m2n_spectral_stage(&state, &memory, earlier, &work, current, o, s);
        prev[0] = cur[0];
        prev[1] = cur[1];
    }
};

double energy(const std::vector<float>& x)
{
    double e = 0;
    for (float v : x) e += (double)v * v;
    return e;
}

std::vector<float> noise(std::mt19937& rng)
{
    std::normal_distribution<float> g(0.0f, 1.0f);
    std::vector<float> x((size_t)kN);
    for (float& v : x) v = g(rng);
    return x;
}

TEST(M2nSpectral, BandTableCounts)
{
    struct Case {
        float rate;
        int frame, bands;  // counts stated for the renderer's frames
    } cases[] = {{48000, 512, 68}, {44100, 512, 70}, {96000, 1024, 71}};
    for (const Case& c : cases) {
        int count = 0, edges[M2N_SPECTRAL_BANDS];
        float slopes[M2N_SPECTRAL_BANDS];
        ASSERT_EQ(m2n_band_table(c.rate, 2 * c.frame, 1.0f / 12, 1.0f / 3, 4000.0f, &count, edges, slopes), 0);
        EXPECT_EQ(count, c.bands) << c.rate;
        EXPECT_EQ(edges[count - 1], c.frame) << c.rate;
    }
}

TEST(M2nSpectral, BandEdgesAt48k)
{
    std::vector<int> want;
    for (int e = 1; e <= 43; ++e) want.push_back(e);
    for (int e = 45; e <= 61; e += 2) want.push_back(e);
    for (int e : {64, 67, 70, 73, 76, 79, 83, 87, 108, 135, 169, 212, 266, 334, 420, 512}) want.push_back(e);
    int count = 0, edges[M2N_SPECTRAL_BANDS];
    float slopes[M2N_SPECTRAL_BANDS];
    ASSERT_EQ(m2n_band_table(48000, 1024, 1.0f / 12, 1.0f / 3, 4000.0f, &count, edges, slopes), 0);
    ASSERT_EQ(count, (int)want.size());
    for (int b = 0; b < count; ++b) EXPECT_EQ(edges[b], want[(size_t)b]) << "band " << b;
    for (int b = 0; b < 43; ++b) EXPECT_EQ(slopes[b], 1.0f);
    // Band 60 (edge 108): centres 85 and 97 are 12 bins apart.
    EXPECT_FLOAT_EQ(slopes[60], 1.0f / 12.0f);
}

TEST(M2nSpectral, TooManyBandsIsAnError)
{
    int count = 0, edges[M2N_SPECTRAL_BANDS];
    float slopes[M2N_SPECTRAL_BANDS];
    // One bin per band up to 300 bins: far more than 140 bands.
    EXPECT_EQ(m2n_band_table(48000, 1 << 16, 0.001f, 0.001f, 1e9f, &count, edges, slopes), -4);
    m2n_spectral_tuning t;
    m2n_spectral_defaults(&t);
    m2n_spectral_state s{};
    m2n_spectral_memory m{};
    m2n_spectral_work w{};
    EXPECT_EQ(m2n_spectral_setup(&s, &m, &w, 512, 0.0f, &t), -3);
}

struct Table {
    int count = 0;
    int edges[M2N_SPECTRAL_BANDS];
    float slopes[M2N_SPECTRAL_BANDS];
    Table() { m2n_band_table(48000, 1024, 1.0f / 12, 1.0f / 3, 4000.0f, &count, edges, slopes); }
};

TEST(M2nSpectral, ConstantWeightsScaleEveryBin)
{
    const Table t;
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> xa(1024), xb(1024), y(1024);
    for (float& v : xa) v = u(rng);
    for (float& v : xb) v = u(rng);
    std::vector<float> wa((size_t)t.count, 0.3f), wb((size_t)t.count, -0.7f);
    m2n_band_weights_apply(y.data(), xa.data(), xb.data(), wa.data(), wb.data(), t.count, t.edges, t.slopes);
    for (int i = 0; i < 1024; ++i) ASSERT_NEAR(y[(size_t)i], 0.3f * xa[(size_t)i] - 0.7f * xb[(size_t)i], 1e-6f) << i;

    // Complex (0.2 + 0.5i) on xb; DC and Nyquist take the real part only.
    std::vector<float> cb(2 * (size_t)t.count);
    for (int b = 0; b < t.count; ++b) {
        cb[2 * (size_t)b] = 0.2f;
        cb[2 * (size_t)b + 1] = 0.5f;
    }
    m2n_band_weights_apply_complex(y.data(), xa.data(), xb.data(), wa.data(), cb.data(), t.count, t.edges, t.slopes);
    EXPECT_NEAR(y[0], 0.3f * xa[0] + 0.2f * xb[0], 1e-6f);
    EXPECT_NEAR(y[1], 0.3f * xa[1] + 0.2f * xb[1], 1e-6f);
    for (int k = 1; k < 512; ++k) {
        const float br = xb[2 * (size_t)k], bi = xb[2 * (size_t)k + 1];
        ASSERT_NEAR(y[2 * (size_t)k], 0.3f * xa[2 * (size_t)k] + 0.2f * br - 0.5f * bi, 1e-6f);
        ASSERT_NEAR(y[2 * (size_t)k + 1], 0.3f * xa[2 * (size_t)k + 1] + 0.2f * bi + 0.5f * br, 1e-6f);
    }
}

TEST(M2nSpectral, WeightsStepLinearlyBetweenCentres)
{
    const Table t;
    std::vector<float> xa(1024, 0.0f), xb(1024, 0.0f), y(1024);
    for (int k = 1; k < 512; ++k) xa[2 * (size_t)k] = 1.0f;  // real unit bins
    std::vector<float> wa((size_t)t.count), wb((size_t)t.count, 0.0f);
    for (int b = 0; b < t.count; ++b) wa[(size_t)b] = (float)b;
    m2n_band_weights_apply(y.data(), xa.data(), xb.data(), wa.data(), wb.data(), t.count, t.edges, t.slopes);
    struct Case {
        int bin;
        float weight;  // band 59 centre 85, band 60 centre 97
    } cases[] = {{5, 5.0f}, {42, 42.0f}, {85, 59.0f + 1.0f / 12}, {90, 59.0f + 6.0f / 12}, {96, 60.0f},
                 {511, 67.0f}};
    for (const Case& c : cases) EXPECT_NEAR(y[2 * (size_t)c.bin], c.weight, 1e-4f) << c.bin;
}

TEST(M2nSpectral, DepthMixFromCentreReduction)
{
    struct Case {
        float x, p;  // P = 1 - 10^(-2 x^2), 1 from 0.99 on
    } cases[] = {{0.0f, 0.0f}, {0.5f, 1.0f - std::pow(10.0f, -0.5f)}, {0.99f, 1.0f}, {1.0f, 1.0f}};
    for (const Case& c : cases) {
        Stage s(kRendererFlags | 0x200000, c.x);
        EXPECT_NEAR(s.state.depth_mix, c.p, 1e-6f) << c.x;
        EXPECT_EQ(s.state.flags & M2N_SPEC_BYPASS, 0);  // amplitude mode never bypasses
    }
    // Without amplitude mode x >= 0.99 and a centre level of 0 dB set the bypass.
    Stage s(kRendererFlags & ~0x200000, 1.0f);
    EXPECT_EQ(s.state.flags & M2N_SPEC_BYPASS, M2N_SPEC_BYPASS);
}

TEST(M2nSpectral, SilenceStaysSilentWithFiniteWeights)
{
    Stage s(kRendererFlags | 0x200000);
    const std::vector<float> zero((size_t)kN, 0.0f);
    for (int frame = 0; frame < 10; ++frame) s.run(zero, zero);
    for (const auto& o : s.out) EXPECT_EQ(energy(o), 0.0);
    for (const auto& o : s.side) EXPECT_EQ(energy(o), 0.0);
    for (float* w : s.memory.w)
        for (int b = 0; b < s.state.band_count; ++b) ASSERT_TRUE(std::isfinite(w[b]));
}

TEST(M2nSpectral, BypassIsTheInputOneFrameLate)
{
    // The plain window pair rebuilds the block exactly; the shaped pair (the
    // renderer's) only to about -48 dB, as its two windows do not sum to one.
    for (int shaped : {0, 1}) {
        int flags = (kRendererFlags & ~0x200000) | M2N_SPEC_BYPASS;
        if (!shaped) flags &= ~M2N_SPEC_SHAPED;
        Stage s(flags);
        std::mt19937 rng(4);
        std::vector<float> last[2];
        double error = 0, signal = 0;
        for (int frame = 0; frame < 5; ++frame) {
            const auto a = noise(rng), b = noise(rng);
            s.run(a, b);
            if (frame >= 2) {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < kN; ++i) {
                        const double d = s.out[(size_t)c][(size_t)i] - last[c][(size_t)i];
                        error += d * d;
                        signal += (double)last[c][(size_t)i] * last[c][(size_t)i];
                        if (!shaped) ASSERT_NEAR(s.out[(size_t)c][(size_t)i], last[c][(size_t)i], 1e-4f);
                    }
                EXPECT_EQ(energy(s.out[2]), 0.0);
            }
            last[0] = a;
            last[1] = b;
        }
        EXPECT_LT(error, (shaped ? 1e-4 : 1e-10) * signal) << "shaped " << shaped;
    }
}

// Side-output energies after noise x on input 0 and sign * x on input 1.
struct Shares {
    double left, centre, input;
};

Shares run_pair(int flags, float sign)
{
    Stage s(flags | 0x200000);
    std::mt19937 rng(8);
    Shares r{0, 0, 0};
    for (int frame = 0; frame < 40; ++frame) {
        const auto x = noise(rng);
        auto y = x;
        for (float& v : y) v *= sign;
        s.run(x, y);
        if (frame >= 20) {
            r.left += energy(s.side[0]);
            r.centre += energy(s.side[2]);
            r.input += energy(s.prev[0]);
        }
    }
    return r;
}

TEST(M2nSpectral, IdenticalInputsGoToTheCentre)
{
    const Shares r = run_pair(kRendererFlags, 1.0f);
    // Centre weights ~0.70 on both inputs: about twice the input's energy; left a residue.
    EXPECT_GT(r.centre, 1.5 * r.input);
    EXPECT_LT(r.centre, 2.5 * r.input);
    EXPECT_LT(r.left, 0.01 * r.centre);
}

TEST(M2nSpectral, OppositeInputsAreAmbienceByTheRealPart)
{
    // Real-part coherence: the band is ambience, left keeps input 0, no centre.
    const Shares real = run_pair(kRendererFlags & ~M2N_SPEC_MAGNITUDE, -1.0f);
    EXPECT_GT(real.left, 0.8 * real.input);
    EXPECT_LT(real.left, 1.2 * real.input);
    EXPECT_LT(real.centre, 1e-3 * real.input);
    // Magnitude coherence: the band stays coherent and left keeps only a residue.
    const Shares mag = run_pair(kRendererFlags, -1.0f);
    EXPECT_LT(mag.left, 0.05 * mag.input);
}

TEST(M2nSpectral, MuteFlagsSilenceTheFront)
{
    Stage s((kRendererFlags & ~0x200000) | M2N_SPEC_MUTE_FRONT | M2N_SPEC_MUTE_CENTER);
    std::mt19937 rng(2);
    for (int frame = 0; frame < 6; ++frame) s.run(noise(rng), noise(rng));
    for (const auto& o : s.out) EXPECT_EQ(energy(o), 0.0);
}

}  // namespace
