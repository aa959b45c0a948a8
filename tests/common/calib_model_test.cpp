/*
 * Checks the mathematical model of the speaker filters: EQ sections, crossover sides, the power of
 * a whole channel chain, and the parameter updates that feed them. The helpers turn coefficients
 * into complex responses, so most tests compare what a filter does at given frequencies rather
 * than its coefficients. Expected values come from the device's own designs or from known filter
 * properties, such as -3.01 dB at a Butterworth corner. Tests that need a mez_state take it from a
 * calib_pair and must see status 0 before touching it; the others call the design functions
 * directly.
 */
#include "common/calib_model.h"

#include "common/ov_eq_type.h"

#include "calib_support.h"
#include "filter_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>

namespace {

const float kFs = 48000.0f;

std::complex<double> filter_response(const ov_iir_filter& filt, double f, double fs)
{
    std::complex<double> h = 1.0;
    // An odd order keeps its first-order part apart from the biquads. Zeros for b2 and a2 let the
    // same evaluator handle it, so order 3 becomes this section times one biquad.
    if (filt.order % 2) h = section_response({filt.first.b0, filt.first.b1, 0.0f, filt.first.a1, 0.0f}, f, fs);
    for (uint32_t i = 0; i < filt.order / 2; ++i) h *= section_response(filt.biquad[i], f, fs);
    return h;
}

double mag_db(const ov_biquad& s, double f) { return db(section_response(s, f, kFs)); }

mez_xover make_xover(int type, int order, float freq, int lp_polarity = 0, int spread = 0)
{
    // Value initialisation clears the members not set here, among them skip_lp and skip_hp, so
    // both sides are active unless a test changes that.
    mez_xover x{};
    x.type = type;
    x.order = order;
    x.freq = freq;
    x.lp_polarity = lp_polarity;
    x.spread = spread;
    return x;
}

}  // namespace

// Each cell's section has the magnitude of the device section its type maps
// to (the device's own designs); the third-order pairs split the shape the
// other way round, so only their products agree.
TEST(CalibModel, SectionsMatchTheDeviceTypes)
{
    // Numbered as mez types. Within each pair the model and the device assign the two factors
    // differently, so comparing single sections would fail although the cascade is the same.
    const int pairs[][2] = {{9, 10}, {14, 15}, {20, 21}, {28, 29}};
    auto in_pair = [&](int t) {
        for (const auto& p : pairs)
            if (t == p[0] || t == p[1]) return true;
        return false;
    };
    // One boost and one cut, because gain-dependent shapes may be designed differently for each
    // sign.
    for (float gain : {6.0f, -9.0f}) {
        // The cell's own type stays 0 throughout: mez_eq_section goes by the type passed as its
        // last argument and takes only frequency, gain and q from the cell.
        mez_eq_cell cell = {0, 700.0f, gain, 2.0f};
        for (int t = 0; t < MEZ_EQ_TYPE_COUNT; ++t) {
            ov_biquad mine, device;
            mez_eq_section(&mine, &cell, kFs, t);
            ov_eq_design(&device, cell.freq, cell.gain, cell.q, kFs, ov_eq_type_from_mez(t));
            if (in_pair(t)) continue;
            for (double f = 20.0; f < 20000.0; f *= 1.1) {
                const double want = mag_db(device, f);
                // Deep in a stop band, tiny rounding differences in the coefficients turn into
                // large differences in dB, so points below -60 dB are left out.
                if (want < -60.0) continue;
                EXPECT_NEAR(mag_db(mine, f), want, 0.02) << "type " << t << " gain " << gain << " f " << f;
            }
        }
        for (const auto& p : pairs) {
            ov_biquad m0, m1, d0, d1;
            mez_eq_section(&m0, &cell, kFs, p[0]);
            mez_eq_section(&m1, &cell, kFs, p[1]);
            ov_eq_design(&d0, cell.freq, cell.gain, cell.q, kFs, ov_eq_type_from_mez(p[0]));
            ov_eq_design(&d1, cell.freq, cell.gain, cell.q, kFs, ov_eq_type_from_mez(p[1]));
            for (double f = 20.0; f < 20000.0; f *= 1.1) {
                // Adding dB values multiplies the magnitudes, so this is the response of the two
                // sections in cascade.
                const double want = mag_db(d0, f) + mag_db(d1, f);
                if (want < -60.0) continue;
                EXPECT_NEAR(mag_db(m0, f) + mag_db(m1, f), want, 0.02) << "pair " << p[0] << " f " << f;
            }
        }
    }
    // The two halves of a fourth-order Linkwitz-Riley shape are one section each.
    mez_eq_cell cell = {0, 300.0f, 0.0f, 1.0f};
    ov_biquad a, b;
    mez_eq_section(&a, &cell, kFs, 24);
    mez_eq_section(&b, &cell, kFs, 25);
    // Byte equality is the right test here: a fourth-order Linkwitz-Riley filter is one
    // second-order Butterworth section applied twice, so both halves need identical coefficients.
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
    mez_eq_section(&a, &cell, kFs, 32);
    mez_eq_section(&b, &cell, kFs, 33);
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
}

TEST(CalibModel, CellMagnitudeOnGivenAndLinearGrids)
{
    const mez_eq_cell bell = {5, 1000.0f, 6.0f, 1.0f};
    const float freqs[3] = {1000.0f, 20.0f, 20000.0f};
    float out[5];
    ASSERT_EQ(mez_eq_cell_magnitude(out, &bell, freqs, 3, kFs), 0);
    EXPECT_NEAR(20 * std::log10(out[0]), 6.0, 1e-3);  // a bell's peak is its gain
    // 20 Hz is fifty times below the centre, where a bell has returned to unity. The outputs are
    // linear magnitudes, hence the 20 x log10 in the check above.
    EXPECT_NEAR(out[1], 1.0, 1e-2);
    ASSERT_EQ(mez_eq_cell_magnitude(out, &bell, nullptr, 5, kFs), 0);  // 0, 6000, ... 24000 Hz
    ov_biquad s;
    mez_eq_section(&s, &bell, kFs, 5);
    // Without a frequency list the points run evenly from 0 to half the rate, both ends included,
    // so 5 points are 24000 / 4 = 6000 Hz apart.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(out[i], std::abs(section_response(s, i * 6000.0, kFs)), 1e-5) << i;
    // Valid types end at 36, so 37 is the first one refused.
    const mez_eq_cell bad = {37, 1000.0f, 0.0f, 1.0f};
    EXPECT_EQ(mez_eq_cell_magnitude(out, &bad, freqs, 3, kFs), -3);
}

TEST(CalibModel, UpdateParamsChecksInOrder)
{
    calib_pair p(calib_params());
    ASSERT_EQ(p.status, 0);
    mez_state& st = *p.state;
    const mez_eq_cell good = {5, 1000.0f, 3.0f, 2.0f};
    const mez_xover xo = make_xover(1, 2, 100.0f);
    struct Case {
        const char* what;
        int ch, slot;
        mez_eq_cell cell;
        mez_xover xover;
        float gain_db, delay_ms;
        int polarity;
        int status;
    };
    // Rows come in pairs around a limit where possible: 12 dB passes and 12.1 does not, 50 ms
    // passes and 50.1 does not. Slots run from 0 to 7, so slot 8, equal to num_eqs, is already
    // outside. All rows share one state, but each passes a complete set of values, so accepted
    // rows do not influence later ones.
    const Case cases[] = {
        {"all good", 0, 0, good, xo, 0.0f, 0.0f, 0, 0},
        {"slot = num_eqs", 0, 8, good, xo, 0.0f, 0.0f, 0, -3},
        {"negative slot", 0, -1, good, xo, 0.0f, 0.0f, 0, -3},
        {"channel 16", 16, 0, good, xo, 0.0f, 0.0f, 0, -3},
        {"type 37", 0, 0, {37, 1000.0f, 0.0f, 1.0f}, xo, 0.0f, 0.0f, 0, -3},
        {"freq 19", 0, 0, {5, 19.0f, 0.0f, 1.0f}, xo, 0.0f, 0.0f, 0, -3},
        {"freq NaN", 0, 0, {5, NAN, 0.0f, 1.0f}, xo, 0.0f, 0.0f, 0, -3},
        {"gain 25", 0, 0, {5, 1000.0f, 25.0f, 1.0f}, xo, 0.0f, 0.0f, 0, -3},
        {"q 0.05", 0, 0, {5, 1000.0f, 0.0f, 0.05f}, xo, 0.0f, 0.0f, 0, -3},
        {"q 100", 0, 0, {5, 1000.0f, 0.0f, 100.0f}, xo, 0.0f, 0.0f, 0, 0},
        {"crossover type 3", 0, 0, good, make_xover(3, 2, 100.0f), 0.0f, 0.0f, 0, -3},
        {"crossover order 5", 0, 0, good, make_xover(1, 5, 100.0f), 0.0f, 0.0f, 0, -3},
        {"type 0 still needs order 2..4", 0, 0, good, make_xover(0, 1, 100.0f), 0.0f, 0.0f, 0, -3},
        {"type 0 still needs 20..24000 Hz", 0, 0, good, make_xover(0, 2, 10.0f), 0.0f, 0.0f, 0, -3},
        {"Butterworth order 3", 0, 0, good, make_xover(1, 3, 100.0f), 0.0f, 0.0f, 0, 0},
        {"Linkwitz-Riley order 3", 0, 0, good, make_xover(2, 3, 100.0f), 0.0f, 0.0f, 0, -3},
        {"Linkwitz-Riley order 4", 0, 0, good, make_xover(2, 4, 100.0f), 0.0f, 0.0f, 0, 0},
        {"gain -60", 0, 0, good, xo, -60.0f, 0.0f, 0, 0},
        {"gain 12", 0, 0, good, xo, 12.0f, 0.0f, 0, 0},
        {"gain 12.1", 0, 0, good, xo, 12.1f, 0.0f, 0, -3},
        {"delay 50", 0, 0, good, xo, 0.0f, 50.0f, 0, 0},
        {"delay 50.1", 0, 0, good, xo, 0.0f, 50.1f, 0, -3},
        {"delay -50.1", 0, 0, good, xo, 0.0f, -50.1f, 0, -3},
        {"polarity 1", 0, 0, good, xo, 0.0f, 0.0f, 1, 0},
        {"polarity 2", 0, 0, good, xo, 0.0f, 0.0f, 2, -3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mez_updateparams(&st, c.ch, c.slot, c.cell, c.xover, c.gain_db, c.delay_ms, c.polarity, 0.0f,
                                   0.0f, 0.0f),
                  c.status)
            << c.what;
}

TEST(CalibModel, UpdateParamsKeepsWhatItStoredBeforeAFailure)
{
    calib_pair p(calib_params());
    ASSERT_EQ(p.status, 0);
    mez_state& st = *p.state;
    const mez_xover xo = make_xover(1, 2, 100.0f);
    // A copy, not a reference, since the slot itself is about to change.
    const mez_eq_cell before = st.eq[2][3];
    EXPECT_EQ(mez_updateparams(&st, 2, 8, {5, 500.0f, 3.0f, 2.0f}, xo, 0, 0, 0, 0, 0, 0), -3);
    EXPECT_EQ(0, std::memcmp(&before, &st.eq[2][3], sizeof before));  // slot = num_eqs stores nothing

    // The gain of 25 dB is refused only after type and frequency have been stored. A failed update
    // is therefore not rolled back: the slot now mixes new values with the old gain, and a caller
    // must send a valid set to get a consistent cell.
    EXPECT_EQ(mez_updateparams(&st, 2, 3, {5, 500.0f, 25.0f, 2.0f}, xo, 0, 0, 0, 0, 0, 0), -3);
    EXPECT_EQ(st.eq[2][3].type, 5);
    EXPECT_EQ(st.eq[2][3].freq, 500.0f);
    EXPECT_EQ(st.eq[2][3].gain, before.gain);

    // Deliberately untidy flags, 7, 3 and -1, show that they are reduced to 0 or 1 when stored.
    mez_xover flags = make_xover(2, 4, 80.0f, 7, 3);
    flags.skip_lp = -1;
    // After polarity come the attenuation, the subsonic corner and the overall gain. The last two
    // are stored once for the whole state, not per channel.
    ASSERT_EQ(mez_updateparams(&st, 2, 3, {4, 500.0f, -3.0f, 2.0f}, flags, -6.0f, 1.5f, 1, 9.0f, 25.0f, -6.0f), 0);
    EXPECT_EQ(st.xover[2].lp_polarity, 1);  // any non-zero value gives 1
    EXPECT_EQ(st.xover[2].spread, 1);
    EXPECT_EQ(st.xover[2].skip_lp, 1);
    EXPECT_EQ(st.xover[2].skip_hp, 0);
    EXPECT_EQ(st.spk_gain_db[2], -6.0f);
    EXPECT_EQ(st.spk_delay_ms[2], 1.5f);
    EXPECT_EQ(st.spk_polarity[2], 1);
    EXPECT_EQ(st.spk_atten_db[2], 9.0f);
    EXPECT_EQ(st.hp_freq, 25.0f);
    // The overall gain arrives in dB but is kept as a linear factor, -6 dB becoming about 0.501,
    // whereas the speaker gain above stays in dB.
    EXPECT_NEAR(st.global_gain, std::pow(10.0, -6.0 / 20.0), 1e-6);

    // A rejected Linkwitz-Riley order 3 is not stored, so the crossover stays buildable.
    EXPECT_EQ(mez_updateparams(&st, 2, 3, {4, 500.0f, -3.0f, 2.0f}, make_xover(2, 3, 80.0f), 0, 0, 0, 0, 0, 0), -3);
    EXPECT_EQ(st.xover[2].order, 4);
    ov_iir_filter side;
    EXPECT_EQ(mez_xover_section(&side, &st.xover[2], 0, kFs), 0);
}

// A second-order Butterworth pair is 180 degrees apart at the corner, so its
// low pass is inverted to sum flat-ish (+3 dB); a fourth-order Linkwitz-Riley
// pair already sums to an all pass and is left alone.
TEST(CalibModel, CrossoverPolarity)
{
    struct Case {
        int type, order, lp_polarity, spread;
        bool inverted;
    };
    // Three conditions each flip the low pass in these rows: order 2, lp_polarity and spread. An
    // odd number of them inverts it. Type 1 with order 2 and polarity 1 has two flips, so it stays
    // upright; order 4 with spread alone has one and is inverted; order 4 with polarity and spread
    // is upright again.
    const Case cases[] = {
        {1, 2, 0, 0, true},  {1, 2, 1, 0, false}, {1, 4, 0, 0, false}, {1, 4, 1, 0, true},
        {1, 3, 0, 0, false}, {1, 3, 1, 0, true},  {1, 4, 0, 1, true},  {2, 2, 0, 0, true},
        {2, 4, 0, 0, false}, {2, 4, 1, 1, false},
    };
    for (const Case& c : cases) {
        const mez_xover x = make_xover(c.type, c.order, 1000.0f, c.lp_polarity, c.spread);
        ov_iir_filter lp, hp;
        // Side 0 selects the low pass and side 1 the high pass.
        ASSERT_EQ(mez_xover_section(&lp, &x, 0, kFs), 0);
        ASSERT_EQ(mez_xover_section(&hp, &x, 1, kFs), 0);
        // At DC the low pass alone passes: its sign is the polarity.
        EXPECT_EQ(filter_response(lp, 0.0, kFs).real() < 0.0, c.inverted) << c.type << "/" << c.order;
        // The high pass is never inverted: at half the rate it passes with a positive sign.
        EXPECT_GT(filter_response(hp, kFs / 2, kFs).real(), 0.0) << c.type << "/" << c.order;
    }
    // Linkwitz-Riley 4 (no inversion) sums to unit magnitude; Butterworth 2 inverted sums to +3 dB at fc.
    ov_iir_filter lp, hp;
    mez_xover lr4 = make_xover(2, 4, 1000.0f);
    mez_xover_section(&lp, &lr4, 0, kFs);
    mez_xover_section(&hp, &lr4, 1, kFs);
    // Below, at and above the corner. At 1000 Hz each side contributes 0.5 in phase, which adds up
    // to 1.
    for (double f : {100.0, 1000.0, 5000.0})
        EXPECT_NEAR(std::abs(filter_response(lp, f, kFs) + filter_response(hp, f, kFs)), 1.0, 1e-3) << f;
    mez_xover bw2 = make_xover(1, 2, 1000.0f);
    mez_xover_section(&lp, &bw2, 0, kFs);
    mez_xover_section(&hp, &bw2, 1, kFs);
    // Each side has magnitude 0.7071 at the corner. With the low pass inverted they are in phase
    // and add to 1.414, or 3.01 dB; without the inversion they would cancel.
    EXPECT_NEAR(db(filter_response(lp, 1000.0, kFs) + filter_response(hp, 1000.0, kFs)), 3.01, 0.02);
}

TEST(CalibModel, CrossoverSidesUnitySpreadAndBadValues)
{
    ov_iir_filter side;
    mez_xover x = make_xover(1, 4, 1000.0f, 0, 1);
    ASSERT_EQ(mez_xover_section(&side, &x, 0, kFs), 0);
    EXPECT_NEAR(db(filter_response(side, 1500.0, kFs)), -3.01, 0.01);  // spread: low pass at 1.5 f
    ASSERT_EQ(mez_xover_section(&side, &x, 1, kFs), 0);
    // Spread also moves the high pass down to f / 1.5, about 667 Hz, so the two sides overlap
    // between 667 and 1500 Hz. -3.01 dB marks the half-power point of each.
    EXPECT_NEAR(db(filter_response(side, 1000.0 / 1.5, kFs)), -3.01, 0.01);

    x.skip_lp = 1;
    ASSERT_EQ(mez_xover_section(&side, &x, 0, kFs), 0);
    // A skipped side is still a usable filter: one biquad that passes the signal unchanged, so
    // callers need no special case for it.
    EXPECT_EQ(side.order, 2u);
    EXPECT_EQ(side.biquad[0].b0, 1.0f);
    EXPECT_EQ(side.biquad[0].a1, 0.0f);
    // Type 0 means no crossover, and the requested order 3 is ignored: the result is the same
    // order 2 pass-through form.
    x = make_xover(0, 3, 1000.0f);
    ASSERT_EQ(mez_xover_section(&side, &x, 1, kFs), 0);
    EXPECT_EQ(side.order, 2u);

    x = make_xover(3, 2, 1000.0f);
    EXPECT_EQ(mez_xover_section(&side, &x, 0, kFs), -3);
    x = make_xover(2, 3, 1000.0f);  // would end the process in the filter library
    EXPECT_EQ(mez_xover_section(&side, &x, 0, kFs), -3);
    x = make_xover(1, 9, 1000.0f);
    EXPECT_EQ(mez_xover_section(&side, &x, 1, kFs), -3);
}

TEST(CalibModel, ChainPowerOnBandsAndAtOneFrequency)
{
    calib_pair p(calib_params());
    ASSERT_EQ(p.status, 0);
    mez_state& st = *p.state;
    // Frequency 0 asks for the whole band table, so the buffer needs num_bands entries. Any other
    // frequency used here writes a single value.
    std::vector<float> out(st.num_bands);
    ASSERT_EQ(mez_freqplotspkeq(&st, 1, 0, 0, out.data()), 0);
    for (float v : out) EXPECT_EQ(v, 1.0f);

    st.eq[1][0] = {5, 1000.0f, 6.0f, 2.0f};
    st.eq[1][7] = {4, 8000.0f, -3.0f, 2.0f};  // a tone-control shelf takes part too
    float one = 0.0f;
    ASSERT_EQ(mez_freqplotspkeq(&st, 1, 1000, 0, &one), 0);
    ov_biquad bell, shelf;
    mez_eq_section(&bell, &st.eq[1][0], st.fs, 5);
    mez_eq_section(&shelf, &st.eq[1][7], st.fs, 4);
    // std::norm is the squared magnitude: the chain reports power, which is why the checks below
    // use 10 x log10 instead of 20.
    const double want = std::norm(section_response(bell, 1000.0, st.fs) * section_response(shelf, 1000.0, st.fs));
    EXPECT_NEAR(one, want, 1e-3 * want);

    // The subsonic high pass, skipped for a bass-managed channel with a crossover.
    st.hp_freq = 40.0f;
    // Type 0 turns both cells off, leaving the subsonic high pass as the only filter in the chain.
    st.eq[1][0].type = 0;
    st.eq[1][7].type = 0;
    ASSERT_EQ(mez_freqplotspkeq(&st, 1, 40, 0, &one), 0);
    EXPECT_NEAR(10 * std::log10(one), -3.01, 0.02);
    // The result of exactly 1 also shows that the crossover's own slope is not part of this
    // figure; an 80 Hz high pass would have lowered the value at 40 Hz.
    st.xover[1] = make_xover(1, 2, 80.0f);
    ASSERT_EQ(mez_freqplotspkeq(&st, 1, 40, 1, &one), 0);
    EXPECT_EQ(one, 1.0f);
    // Mask 2 is bit 1, the channel under test.
    st.lfe_mask = 2;  // an LFE channel keeps it
    ASSERT_EQ(mez_freqplotspkeq(&st, 1, 40, 1, &one), 0);
    EXPECT_NEAR(10 * std::log10(one), -3.01, 0.02);
    EXPECT_EQ(mez_freqplotspkeq(&st, 16, 0, 0, out.data()), -3);
}

TEST(CalibModel, TypeNamesAndPassTypes)
{
    // Starts and ends one step outside the valid types 0 to 36, so unknown numbers must also come
    // back as not being a pass type.
    for (int t = -1; t <= 37; ++t)
        EXPECT_EQ(mez_eq_type_is_pass(t), t == 1 || t == 2 || (t >= 18 && t <= 34)) << t;
    char name[MEZ_EQ_NAME_MAX];
    // The return value is the length of the name without its terminator.
    EXPECT_EQ(mez_eq_type_name(name, 5), 4);
    EXPECT_STREQ(name, "Bell");
    EXPECT_EQ(mez_eq_type_name(name, 34), 27);
    EXPECT_STREQ(name, "High Pass with Q (12dB/oct)");
    // The padded form fills with blanks up to 26 characters, here 4 letters and 22 blanks. That is
    // a minimum width: the 31-character name below is kept whole.
    EXPECT_EQ(mez_eq_type_name_padded(5), 26);
    EXPECT_EQ(std::string(mez_eq_type_text), "Bell                      ");
    // Each padded name lands in the same shared mez_eq_type_text, so this call replaces the text
    // of the previous one. Read or copy it before asking for another.
    EXPECT_EQ(mez_eq_type_name_padded(36), 31);
    EXPECT_STREQ(mez_eq_type_text, "High Shelving with Q (12dB/oct)");
    // An unknown type still writes an empty string, so the buffer does not keep the previous name.
    EXPECT_EQ(mez_eq_type_name(name, 37), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(mez_eq_type_name_padded(-1), 0);
}
