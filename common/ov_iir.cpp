// Whole IIR filters: designs in double precision from the biquad building
// blocks, single-precision section designs, and block filtering.
#include "common/ov_iir.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Conditions that correct callers never produce end the process.
[[noreturn]] void fatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::exit(-1);
}

// The designs fill fixed arrays: an order beyond them would write past the
// record, so it is refused like an order beyond the filter's.
void check_order(const char* name, uint32_t n, int max)
{
    if (n > (uint32_t)max)
        fatal("ERROR: %s: N > OV_IIR_ORDER_MAX (%u, %d)\n", name, n, max);
}

// Passed on as the `high` argument of the designs, where nonzero selects the high-pass or
// high-shelf form.
enum { LOW = 0, HIGH = 1 };

void store_first(ov_iir_first_order* first, const ov_biquad_design* d)
{
    // A first-order section has no b2 or a2, so those fields of the design are not read.
    first->b0 = (float)d->b0;
    first->b1 = (float)d->b1;
    first->a1 = (float)d->a1;
}

// Pole pair of biquad i of an order-n Butterworth: angle (2i + 1) pi / (2n).
void pole_pair(uint32_t n, uint32_t i, double* s, double* c2)
{
    // For i < n/2 the angle lies between 0 and pi/2, so s is positive. Order 4 gives 22.5 and 67.5
    // degrees; order 3 gives 30 degrees, its remaining real pole being left to the first-order
    // section. The smallest s, and so the sharpest resonance, comes first.
    const double theta = (2.0 * i + 1.0) * M_PI / (2.0 * n);
    const double c = std::cos(theta);
    *s = std::sin(theta);
    *c2 = c * c;
}

// The sections of an order-n Butterworth in double precision: the first-order
// section (odd n) and the n/2 biquads.
void butterworth(ov_biquad_design* first, ov_biquad_design biquads[4], uint32_t n, float f, float fs, int high)
{
    // One prewarped frequency serves every section, so they share the same corner.
    const double k = ov_biquad_prewarp(f, fs);
    // For even n `first` stays unset; callers must test n % 2 before reading it.
    if (n % 2) ov_biquad_design_pass1(first, k, high);
    for (uint32_t i = 0; i < n / 2; ++i) {
        double s, c2;
        pole_pair(n, i, &s, &c2);
        ov_biquad_design_pass2(&biquads[i], k, s, c2, high);
    }
}

void butterworth_sections(ov_iir_filter* filter, uint32_t n, float f, float fs, int high, const char* name)
{
    // Must precede the design: biquads[4] holds n/2 sections for n up to 9.
    check_order(name, n, OV_IIR_ORDER_MAX);
    ov_biquad_design first, biquads[4];
    butterworth(&first, biquads, n, f, fs, high);
    // Clears the sections that this order does not use. Order 0 leaves an empty filter.
    std::memset(filter, 0, sizeof *filter);
    if (n % 2) store_first(&filter->first, &first);
    for (uint32_t i = 0; i < n / 2; ++i) ov_biquad_store(&filter->biquad[i], &biquads[i]);
    filter->order = n;
}

// Multiplies the sections out, in double precision.
void butterworth_tf(ov_iir_tf* tf, uint32_t n, float f, float fs, int high, const char* name)
{
    check_order(name, n, OV_IIR_ORDER_MAX);
    ov_biquad_design first, biquads[4];
    butterworth(&first, biquads, n, f, fs, high);
    // Both products start as the polynomial 1, so the first section multiplied in comes out
    // unchanged.
    double num[OV_IIR_ORDER_MAX + 1] = {1.0}, den[OV_IIR_ORDER_MAX + 1] = {1.0};
    uint32_t degree = 0;
    if (n % 2) {
        num[1] = first.b1;
        num[0] = first.b0;
        den[1] = first.a1;
        degree = 1;
    }
    for (uint32_t i = 0; i < n / 2; ++i) {
        const double bq_num[3] = {biquads[i].b0, biquads[i].b1, biquads[i].b2};
        const double bq_den[3] = {1.0, biquads[i].a1, biquads[i].a2};
        // The products need their own arrays, because each output coefficient is summed from
        // several old ones; writing into num or den directly would destroy inputs still needed.
        // The largest degree is 1 + 4 * 2 = 9, which fills the arrays exactly.
        double pn[OV_IIR_ORDER_MAX + 1], pd[OV_IIR_ORDER_MAX + 1];
        ov_iir_multpolynomial(pn, OV_IIR_ORDER_MAX, num, degree, bq_num, 2);
        ov_iir_multpolynomial(pd, OV_IIR_ORDER_MAX, den, degree, bq_den, 2);
        degree += 2;
        std::memcpy(num, pn, sizeof(double) * (degree + 1));
        std::memcpy(den, pd, sizeof(double) * (degree + 1));
    }
    std::memset(tf, 0, sizeof *tf);
    for (uint32_t i = 0; i <= n; ++i) tf->b[i] = (float)num[i];
    // den[0] is a product of ones and so stays 1; it is left out, which shifts a_i to index i - 1.
    for (uint32_t i = 1; i <= n; ++i) tf->a[i - 1] = (float)den[i];
    tf->order = n;
}

void linkwitz_riley(ov_iir_filter* filter, uint32_t n, float f, float fs, int high, const char* name)
{
    if (n % 2)
        fatal("ERROR: %s should only be called for even order filters (%u found)\n", name, n);
    // Each biquad of the half-order filter is used twice and the record holds four, so the limit
    // is 8, not 9.
    check_order(name, n, 8);
    ov_iir_filter half;
    butterworth_sections(&half, n / 2, f, fs, high, name);
    std::memset(filter, 0, sizeof *filter);
    uint32_t out = 0;
    // An odd half order has one first-order section, whose square is a full biquad. Order 6: the
    // half is order 3, giving one squared section and one biquad stored twice, three in total.
    // Order 4 gives just one biquad stored twice.
    if ((n / 2) % 2) {
        ov_biquad_design squared;
        ov_biquad_design_square1(&squared, half.first.b0, half.first.b1, half.first.a1);
        ov_biquad_store(&filter->biquad[out++], &squared);
    }
    for (uint32_t i = 0; i < n / 4; ++i) {
        filter->biquad[out++] = half.biquad[i];
        filter->biquad[out++] = half.biquad[i];
    }
    filter->order = n;
}

void lr2_tf(ov_iir_tf* tf, float f, float fs, int high)
{
    ov_iir_tf first;
    if (high)
        ov_iir_hpbutterworthf(&first, 1, f, fs);
    else
        ov_iir_lpbutterworthf(&first, 1, f, fs);
    ov_biquad_design d;
    // a[0] holds a1, since the transfer-function form does not store a0.
    ov_biquad_design_square1(&d, first.b[0], first.b[1], first.a[0]);
    std::memset(tf, 0, sizeof *tf);
    tf->b[0] = (float)d.b0;
    tf->b[1] = (float)d.b1;
    tf->b[2] = (float)d.b2;
    tf->a[0] = (float)d.a1;
    tf->a[1] = (float)d.a2;
    tf->order = 2;
}

void shelving(ov_iir_filter* filter, uint32_t n, float f, float gain, float fs, int high, const char* name)
{
    check_order(name, n, OV_IIR_ORDER_MAX);
    std::memset(filter, 0, sizeof *filter);
    // Returns before the division by n below, leaving a cleared filter of order 0.
    if (n == 0) return;
    const double k = ov_biquad_prewarp(f, fs);
    // The n-th root of the linear gain is the share of a single order: 12 dB is a factor of 3.981,
    // so order 4 gets v = 1.413.
    const double v = std::pow(std::pow(10.0, (double)gain / 20.0), 1.0 / n);
    ov_biquad_design d;
    if (n % 2) {
        ov_biquad_design_shelf1(&d, k, v, high);
        store_first(&filter->first, &d);
    }
    for (uint32_t i = 0; i < n / 2; ++i) {
        double s, c2;
        pole_pair(n, i, &s, &c2);
        ov_biquad_design_shelf2(&d, k, v, s, c2, high);
        ov_biquad_store(&filter->biquad[i], &d);
    }
    filter->order = n;
}

}  // namespace

// ---------------------------------------------------------------------------
// Running filters

void ov_iir_filterNf(const ov_iir_filter* filter, ov_iir_state* state,
                     const float* in, float* out, int count)
{
    const uint32_t n = filter->order;
    // Checked here as well because the record can be filled without the designs, and a larger
    // order would run past the four biquads.
    if (n > OV_IIR_ORDER_MAX)
        fatal("ERROR: %s: N > OV_IIR_ORDER_MAX (%u, %d)\n", "ov_iir_filterNf", n, OV_IIR_ORDER_MAX);
    const float* src = in;
    if (n % 2) {
        ov_iir_firstorderf(&filter->first, &state->first, src, out, count);
        // The cascade then works in place on the first section's output. For even n it reads the
        // caller's input directly.
        src = out;
    }
    ov_biquad_process_cascade(filter->biquad, state->biquad, (int)(n / 2), src, out, count);
}

void ov_iir_biquadf(const ov_biquad* section, ov_biquad_state* state,
                    const float* in, float* out, int count)
{
    ov_biquad_process(section, state, in, out, count);
}

void ov_iir_firstorderf(const ov_iir_first_order* section, ov_iir_first_order_state* state,
                        const float* in, float* out, int count)
{
    const float b0 = section->b0, b1 = section->b1, a1 = section->a1;
    float x1 = state->x1, y1 = state->y1;
    int i = 0;
    // Four steps of the same recursion per round, each y feeding the next, with the leftovers done
    // singly below: 10 samples take two rounds and two single steps. The four inputs are read
    // before the outputs are stored, so in and out may coincide.
    for (; i + 4 <= count; i += 4) {
        const float xa = in[i], xb = in[i + 1], xc = in[i + 2], xd = in[i + 3];
        const float ya = b0 * xa + b1 * x1 - a1 * y1;
        const float yb = b0 * xb + b1 * xa - a1 * ya;
        const float yc = b0 * xc + b1 * xb - a1 * yb;
        const float yd = b0 * xd + b1 * xc - a1 * yc;
        out[i] = ya;
        out[i + 1] = yb;
        out[i + 2] = yc;
        out[i + 3] = yd;
        x1 = xd;
        y1 = yd;
    }
    for (; i < count; ++i) {
        const float x = in[i];
        const float y = b0 * x + b1 * x1 - a1 * y1;
        out[i] = y;
        x1 = x;
        y1 = y;
    }
    // The history goes back once at the end; with a count of 0 the state is unchanged.
    state->x1 = x1;
    state->y1 = y1;
}

float ov_iir_biquad_gainf(const ov_biquad* s, float fs, float f)
{
    const float two_pi = 6.2831853f;
    const float w = two_pi * f / fs;
    const float c1 = std::cos(w), c2 = std::cos(2.0f * w);
    const float s1 = std::sin(w), s2 = std::sin(2.0f * w);
    // Evaluates the section at z^-1 = cos w - j sin w, hence the minus signs on the imaginary
    // parts. At 0 Hz the result reduces to |b0 + b1 + b2| / |1 + a1 + a2|.
    const float nr = s->b0 + s->b1 * c1 + s->b2 * c2, ni = -(s->b1 * s1 + s->b2 * s2);
    const float dr = 1.0f + s->a1 * c1 + s->a2 * c2, di = -(s->a1 * s1 + s->a2 * s2);
    return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
}

// ---------------------------------------------------------------------------
// Whole-filter designs

void ov_iir_hpbutterworth_sectionsf(ov_iir_filter* filter, uint32_t n, float f, float fs)
{
    // In this and the following wrappers the string serves the fatal message alone, so it should
    // name the public function the caller used.
    butterworth_sections(filter, n, f, fs, HIGH, "ov_iir_hpbutterworth_sectionsf");
}

void ov_iir_lpbutterworth_sectionsf(ov_iir_filter* filter, uint32_t n, float f, float fs)
{
    butterworth_sections(filter, n, f, fs, LOW, "ov_iir_lpbutterworth_sectionsf");
}

void ov_iir_hpbutterworthf(ov_iir_tf* tf, uint32_t n, float f, float fs)
{
    butterworth_tf(tf, n, f, fs, HIGH, "ov_iir_hpbutterworthf");
}

void ov_iir_lpbutterworthf(ov_iir_tf* tf, uint32_t n, float f, float fs)
{
    butterworth_tf(tf, n, f, fs, LOW, "ov_iir_lpbutterworthf");
}

void ov_iir_hplinkrileyf(ov_iir_filter* filter, uint32_t n, float f, float fs)
{
    linkwitz_riley(filter, n, f, fs, HIGH, "ov_iir_hplinkrileyf");
}

void ov_iir_lplinkrileyf(ov_iir_filter* filter, uint32_t n, float f, float fs)
{
    linkwitz_riley(filter, n, f, fs, LOW, "ov_iir_lplinkrileyf");
}

void ov_iir_hplr2f(ov_iir_tf* tf, float f, float fs) { lr2_tf(tf, f, fs, HIGH); }
void ov_iir_lplr2f(ov_iir_tf* tf, float f, float fs) { lr2_tf(tf, f, fs, LOW); }

void ov_iir_highshelvingNf(ov_iir_filter* filter, uint32_t n, float f, float gain, float fs)
{
    shelving(filter, n, f, gain, fs, HIGH, "ov_iir_highshelvingNf");
}

void ov_iir_lowshelvingNf(ov_iir_filter* filter, uint32_t n, float f, float gain, float fs)
{
    shelving(filter, n, f, gain, fs, LOW, "ov_iir_lowshelvingNf");
}

// ---------------------------------------------------------------------------
// Helpers

void ov_iir_multpolynomial(double* out, uint32_t out_degree, const double* x, uint32_t x_degree,
                           const double* y, uint32_t y_degree)
{
    // out must not overlap x or y, and entries above x_degree + y_degree are left unwritten.
    if (out_degree < x_degree + y_degree)
        fatal("ERROR: %s: Invalid size\n", "ov_iir_multpolynomial");
    for (uint32_t i = 0; i <= x_degree + y_degree; ++i) {
        // The bounds keep j within x and i - j within y, and the comparison avoids wrapping the
        // unsigned difference. With degrees 1 and 2, i = 2 sums x[0] y[2] + x[1] y[1], and i = 3
        // has just x[1] y[2].
        const uint32_t lo = i > y_degree ? i - y_degree : 0;
        const uint32_t hi = i < x_degree ? i : x_degree;
        double sum = 0.0;
        for (uint32_t j = lo; j <= hi; ++j) sum += x[j] * y[i - j];
        out[i] = sum;
    }
}

int ov_iir_tf_flattenf(float* coefficients, const ov_iir_tf* tf)
{
    const uint32_t n = tf->order;
    if (n < 1 || n > 3) return 1;
    for (uint32_t i = 0; i <= n; ++i) *coefficients++ = tf->b[i];
    for (uint32_t i = 0; i < n; ++i) *coefficients++ = tf->a[i];
    return 0;
}

// ---------------------------------------------------------------------------
// Single-precision section designs

namespace {

const float PI_F = 3.14159265f;
// The square root of 2 is 1/Q of a second-order Butterworth; it is the damping factor in the
// passes and shelvings below.
const float R2 = 1.4142135f;

// Limiting f to below half the rate keeps the tangent away from its pole. A quarter of the rate,
// 12000 Hz at 48000 Hz, gives k = 1.
float prewarp_f(float f, float fs) { return std::tan(PI_F * ov_biquad_limit_freq(f, fs) / fs); }

}  // namespace

void ov_iir_lowpassf(ov_biquad* s, float f, float fs)
{
    const float k = prewarp_f(f, fs), kk = k * k;
    // n scales the leading denominator coefficient to 1. For k = 1, n is 0.2929, which gives b =
    // 0.2929, 0.5858, 0.2929 with a1 = 0 and a2 = 0.1716. The gain at 0 Hz is 4 n kk / (4 n kk) =
    // 1.
    const float n = 1.0f / (1.0f + R2 * k + kk);
    ov_biquad_set(s, n * kk, 2.0f * n * kk, n * kk, 2.0f * n * (kk - 1.0f), (1.0f - R2 * k + kk) * n);
}

void ov_iir_highpassf(ov_biquad* s, float f, float fs)
{
    const float k = prewarp_f(f, fs), kk = k * k;
    // The denominator is that of the low pass; the numerator n (1 - z^-1)^2 blocks 0 Hz and gives
    // gain 1 at half the rate.
    const float n = 1.0f / (1.0f + R2 * k + kk);
    ov_biquad_set(s, n, -2.0f * n, n, 2.0f * n * (kk - 1.0f), (1.0f - R2 * k + kk) * n);
}

// The first-order passes carry the common factor (1 + z^-1) top and bottom.
void ov_iir_lp1f(ov_biquad* s, float f, float fs)
{
    const float k = prewarp_f(f, fs);
    // The first-order denominator is (k + 1) + (k - 1) z^-1. Multiplied by the common factor its
    // middle term becomes (k + 1) + (k - 1) = 2k, which is where a1 comes from.
    const float n = 1.0f / (k + 1.0f);
    ov_biquad_set(s, n * k, 2.0f * n * k, n * k, 2.0f * n * k, (k - 1.0f) * n);
}

void ov_iir_hp1f(ov_biquad* s, float f, float fs)
{
    const float k = prewarp_f(f, fs);
    const float n = 1.0f / (k + 1.0f);
    // (1 - z^-1)(1 + z^-1) = 1 - z^-2, so b1 vanishes.
    ov_biquad_set(s, n, 0.0f, -n, 2.0f * n * k, (k - 1.0f) * n);
}

void ov_iir_ap1f(ov_biquad* s, float f, float fs)
{
    const float k = prewarp_f(f, fs);
    // The numerator c + z^-1 mirrors the denominator 1 + c z^-1, so the magnitude is 1 at every
    // frequency. For k = 1, c is 0 and the section is a plain one-sample delay.
    const float c = (k - 1.0f) / (k + 1.0f);
    ov_biquad_set(s, c, 1.0f, 0.0f, c, 0.0f);
}

void ov_iir_allpassf(ov_biquad* s, float f, float q, float fs)
{
    // Limited once and used for both the bandwidth and the centre, so the two refer to the same
    // frequency.
    const float fl = ov_biquad_limit_freq(f, fs);
    const float kb = ov_biquad_allpass_bandwidth(fl, q, fs);
    const float c = (kb - 1.0f) / (kb + 1.0f);
    const float d = -std::cos(2.0f * PI_F * fl / fs);
    // b0 equals a2, b1 equals a1 and b2 is 1: the mirrored coefficients give magnitude 1, leaving
    // just the phase to change.
    ov_biquad_set(s, -c, d * (1.0f - c), 1.0f, d * (1.0f - c), -c);
}

void ov_iir_bellf(ov_biquad* s, float f, float gain, float q, float fs)
{
    if (gain == 0.0f) {
        ov_biquad_unity(s);
        return;
    }
    const float k = prewarp_f(f, fs), kk = k * k;
    // Taken from the absolute gain, so a is at least 1; the sign decides below whether it widens
    // the numerator or the denominator. A cut is therefore the exact inverse of the boost of the
    // same size.
    const float a = std::pow(10.0f, std::fabs(gain) * 0.05f);
    // The gain at f is bz / bp. With q = 2, +6 dB gives 0.998 / 0.5 = 1.995, and -6 dB swaps the
    // two for 0.501.
    const float bz = gain > 0.0f ? a / q : 1.0f / q;
    const float bp = gain > 0.0f ? 1.0f / q : a / q;
    const float n = 1.0f / (1.0f + bp * k + kk);
    // The damping terms do not enter the middle coefficient, so b1 and a1 are the same value.
    const float b1 = 2.0f * (kk - 1.0f) * n;
    ov_biquad_set(s, (1.0f + bz * k + kk) * n, b1, (1.0f - bz * k + kk) * n, b1, (1.0f - bp * k + kk) * n);
}

void ov_iir_bandpassf(ov_biquad* s, float f, float gain, float q, float fs)
{
    const float k = prewarp_f(f, fs), kk = k * k;
    // The sign of the gain is kept here, and 0 dB gives a band pass of peak 1, not a pass-through.
    const float a = std::pow(10.0f, gain * 0.05f);
    const float n = 1.0f / (1.0f + k / q + kk);
    // The bracket equals n k / q, so b0 is a n k / q. With b1 = 0 and b2 = -b0, 0 Hz and half the
    // rate are blocked.
    const float b0 = a * ((1.0f + 2.0f * k / q + kk) * n - 1.0f);
    ov_biquad_set(s, b0, 0.0f, -b0, 2.0f * n * (kk - 1.0f), (1.0f - k / q + kk) * n);
}

void ov_iir_lowshelvingf(ov_biquad* s, float f, float gain, float fs)
{
    if (gain == 0.0f) {
        ov_biquad_unity(s);
        return;
    }
    const float k = prewarp_f(f, fs), kk = k * k;
    const float a = std::pow(10.0f, std::fabs(gain) * 0.05f);
    // The square root of 2a, the damping of the polynomial that carries the gain.
    const float r2a = std::sqrt(a) * R2;
    // For a boost the numerator carries a, and the gain at 0 Hz is 4 a kk / (4 kk) = a. At half
    // the rate it is 1. The cut below swaps numerator and denominator, so n must then normalise
    // the polynomial with a.
    if (gain > 0.0f) {
        const float n = 1.0f / (1.0f + R2 * k + kk);
        ov_biquad_set(s, (1.0f + r2a * k + a * kk) * n, 2.0f * (a * kk - 1.0f) * n, (1.0f - r2a * k + a * kk) * n,
            2.0f * (kk - 1.0f) * n, (1.0f - R2 * k + kk) * n);
    } else {
        const float n = 1.0f / (1.0f + r2a * k + a * kk);
        ov_biquad_set(s, (1.0f + R2 * k + kk) * n, 2.0f * (kk - 1.0f) * n, (1.0f - R2 * k + kk) * n,
            2.0f * (a * kk - 1.0f) * n, (1.0f - r2a * k + a * kk) * n);
    }
}

void ov_iir_highshelvingf(ov_biquad* s, float f, float gain, float fs)
{
    if (gain == 0.0f) {
        ov_biquad_unity(s);
        return;
    }
    const float k = prewarp_f(f, fs), kk = k * k;
    const float a = std::pow(10.0f, std::fabs(gain) * 0.05f);
    const float r2a = std::sqrt(a) * R2;
    // Here a stands on the constant term instead of on kk, which moves the gain to half the rate
    // and leaves 1 at 0 Hz.
    if (gain > 0.0f) {
        const float n = 1.0f / (1.0f + R2 * k + kk);
        ov_biquad_set(s, (a + r2a * k + kk) * n, 2.0f * (kk - a) * n, (a - r2a * k + kk) * n,
            2.0f * (kk - 1.0f) * n, (1.0f - R2 * k + kk) * n);
    } else {
        const float m = 1.0f / (a + r2a * k + kk);
        // The denominator of the cut is written divided by a: q is r2a k / a, and n is therefore a
        // times m. The numerator scaled by m and the feedback terms scaled by n still belong to
        // one common leading coefficient, so change both together.
        const float q = R2 * k / std::sqrt(a);
        const float n = 1.0f / (1.0f + q + kk / a);
        ov_biquad_set(s, (1.0f + R2 * k + kk) * m, 2.0f * (kk - 1.0f) * m, (1.0f - R2 * k + kk) * m,
            2.0f * (kk / a - 1.0f) * n, (1.0f - q + kk / a) * n);
    }
}

// The first-order shelvings carry the common factor (1 + z^-1) top and bottom.
void ov_iir_ls1f(ov_biquad* s, float f, float gain, float fs)
{
    if (gain == 0.0f) {
        ov_biquad_unity(s);
        return;
    }
    // The tangent of the complementary angle makes d equal to 1/k.
    const float d = std::tan(PI_F / 2.0f - PI_F * ov_biquad_limit_freq(f, fs) / fs);
    const float a = std::pow(10.0f, std::fabs(gain) * 0.05f);
    // Before the common factor the boost is ((a + d) + (a - d) z^-1) / ((1 + d) + (1 - d) z^-1).
    // In the middle terms d cancels, leaving 2a and 2, whose ratio is the gain a at 0 Hz. The cut
    // is the inverse.
    if (gain > 0.0f) {
        const float n = 1.0f / (d + 1.0f);
        ov_biquad_set(s, (a + d) * n, 2.0f * a * n, (a - d) * n, 2.0f * n, (1.0f - d) * n);
    } else {
        const float n = 1.0f / (a + d);
        ov_biquad_set(s, (d + 1.0f) * n, 2.0f * n, (1.0f - d) * n, 2.0f * a * n, (a - d) * n);
    }
}

void ov_iir_hs1f(ov_biquad* s, float f, float gain, float fs)
{
    if (gain == 0.0f) {
        ov_biquad_unity(s);
        return;
    }
    const float d = std::tan(PI_F / 2.0f - PI_F * ov_biquad_limit_freq(f, fs) / fs);
    const float a = std::pow(10.0f, std::fabs(gain) * 0.05f);
    // With a on d instead of on the constant, the gain at half the rate is e / d = a, while both
    // middle terms stay 2 and 0 Hz keeps gain 1.
    const float e = a * d;
    if (gain > 0.0f) {
        const float n = 1.0f / (d + 1.0f);
        ov_biquad_set(s, (e + 1.0f) * n, 2.0f * n, (1.0f - e) * n, 2.0f * n, (1.0f - d) * n);
    } else {
        const float n = 1.0f / (e + 1.0f);
        ov_biquad_set(s, (d + 1.0f) * n, 2.0f * n, (1.0f - d) * n, 2.0f * n, (1.0f - e) * n);
    }
}
