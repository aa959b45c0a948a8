// The real FFT: known spectra, the DFT formula, round trips, tables, windows
// and overlap-add reconstruction.
#include "ov_fft_support.h"

#include "common/ov_status.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

const double kPi = 3.14159265358979323846;

std::vector<float> forward(const owned_fft &t, const std::vector<float> &x)
{
    std::vector<float> out(x.size());
    ov_fft_forward(x.data(), out.data(), t.fft.fft_size, t.fft.cos_table, t.fft.bitrev);
    return out;
}

std::vector<float> inverse(const owned_fft &t, const std::vector<float> &spectrum)
{
    std::vector<float> out(spectrum.size());
    ov_fft_inverse(spectrum.data(), out.data(), t.fft.fft_size, t.fft.cos_table, t.fft.bitrev);
    return out;
}

double max_abs(const std::vector<double> &v)
{
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

// Largest difference relative to the largest truth value.
double relative_error(const std::vector<float> &ours, const std::vector<double> &truth)
{
    double e = 0.0;
    for (size_t i = 0; i < truth.size(); ++i)
        e = std::max(e, std::fabs(double(ours[i]) - truth[i]));
    return e / max_abs(truth);
}

// The DFT by its definition in double precision, packed.
std::vector<double> direct_forward(const std::vector<float> &x)
{
    const size_t n = x.size();
    std::vector<double> out(n);
    for (size_t k = 0; k <= n / 2; ++k) {
        double re = 0.0, im = 0.0;
        for (size_t j = 0; j < n; ++j) {
            const double phi = 2.0 * kPi * double((k * j) % n) / double(n);
            re += x[j] * std::cos(phi);
            im -= x[j] * std::sin(phi);
        }
        if (k == 0)
            out[0] = re;
        else if (k == n / 2)
            out[1] = re;
        else {
            out[2 * k] = re;
            out[2 * k + 1] = im;
        }
    }
    return out;
}

// The inverse DFT by its definition (1/N scaling) of a packed spectrum.
std::vector<double> direct_inverse(const std::vector<float> &packed)
{
    const size_t n = packed.size();
    std::vector<double> out(n);
    for (size_t j = 0; j < n; ++j) {
        double sum = packed[0] + ((j & 1) ? -packed[1] : packed[1]);
        for (size_t k = 1; k < n / 2; ++k) {
            const double phi = 2.0 * kPi * double((k * j) % n) / double(n);
            sum += 2.0 * (packed[2 * k] * std::cos(phi) - packed[2 * k + 1] * std::sin(phi));
        }
        out[j] = sum / double(n);
    }
    return out;
}

struct known_case {
    const char *what;
    std::vector<float> signal;
    std::vector<float> spectrum; // worked out by hand from the DFT sum
};

TEST(OvFft, KnownSpectraOfEightPoints)
{
    const float c = float(std::sqrt(0.5));
    const known_case cases[] = {
        {"impulse", {1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 1, 0, 1, 0}},
        {"ones", {1, 1, 1, 1, 1, 1, 1, 1}, {8, 0, 0, 0, 0, 0, 0, 0}},
        {"alternating", {1, -1, 1, -1, 1, -1, 1, -1}, {0, 8, 0, 0, 0, 0, 0, 0}},
        {"cosine of bin 1", {1, c, 0, -c, -1, -c, 0, c}, {0, 0, 4, 0, 0, 0, 0, 0}},
        {"sine of bin 2", {0, 1, 0, -1, 0, 1, 0, -1}, {0, 0, 0, 0, 0, -4, 0, 0}},
        {"delayed impulse", {0, 1, 0, 0, 0, 0, 0, 0}, {1, -1, c, -c, 0, -1, -c, -c}},
    };
    owned_fft t(0, 8, 0, 0);
    for (const known_case &k : cases) {
        const std::vector<float> out = forward(t, k.signal);
        for (size_t i = 0; i < 8; ++i)
            EXPECT_NEAR(out[i], k.spectrum[i], 1e-6) << k.what << " float " << i;
        const std::vector<float> back = inverse(t, k.spectrum);
        for (size_t i = 0; i < 8; ++i)
            EXPECT_NEAR(back[i], k.signal[i], 1e-6) << k.what << " sample " << i;
    }
}

TEST(OvFft, MatchesTheDftDefinition)
{
    for (int n = 4; n <= 2048; n *= 2) {
        owned_fft t(0, n, 0, 0);
        const std::vector<float> x = uniform_noise(n, unsigned(n));
        const double bound = 2e-7 * std::log2(double(n));
        EXPECT_LE(relative_error(forward(t, x), direct_forward(x)), bound) << "forward N=" << n;
        EXPECT_LE(relative_error(inverse(t, x), direct_inverse(x)), bound) << "inverse N=" << n;
    }
}

TEST(OvFft, RoundTripReturnsTheSignalAndLeavesInputsAlone)
{
    for (int n = 4; n <= (1 << 20); n *= 2) {
        owned_fft t(0, n, 0, 0);
        const std::vector<float> x = uniform_noise(n, unsigned(n) + 7);
        const std::vector<float> spectrum = forward(t, x);
        const std::vector<float> spectrum_copy = spectrum;
        const std::vector<float> back = inverse(t, spectrum);
        EXPECT_EQ(spectrum, spectrum_copy) << "inverse changed its input, N=" << n;
        EXPECT_EQ(x, uniform_noise(n, unsigned(n) + 7)) << "forward changed its input, N=" << n;
        double e = 0.0;
        for (int i = 0; i < n; ++i)
            e = std::max(e, std::fabs(double(back[size_t(i)]) - x[size_t(i)]));
        EXPECT_LE(e, 2e-7 * std::log2(double(n))) << "N=" << n;
    }
}

// Callers pass buffers at any float offset: the results do not depend on it.
TEST(OvFft, BuffersAtAnyOffsetGiveTheSameResults)
{
    const int n = 4096;
    owned_fft t(0, n, 0, 0);
    const std::vector<float> x = uniform_noise(n, 11);
    const std::vector<float> spectrum = forward(t, x), back = inverse(t, spectrum);
    std::vector<float> in(size_t(n) + 3), out(size_t(n) + 3);
    for (int shift = 1; shift <= 3; ++shift) {
        std::copy(x.begin(), x.end(), in.begin() + shift);
        ov_fft_forward(in.data() + shift, out.data() + shift, n, t.fft.cos_table, t.fft.bitrev);
        EXPECT_TRUE(std::equal(spectrum.begin(), spectrum.end(), out.begin() + shift)) << shift;
        std::copy(spectrum.begin(), spectrum.end(), in.begin() + shift);
        ov_fft_inverse(in.data() + shift, out.data() + shift, n, t.fft.cos_table, t.fft.bitrev);
        EXPECT_TRUE(std::equal(back.begin(), back.end(), out.begin() + shift)) << shift;
    }
}

// The entry points with the object's tables (the vector transform from N = 128
// where the processor has AVX2) against the DFT, against the table-free
// transforms (a second implementation) and through a round trip, at every size.
TEST(OvFft, TransformsWithTheObjectsTablesAgreeAtEverySize)
{
    for (int n = 4; n <= (1 << 20); n *= 2) {
        owned_fft t(0, n, 0, 0);
        const std::vector<float> x = uniform_noise(n, unsigned(n) + 3);
        std::vector<float> spectrum(static_cast<size_t>(n)), back(static_cast<size_t>(n));
        std::vector<float> plain(static_cast<size_t>(n)), plain_back(static_cast<size_t>(n));
        ov_fft_transform_forward(&t.fft, x.data(), spectrum.data());
        ov_fft_transform_inverse(&t.fft, x.data(), back.data());
        ov_fft_forward(x.data(), plain.data(), n, t.fft.cos_table, t.fft.bitrev);
        ov_fft_inverse(x.data(), plain_back.data(), n, t.fft.cos_table, t.fft.bitrev);
        const double bound = 2e-7 * std::log2(double(n));
        if (n <= 2048) {
            EXPECT_LE(relative_error(spectrum, direct_forward(x)), bound) << "forward N=" << n;
            EXPECT_LE(relative_error(back, direct_inverse(x)), bound) << "inverse N=" << n;
        }
        std::vector<double> plain_d(plain.begin(), plain.end()), plain_back_d(plain_back.begin(), plain_back.end());
        EXPECT_LE(relative_error(spectrum, plain_d), 2.0 * bound) << "forward N=" << n;
        EXPECT_LE(relative_error(back, plain_back_d), 2.0 * bound) << "inverse N=" << n;

        ov_fft_transform_inverse(&t.fft, spectrum.data(), back.data());
        double e = 0.0;
        for (int i = 0; i < n; ++i)
            e = std::max(e, std::fabs(double(back[size_t(i)]) - x[size_t(i)]));
        EXPECT_LE(e, bound) << "round trip N=" << n;
    }
}

// The object's transforms leave their inputs alone and give the same results
// at any float offset of the buffers.
TEST(OvFft, TransformsWithTheObjectsTablesAtAnyOffset)
{
    for (int n : {64, 4096, 65536}) {
        owned_fft t(0, n, 0, 0);
        const std::vector<float> x = uniform_noise(n, 12);
        std::vector<float> spectrum(static_cast<size_t>(n)), back(static_cast<size_t>(n));
        ov_fft_transform_forward(&t.fft, x.data(), spectrum.data());
        ov_fft_transform_inverse(&t.fft, spectrum.data(), back.data());
        EXPECT_EQ(x, uniform_noise(n, 12));
        const std::vector<float> spectrum_copy = spectrum;
        std::vector<float> in(size_t(n) + 3), out(size_t(n) + 3);
        for (int shift = 1; shift <= 3; ++shift) {
            std::copy(x.begin(), x.end(), in.begin() + shift);
            ov_fft_transform_forward(&t.fft, in.data() + shift, out.data() + shift);
            EXPECT_TRUE(std::equal(spectrum.begin(), spectrum.end(), out.begin() + shift)) << n << " " << shift;
            std::copy(spectrum.begin(), spectrum.end(), in.begin() + shift);
            ov_fft_transform_inverse(&t.fft, in.data() + shift, out.data() + shift);
            EXPECT_TRUE(std::equal(back.begin(), back.end(), out.begin() + shift)) << n << " " << shift;
        }
        ov_fft_transform_inverse(&t.fft, spectrum.data(), back.data());
        EXPECT_EQ(spectrum, spectrum_copy) << n;
    }
}

// The deconvolution's forward step: a block placed in zeros (at offsets that
// cut vectors in the middle, or nothing at all), its spectrum times a
// spectrum, per-bin gains and a scale, against the transform of the placed
// block and the product written out.
TEST(OvFft, PlacedBlockTimesASpectrum)
{
    struct Case {
        int n, offset, count;
        bool product, gains;
    } cases[] = {
        {16, 3, 9, false, false},     {64, 0, 64, true, true},      {256, 5, 200, true, false},
        {4096, 960, 2000, true, true}, {4096, 4095, 1, false, false}, {65536, 961, 40000, true, true},
        {1024, 100, 0, true, false},
    };
    for (const Case &c : cases) {
        owned_fft t(0, c.n, 0, 0);
        const std::vector<float> x = uniform_noise(c.count > 0 ? c.count : 1, unsigned(c.n + c.offset));
        const std::vector<float> h = uniform_noise(c.n, 5u), g = uniform_noise(c.n / 2 + 1, 6u);
        std::vector<float> placed(static_cast<size_t>(c.n), 0.0f), expect(static_cast<size_t>(c.n)),
            out(static_cast<size_t>(c.n), 99.0f);
        std::copy(x.begin(), x.begin() + c.count, placed.begin() + c.offset);
        ov_fft_transform_forward(&t.fft, placed.data(), expect.data());
        const float scale = 0.75f;
        if (c.product) {
            auto gain = [&](int k) { return c.gains ? double(scale) * g[size_t(k)] : double(scale); };
            std::vector<float> spectrum = expect;
            expect[0] = float(double(spectrum[0]) * h[0] * gain(0));
            expect[1] = float(double(spectrum[1]) * h[1] * gain(c.n / 2));
            for (int k = 1; k < c.n / 2; ++k) {
                const std::complex<double> a(spectrum[size_t(2 * k)], spectrum[size_t(2 * k + 1)]);
                const std::complex<double> b(h[size_t(2 * k)], h[size_t(2 * k + 1)]);
                const std::complex<double> y = a * b * gain(k);
                expect[size_t(2 * k)] = float(y.real());
                expect[size_t(2 * k + 1)] = float(y.imag());
            }
        }
        ov_fft_transform_forward_placed(&t.fft, x.data(), c.offset, c.count, c.product ? h.data() : nullptr,
                                        c.gains ? g.data() : nullptr, c.product ? scale : 1.0f, out.data());
        double e = 0.0, peak = 1e-30;
        for (int i = 0; i < c.n; ++i) {
            e = std::max(e, std::fabs(double(out[size_t(i)]) - expect[size_t(i)]));
            peak = std::max(peak, std::fabs(double(expect[size_t(i)])));
        }
        EXPECT_LE(e, 4e-7 * std::log2(double(c.n)) * peak) << c.n << " " << c.offset << " " << c.count;
    }
}

TEST(OvFft, BitReversal)
{
    owned_fft t(0, 8, 0, 0);
    const int expected[] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(t.fft.bitrev[i], expected[i]);
        EXPECT_EQ(ov_fft_bitrev(i, 8), expected[i]);
    }
    EXPECT_EQ(ov_fft_bitrev(3, 1), 0);
    EXPECT_EQ(ov_fft_bitrev(1, 0), 0);
    EXPECT_EQ(ov_fft_bitrev(1, 1024), 512);
    EXPECT_EQ(ov_fft_bitrev(0x3f0, 1024), 0x3f);
    // The table of a large transform, entry by entry.
    for (const int n : {4, 1 << 15}) {
        owned_fft large(0, n, 0, 0);
        int wrong = 0;
        for (int i = 0; i < n; ++i)
            wrong += large.fft.bitrev[i] != ov_fft_bitrev(i, n) ? 1 : 0;
        EXPECT_EQ(wrong, 0) << n;
    }
}

TEST(OvFft, CosineTableCoversCosineAndSine)
{
    const int n = 64;
    owned_fft t(0, n, 0, 0);
    for (int i = 0; i < 5 * n / 4; ++i)
        EXPECT_NEAR(t.fft.cos_table[i], std::cos(2.0 * kPi * i / n), 1e-6) << i;
    for (int j = 0; j < n; ++j)
        EXPECT_NEAR(t.fft.cos_table[j + n / 4], -std::sin(2.0 * kPi * j / n), 1e-6) << j;
}

struct window_case {
    int hop, frame_len, fft_size;
    int offset;
    std::vector<double> window; // the stored half
    bool warns;
};

TEST(OvFft, WindowsAndOffsets)
{
    auto root_sine = [](int i, int len, double gain) {
        return std::sqrt(gain * std::sin(kPi * (i + 0.5) / len));
    };
    const window_case cases[] = {
        // sine window, unit gain at half overlap
        {4, 8, 16, 4, {root_sine(0, 8, 1), root_sine(1, 8, 1), root_sine(2, 8, 1), root_sine(3, 8, 1)}, false},
        // quarter overlap: gain sqrt(2h / L)
        {2, 8, 8, 0,
         {root_sine(0, 8, std::sqrt(0.5)), root_sine(1, 8, std::sqrt(0.5)), root_sine(2, 8, std::sqrt(0.5)),
          root_sine(3, 8, std::sqrt(0.5))},
         false},
        // hop beyond half: rises over L - h = 3 samples, then flat
        {5, 8, 16, 4,
         {std::sqrt(std::sin(0.5 * kPi / 6)), std::sqrt(std::sin(1.5 * kPi / 6)), std::sqrt(std::sin(2.5 * kPi / 6)), 1.0},
         true},
        // odd padding rounds the offset toward zero
        {3, 6, 16, 5, {root_sine(0, 6, 1), root_sine(1, 6, 1), root_sine(2, 6, 1)}, false},
    };
    for (const window_case &c : cases) {
        testing::internal::CaptureStderr();
        owned_fft t(c.hop, c.fft_size, c.frame_len, 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.warns ? "WARNING: CT: Untested code to initialize window span\n" : "") << c.hop;
        EXPECT_EQ(t.fft.offset, c.offset);
        EXPECT_EQ(t.fft.hop, c.hop);
        EXPECT_EQ(t.fft.frame_len, c.frame_len);
        EXPECT_EQ(t.fft.fft_size, c.fft_size);
        for (size_t i = 0; i < c.window.size(); ++i)
            EXPECT_NEAR(t.fft.window[i], c.window[i], 1e-6) << "hop " << c.hop << " entry " << i;
    }
}

TEST(OvFft, NoWindowUnlessAskedAndFreeClearsTables)
{
    ov_fft fft{};
    const ov_fft_config config{4, 16, 8};
    ASSERT_EQ(ov_fft_alloc(&fft, &config), 0);
    ov_fft_init(&fft, &config, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fft.window[i], 0.0f);
    EXPECT_EQ(ov_fft_free(&fft), 0);
    EXPECT_EQ(fft.window, nullptr);
    EXPECT_EQ(fft.bitrev, nullptr);
    EXPECT_EQ(fft.cos_table, nullptr);
    EXPECT_EQ(fft.twiddles, nullptr);
}

TEST(OvFft, SetUpRefusesGeometryOutsideTheBuffers)
{
    // Refused before anything is written: the tables keep what they held.
    const struct {
        ov_fft_config config;
        int status;
    } cases[] = {
        {{4, 16, 8}, OV_OK},
        {{5, 16, 8}, OV_OK},      // hop above L/2: the plain frames still fit
        {{8, 16, 8}, OV_OK},
        {{0, 16, 0}, OV_OK},      // bare transforms
        {{9, 16, 8}, OV_ERR_SIZE},   // hop above L: synthesis would start before the overlap buffer
        {{4, 16, 18}, OV_ERR_SIZE},  // frame longer than the transform
        {{4, 16, 7}, OV_ERR_SIZE},   // odd frame
        {{-1, 16, 8}, OV_ERR_SIZE},
        {{4, 12, 8}, OV_ERR_SIZE},   // not a power of two
        {{0, 2, 0}, OV_ERR_SIZE},
    };
    for (const auto &c : cases) {
        ov_fft fft{};
        const ov_fft_config room{0, 32, 32};
        ASSERT_EQ(ov_fft_alloc(&fft, &room), 0);
        fft.bitrev[1] = -7;
        EXPECT_EQ(ov_fft_init(&fft, &c.config, 1), c.status)
            << c.config.hop << " " << c.config.fft_size << " " << c.config.frame_len;
        if (c.status != OV_OK) {
            EXPECT_EQ(fft.bitrev[1], -7) << "written though refused";
        }
        ov_fft_free(&fft);
    }
}

// Streams x through analysis and synthesis frames with half overlap, the
// spectra unchanged: plain frames, or shaped ones with parameter a.
std::vector<float> stream_frames(const owned_fft &t, const std::vector<float> &x, int frames, bool shaped,
                                 float a)
{
    const int hop = t.fft.hop, len = t.fft.frame_len, n = t.fft.fft_size;
    std::vector<float> y, spectrum(static_cast<size_t>(n)), work(static_cast<size_t>(n)), overlap(static_cast<size_t>(len), 0.0f);
    for (int f = 0; f < frames; ++f) {
        if (shaped) {
            ov_fft_analysis_frame(&t.fft, x.data() + f * hop, spectrum.data(), work.data(), a);
            ov_fft_synthesis_frame(&t.fft, spectrum.data(), overlap.data(), work.data(), a);
        } else {
            ov_fft_analysis_frame_plain(&t.fft, x.data() + f * hop, spectrum.data(), work.data());
            ov_fft_synthesis_frame_plain(&t.fft, spectrum.data(), overlap.data(), work.data());
        }
        y.insert(y.end(), overlap.begin(), overlap.begin() + hop);
        std::copy(overlap.begin() + hop, overlap.end(), overlap.begin());
    }
    return y;
}

// The output is the input delayed by one hop.
TEST(OvFft, OverlapAddReconstructsTheInput)
{
    struct sizes {
        int hop, fft_size;
    };
    for (const sizes s : {sizes{4, 8}, sizes{4, 16}, sizes{512, 1024}, sizes{512, 2048}}) {
        const int hop = s.hop, len = 2 * hop, frames = 12;
        owned_fft t(hop, s.fft_size, len, 1);
        const std::vector<float> x = uniform_noise(hop * (frames + 1), unsigned(hop));
        const std::vector<float> y = stream_frames(t, x, frames, false, 0.0f);
        // The first hop is only half windowed; from then on the output is x delayed by one hop.
        for (int i = hop; i < frames * hop; ++i)
            ASSERT_NEAR(y[size_t(i)], x[size_t(i)], 2e-6) << "hop " << hop << " N " << s.fft_size << " sample " << i;
    }
}

// Shaped frames: the falling half of analysis is (1 - a) s^2 + a s, of
// synthesis a s^3 + (1 - a) s^2; a = 0 is the plain window.
TEST(OvFft, ShapedFramesUseTheShapedFallingHalf)
{
    const int hop = 8, len = 16, n = 32;
    owned_fft t(hop, n, len, 1);
    const std::vector<float> x = uniform_noise(len, 3);
    for (float a : {0.0f, 0.25f, 1.0f}) {
        std::vector<float> spectrum(n), work(n), plain_spectrum(n);
        ov_fft_analysis_frame(&t.fft, x.data(), spectrum.data(), work.data(), a);
        ov_fft_analysis_frame_plain(&t.fft, x.data(), plain_spectrum.data(), work.data());
        if (a == 0.0f) {
            EXPECT_EQ(spectrum, plain_spectrum);
        }
        const std::vector<float> framed = inverse(t, spectrum);
        for (int i = 0; i < n; ++i)
            if (i < t.fft.offset || i >= t.fft.offset + len) {
                EXPECT_NEAR(framed[size_t(i)], 0.0f, 1e-6) << "padding " << i;
            }
        std::vector<float> overlap(len, 1.0f);
        ov_fft_synthesis_frame(&t.fft, spectrum.data(), overlap.data(), work.data(), a);
        for (int i = 0; i < len; ++i) {
            const double s = t.fft.window[i < hop ? i : len - 1 - i];
            const double in_window = i < hop ? s * s : (1 - a) * s * s + a * s;
            const double out_window = i < hop ? s * s : a * s * s * s + (1 - a) * s * s;
            EXPECT_NEAR(framed[size_t(t.fft.offset + i)], x[size_t(i)] * in_window, 1e-6) << a << " " << i;
            const double expected = (i < hop ? 1.0 : 0.0) + out_window * framed[size_t(t.fft.offset + i)];
            EXPECT_NEAR(overlap[size_t(i)], expected, 1e-6) << a << " " << i;
        }
    }
}

// Shaped frames overlap-added: sample j of a hop gets the gain of the rising
// half, s^4, plus that of the falling half of the frame before,
// ((1 - a) s^2 + a s)(a s^3 + (1 - a) s^2) at its mirrored entry, with s the
// root of the sine window. Only a = 0 and a = 1 make that product s^4 and the
// pair exact; between them the pair colours the signal by design (about
// -46 dB of error at a = 0.5).
TEST(OvFft, ShapedOverlapAddFollowsTheWindowProducts)
{
    const int hop = 256, len = 2 * hop, n = 1024, frames = 10;
    owned_fft t(hop, n, len, 1);
    const std::vector<float> x = uniform_noise(hop * (frames + 1), 5);
    auto root_sine = [&](int i) { return std::sqrt(std::sin(kPi * (i + 0.5) / len)); };
    for (float a : {0.0f, 0.3f, 0.5f, 1.0f}) {
        const std::vector<float> y = stream_frames(t, x, frames, true, a);
        double worst = 0.0;
        for (int i = hop; i < frames * hop; ++i) {
            const int j = i % hop;
            const double rise = root_sine(j), fall = root_sine(hop - 1 - j);
            const double gain = std::pow(rise, 4.0) + ((1 - a) * fall * fall + a * fall) *
                                                          (a * fall * fall * fall + (1 - a) * fall * fall);
            ASSERT_NEAR(y[size_t(i)], x[size_t(i)] * gain, 2e-6) << "a " << a << " sample " << i;
            worst = std::max(worst, std::fabs(double(y[size_t(i)]) - x[size_t(i)]));
        }
        if (a == 0.0f || a == 1.0f) {
            EXPECT_LT(worst, 2e-6) << a;
        } else {
            EXPECT_GT(worst, 1e-3) << a;
        }
    }
}

} // namespace
