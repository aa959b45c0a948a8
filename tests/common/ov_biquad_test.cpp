#include "common/ov_biquad.h"
#include "common/ov_eq_type.h"

#include "filter_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

std::vector<std::complex<double>> cascade_response(const std::vector<ov_biquad>& sections,
                                                   const std::vector<double>& freqs, double fs)
{
    std::vector<std::complex<double>> h(freqs.size(), 1.0);
    for (size_t i = 0; i < freqs.size(); ++i)
        for (const ov_biquad& s : sections) h[i] *= section_response(s, freqs[i], fs);
    return h;
}

ov_biquad design(int type, float f, float gain, float q, float fs)
{
    ov_biquad s;
    ov_eq_design(&s, f, gain, q, fs, type);
    return s;
}

bool is_unity(const ov_biquad& s)
{
    return s.b0 == 1.0f && s.b1 == 0.0f && s.b2 == 0.0f && s.a1 == 0.0f && s.a2 == 0.0f;
}

bool same(const ov_biquad& a, const ov_biquad& b) { return std::memcmp(&a, &b, sizeof a) == 0; }


}  // namespace

// Every type's shape against scipy: Butterworth designs, and bells, shelvings
// and Q shapes from their analogue prototypes through the bilinear transform.
TEST(OvBiquad, EqDesignsMatchScipy)
{
    for (const fixture_row& row : load_fixture("eq")) {
        const float f = std::stof(row.key[2]), gain = std::stof(row.key[3]);
        const float q = std::stof(row.key[4]), fs = std::stof(row.key[5]);
        std::vector<ov_biquad> sections;
        std::stringstream types(row.key[1]);
        for (std::string t; std::getline(types, t, '+');) sections.push_back(design(std::stoi(t), f, gain, q, fs));
        const double err = response_error(cascade_response(sections, row.values[0], fs), row);
        EXPECT_LT(err, 1.5e-3) << "eq " << row.key[1] << " f " << f << " gain " << gain << " q " << q << " fs " << fs;
    }
}

// Textbook truths of the bilinear bell: the gain at the centre, 0 dB at DC
// and half the rate; a cut is the exact inverse of the boost. (Within 0.01 dB:
// float coefficients of low, narrow bells are only that exact near DC.)
TEST(OvBiquad, BellGainAtCentreAndCutCancelsBoost)
{
    const struct { float f, gain, q, fs; } cases[] = {
        {1000, 6, 1, 48000}, {63, -12, 4, 44100}, {10000, 3, 0.3f, 96000}, {15000, -20, 10, 48000},
    };
    for (const auto& c : cases) {
        const ov_biquad boost = design(OV_EQ_BELL, c.f, c.gain, c.q, c.fs);
        const ov_biquad cut = design(OV_EQ_BELL, c.f, -c.gain, c.q, c.fs);
        EXPECT_NEAR(db(section_response(boost, c.f, c.fs)), c.gain, 0.01);
        EXPECT_NEAR(db(section_response(boost, 0, c.fs)), 0.0, 0.01);
        EXPECT_NEAR(db(section_response(boost, c.fs / 2, c.fs)), 0.0, 0.01);
        for (double f = 20; f < c.fs / 2; f *= 1.25)
            EXPECT_NEAR(db(section_response(boost, f, c.fs) * section_response(cut, f, c.fs)), 0.0, 0.01);
    }
}

// Butterworth -3.01 dB and Linkwitz-Riley -6.02 dB at the corner; the
// Linkwitz-Riley pairs sum flat (the second-order pair with one side inverted).
TEST(OvBiquad, CrossoverCornersAndFlatSums)
{
    const float fs = 48000;
    for (float f : {80.0f, 1000.0f, 5000.0f}) {
        const ov_biquad lp = design(OV_EQ_LOW_PASS, f, 0, 1, fs), hp = design(OV_EQ_HIGH_PASS, f, 0, 1, fs);
        const ov_biquad lr2l = design(OV_EQ_LPLR_2, f, 0, 1, fs), lr2h = design(OV_EQ_HPLR_2, f, 0, 1, fs);
        EXPECT_NEAR(db(section_response(lp, f, fs)), -3.0103, 1e-3);
        EXPECT_NEAR(db(section_response(hp, f, fs)), -3.0103, 1e-3);
        EXPECT_NEAR(db(section_response(lr2l, f, fs)), -6.0206, 1e-3);
        EXPECT_NEAR(db(section_response(lr2h, f, fs)), -6.0206, 1e-3);
        for (double g = 20; g < fs / 2; g *= 1.1) {
            const auto l = section_response(lp, g, fs), h = section_response(hp, g, fs);
            EXPECT_NEAR(db(l * l + h * h), 0.0, 0.01) << "LR4 sum at " << g;
            EXPECT_NEAR(db(section_response(lr2l, g, fs) - section_response(lr2h, g, fs)), 0.0, 0.01)
                << "LR2 sum at " << g;
        }
    }
}

// The second-order all pass: unity magnitude, phase 0 at DC and -180 degrees
// at its centre frequency.
TEST(OvBiquad, AllPassUnityMagnitudeAndCentrePhase)
{
    const float fs = 48000;
    for (float f : {100.0f, 1000.0f, 15000.0f}) {
        for (float q : {0.5f, 2.0f, 30.0f}) {
            const ov_biquad s = design(OV_EQ_ALL_PASS, f, 0, q, fs);
            for (double g = 20; g < fs / 2; g *= 1.3) EXPECT_NEAR(std::abs(section_response(s, g, fs)), 1.0, 1e-5);
            EXPECT_NEAR(section_response(s, 0, fs).real(), 1.0, 1e-5);
            EXPECT_NEAR(section_response(s, f, fs).real(), -1.0, 1e-3) << f << " q " << q;
        }
    }
}

// An order-N shelving splits its gain over its sections.
TEST(OvBiquad, ShelvingSectionsSplitTheGain)
{
    const float fs = 48000;
    const struct { int type; float gain; double expect_db; bool high; } cases[] = {
        {OV_EQ_LS_4_A, 12, 6, false}, {OV_EQ_LS_4_B, 12, 6, false},
        {OV_EQ_LS_3_A, 12, 4, false}, {OV_EQ_LS_3_B, 12, 8, false},
        {OV_EQ_LOW_SHELVING, -9, -9, false}, {OV_EQ_LS_1, 5, 5, false}, {OV_EQ_LS_Q, 7, 7, false},
        {OV_EQ_HS_4_A, -12, -6, true}, {OV_EQ_HS_3_B, 12, 8, true}, {OV_EQ_HS_3_A, 12, 4, true},
        {OV_EQ_HIGH_SHELVING, 6, 6, true}, {OV_EQ_HS_1, -5, -5, true}, {OV_EQ_HS_Q, -7, -7, true},
    };
    for (const auto& c : cases) {
        const ov_biquad s = design(c.type, 1000, c.gain, 2, fs);
        EXPECT_NEAR(db(section_response(s, c.high ? fs / 2 : 0, fs)), c.expect_db, 1e-3) << ov_eq_type_words[c.type];
        EXPECT_NEAR(db(section_response(s, c.high ? 0 : fs / 2, fs)), 0.0, 0.01) << ov_eq_type_words[c.type];
    }
}

// When ov_eq_design designs and when it writes unity.
TEST(OvBiquad, EqDesignLimits)
{
    const float fs = 48000;
    EXPECT_TRUE(is_unity(design(OV_EQ_BELL, 1000, 0.01f, 1, fs)));
    EXPECT_FALSE(is_unity(design(OV_EQ_BELL, 1000, 0.011f, 1, fs)));
    EXPECT_FALSE(is_unity(design(OV_EQ_LOW_PASS, 1000, 0, 1, fs)));
    EXPECT_TRUE(is_unity(design(OV_EQ_LOW_PASS, 19.99f, 0, 1, fs)));
    EXPECT_FALSE(is_unity(design(OV_EQ_LOW_PASS, 20, 0, 1, fs)));
    EXPECT_TRUE(is_unity(design(OV_EQ_LOW_PASS, 45601, 0, 1, fs)));
    EXPECT_TRUE(is_unity(design(OV_EQ_LOW_PASS, NAN, 0, 1, fs)));
    // 0.95 fs is still designed, at the limit just below half the rate.
    ov_biquad at_limit;
    ov_biquad_lowpass(&at_limit, 0.499f * fs, fs);
    EXPECT_TRUE(same(design(OV_EQ_LOW_PASS, 45600, 0, 1, fs), at_limit));
    for (int type : {(int)OV_EQ_OFF, (int)OV_EQ_UNITY, 40, -1})
        EXPECT_TRUE(is_unity(design(type, 1000, 6, 1, fs))) << type;
    const ov_biquad zero = design(OV_EQ_ZERO, 1000, 0, 1, fs);
    EXPECT_EQ(zero.b0, 0.0f);
    EXPECT_EQ(zero.a1, 0.0f);
    // Q' has a floor: Q 0.1 and Q 0.2 both give Q' = 0.71.
    EXPECT_TRUE(same(design(OV_EQ_HP_Q, 100, 0, 0.1f, fs), design(OV_EQ_HP_Q, 100, 0, 0.2f, fs)));
}

TEST(OvBiquad, NeedsGainTable)
{
    const int gain_types[] = {1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 31, 32};
    for (int type = -2; type <= 41; ++type) {
        const bool in_table = type >= 1 && type <= 39;
        const bool gain_type = std::find(std::begin(gain_types), std::end(gain_types), type) != std::end(gain_types);
        EXPECT_EQ(ov_eq_needs_gain(0.0f, type), in_table && !gain_type) << type;
        EXPECT_EQ(ov_eq_needs_gain(-0.5f, type), in_table) << type;
    }
}

// No design at any accepted frequency is unstable: the frequency (and the
// all pass's bandwidth f / Q) is held just below half the rate, where
// tan(pi f / fs) would put poles on or outside the circle.
TEST(OvBiquad, DesignsStableUpToTheTopFrequency)
{
    for (float fs : {44100.0f, 48000.0f, 96000.0f}) {
        for (float f : {0.499f * fs, 0.5f * fs, 0.95f * fs}) {
            for (int type = 1; type <= OV_EQ_LP_Q; ++type) {
                for (float q : {0.1f, 0.7f, 20.0f}) {
                    const ov_biquad s = design(type, f, 12, q, fs);
                    // Stability triangle of 1 + a1 z^-1 + a2 z^-2.
                    EXPECT_LT(std::fabs(s.a2), 1.0f) << ov_eq_type_words[type] << " at " << f << " q " << q;
                    EXPECT_LT(std::fabs(s.a1), 1.0f + s.a2) << ov_eq_type_words[type] << " at " << f << " q " << q;
                }
            }
        }
    }
}

// The fixed sections by their impulse responses.
TEST(OvBiquad, FixedSectionImpulseResponses)
{
    const struct { int type; float expect[5]; } cases[] = {
        {OV_EQ_UNITY, {1, 0, 0, 0, 0}},         {OV_EQ_ZERO, {0, 0, 0, 0, 0}},
        {OV_EQ_INTEGRATOR, {1, 1, 1, 1, 1}},     {OV_EQ_DOUBLE_INTEGRATOR, {1, 2, 3, 4, 5}},
        {OV_EQ_DIFFERENCE, {1, -1, 0, 0, 0}},    {OV_EQ_SECOND_DIFFERENCE, {1, -2, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        const ov_biquad s = design(c.type, 1000, 0, 1, 48000);
        ov_biquad_state st = {};
        float x[5] = {1, 0, 0, 0, 0}, y[5];
        ov_biquad_process(&s, &st, x, y, 5);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(y[i], c.expect[i]) << ov_eq_type_words[c.type] << " [" << i << "]";
    }
}

// Filtering float32 input against scipy's sosfilt of the same (float-rounded) sections.
TEST(OvBiquad, ProcessMatchesSosfilt)
{
    for (const fixture_row& row : load_fixture("sosfilt")) {
        const std::vector<double>& sos = row.values[0];
        const std::vector<double>& xin = row.values[1];
        const std::vector<double>& yref = row.values[2];
        std::vector<float> y(xin.begin(), xin.end());
        for (size_t k = 0; k + 6 <= sos.size(); k += 6) {
            const ov_biquad s = {(float)sos[k], (float)sos[k + 1], (float)sos[k + 2], (float)sos[k + 4], (float)sos[k + 5]};
            ASSERT_EQ(sos[k + 3], 1.0);
            ov_biquad_state st = {};
            ov_biquad_process(&s, &st, y.data(), y.data(), (int)y.size());
        }
        double peak = 0;
        for (double v : yref) peak = std::max(peak, std::fabs(v));
        for (size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], yref[i], 1e-5 * peak) << row.key[1] << " [" << i << "]";
    }
}

// A block split in two (at every remainder of the four-sample steps) gives
// the same output as one block; a count of 0 leaves the state alone.
TEST(OvBiquad, BlockSplitCarriesState)
{
    ov_biquad s;
    ov_biquad_bell(&s, 500, 9, 3, 48000);
    const std::vector<float> x = noise(103, 1);
    std::vector<float> whole(x.size());
    ov_biquad_state st = {};
    ov_biquad_process(&s, &st, x.data(), whole.data(), (int)x.size());
    for (int cut : {0, 1, 2, 3, 5, 50, 103}) {
        std::vector<float> parts(x.size());
        ov_biquad_state sp = {};
        ov_biquad_process(&s, &sp, x.data(), parts.data(), cut);
        ov_biquad_process(&s, &sp, x.data() + cut, parts.data() + cut, 0);
        ov_biquad_process(&s, &sp, x.data() + cut, parts.data() + cut, (int)x.size() - cut);
        EXPECT_EQ(parts, whole) << "cut at " << cut;
        EXPECT_EQ(std::memcmp(&sp, &st, sizeof st), 0);
    }
    // In place gives the same.
    std::vector<float> inplace = x;
    ov_biquad_state si = {};
    ov_biquad_process(&s, &si, inplace.data(), inplace.data(), (int)x.size());
    EXPECT_EQ(inplace, whole);
}

TEST(OvBiquad, StrideFiltersOneChannelOfInterleaved)
{
    ov_biquad s;
    ov_biquad_lowpass(&s, 2000, 48000);
    const int frames = 37, step = 3;
    const std::vector<float> x = noise(frames * step, 2);
    std::vector<float> out(x.size(), 7.0f);
    ov_biquad_state st = {};
    ov_biquad_process_stride(&s, &st, x.data() + 1, out.data() + 1, frames, step);
    std::vector<float> channel(frames), expect(frames);
    for (int i = 0; i < frames; ++i) channel[i] = x[i * step + 1];
    ov_biquad_state sc = {};
    ov_biquad_process(&s, &sc, channel.data(), expect.data(), frames);
    for (int i = 0; i < frames; ++i) {
        EXPECT_EQ(out[i * step + 1], expect[i]);
        EXPECT_EQ(out[i * step], 7.0f);  // other channels untouched
        EXPECT_EQ(out[i * step + 2], 7.0f);
    }
}

TEST(OvBiquad, FadeEndsAndGlide)
{
    ov_biquad s;
    ov_biquad_highshelving(&s, 3000, 6, 48000);
    const std::vector<float> x = noise(64, 3);
    std::vector<float> y(x.size()), ref(x.size());

    ov_biquad_state st = {};
    float mix = 0.0f;
    ov_biquad_process_fade(&s, &st, 0.0f, &mix, 0.1f, x.data(), y.data(), (int)x.size());
    EXPECT_EQ(y, x);  // dry

    ov_biquad_state a = {}, b = {};
    mix = 1.0f;
    ov_biquad_process_fade(&s, &a, 1.0f, &mix, 0.1f, x.data(), y.data(), (int)x.size());
    ov_biquad_process(&s, &b, x.data(), ref.data(), (int)x.size());
    for (size_t i = 0; i < x.size(); ++i) EXPECT_FLOAT_EQ(y[i], ref[i]);  // wet

    // Fading out, the section's memory rings on after the mix reached 0; it
    // is filtered until the memory is 0 again, then passed as it is, in place too.
    ov_biquad_state out_state = {};
    mix = 1.0f;
    ov_biquad_process_fade(&s, &out_state, 0.0f, &mix, 0.5f, x.data(), y.data(), (int)x.size());
    EXPECT_NE(out_state.y1, 0.0f);
    ov_biquad_state full = out_state;
    mix = 0.0f;
    std::vector<float> tail(x.size()), expect(x.size());
    ov_biquad_process_fade(&s, &out_state, 0.0f, &mix, 0.5f, x.data(), tail.data(), (int)x.size());
    // The same step written out: u = 0, so y is the memory's ring alone.
    for (size_t i = 0; i < x.size(); ++i) {
        const float ring = -s.a1 * full.y1 - s.a2 * full.y2 + s.b1 * full.x1 + s.b2 * full.x2;
        expect[i] = x[i] + ring;
        full = {0.0f, full.x1, ring, full.y1};
    }
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(tail[i], expect[i], 1e-6f) << i;
    ov_biquad_state rest = {};
    std::vector<float> in_place = x;
    ov_biquad_process_fade(&s, &rest, 0.0f, &mix, 0.5f, in_place.data(), in_place.data(), (int)x.size());
    EXPECT_EQ(in_place, x);
    EXPECT_EQ(rest.y1, 0.0f);
    EXPECT_EQ(mix, 0.0f);

    // The mix glides one-pole towards the target: m_n = t + (m_0 - t)(1 - a)^n.
    ov_biquad_state g = {};
    mix = 0.0f;
    ov_biquad_process_fade(&s, &g, 1.0f, &mix, 0.05f, x.data(), y.data(), (int)x.size());
    EXPECT_NEAR(mix, 1.0 - std::pow(0.95, 64), 1e-5);
}
