/*
 * Checks the IIR filter designs by their frequency response and coefficients, and the filter
 * routines by their output. A design fills either a single biquad or a whole filter, which is an
 * optional first-order section followed by order / 2 biquads; helpers bring both into the
 * whole-filter form, so one response function serves them. Reference values come from fixtures,
 * from the separate biquad designs, or from running the sections one after another. Filter state
 * belongs to the caller: it starts zeroed and is passed on from block to block. Orders out of
 * range end the process, so those cases run as death tests.
 */
#include "common/ov_iir.h"

#include "filter_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// With b2 and a2 at zero a first-order section is a biquad, so section_response can evaluate it
// too. The initialiser relies on the field order b0, b1, b2, a1, a2.
ov_biquad first_as_biquad(const ov_iir_first_order& f) { return {f.b0, f.b1, 0.0f, f.a1, 0.0f}; }

// Sections in series multiply their responses. An odd order starts from the first-order section,
// an even one from 1: order 9 is the first-order section times four biquads, order 8 four biquads
// alone.
std::complex<double> iir_response(const ov_iir_filter& filt, double f, double fs)
{
    std::complex<double> h = filt.order % 2 ? section_response(first_as_biquad(filt.first), f, fs) : 1.0;
    for (uint32_t i = 0; i < filt.order / 2; ++i) h *= section_response(filt.biquad[i], f, fs);
    return h;
}

// Wraps one section as an order 2 filter, so that iir_response evaluates exactly one biquad and no
// first-order part.
ov_iir_filter single(const ov_biquad& s)
{
    ov_iir_filter filt = {};
    filt.order = 2;
    filt.biquad[0] = s;
    return filt;
}

// Designs the whole filter a fixture key names.
ov_iir_filter design(const std::string& name, uint32_t n, float f, float gain, float fs)
{
    ov_iir_filter filt = {};
    ov_biquad s;
    if (name == "lpbw_sections") ov_iir_lpbutterworth_sectionsf(&filt, n, f, fs);
    else if (name == "hpbw_sections") ov_iir_hpbutterworth_sectionsf(&filt, n, f, fs);
    else if (name == "lplr") ov_iir_lplinkrileyf(&filt, n, f, fs);
    else if (name == "hplr") ov_iir_hplinkrileyf(&filt, n, f, fs);
    else if (name == "lowshelving") ov_iir_lowshelvingNf(&filt, n, f, gain, fs);
    else if (name == "highshelving") ov_iir_highshelvingNf(&filt, n, f, gain, fs);
    else {
        // These designs fill one biquad, which is wrapped after the chain; the names above fill
        // the whole filter themselves.
        if (name == "lowpassf") ov_iir_lowpassf(&s, f, fs);
        else if (name == "highpassf") ov_iir_highpassf(&s, f, fs);
        else if (name == "lp1f") ov_iir_lp1f(&s, f, fs);
        else if (name == "hp1f") ov_iir_hp1f(&s, f, fs);
        else if (name == "lowshelvingf") ov_iir_lowshelvingf(&s, f, gain, fs);
        else if (name == "highshelvingf") ov_iir_highshelvingf(&s, f, gain, fs);
        else if (name == "ls1f") ov_iir_ls1f(&s, f, gain, fs);
        else if (name == "hs1f") ov_iir_hs1f(&s, f, gain, fs);
        else if (name == "bandpassf") ov_iir_bandpassf(&s, f, gain, (float)n, fs);  // n carries Q
        else ADD_FAILURE() << "unknown design " << name;
        filt = single(s);
    }
    return filt;
}

// The tolerance is absolute and applies to all five coefficients. A NaN in any of them makes the
// result false, since comparisons with NaN fail.
bool close_sections(const ov_biquad& a, const ov_biquad& b, float tol = 2e-6f)
{
    return std::fabs(a.b0 - b.b0) < tol && std::fabs(a.b1 - b.b1) < tol && std::fabs(a.b2 - b.b2) < tol &&
           std::fabs(a.a1 - b.a1) < tol && std::fabs(a.a2 - b.a2) < tol;
}


}  // namespace

// Whole-filter and single-section designs against scipy: Butterworth (sos),
// Linkwitz-Riley as Butterworth squared, shelvings on Butterworth poles.
TEST(OvIir, DesignsMatchScipy)
{
    for (const fixture_row& row : load_fixture("iir")) {
        // The key holds the design name, order, corner frequency, gain and sampling rate, in that
        // order from index 1.
        const uint32_t n = (uint32_t)std::stoul(row.key[2]);
        const float f = std::stof(row.key[3]), gain = std::stof(row.key[4]), fs = std::stof(row.key[5]);
        const ov_iir_filter filt = design(row.key[1], n, f, gain, fs);
        std::vector<std::complex<double>> h;
        // The first list of values holds the frequencies in Hz at which the response is taken.
        for (double w : row.values[0]) h.push_back(iir_response(filt, w, fs));
        EXPECT_LT(response_error(h, row), 3e-3) << row.key[1] << " N " << n << " f " << f << " gain " << gain;
    }
}

// The transfer-function form against scipy.signal.butter's b and a.
TEST(OvIir, ButterworthTransferFunctionMatchesScipy)
{
    for (const fixture_row& row : load_fixture("ba")) {
        const uint32_t n = (uint32_t)std::stoul(row.key[2]);
        const float f = std::stof(row.key[3]), fs = std::stof(row.key[4]);
        ov_iir_tf tf;
        if (row.key[1] == "low") ov_iir_lpbutterworthf(&tf, n, f, fs);
        else ov_iir_hpbutterworthf(&tf, n, f, fs);
        ASSERT_EQ(tf.order, n);
        const std::vector<double>& b = row.values[0];
        const std::vector<double>& a = row.values[1];
        // The tolerance scales with the largest coefficient of its polynomial: where that is 4,
        // the others may be off by 4e-5.
        double bmax = 0, amax = 0;
        for (double v : b) bmax = std::max(bmax, std::fabs(v));
        for (double v : a) amax = std::max(amax, std::fabs(v));
        for (uint32_t i = 0; i <= n; ++i) EXPECT_NEAR(tf.b[i], b[i], 1e-5 * bmax) << row.key[1] << n << " b" << i;
        // The record leaves out the leading 1 of the denominator, so tf.a[0] is a1 and the
        // fixture's a[0] has no counterpart.
        for (uint32_t i = 1; i <= n; ++i) EXPECT_NEAR(tf.a[i - 1], a[i], 1e-5 * amax) << row.key[1] << n << " a" << i;
    }
}

// Butterworth -3.01 dB and Linkwitz-Riley -6.02 dB at the corner; the
// Linkwitz-Riley pairs sum flat (orders 2 and 6 with one side inverted).
TEST(OvIir, CrossoverCornersAndFlatSums)
{
    const float fs = 48000, f = 1200;
    for (uint32_t n = 1; n <= OV_IIR_ORDER_MAX; ++n) {
        ov_iir_filter lp, hp;
        ov_iir_lpbutterworth_sectionsf(&lp, n, f, fs);
        ov_iir_hpbutterworth_sectionsf(&hp, n, f, fs);
        // A Butterworth filter of whatever order passes half the power at its corner, and 10
        // log10(1/2) is -3.0103 dB.
        EXPECT_NEAR(db(iir_response(lp, f, fs)), -3.0103, 2e-3) << n;
        EXPECT_NEAR(db(iir_response(hp, f, fs)), -3.0103, 2e-3) << n;
    }
    for (uint32_t n : {2u, 4u, 6u, 8u}) {
        ov_iir_filter lp, hp;
        ov_iir_lplinkrileyf(&lp, n, f, fs);
        ov_iir_hplinkrileyf(&hp, n, f, fs);
        // Squaring a Butterworth response halves the amplitude at the corner: 20 log10(1/2) is
        // -6.0206 dB.
        EXPECT_NEAR(db(iir_response(lp, f, fs)), -6.0206, 2e-3) << n;
        EXPECT_NEAR(db(iir_response(hp, f, fs)), -6.0206, 2e-3) << n;
        // Low and high pass differ in phase by n times 90 degrees. For 2 and 6 that is half a
        // turn, and the sum would cancel at the corner without the minus sign; for 4 and 8 they
        // are in phase.
        const double sign = n % 4 ? -1.0 : 1.0;
        for (double g = 20; g < fs / 2; g *= 1.1)
            EXPECT_NEAR(db(iir_response(lp, g, fs) + sign * iir_response(hp, g, fs)), 0.0, 0.01)
                << "order " << n << " at " << g;
    }
}

// The whole-filter sections are the device's section types.
TEST(OvIir, SectionsEqualTheBiquadTypes)
{
    const float f = 700, fs = 48000;
    ov_iir_filter lr4, lr2, bw3, ls3;
    ov_biquad hp, lp3a, lp3b, hplr2;
    ov_iir_hplinkrileyf(&lr4, 4, f, fs);
    ov_biquad_highpass(&hp, f, fs);
    EXPECT_EQ(lr4.order, 4u);
    // Order 4 is a second-order Butterworth section used twice, so the first biquad must match the
    // plain high pass and the second must be its exact copy.
    EXPECT_TRUE(close_sections(lr4.biquad[0], hp));
    EXPECT_EQ(std::memcmp(&lr4.biquad[0], &lr4.biquad[1], sizeof hp), 0);

    ov_iir_hplinkrileyf(&lr2, 2, f, fs);
    ov_biquad_hplr2(&hplr2, f, fs);
    // Order 2 is a squared first-order section, which fits one biquad.
    EXPECT_TRUE(close_sections(lr2.biquad[0], hplr2));

    ov_iir_lpbutterworth_sectionsf(&bw3, 3, f, fs);
    ov_biquad_lp3a(&lp3a, f, fs);
    ov_biquad_lp3b(&lp3b, f, fs);
    // Order 3 splits into a first-order section and one biquad, compared with the two halves of
    // the third-order low pass in turn.
    EXPECT_TRUE(close_sections(first_as_biquad(bw3.first), lp3a));
    EXPECT_TRUE(close_sections(bw3.biquad[0], lp3b));

    // A third-order +9 dB low shelving: +3 dB first-order part, +6 dB biquad.
    ov_iir_lowshelvingNf(&ls3, 3, 200, 9, fs);
    // At 0 Hz a low shelving reaches its full gain. The 9 dB are shared out by order, 3 dB for
    // each, so the biquad carries twice as much as the first-order section.
    EXPECT_NEAR(db(section_response(first_as_biquad(ls3.first), 0, fs)), 3.0, 1e-3);
    EXPECT_NEAR(db(section_response(ls3.biquad[0], 0, fs)), 6.0, 1e-3);
}

TEST(OvIir, TransferFunctionFlattening)
{
    const float f = 900, fs = 48000;
    ov_iir_tf tf;
    ov_biquad flat, hp;
    ov_iir_hpbutterworthf(&tf, 2, f, fs);
    // Flattening writes through a pointer to b0 across the whole struct, which works as long as
    // ov_biquad is five consecutive floats in the order b0, b1, b2, a1, a2. Order 2 fills exactly
    // these five.
    ASSERT_EQ(ov_iir_tf_flattenf(&flat.b0, &tf), 0);
    ov_biquad_highpass(&hp, f, fs);
    EXPECT_TRUE(close_sections(flat, hp));

    // Order 4: the product of HP_4_A and HP_4_B.
    ov_biquad a, b;
    ov_biquad_hp4a(&a, f, fs);
    ov_biquad_hp4b(&b, f, fs);
    // The denominators get their leading 1 back here, because the polynomial product needs all the
    // coefficients.
    const double na[3] = {a.b0, a.b1, a.b2}, nb[3] = {b.b0, b.b1, b.b2};
    const double da[3] = {1, a.a1, a.a2}, dbb[3] = {1, b.a1, b.a2};
    double num[5], den[5];
    // The sizes passed are degrees, not lengths: two polynomials of degree 2 with three
    // coefficients give degree 4 with five.
    ov_iir_multpolynomial(num, 4, na, 2, nb, 2);
    ov_iir_multpolynomial(den, 4, da, 2, dbb, 2);
    ov_iir_hpbutterworthf(&tf, 4, f, fs);
    for (int i = 0; i <= 4; ++i) EXPECT_NEAR(tf.b[i], num[i], 2e-6) << i;
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(tf.a[i - 1], den[i], 2e-5) << i;

    float out[7] = {9, 9, 9, 9, 9, 9, 9};
    // The record still holds the order 4 filter from above. That order is refused with 1, and the
    // nines show that nothing was written before the refusal.
    EXPECT_EQ(ov_iir_tf_flattenf(out, &tf), 1);
    for (float v : out) EXPECT_EQ(v, 9.0f);

    // Order 3 gives seven values; LR2 in transfer-function form is the first order squared.
    ov_iir_lpbutterworthf(&tf, 3, f, fs);
    // Order 3 gives 2 * 3 + 1 = 7 values: b0 to b3 at 0 to 3, then a1 to a3 at 4 to 6, which is
    // why a[2] ends up last.
    EXPECT_EQ(ov_iir_tf_flattenf(out, &tf), 0);
    EXPECT_EQ(out[3], tf.b[3]);
    EXPECT_EQ(out[6], tf.a[2]);
    ov_biquad lplr2;
    ov_iir_lplr2f(&tf, f, fs);
    ASSERT_EQ(ov_iir_tf_flattenf(&flat.b0, &tf), 0);
    ov_biquad_lplr2(&lplr2, f, fs);
    EXPECT_TRUE(close_sections(flat, lplr2));
}

TEST(OvIir, PolynomialProduct)
{
    // (1 + z)(1 - z) = 1 - z^2, so the middle coefficient must cancel to 0. Small whole numbers
    // are exact in double, hence the exact comparisons.
    const double x[2] = {1, 1}, y[2] = {1, -1};
    double out[3];
    ov_iir_multpolynomial(out, 2, x, 1, y, 1);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], -1.0);
    // Degrees of different length: (1 + 2z)(1 + z + z^2) = 1 + 3z + 3z^2 + 2z^3.
    const double p[2] = {1, 2}, q[3] = {1, 1, 1};
    double r[4];
    ov_iir_multpolynomial(r, 3, p, 1, q, 2);
    EXPECT_EQ(r[1], 3.0);
    EXPECT_EQ(r[3], 2.0);
}

TEST(OvIir, SectionGain)
{
    ov_biquad unity, bp;
    ov_biquad_unity(&unity);
    // A centre of 1500 Hz, 0 dB and a Q of 3; the gain at the centre is therefore 1.
    ov_iir_bandpassf(&bp, 1500, 0, 3, 48000);
    for (float f : {0.0f, 100.0f, 1500.0f, 20000.0f}) EXPECT_FLOAT_EQ(ov_iir_biquad_gainf(&unity, 48000, f), 1.0f);
    EXPECT_NEAR(ov_iir_biquad_gainf(&bp, 48000, 1500), 1.0f, 1e-4);
    ov_biquad lp;
    ov_iir_lowpassf(&lp, 1000, 48000);
    // The result is a linear factor and not decibels: the corner of the low pass gives about
    // 0.707.
    EXPECT_NEAR(ov_iir_biquad_gainf(&lp, 48000, 1000), std::sqrt(0.5f), 1e-4);
}

// The single-precision cuts are the inverses of the boosts.
TEST(OvIir, SinglePrecisionCutsInvertBoosts)
{
    using design_fn = void (*)(ov_biquad*, float, float, float);
    // The four designs share one signature of section, frequency, gain and rate, so a table of
    // function pointers can drive them through the same check.
    const design_fn designs[] = {ov_iir_lowshelvingf, ov_iir_highshelvingf, ov_iir_ls1f, ov_iir_hs1f};
    const float fs = 48000;
    for (design_fn d : designs) {
        ov_biquad boost, cut;
        d(&boost, 800, 10, fs);
        d(&cut, 800, -10, fs);
        // Boost and cut in series must give 0 dB over the whole band, not just at the corner. The
        // steps grow by a factor of 1.3 up to half the sampling rate.
        for (double f = 30; f < fs / 2; f *= 1.3)
            EXPECT_NEAR(db(section_response(boost, f, fs) * section_response(cut, f, fs)), 0.0, 0.01);
    }
    ov_biquad bell_boost, bell_cut, unity;
    ov_iir_bellf(&bell_boost, 800, 6, 2, fs);
    ov_iir_bellf(&bell_cut, 800, -6, 2, fs);
    EXPECT_NEAR(db(section_response(bell_boost, 800, fs)), 6.0, 1e-3);
    for (double f = 30; f < fs / 2; f *= 1.3)
        EXPECT_NEAR(db(section_response(bell_boost, f, fs) * section_response(bell_cut, f, fs)), 0.0, 0.01);
    // Zero gain must give a true pass-through. A pole cancelled by an equal zero would also
    // measure flat, but would leave a1 different from 0.
    ov_iir_ls1f(&unity, 800, 0, fs);
    EXPECT_EQ(unity.b0, 1.0f);
    EXPECT_EQ(unity.a1, 0.0f);
}

// Running filters: sosfilt's output on float32 input; orders 0 and 9; a block
// split in two equals one block.
TEST(OvIir, FilterMatchesSosfilt)
{
    for (const fixture_row& row : load_fixture("sosfilt")) {
        const std::vector<double>& sos = row.values[0];
        ov_iir_filter filt = {};
        uint32_t sections = 0;
        // A scipy section has six numbers, b0, b1, b2, a0, a1, a2. The fourth is skipped because
        // a0 is 1 and ov_biquad has no place for it.
        for (size_t k = 0; k + 6 <= sos.size(); k += 6)
            filt.biquad[sections++] = {(float)sos[k], (float)sos[k + 1], (float)sos[k + 2], (float)sos[k + 4], (float)sos[k + 5]};
        // Two orders per biquad keep the order even, so the zeroed first-order section is not part
        // of the filter.
        filt.order = 2 * sections;
        const std::vector<float> x(row.values[1].begin(), row.values[1].end());
        std::vector<float> y(x.size());
        ov_iir_state st = {};
        const int half = 77;
        ov_iir_filterNf(&filt, &st, x.data(), y.data(), half);
        // The same state goes into both calls; if it were not carried over, the output would
        // depart from the reference from sample 77 on.
        ov_iir_filterNf(&filt, &st, x.data() + half, y.data() + half, (int)x.size() - half);
        double peak = 0;
        for (double v : row.values[2]) peak = std::max(peak, std::fabs(v));
        for (size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], row.values[2][i], 1e-5 * peak) << i;
    }
}

TEST(OvIir, OrdersZeroAndNine)
{
    const std::vector<float> x = noise(50, 4);
    ov_iir_filter filt = {};
    ov_iir_state st = {};
    std::vector<float> y(x.size(), 5.0f);
    ov_iir_filterNf(&filt, &st, x.data(), y.data(), (int)x.size());
    for (float v : y) EXPECT_EQ(v, 5.0f);  // order 0 leaves out as it was

    // Order 9 uses the whole record, the first-order section and all four biquads.
    ov_iir_lowshelvingNf(&filt, 9, 300, 8, 48000);
    ov_iir_filterNf(&filt, &st, x.data(), y.data(), (int)x.size());
    std::vector<float> ref(x.size());
    ov_iir_first_order_state fs1 = {};
    // The reference runs the first-order section first and then biquads 0 to 3. Rounding depends
    // on that order, and the comparison below is exact.
    ov_iir_firstorderf(&filt.first, &fs1, x.data(), ref.data(), (int)x.size());
    for (int i = 0; i < 4; ++i) {
        ov_biquad_state bs = {};
        ov_iir_biquadf(&filt.biquad[i], &bs, ref.data(), ref.data(), (int)x.size());
    }
    EXPECT_EQ(y, ref);
}

// The sections run sample by sample give what they give one after another,
// bit for bit, for every count of sections and with the state carried over
// between blocks.
TEST(OvIir, SectionsInSeriesEqualSectionBySection)
{
    const std::vector<float> x = noise(1000, 7);
    // Orders 2 to 8 in steps of two cover one to four biquads without a first-order section.
    for (int order = 2; order <= 8; order += 2) {
        ov_iir_filter filt = {};
        ov_iir_lpbutterworth_sectionsf(&filt, (uint32_t)order, 900, 48000);
        ov_iir_state st = {};
        std::vector<float> y(x.size());
        // The filter under test runs as 333 and then 667 samples, while the reference takes all
        // 1000 at once.
        ov_iir_filterNf(&filt, &st, x.data(), y.data(), 333);
        ov_iir_filterNf(&filt, &st, x.data() + 333, y.data() + 333, (int)x.size() - 333);
        std::vector<float> ref = x;
        for (int i = 0; i < order / 2; ++i) {
            // A section needs a fresh state of its own; the output of one is the input of the
            // next, in place.
            ov_biquad_state bs = {};
            ov_iir_biquadf(&filt.biquad[i], &bs, ref.data(), ref.data(), (int)x.size());
        }
        EXPECT_EQ(y, ref) << "order " << order;
    }
}

using OvIirDeathTest = ::testing::Test;

// Each of these statements runs in a child process, since the call ends the process with status
// 255; the pattern is matched against what the child wrote to standard error.
TEST(OvIirDeathTest, ImpossibleOrdersEndTheProcess)
{
    const float x[4] = {0}, fs = 48000;
    float y[4];
    ov_iir_filter filt = {};
    ov_iir_state st = {};
    filt.order = 10;
    EXPECT_EXIT(ov_iir_filterNf(&filt, &st, x, y, 4), ::testing::ExitedWithCode(255),
                "^ERROR: ov_iir_filterNf: N > OV_IIR_ORDER_MAX \\(10, 9\\)\n$");
    // A Linkwitz-Riley filter is a Butterworth filter of half the order squared, so an odd order
    // has no such half.
    EXPECT_EXIT(ov_iir_hplinkrileyf(&filt, 3, 100, fs), ::testing::ExitedWithCode(255),
                "^ERROR: ov_iir_hplinkrileyf should only be called for even order filters \\(3 found\\)\n$");
    EXPECT_EXIT(ov_iir_lplinkrileyf(&filt, 5, 100, fs), ::testing::ExitedWithCode(255),
                "^ERROR: ov_iir_lplinkrileyf should only be called for even order filters \\(5 found\\)\n$");
    double out[2];
    const double p[2] = {1, 1};
    // Two factors of degree 1 make a product of degree 2, which disagrees with the 1 given as the
    // size of the output.
    EXPECT_EXIT(ov_iir_multpolynomial(out, 1, p, 1, p, 1), ::testing::ExitedWithCode(255),
                "^ERROR: ov_iir_multpolynomial: Invalid size\n$");
    // Orders the records cannot hold are refused rather than written past them.
    ov_iir_tf tf;
    EXPECT_EXIT(ov_iir_lpbutterworthf(&tf, 10, 100, fs), ::testing::ExitedWithCode(255), "N > OV_IIR_ORDER_MAX");
    // Order 10 is even and so gets past the check for odd orders; the limit of 9 is what must stop
    // it.
    EXPECT_EXIT(ov_iir_lplinkrileyf(&filt, 10, 100, fs), ::testing::ExitedWithCode(255), "N > OV_IIR_ORDER_MAX");
    EXPECT_EXIT(ov_iir_highshelvingNf(&filt, 12, 100, 3, fs), ::testing::ExitedWithCode(255), "N > OV_IIR_ORDER_MAX");
}
