// Upmix renderer end to end: neutral processing is a one-frame delay,
// direct_off and silence, the parameter quantisation, the error codes of
// create, the pair downmix, repeatable parameter changes, finite output under
// random parameters and no allocation in process.
#include "render/m2n_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "support/alloc_count.h"
#include "stage_signals.h"

namespace {

const int kFrame = 512;

// An instance with its caller-side buffers.
struct Renderer {
    // Stays null when creation fails, which is what the tests assert on before they call run.
    M2nHandle* h = nullptr;
    m2n_config config{};
    std::vector<std::vector<float>> in, out;
    // Point into the vectors of in and out, so tests refill those buffers in place; resizing one
    // would leave its pointer dangling.
    std::vector<float*> in_ptr, out_ptr;

    Renderer(int in_layout, int out_layout, const m2n_params& p, int n_system = 0)
    {
        m2n_params unused;
        // Fills a config and a parameter set together. The parameters go to a throwaway, because
        // the caller's p is the set under test.
        m2n_default_params(&config, &unused);
        config.in_layout = in_layout;
        config.out_layout = out_layout;
        config.n_system = n_system;
        // Creation also writes the channel counts back into config, since they depend on the
        // layouts and n_system. That is why the buffers are sized after this call and not before
        // it.
        const int err = m2n_create(&h, &config, &p);
        EXPECT_EQ(err, 0);
        if (err != 0) return;
        in.assign((size_t)config.n_in, std::vector<float>(kFrame));
        out.assign((size_t)config.n_out, std::vector<float>(kFrame));
        for (auto& v : in) in_ptr.push_back(v.data());
        for (auto& v : out) out_ptr.push_back(v.data());
    }
    ~Renderer() { m2n_destroy(h); }
    void run() { m2n_process(h, in_ptr.data(), out_ptr.data()); }
};

m2n_params defaults()
{
    m2n_params p;
    // A null config is accepted here, so the parameters can be fetched alone.
    m2n_default_params(nullptr, &p);
    return p;
}

// Squares are summed in double, where even the smallest float sample has a non-zero square. A
// result of exactly 0.0 therefore proves that every sample is zero.
double signal_energy(const std::vector<float>& x)
{
    double e = 0;
    for (float v : x) e += (double)v * v;
    return e;
}

TEST(M2nApi, DisabledStereoIsTheInputOneFrameLate)
{
    m2n_params p = defaults();
    p.enable = 0;
    Renderer r(0, 0, p);
    ASSERT_NE(r.h, nullptr);
    EXPECT_EQ(r.config.frame_length, kFrame);
    EXPECT_EQ(r.config.n_in, 2);
    EXPECT_EQ(r.config.n_out, 2);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> last[2];
    for (int frame = 0; frame < 6; ++frame) {
        std::vector<float> now[2];
        for (int c = 0; c < 2; ++c) {
            for (float& v : r.in[(size_t)c]) v = u(rng);
            // Copied before processing, so the comparison in the next frame does not depend on the
            // renderer leaving its inputs untouched.
            now[c] = r.in[(size_t)c];
        }
        r.run();
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < kFrame; ++i) {
                // The first frame has no predecessor and must come out as zeros; from then on,
                // each output sample equals the sample at the same index one frame earlier.
                const float want = frame == 0 ? 0.0f : last[c][(size_t)i];
                ASSERT_NEAR(r.out[(size_t)c][(size_t)i], want, 1e-5f) << "frame " << frame << " ch " << c;
            }
            last[c] = now[c];
        }
    }
}

TEST(M2nApi, SilenceGivesSilence)
{
    for (int layout : {0, 3, 9, 13}) {
        Renderer r(0, layout, defaults());
        ASSERT_NE(r.h, nullptr);
        for (int frame = 0; frame < 20; ++frame) {
            // The inputs are never written, so they keep the zeros they were assigned with. The
            // comparison is exact: even a tiny residue from a filter or a room tail would fail.
            r.run();
            for (auto& o : r.out)
                for (float v : o) ASSERT_EQ(v, 0.0f) << "layout " << layout;
        }
    }
}

// Runs noise through Stereo -> Stereo; returns the output energy of the last frames.
double stereo_energy(const m2n_params& p)
{
    Renderer r(0, 0, p);
    // The fixed seed gives every call the same noise, so energies from different parameter sets
    // can be compared directly.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    double e = 0;
    for (int frame = 0; frame < 40; ++frame) {
        for (auto& v : r.in)
            for (float& x : v) x = u(rng);
        r.run();
        // Leaves out the first 20 of the 40 frames, so the start-up delay and the settling of the
        // stages do not weigh on the sum.
        if (frame >= 20) e += signal_energy(r.out[0]) + signal_energy(r.out[1]);
    }
    return e;
}

TEST(M2nApi, DirectOffLeavesOnlyTapsAndRoom)
{
    m2n_params p = defaults();
    const double full = stereo_energy(p);
    p.direct_off = 1;
    const double wet = stereo_energy(p);
    // direct_off is still set from the previous step, so turning these two levels down removes
    // what was left. At -120 dB the amplitude factor is 1e-6 and the energy factor 1e-12, well
    // below the 1e-9 bound.
    p.depth = 0;
    p.immersion = 0;
    const double none = stereo_energy(p);
    EXPECT_GT(full, 0.0);
    EXPECT_GT(wet, 0.0);
    EXPECT_LT(wet, full);
    EXPECT_LT(none, 1e-9 * full);  // both levels at -120 dB
}

TEST(M2nApi, QuantisesParametersInTheDevicesSteps)
{
    struct Case {
        float slider;
        unsigned control;  // trunc(slider x 255)
    } sliders[] = {{0.5f, 127}, {1.0f, 255}, {0.0f, 0}, {0.3f, 76}, {1.5f, 255}, {-0.2f, 0}};
    // 0.3 x 255 = 76.5 must give 76, which separates truncation from rounding. 1.5 and -0.2 lie
    // outside the slider range and must clamp to 255 and 0 rather than wrap.
    for (const Case& c : sliders) {
        m2n_params p = defaults();
        p.depth = c.slider;
        Renderer r(0, 0, p);
        EXPECT_EQ(r.h->control->depth, c.control) << c.slider;
    }
    struct Reflection {
        float er_ms;
        unsigned steps;  // lroundf(er x 0.2)
    } er[] = {{47.5f, 10}, {42.0f, 8}, {40.0f, 8}};
    // One step is 5 ms, and unlike the sliders this value is rounded: 47.5 x 0.2 = 9.5 goes up to
    // 10, while 42 x 0.2 = 8.4 goes down to 8.
    for (const Reflection& c : er) {
        m2n_params p = defaults();
        p.er_ms[0] = c.er_ms;
        Renderer r(0, 0, p);
        EXPECT_EQ(r.h->control->er_steps[0], c.steps) << c.er_ms;
    }
    // The default reflection table.
    Renderer r(0, 0, defaults());
    // The gain steps count tenths of a dB downwards: 30 reads back as -3 dB and 60 as -6 dB. The
    // eight reflection steps read back as 8 x 5 = 40 ms. The loop checks both the stored steps and
    // the tuning derived from them.
    const unsigned er_want[4] = {8, 8, 8, 8}, gain_want[4] = {30, 40, 50, 60},
                   rt_want[4] = {16, 12, 8, 6};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(r.h->control->er_steps[k], er_want[k]);
        EXPECT_EQ(r.h->control->r_gain_steps[k], gain_want[k]);
        EXPECT_EQ(r.h->control->rt60_steps[k], rt_want[k]);
        EXPECT_FLOAT_EQ(r.h->tuning->clarity.estimator[k].er_ms, 40.0f);
        EXPECT_FLOAT_EQ(r.h->tuning->clarity.estimator[k].r_gain_dB, -3.0f - (float)k);
    }
    EXPECT_EQ(r.h->control->balance, 128u);
    EXPECT_EQ(r.h->control->clarity_level, 255u);
    EXPECT_EQ(r.h->control->flags, (unsigned)M2N_CTRL_STEREO);
}

TEST(M2nApi, ApplyControlFollowsTheSliderCurves)
{
    // S(x) = 12 (x - 0.5) above the middle, -20 (0.5 - x) below.
    struct Case {
        unsigned depth, immersion;
        float depth_dB, immersion_dB;
    } cases[] = {
        {255, 255, 6.0f - 19.0f, 6.0f + 3.0f},
        {51, 51, -6.0f - 19.0f, -6.0f + 3.0f},
        {0, 0, -120.0f, -120.0f},
    };
    // A control of 51 is x = 51 / 255 = 0.2, so S = -20 x 0.3 = -6; 255 gives 12 x 0.5 = 6. Depth
    // then adds -19 dB and immersion +3 dB. Zero is a case of its own: the curve would give -10,
    // but the level must drop to -120 dB without the offset.
    for (const Case& c : cases) {
        m2n_tuning t;
        m2n_tuning_defaults(&t, 48000.0f);
        // Zeroed first, so that no flag is set and the centre control is 0. The checks on
        // center_reduction and immersion_center_level_dB below rely on this.
        m2n_control k{};
        k.depth = c.depth;
        k.immersion = c.immersion;
        k.immersion_high = 255;
        k.immersion_size = 0;
        k.balance = 128;
        k.input_trim = 128;
        // Must come out as +1 dB in both places that hold a centre level: the output gain and the
        // spectral stage.
        k.center_trim = 138;
        k.clarity_level = 255;
        m2n_apply_control(&k, &t);
        EXPECT_NEAR(t.depth_level_dB, c.depth_dB, 1e-4f);
        EXPECT_NEAR(t.depth_side_level_dB, c.depth_dB, 1e-4f);
        EXPECT_NEAR(t.immersion_level_dB, c.immersion_dB, 1e-4f);
        EXPECT_NEAR(t.immersion_ls_dB, -2.0f, 1e-5f);
        EXPECT_NEAR(t.immersion_hs2_dB, 4.0f, 1e-5f);
        EXPECT_NEAR(t.room_size_a, 0.47f * 0.5f, 1e-6f);
        EXPECT_NEAR(t.room_size_b, 0.94f * 0.5f, 1e-6f);
        EXPECT_NEAR(t.center_gain_dB, 1.0f, 1e-5f);
        EXPECT_NEAR(t.spectral.center_level_dB, 1.0f, 1e-5f);
        EXPECT_EQ(t.spectral.center_reduction, 1.0f);  // centre 0
        EXPECT_EQ(t.flags & M2N_ENABLED, M2N_ENABLED);
        EXPECT_FLOAT_EQ(t.immersion_center_level_dB, -10.0f);  // no stereo treatment
        EXPECT_FLOAT_EQ(t.depth_split_dB, -9.8f);
    }
}

TEST(M2nApi, CreateRejectsWhatItCannotRun)
{
    struct Case {
        float rate;
        int out_layout, n_system;
        int want;
        const char* why;
    } cases[] = {
        {32000, 0, 0, -1, "the clarity stage refuses the rate"},
        {96000, 0, 0, -3, "a 1024-sample frame"},
        {48000, 9, 12, -1, "n_system below the layout's 14 slots"},
        {48000, 3, 17, -1, "n_system beyond the 16-entry output table"},
        {48000, 14, 0, -1, "no such layout"},
        {48000, -1, 0, -1, "no such layout"},
    };
    for (const Case& c : cases) {
        m2n_config config;
        m2n_params p;
        m2n_default_params(&config, &p);
        // The overrides have to follow m2n_default_params, which fills the whole config and would
        // undo them.
        config.sample_rate = c.rate;
        config.out_layout = c.out_layout;
        config.n_system = c.n_system;
        // Starts as a non-null dummy that is never dereferenced. The null check below can then
        // pass only if m2n_create clears the handle itself when it fails.
        M2nHandle* h = reinterpret_cast<M2nHandle*>(1);
        EXPECT_EQ(m2n_create(&h, &config, &p), c.want) << c.why;
        EXPECT_EQ(h, nullptr) << c.why;
    }
}

TEST(M2nApi, BiquadStatesAreCountedWhenTheFlagsAreSet)
{
    // The count the set-up checks against the pool is what a frame takes,
    // for every pair of layouts; a pool one state short is refused.
    std::vector<int> counts;
    for (int in_layout = 0; in_layout < M2N_LAYOUTS; ++in_layout)
        for (int out_layout = 0; out_layout < M2N_LAYOUTS; ++out_layout) {
            SCOPED_TRACE(testing::Message() << in_layout << " to " << out_layout);
            Renderer r(in_layout, out_layout, defaults());
            ASSERT_NE(r.h, nullptr);
            // One frame has to run first, because states_used is compared as what a processed
            // frame really took.
            r.run();
            const m2n_core* core = r.h->core;
            const int needed = m2n_frame_states(core, core->flags);
            EXPECT_EQ(r.h->memory->states_used, needed);
            EXPECT_LE(needed, M2N_STATES);
            EXPECT_EQ(m2n_check_states(core, core->flags, needed), M2N_OK);
            // Tests the limit from both sides: a pool of exactly the needed size is accepted
            // above, and one state fewer is refused here.
            EXPECT_EQ(m2n_check_states(core, core->flags, needed - 1), M2N_ERR_STATES);
            // Collects the distinct counts. At least three must turn up over all pairs, which
            // shows that the count follows the active stages and is not a constant.
            if (std::find(counts.begin(), counts.end(), needed) == counts.end()) counts.push_back(needed);
        }
    EXPECT_GE(counts.size(), 3u) << "taps and room network on and off";
}

TEST(M2nApi, OutputCountsOfTheLayouts)
{
    struct Case {
        int out_layout, n_out;
        // Empty slots still count towards n_out: layout 1 has six outputs although 2 and 3 carry
        // nothing. The caller must supply buffers for them too.
        std::vector<int> silent;  // empty slots
    } cases[] = {{0, 2, {}}, {1, 6, {2, 3}}, {5, 10, {6, 7}}, {9, 14, {}}, {13, 16, {}}};
    for (const Case& c : cases) {
        Renderer r(0, c.out_layout, defaults());
        ASSERT_NE(r.h, nullptr);
        EXPECT_EQ(r.config.n_out, c.n_out);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        for (int frame = 0; frame < 8; ++frame) {
            for (auto& v : r.in)
                for (float& x : v) x = u(rng);
            // Filled with ones before each call, so a slot counts as silent only if the renderer
            // clears it. A skipped buffer would show an energy of 512.
            for (auto& o : r.out) std::fill(o.begin(), o.end(), 1.0f);
            r.run();
        }
        for (int s : c.silent) EXPECT_EQ(signal_energy(r.out[(size_t)s]), 0.0) << c.out_layout << " slot " << s;
        EXPECT_GT(signal_energy(r.out[0]), 0.0);
    }
}

TEST(M2nApi, SystemOutputsTakeThePairDownmix)
{
    // 14 outputs on a 5.1 layout: 6..13 cleared by the processing; the stereo
    // downmix lands on 4/5 at unity gain (out_layout 3), so 4 - 0.001 S0 holds
    // the frame's own side output and outputs 6..13 stay silent.
    m2n_params p = defaults();
    // The last argument asks for 14 system outputs, and n_out must follow it rather than the six
    // slots of the layout.
    Renderer r(0, 3, p, 14);
    ASSERT_NE(r.h, nullptr);
    EXPECT_EQ(r.config.n_out, 14);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    for (int frame = 0; frame < 10; ++frame) {
        for (auto& v : r.in)
            for (float& x : v) x = u(rng);
        for (auto& o : r.out) std::fill(o.begin(), o.end(), 1.0f);
        r.run();
        for (int s = 6; s < 14; ++s) ASSERT_EQ(signal_energy(r.out[(size_t)s]), 0.0) << s;
    }
    EXPECT_GT(signal_energy(r.out[4]), 0.0);

    // The same with the pair muted, and with direct_off (pair gains 0): nothing
    // reaches 4/5 beyond the room network's own share.
    m2n_params muted = p;
    // Entries cover two outputs each, so index 2 mutes outputs 4 and 5.
    muted.pair_mute[2] = 1;
    Renderer m(0, 3, muted, 14);
    for (auto& v : m.in) std::fill(v.begin(), v.end(), 0.25f);
    m.run();
    EXPECT_EQ(signal_energy(m.out[4]), 0.0);
    EXPECT_EQ(signal_energy(m.out[5]), 0.0);
}

TEST(M2nApi, DisabledFourteenOutputsCopyAndDownmix)
{
    m2n_params p = defaults();
    p.enable = 0;
    Renderer r(3, 3, p, 14);  // 5.1 in, 14 system outputs
    ASSERT_NE(r.h, nullptr);
    // Each channel gets its own level, 0.1 to 0.6, so a swapped or missing channel changes the
    // sums checked below.
    for (int c = 0; c < 6; ++c) std::fill(r.in[(size_t)c].begin(), r.in[(size_t)c].end(), 0.1f * (float)(c + 1));
    r.run();
    // -3 dB is a factor of about 0.708, so output 4 is expected at 0.5 + 0.1 + 0.212 = 0.812 and
    // output 5 at 0.6 + 0.2 + 0.212 = 1.012. The values are read in the very first frame: unlike
    // the disabled stereo case, this path has no delay of a frame.
    const float g = std::pow(10.0f, -3.0f / 20.0f);
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(r.out[(size_t)c][10], 0.1f * (float)(c + 1));
    // 4/5 carry their copies plus the downmix L' = in0 + g in2, R' = in1 + g in2.
    EXPECT_NEAR(r.out[4][10], 0.5f + 0.1f + g * 0.3f, 1e-6f);
    EXPECT_NEAR(r.out[5][10], 0.6f + 0.2f + g * 0.3f, 1e-6f);
    for (int s = 6; s < 14; ++s) EXPECT_EQ(signal_energy(r.out[(size_t)s]), 0.0);
}

TEST(M2nApi, LfeGainOnOutputThree)
{
    m2n_params p = defaults();
    p.enable = 0;
    p.lfe_gain_dB = -6.0f;
    Renderer r(3, 3, p, 14);
    std::fill(r.in[3].begin(), r.in[3].end(), 1.0f);
    r.run();
    // Sample 0 of the first frame must already carry the full gain of about 0.501, so the gain may
    // not ramp up from another value. The other inputs are silent and add nothing.
    EXPECT_NEAR(r.out[3][0], std::pow(10.0f, -6.0f / 20.0f), 1e-6f);
}

TEST(M2nApi, SettingParametersTwiceEqualsOnce)
{
    m2n_params p = defaults();
    p.immersion = 0.8f;
    p.clarity = 0.6f;
    p.zones_enable = 1;
    Renderer once(0, 9, p), twice(0, 9, p);
    // Repeats the parameters that creation already applied, before any audio has run. The outputs
    // are then compared bit for bit, so applying the same set again must leave no trace in gains,
    // ramps or filter states.
    m2n_set_params(twice.h, &p);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    for (int frame = 0; frame < 12; ++frame) {
        for (size_t c = 0; c < once.in.size(); ++c)
            for (int i = 0; i < kFrame; ++i) once.in[c][(size_t)i] = twice.in[c][(size_t)i] = u(rng);
        once.run();
        twice.run();
        for (size_t c = 0; c < once.out.size(); ++c)
            ASSERT_EQ(once.out[c], twice.out[c]) << "frame " << frame << " ch " << c;
    }
}

// A minute of audio at 48 kHz with parameters redrawn every second: never NaN or Inf.
TEST(M2nApi, RandomParametersStayFinite)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int layouts[][2] = {{0, 0}, {0, 9}, {3, 13}, {13, 13}};
    // 60 x 48000 / 512 = 5625 frames, and a quarter of that is 1406 for each pair of layouts,
    // about 15 seconds.
    const int frames = 60 * 48000 / kFrame / 4;  // one minute over the four layouts
    for (const auto& l : layouts) {
        Renderer r(l[0], l[1], defaults(), 0);
        ASSERT_NE(r.h, nullptr);
        for (int frame = 0; frame < frames; ++frame) {
            // 94 frames are 48128 samples, about one second. Frame 0 matches too, so the first
            // frame already runs with drawn parameters.
            if (frame % 94 == 0) {
                m2n_params p = defaults();
                p.enable = unit(rng) < 0.9f;
                p.center = unit(rng);
                p.depth = unit(rng);
                p.immersion = unit(rng);
                p.immersion_high = unit(rng);
                p.immersion_size = unit(rng);
                p.clarity = unit(rng);
                p.stereo_upmix = unit(rng) < 0.5f;
                p.level_mode = unit(rng) < 0.5f;
                p.center_gain_dB = 12.0f * unit(rng) - 6.0f;
                p.direct_off = unit(rng) < 0.2f;
                p.center_eq = unit(rng) < 0.5f;
                p.trm_on = unit(rng) < 0.5f;
                p.clarity_lr_xover = unit(rng) < 0.5f;
                p.zones_enable = unit(rng) < 0.5f;
                for (int k = 0; k < 4; ++k) {
                    p.er_ms[k] = 200.0f * unit(rng);
                    p.r_gain_dB[k] = -20.0f * unit(rng);
                    p.rt60_ms[k] = 2000.0f * unit(rng);
                }
                // Applied to a running renderer without a reset, so filter and room states from
                // the old parameters carry over into the new ones. This is the transition the test
                // is after.
                m2n_set_params(r.h, &p);
            }
            // The second argument moves on every 50 frames and differs between channels. Since 50
            // and 94 have no common multiple below 1406 frames, after frame 0 the two kinds of
            // change never fall together, and each meets states settled under the other.
            for (size_t c = 0; c < r.in.size(); ++c)
                fill_abuse(rng, frame / 50 + (int)c, 1 + frame % 7, r.in[c].data(), kFrame);
            for (float* x : r.in_ptr)
                for (int i = 0; i < kFrame; ++i) x[i] *= 0.001f;  // inputs at full scale 1
            r.run();
            for (size_t c = 0; c < r.out.size(); ++c)
                ASSERT_TRUE(all_finite(r.out[c].data(), kFrame)) << "frame " << frame << " ch " << c;
        }
    }
}

TEST(M2nApi, OutOfRangeParametersStayFinite)
{
    // Outside their ranges the step counts saturate at the device's byte: never NaN.
    const float odd[] = {-1.0f, 3.0f, 1e30f, -1e30f, NAN, INFINITY};
    for (float v : odd) {
        m2n_params p = defaults();
        // All values go in through creation, in one set, so the derived tables and the first frame
        // are built from them directly.
        p.center = p.depth = p.immersion = p.immersion_high = p.immersion_size = p.clarity = v;
        for (int k = 0; k < 4; ++k) p.er_ms[k] = p.r_gain_dB[k] = p.rt60_ms[k] = v;
        Renderer r(0, 9, p);
        ASSERT_NE(r.h, nullptr);
        std::mt19937 rng(13);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        for (int frame = 0; frame < 20; ++frame) {
            for (auto& x : r.in)
                for (float& s : x) s = u(rng);
            r.run();
            for (auto& o : r.out) ASSERT_TRUE(all_finite(o.data(), kFrame)) << v << " frame " << frame;
        }
    }
}

TEST(M2nApi, ProcessAllocatesNothing)
{
    for (int layout : {0, 9, 13}) {
        Renderer r(0, layout, defaults(), 0);
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        for (auto& v : r.in)
            for (float& x : v) x = u(rng);
        // Read after the renderer and its buffers exist, because setting those up does allocate.
        // Only the calls to run lie between the two readings.
        const auto before = alloc_count();
        for (int frame = 0; frame < 5; ++frame) r.run();
        EXPECT_EQ(alloc_count(), before) << layout;
    }
}

}  // namespace
