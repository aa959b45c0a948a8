// Equaliser chain curves against scipy's sosfreqz of the same sections, and
// the smoothing and averaging of spectra against numpy.
#include "common/calib_curves.h"
#include "common/calib_model.h"

#include "calib_support.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Requests to the oracle, answered in one interpreter run: request i reads
// the inputs put for it and gives result(i).
struct oracle_run {
    // Holds the input and result files of all requests.
    scratch_dir scratch;
    // Begins with a space once a request is added, so run() can append it straight to the scratch
    // path.
    std::string requests;
    int count = 0;
    // Adds a request; returns its index.
    int ask(const std::string& request)
    {
        // Requests are parted by " -- ": asking "chain 48000 0" and then "average 5" gives " chain
        // 48000 0 -- average 5", with indices 0 and 1.
        requests += (count ? " -- " : " ") + request;
        return count++;
    }
    // Writes input name of request i to name_i.f32. i is an index from ask(), and the file must
    // exist before run().
    void put(const std::string& name, int i, const std::vector<float>& v) const
    {
        EXPECT_TRUE(zeqtest::writeFloats(scratch.path + "/" + name + "_" + std::to_string(i) + ".f32", v.data(),
                                         v.size()));
    }
    // Call once every ask() and put() is done; result() has something to read only after this.
    bool run() const
    {
        return zeqtest::runPython(zeqtest::sourcePath("tests/common/calib_curves_oracle.py"), scratch.path + requests);
    }
    std::vector<float> result(int i) const
    {
        return zeqtest::readFloats(scratch.path + "/result_" + std::to_string(i) + ".f32");
    }
};

// A failed size check leaves only this helper, not the calling test. Equal sizes keep the indexing
// of want in bounds.
void expect_close(const std::vector<float>& got, const std::vector<float>& want, double rel, const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        // NaN compares unequal to everything, so EXPECT_NEAR would fail even where both sides are
        // NaN. A NaN in got alone still fails below.
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << what << " " << i;
            continue;
        }
        // The tolerance scales with the expected value. With rel 0 only 1e-30 is left, which for
        // values of ordinary size means exact equality.
        EXPECT_NEAR(got[i], want[i], rel * std::fabs(want[i]) + 1e-30) << what << " " << i;
    }
}

// Power curves in dB. The chain is evaluated in single precision, whose
// cosines lose a few hundredths of a dB below 100 Hz.
void expect_close_db(const std::vector<float>& got, const std::vector<float>& want, const float* freqs,
                     const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(10 * std::log10(got[i]), 10 * std::log10(want[i]), freqs[i] < 100.0f ? 0.1 : 0.01)
            << what << " " << freqs[i] << " Hz";
}

}  // namespace

// The sections given to the oracle come from the model's own mez_eq_section and mez_pass_section,
// so this checks how the chain is evaluated, not how its filters are designed.
TEST(CalibCurvesOracle, ChainPowerMatchesSosfreqz)
{
    calib_pair p(calib_params());
    ASSERT_EQ(p.status, 0);
    mez_state& st = *p.state;
    const int ch = 3, n = st.num_eqs;
    st.eq[ch][0] = {5, 250.0f, -8.0f, 4.0f};     // bell
    st.eq[ch][1] = {20, 9000.0f, 0.0f, 1.0f};    // third-order low pass, both cells
    st.eq[ch][2] = {21, 9000.0f, 0.0f, 1.0f};
    st.eq[ch][3] = {35, 80.0f, 5.0f, 0.7f};      // low shelf with Q
    st.eq[ch][4] = {13, 3000.0f, 2.0f, 1.0f};    // first-order high shelf
    st.eq[ch][5] = {6, 1000.0f, 0.0f, 1.0f};     // all pass: no change in power
    // The last two slots. They stay clear of slots 0 to 5 only while num_eqs is at least 8.
    st.eq[ch][n - 2] = {3, 100.0f, 3.0f, 2.0f};  // tone-control shelves
    st.eq[ch][n - 1] = {4, 10000.0f, -2.0f, 2.0f};
    st.hp_freq = 35.0f;

    std::vector<float> sections;
    for (int slot = 0; slot < n; ++slot) {
        if (st.eq[ch][slot].type == 0) continue;
        ov_biquad s;
        mez_eq_section(&s, &st.eq[ch][slot], st.fs, st.eq[ch][slot].type);
        // Five floats per section, flattened in this order; the high pass below must use the same
        // layout.
        sections.insert(sections.end(), {s.b0, s.b1, s.b2, s.a1, s.a2});
    }
    // The subsonic high pass sits in hp_freq rather than in a slot, so the loop above misses it
    // and it is added by hand.
    ov_biquad hp;
    mez_pass_section(&hp, 1, st.hp_freq, st.fs);
    sections.insert(sections.end(), {hp.b0, hp.b1, hp.b2, hp.a1, hp.a2});

    oracle_run oracle;
    const std::vector<float> bands(st.band_freq, st.band_freq + st.num_bands);
    // A whole number, so the cast to the integer mode argument below loses nothing and both sides
    // evaluate the same frequency.
    const float at = 1234.0f;
    const int on_bands = oracle.ask("chain 48000 0");
    // The last number is 0 for the bare curve, or the spectrum's bin count for the one compared
    // with the smoothed mode 1.
    const int smoothed = oracle.ask("chain 48000 " + std::to_string(st.ir_bins));
    const int single = oracle.ask("chain 48000 0");
    for (int i : {on_bands, smoothed, single}) {
        oracle.put("sections", i, sections);
        oracle.put("freqs", i, i == single ? std::vector<float>{at} : bands);
    }
    ASSERT_TRUE(oracle.run());
    std::vector<float> out(st.num_bands);
    ASSERT_EQ(mez_freqplotspkeq(&st, ch, 0, 0, out.data()), 0);
    expect_close_db(out, oracle.result(on_bands), st.band_freq, "mode 0");
    ASSERT_EQ(mez_freqplotspkeq(&st, ch, 1, 0, out.data()), 0);
    expect_close_db(out, oracle.result(smoothed), st.band_freq, "mode 1");
    // Here the mode argument is itself the frequency in Hz, and one value comes back instead of
    // one per band.
    float one = 0;
    ASSERT_EQ(mez_freqplotspkeq(&st, ch, (int32_t)at, 0, &one), 0);
    expect_close_db({one}, oracle.result(single), &at, "single");
}

TEST(CalibCurvesOracle, BandAveragesMatchNumpy)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.1f, 10.0f);
    struct Case {
        int bins;
        float fs, width, scale;
    };
    // A scale of 1 selects mez_band_average below, any other mez_band_average_scaled.
    const Case cases[] = {{16385, 48000.0f, 3.0f, 1.0f}, {8193, 44100.0f, 12.0f, 1.0f},
                          {16385, 48000.0f, 3.0f, 3.0f}, {4097, 96000.0f, 1.0f, 2.0f}};
    std::vector<float> freqs;
    // Steps of about a semitone, 123 frequencies in all. The last, near 23.1 kHz, lies above half
    // the rate of the 44.1 kHz case.
    for (float f = 20.0f; f <= 24000.0f; f *= 1.0595f) freqs.push_back(f);
    oracle_run oracle;
    std::vector<std::vector<float>> powers;
    for (const Case& c : cases) {
        std::vector<float> power(c.bins);
        for (float& v : power) v = u(rng);
        const int i = oracle.ask("bandavg " + std::to_string(c.fs) + " " + std::to_string(c.width) + " " +
                                 std::to_string(c.scale) + (c.scale == 1.0f ? " 1" : " 0"));
        oracle.put("power", i, power);
        oracle.put("freqs", i, freqs);
        powers.push_back(power);
    }
    ASSERT_TRUE(oracle.run());
    // The oracle is asked once per case, in order, so i is at once the case, the power spectrum
    // and the request.
    for (int i = 0; i < (int)powers.size(); ++i) {
        const Case& c = cases[i];
        const std::vector<float>& power = powers[i];
        std::vector<float> out(freqs.size());
        if (c.scale == 1.0f) {
            ASSERT_EQ(mez_band_average(out.data(), freqs.data(), (int)freqs.size(), c.width, power.data(), c.bins,
                                       c.fs),
                      0);
            expect_close(out, oracle.result(i), 1e-5, "plain " + std::to_string(i));
            // In place, as the power buffer itself.
            std::vector<float> in_place = power;
            // The buffer is both input and output, so it must hold the larger of the bin count and
            // the frequency count.
            in_place.resize(std::max(power.size(), freqs.size()));
            ASSERT_EQ(mez_band_average(in_place.data(), freqs.data(), (int)freqs.size(), c.width, in_place.data(),
                                       c.bins, c.fs),
                      0);
            // Drops the leftover bins behind the averages, so that the sizes match.
            in_place.resize(freqs.size());
            expect_close(in_place, out, 0.0, "in place");
        } else {
            ASSERT_EQ(mez_band_average_scaled(out.data(), freqs.data(), (int)freqs.size(), c.width, c.scale,
                                              power.data(), c.bins, c.fs),
                      0);
            expect_close(out, oracle.result(i), 1e-5, "scaled " + std::to_string(i));
        }
    }
}

TEST(CalibCurvesOracle, AveragesMatchNumpy)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.0f, 5.0f);
    const int count = 5, n = 300;
    std::vector<float> all(count * n);
    for (float& v : all) v = u(rng);
    std::vector<const float*> curves;
    // The pointers lead into all, which must not be resized after this: curve 2 starts at element
    // 600.
    for (int c = 0; c < count; ++c) curves.push_back(all.data() + c * n);
    oracle_run oracle;
    // All curves go in one file; the count in the request tells how many there are.
    oracle.put("curves", oracle.ask("average " + std::to_string(count)), all);
    ASSERT_TRUE(oracle.run());
    const std::vector<float> want = oracle.result(0);
    // One reply holds the seven kinds back to back, 2100 values. Checked first because the slices
    // below rely on it: kind 2 is elements 600 to 899.
    ASSERT_EQ(want.size(), 7u * n);
    for (int kind = 0; kind <= 6; ++kind) {
        std::vector<float> out(n);
        ASSERT_EQ(mez_freq_plot_average(out.data(), curves.data(), count, n, kind), 0);
        expect_close(out, std::vector<float>(want.begin() + kind * n, want.begin() + (kind + 1) * n), 1e-5,
                     "kind " + std::to_string(kind));
    }
}
