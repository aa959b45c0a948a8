// Biquad sections: designs in double precision, filtering in single precision.
#include "common/ov_biquad.h"

#include "common/ov_eq_type.h"

#include <cmath>

// ---------------------------------------------------------------------------
// Block filtering

namespace {

// Coefficients normalised so that the factor of the current output is 1. Filter loops work on a
// local copy, so the compiler need not reload them after a write to the output buffer.
struct coefs {
    float b0, b1, b2, a1, a2;
};

inline float tick(const coefs& c, float x, float x1, float x2, float y1, float y2)
{
    return c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
}

// Direct form I over count samples spaced step floats apart, four per loop
// step with the state in locals; inputs are read before their outputs are
// written, so in and out may be the same buffer.
inline void run(const ov_biquad* section, ov_biquad_state* state,
                const float* in, float* out, int count, int step)
{
    const coefs c = {section->b0, section->b1, section->b2, section->a1, section->a2};
    float x1 = state->x1, x2 = state->x2, y1 = state->y1, y2 = state->y2;
    int n = 0;
    // A count of 10 takes two of these steps, for samples 0 to 7, and leaves samples 8 and 9 to
    // the loop below; a count under 4 goes there entirely.
    for (; n + 4 <= count; n += 4) {
        // The product is formed in long, so where long is 64 bits a large count times a wide step
        // does not overflow an int.
        const long i0 = (long)n * step, i1 = i0 + step, i2 = i1 + step, i3 = i2 + step;
        const float xa = in[i0], xb = in[i1], xc = in[i2], xd = in[i3];
        const float ya = tick(c, xa, x1, x2, y1, y2);
        // Samples b to d take their history from the locals of this step: b sees xa and ya as one
        // sample old, and by d nothing from the previous step is needed.
        const float yb = tick(c, xb, xa, x1, ya, y1);
        const float yc = tick(c, xc, xb, xa, yb, ya);
        const float yd = tick(c, xd, xc, xb, yc, yb);
        out[i0] = ya;
        out[i1] = yb;
        out[i2] = yc;
        out[i3] = yd;
        // Only the last two inputs and outputs survive as memory, so samples a and b can be
        // dropped.
        x2 = xc;
        x1 = xd;
        y2 = yc;
        y1 = yd;
    }
    for (; n < count; ++n) {
        const long i = (long)n * step;
        const float x = in[i];
        const float y = tick(c, x, x1, x2, y1, y2);
        out[i] = y;
        // The older value moves first; the other order would lose x1 and leave both memories
        // holding the current sample.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
    // The state is written back once, after the last sample, so consecutive blocks join as if they
    // were one. A count of 0 stores it unchanged.
    state->x1 = x1;
    state->x2 = x2;
    state->y1 = y1;
    state->y2 = y2;
}

// K sections in series, each sample through all of them before the next; the
// states stay in registers.
template <int K>
void cascade(const ov_biquad* sections, ov_biquad_state* states, const float* in, float* out, int count)
{
    coefs c[K];
    float x1[K], x2[K], y1[K], y2[K];
    for (int k = 0; k < K; ++k) {
        c[k] = {sections[k].b0, sections[k].b1, sections[k].b2, sections[k].a1, sections[k].a2};
        x1[k] = states[k].x1;
        x2[k] = states[k].x2;
        y1[k] = states[k].y1;
        y2[k] = states[k].y2;
    }
    for (int n = 0; n < count; ++n) {
        // The input is read before out[n] is written, so the cascade too may run in place.
        float x = in[n];
        for (int k = 0; k < K; ++k) {
            const float y = tick(c[k], x, x1[k], x2[k], y1[k], y2[k]);
            x2[k] = x1[k];
            x1[k] = x;
            y2[k] = y1[k];
            y1[k] = y;
            // The output of section k is the input of section k + 1, within the same sample; the
            // sections add no delay of their own.
            x = y;
        }
        out[n] = x;
    }
    for (int k = 0; k < K; ++k) states[k] = {x1[k], x2[k], y1[k], y2[k]};
}

}  // namespace

// Splits a chain of sections into groups and runs the whole block through one group before the
// next. Since the sections are linear and keep separate states, grouping gives the same chain as
// one long pass. With no sections nothing is written to out.
void ov_biquad_process_cascade(const ov_biquad* sections, ov_biquad_state* states, int count_sections,
                               const float* in, float* out, int count)
{
    // Three at a time: enough to keep the units busy, few enough for the registers.
    for (int k = 0; k < count_sections; k += 3) {
        // Only the first group reads the caller's input; later ones filter in place what the group
        // before left in out. Five sections run as three from in to out, then two from out to out.
        const float* src = k == 0 ? in : out;
        switch (count_sections - k) {
        case 1: cascade<1>(sections + k, states + k, src, out, count); break;
        case 2: cascade<2>(sections + k, states + k, src, out, count); break;
        // Three or more remain: take three and let the loop come back for the rest.
        default: cascade<3>(sections + k, states + k, src, out, count); break;
        }
    }
}

void ov_biquad_process(const ov_biquad* section, ov_biquad_state* state,
                       const float* in, float* out, int count)
{
    run(section, state, in, out, count, 1);
}

// For samples of one channel in an interleaved buffer, or similar layouts: step counts floats,
// applies to in and out alike, and the samples between are left alone.
void ov_biquad_process_stride(const ov_biquad* section, ov_biquad_state* state,
                              const float* in, float* out, int count, int step)
{
    run(section, state, in, out, count, step);
}

// Crossfades between the dry input and the section. The mix scales what enters the filter rather
// than what leaves it, so after a fade-out the filter's tail rings down instead of being cut. The
// mix is carried between calls through the pointer, so a fade can span several blocks.
void ov_biquad_process_fade(const ov_biquad* section, ov_biquad_state* state,
                            float target, float* mix, float ramp,
                            const float* in, float* out, int count)
{
    // Faded out, at rest and staying so, the section passes its input as it
    // is (u is 0, so y stays 0) and its memory stays 0: the loop is skipped.
    if (*mix == 0.0f && target == 0.0f && state->x1 == 0.0f && state->x2 == 0.0f && state->y1 == 0.0f &&
        state->y2 == 0.0f) {
        // In place there is nothing to copy.
        if (out != in)
            for (int n = 0; n < count; ++n)
                out[n] = in[n];
        return;
    }
    const coefs c = {section->b0, section->b1, section->b2, section->a1, section->a2};
    float x1 = state->x1, x2 = state->x2, y1 = state->y1, y2 = state->y2;
    float m = *mix;
    // The mix moves by a fixed share of the remaining distance per sample: m + ramp * (target -
    // m), rearranged. From 0 towards 1 with ramp 0.25 it goes 0, 0.25, 0.4375.
    const float keep = 1.0f - ramp, pull = ramp * target;
    for (int n = 0; n < count; ++n) {
        const float x = in[n];
        const float u = m * x;
        const float y = tick(c, u, x1, x2, y1, y2);
        // At m = 1 this is the plain section; at m = 0 it is the input plus whatever still rings
        // in the filter.
        out[n] = (1.0f - m) * x + y;
        x2 = x1;
        // The memory holds the scaled input u, not x, because that is what the section was fed;
        // storing x would make the output jump while fading.
        x1 = u;
        y2 = y1;
        y1 = y;
        m = keep * m + pull;
    }
    *mix = m;
    state->x1 = x1;
    state->x2 = x2;
    state->y1 = y1;
    state->y2 = y2;
}

// ---------------------------------------------------------------------------
// Building blocks

float ov_biquad_limit_freq(float f, float fs)
{
    const float limit = OV_BIQUAD_FMAX_RATIO * fs;
    // A NaN frequency fails the comparison and comes out as the limit. There is no lower bound: a
    // zero or negative frequency passes through.
    return f < limit ? f : limit;
}

// Gives the tangent of half the band's angle, the band being f / q wide. For f = 1000, q = 1 and
// fs = 48000 the angle is 0.0654 and the result about 0.0655. q must be positive.
float ov_biquad_allpass_bandwidth(float f, float q, float fs)
{
    const float qfs = q * fs;
    float x = (float)(M_PI * (double)f / (double)qfs);
    // A band wider than half the rate would put tan past pi/2 and the poles
    // outside the unit circle.
    const float top = (float)(M_PI * (double)OV_BIQUAD_FMAX_RATIO);
    if (x > top) x = top;
    return std::tan(x);
}

// Maps a frequency to the bilinear transform's analogue scale, so that a design's corner lands
// exactly on f. A quarter of the rate gives tan(pi / 4) = 1; 1000 Hz at 48000 gives about 0.0655.
// The low-frequency designs divide by this value, so f must be above zero.
double ov_biquad_prewarp(float f, float fs)
{
    return std::tan(M_PI * (double)ov_biquad_limit_freq(f, fs) / (double)fs);
}

// Second-order pass from a pole pair with damping s, where s * s + c2 = 1. With that, the
// denominator (w + s)^2 + c2 is w^2 + 2sw + 1. A negative c2, for s above 1, still works and means
// two real poles.
void ov_biquad_design_pass2(ov_biquad_design* d, double k, double s, double c2, int high)
{
    if (high) {
        const double n = 1.0 / ((s + k) * (s + k) + c2);
        d->b0 = n;
        d->b1 = -2.0 * n;
        d->b2 = n;
        d->a1 = 2.0 * n * ((k - s) * (s + k) - c2);
        d->a2 = n * ((k - s) * (k - s) + c2);
    } else {
        // The low pass works with 1 / k. For k = 1, s = 0.7071 and c2 = 0.5, n is 0.2929, a1 is 0
        // and a2 is 0.1716; the b's sum to 1.1716, as does 1 + a1 + a2, so the gain at 0 Hz is 1.
        const double w = 1.0 / k;
        const double n = 1.0 / ((w + s) * (w + s) + c2);
        d->b0 = n;
        d->b1 = 2.0 * n;
        d->b2 = n;
        d->a1 = 2.0 * n * ((s - w) * (w + s) + c2);
        d->a2 = n * ((s - w) * (s - w) + c2);
    }
}

// First-order counterpart, with gain 1 in the pass band. At k = 1 the low pass becomes the mean of
// two neighbouring samples (b0 = b1 = 0.5, a1 = 0) and the high pass half their difference.
void ov_biquad_design_pass1(ov_biquad_design* d, double k, int high)
{
    if (high) {
        const double n = 1.0 / (k + 1.0);
        d->b0 = n;
        d->b1 = -n;
        d->a1 = (k - 1.0) * n;
    } else {
        const double w = 1.0 / k;
        const double n = 1.0 / (w + 1.0);
        d->b0 = n;
        d->b1 = n;
        d->a1 = (1.0 - w) * n;
    }
    // The unused second-order terms are cleared because the caller's design starts uninitialised
    // and all five values are stored.
    d->b2 = 0.0;
    d->a2 = 0.0;
}

// Second-order shelf whose raised or lowered side has gain v * v and whose other side has gain 1.
// The caller therefore passes a root of the wanted gain, not the gain itself. s and c2 describe
// the pole pair as in the pass design.
void ov_biquad_design_shelf2(ov_biquad_design* d, double k, double v, double s, double c2, int high)
{
    const double sv = s * v, c2v = c2 * v * v;
    if (high) {
        // For a cut the corner moves by v, which puts the zeros where a boost of the same size has
        // its poles. A cut and the matching boost then cancel exactly, up to rounding.
        if (v < 1.0) k *= v;
        const double n = 1.0 / ((s + k) * (s + k) + c2);
        d->a1 = 2.0 * n * ((k - s) * (s + k) - c2);
        d->a2 = n * ((k - s) * (k - s) + c2);
        d->b0 = n * ((sv + k) * (sv + k) + c2v);
        d->b1 = 2.0 * n * ((k - sv) * (sv + k) - c2v);
        d->b2 = n * ((k - sv) * (k - sv) + c2v);
    } else {
        // A low shelf's corner moves the other way, hence the division; the cancellation with the
        // matching boost is the same.
        if (v < 1.0) k /= v;
        const double w = 1.0 / k;
        const double n = 1.0 / ((w + s) * (w + s) + c2);
        d->a1 = 2.0 * n * ((s - w) * (w + s) + c2);
        d->a2 = n * ((s - w) * (s - w) + c2);
        d->b0 = n * ((w + sv) * (w + sv) + c2v);
        d->b1 = 2.0 * n * ((sv - w) * (w + sv) + c2v);
        d->b2 = n * ((sv - w) * (sv - w) + c2v);
    }
}

// First-order shelf: the shelf side has gain v here, not v * v, since there is one pole and one
// zero. The corner shift for cuts serves the same symmetry as in the second-order form.
void ov_biquad_design_shelf1(ov_biquad_design* d, double k, double v, int high)
{
    if (high) {
        if (v < 1.0) k *= v;
        const double n = 1.0 / (k + 1.0);
        d->b0 = (k + v) * n;
        d->b1 = (k - v) * n;
        d->a1 = (k - 1.0) * n;
    } else {
        if (v < 1.0) k /= v;
        const double w = 1.0 / k;
        const double n = 1.0 / (w + 1.0);
        d->b0 = (w + v) * n;
        d->b1 = (v - w) * n;
        d->a1 = (1.0 - w) * n;
    }
    d->b2 = 0.0;
    d->a2 = 0.0;
}

// Squares a first-order section into one biquad: (b0 + b1 z^-1)^2 over (1 + a1 z^-1)^2. A
// first-order pass is 3 dB down at its corner, so the square is 6 dB down there.
void ov_biquad_design_square1(ov_biquad_design* d, double b0, double b1, double a1)
{
    d->b0 = b0 * b0;
    d->b1 = 2.0 * b0 * b1;
    d->b2 = b1 * b1;
    d->a1 = 2.0 * a1;
    d->a2 = a1 * a1;
}

// The one place where a design is rounded to float. At low frequencies a1 is close to -2 and a2 to
// 1, so rounding any earlier would distort small differences that set the response.
void ov_biquad_store(ov_biquad* section, const ov_biquad_design* d)
{
    section->b0 = (float)d->b0;
    section->b1 = (float)d->b1;
    section->b2 = (float)d->b2;
    section->a1 = (float)d->a1;
    section->a2 = (float)d->a2;
}

// ---------------------------------------------------------------------------
// Designs

namespace {

// Values of the high argument of the designs, which test it as true or false.
enum { LOW = 0, HIGH = 1 };

// Pole angles of the fixed shapes.
const double THETA_2 = M_PI / 4;     // second order
const double THETA_3 = M_PI / 6;     // second section of third order
// sin(theta) is a section's damping: 0.383 here and 0.924 for the other. Alone the first peaks
// near the corner and the second sags; in series they give the flat fourth-order response.
const double THETA_4A = M_PI / 8;    // fourth order, first section
const double THETA_4B = 3 * M_PI / 8;  // fourth order, second section

// Offsets of the effective Q of the Q shapes.
const float QOFFSET_PASS = 0.71f;
// So low an offset lets the damping reach 1 / (2 * 0.05) = 10, unlike the pass offset, which keeps
// it below about 0.704.
const float QOFFSET_SHELF = 0.05f;

// Q' = max(offset, (Q - 0.2) / 7 + offset), in single-precision steps.
float effective_q(float q, float offset)
{
    // Q = 1 with offset 0.71 gives 0.8 / 7 + 0.71 = 0.824. At Q = 0.2 and below the result is the
    // offset, so the division in q_poles has a positive divisor.
    float t = (float)(q - 0.2);
    t = t / 7.0f;
    const float qe = t + offset;
    return qe < offset ? offset : qe;
}

// Pole pair of a Q shape: zeta = 1 / (2 Q'), c2 = 1 - zeta^2.
void q_poles(float q, float offset, double* s, double* c2)
{
    // The sine and the square root multiply to 1 apart from rounding, leaving 1 / (2 Q'). For
    // shelves it passes 1 when Q' falls below 0.5, that is for Q below 3.35, and c2 turns
    // negative.
    const double zeta = std::sin(M_PI / 4) * (1.0 / (2.0 * (double)effective_q(q, offset))) * std::sqrt(2.0);
    *s = zeta;
    *c2 = zeta <= 1.0 ? (1.0 - zeta * zeta) : -(zeta * zeta - 1.0);
}

// Turns dB into an amplitude factor and takes its p-th power, the share one section carries. For
// 20 dB the factor is 10, and p = 1/2 gives 3.162, whose square in a second-order shelf is 10
// again.
double shelf_root(float gain, double p)
{
    return std::pow(std::pow(10.0, (double)gain * 0.05), p);
}

// The shapes with a fixed angle: sine and cosine of theta supply the damping and its complement,
// so their squares add up to 1 as the design requires.
void pass2(ov_biquad* section, float f, float fs, double theta, int high)
{
    ov_biquad_design d;
    const double c = std::cos(theta);
    ov_biquad_design_pass2(&d, ov_biquad_prewarp(f, fs), std::sin(theta), c * c, high);
    ov_biquad_store(section, &d);
}

void pass2q(ov_biquad* section, float f, float q, float fs, int high)
{
    ov_biquad_design d;
    double s, c2;
    q_poles(q, QOFFSET_PASS, &s, &c2);
    ov_biquad_design_pass2(&d, ov_biquad_prewarp(f, fs), s, c2, high);
    ov_biquad_store(section, &d);
}

void pass1(ov_biquad* section, float f, float fs, int high)
{
    ov_biquad_design d;
    ov_biquad_design_pass1(&d, ov_biquad_prewarp(f, fs), high);
    ov_biquad_store(section, &d);
}

// Two identical first-order passes in one section, which is why a single biquad is enough for this
// shape.
void lr2(ov_biquad* section, float f, float fs, int high)
{
    ov_biquad_design p, d;
    ov_biquad_design_pass1(&p, ov_biquad_prewarp(f, fs), high);
    ov_biquad_design_square1(&d, p.b0, p.b1, p.a1);
    ov_biquad_store(section, &d);
}

// p must match the number of sections the full shelf uses, because this section contributes the
// gain to the power 2p.
void shelf2(ov_biquad* section, float f, float gain, float fs, double p, double theta, int high)
{
    ov_biquad_design d;
    const double c = std::cos(theta);
    ov_biquad_design_shelf2(&d, ov_biquad_prewarp(f, fs), shelf_root(gain, p), std::sin(theta), c * c, high);
    ov_biquad_store(section, &d);
}

void shelf2q(ov_biquad* section, float f, float gain, float q, float fs, int high)
{
    ov_biquad_design d;
    double s, c2;
    q_poles(q, QOFFSET_SHELF, &s, &c2);
    ov_biquad_design_shelf2(&d, ov_biquad_prewarp(f, fs), shelf_root(gain, 0.5), s, c2, high);
    ov_biquad_store(section, &d);
}

void shelf1(ov_biquad* section, float f, float gain, float fs, double p, int high)
{
    ov_biquad_design d;
    ov_biquad_design_shelf1(&d, ov_biquad_prewarp(f, fs), shelf_root(gain, p), high);
    ov_biquad_store(section, &d);
}

}  // namespace

// The plain, b and c forms give identical coefficients, for low pass and high pass alike; in
// series they repeat the same section.
void ov_biquad_lowpass(ov_biquad* s, float f, float fs) { pass2(s, f, fs, THETA_2, LOW); }
void ov_biquad_lowpass_b(ov_biquad* s, float f, float fs) { pass2(s, f, fs, THETA_2, LOW); }
void ov_biquad_lowpass_c(ov_biquad* s, float f, float fs) { pass2(s, f, fs, THETA_2, LOW); }
void ov_biquad_highpass(ov_biquad* s, float f, float fs) { pass2(s, f, fs, THETA_2, HIGH); }
void ov_biquad_highpass_b(ov_biquad* s, float f, float fs) { pass2(s, f, fs, THETA_2, HIGH); }
void ov_biquad_highpass_c(ov_biquad* s, float f, float fs) { pass2(s, f, fs, THETA_2, HIGH); }

void ov_biquad_lp1(ov_biquad* s, float f, float fs) { pass1(s, f, fs, LOW); }
void ov_biquad_hp1(ov_biquad* s, float f, float fs) { pass1(s, f, fs, HIGH); }
// The first-order part of the third-order pass. It matches the lp1 design and needs the 3b section
// in series for the full slope.
void ov_biquad_lp3a(ov_biquad* s, float f, float fs) { pass1(s, f, fs, LOW); }
void ov_biquad_hp3a(ov_biquad* s, float f, float fs) { pass1(s, f, fs, HIGH); }

void ov_biquad_lp3b(ov_biquad* s, float f, float fs) { pass2(s, f, fs, THETA_3, LOW); }
void ov_biquad_lp4a(ov_biquad* s, float f, float fs) { pass2(s, f, fs, THETA_4A, LOW); }
void ov_biquad_lp4b(ov_biquad* s, float f, float fs) { pass2(s, f, fs, THETA_4B, LOW); }
void ov_biquad_hp3b(ov_biquad* s, float f, float fs) { pass2(s, f, fs, THETA_3, HIGH); }
void ov_biquad_hp4a(ov_biquad* s, float f, float fs) { pass2(s, f, fs, THETA_4A, HIGH); }
void ov_biquad_hp4b(ov_biquad* s, float f, float fs) { pass2(s, f, fs, THETA_4B, HIGH); }

void ov_biquad_lplr2(ov_biquad* s, float f, float fs) { lr2(s, f, fs, LOW); }
void ov_biquad_hplr2(ov_biquad* s, float f, float fs) { lr2(s, f, fs, HIGH); }

void ov_biquad_set(ov_biquad* section, float b0, float b1, float b2, float a1, float a2)
{
    section->b0 = b0;
    section->b1 = b1;
    section->b2 = b2;
    section->a1 = a1;
    section->a2 = a2;
}

// Numerator and denominator mirror each other, so the magnitude is 1 at all frequencies and the
// phase passes 90 degrees at f. At a quarter of the rate c is 0 and the section is a one-sample
// delay.
void ov_biquad_ap1(ov_biquad* section, float f, float fs)
{
    const double k = ov_biquad_prewarp(f, fs);
    const double c = (k - 1.0) / (k + 1.0);
    ov_biquad_set(section, (float)c, 1.0f, 0.0f, (float)c, 0.0f);
}

// The exponents of a set add up to the full gain. Third order: 1/3 from the first-order section
// and 2 * 1/3 from the second. Fourth order: 2 * 1/4 from both. Using one section of a set alone
// gives just its part of the gain.
void ov_biquad_lowshelving(ov_biquad* s, float f, float g, float fs) { shelf2(s, f, g, fs, 1.0 / 2, THETA_2, LOW); }
void ov_biquad_highshelving(ov_biquad* s, float f, float g, float fs) { shelf2(s, f, g, fs, 1.0 / 2, THETA_2, HIGH); }
void ov_biquad_ls1(ov_biquad* s, float f, float g, float fs) { shelf1(s, f, g, fs, 1.0, LOW); }
void ov_biquad_ls3a(ov_biquad* s, float f, float g, float fs) { shelf1(s, f, g, fs, 1.0 / 3, LOW); }
void ov_biquad_ls3b(ov_biquad* s, float f, float g, float fs) { shelf2(s, f, g, fs, 1.0 / 3, THETA_3, LOW); }
void ov_biquad_ls4a(ov_biquad* s, float f, float g, float fs) { shelf2(s, f, g, fs, 1.0 / 4, THETA_4A, LOW); }
void ov_biquad_ls4b(ov_biquad* s, float f, float g, float fs) { shelf2(s, f, g, fs, 1.0 / 4, THETA_4B, LOW); }
void ov_biquad_hs1(ov_biquad* s, float f, float g, float fs) { shelf1(s, f, g, fs, 1.0, HIGH); }
void ov_biquad_hs3a(ov_biquad* s, float f, float g, float fs) { shelf1(s, f, g, fs, 1.0 / 3, HIGH); }
void ov_biquad_hs3b(ov_biquad* s, float f, float g, float fs) { shelf2(s, f, g, fs, 1.0 / 3, THETA_3, HIGH); }
void ov_biquad_hs4a(ov_biquad* s, float f, float g, float fs) { shelf2(s, f, g, fs, 1.0 / 4, THETA_4A, HIGH); }
void ov_biquad_hs4b(ov_biquad* s, float f, float g, float fs) { shelf2(s, f, g, fs, 1.0 / 4, THETA_4B, HIGH); }

// Second-order all-pass: kb sets the width of the phase turn and d its centre, where the phase is
// 180 degrees. The b's are the a's in reverse order, 1 included, which keeps the magnitude at 1.
void ov_biquad_allpass(ov_biquad* section, float f, float q, float fs)
{
    // Limited here once so that width and centre are computed from the same frequency.
    const float fl = ov_biquad_limit_freq(f, fs);
    const float kb = ov_biquad_allpass_bandwidth(fl, q, fs);
    const double c = ((double)kb - 1.0) / ((double)kb + 1.0);
    const double d = -std::cos(2.0 * M_PI * (double)fl / (double)fs);
    ov_biquad_set(section, (float)-c, (float)(d * (1.0 - c)), 1.0f, (float)(d * (1.0 - c)), (float)-c);
}

void ov_biquad_hpq(ov_biquad* s, float f, float q, float fs) { pass2q(s, f, q, fs, HIGH); }
void ov_biquad_lpq(ov_biquad* s, float f, float q, float fs) { pass2q(s, f, q, fs, LOW); }

// Peak or dip around f with gain 1 at 0 Hz and at half the rate.
void ov_biquad_bell(ov_biquad* section, float f, float gain, float q, float fs)
{
    // Returns before q is used, so a flat bell needs no valid q and passes samples through
    // exactly.
    if (gain == 0.0f) {
        ov_biquad_unity(section);
        return;
    }
    const double k = ov_biquad_prewarp(f, fs);
    const double a = std::pow(10.0, std::fabs((double)gain) * 0.05);
    // The gain at f is bz / bp. With q = 2, +20 dB gives 5 / 0.5 = 10 and -20 dB gives 0.5 / 5 =
    // 0.1; swapping the two makes a cut the inverse of the same boost.
    const double bz = gain > 0.0f ? a / q : 1.0 / q;
    const double bp = gain > 0.0f ? 1.0 / q : a / q;
    const double n = 1.0 / (1.0 + bp * k + k * k);
    ov_biquad_design d;
    d.b0 = (1.0 + bz * k + k * k) * n;
    d.b1 = 2.0 * (k * k - 1.0) * n;
    d.b2 = (1.0 - bz * k + k * k) * n;
    // Gain changes only the k terms of b0, b2, a0 and a2, so the middle coefficient is shared.
    d.a1 = d.b1;
    d.a2 = (1.0 - bp * k + k * k) * n;
    ov_biquad_store(section, &d);
}

void ov_biquad_lsq(ov_biquad* s, float f, float g, float q, float fs) { shelf2q(s, f, g, q, fs, LOW); }
void ov_biquad_hsq(ov_biquad* s, float f, float g, float q, float fs) { shelf2q(s, f, g, q, fs, HIGH); }

void ov_biquad_unity(ov_biquad* s) { ov_biquad_set(s, 1, 0, 0, 0, 0); }
void ov_biquad_zero(ov_biquad* s) { ov_biquad_set(s, 0, 0, 0, 0, 0); }
// a1 = -1 means y = x + y1. The pole lies on the unit circle: the sum does not decay, and a
// constant input grows without bound.
void ov_biquad_integrator(ov_biquad* s) { ov_biquad_set(s, 1, 0, 0, -1, 0); }
// Computes y = x + 2 y1 - y2, so a single 1 comes out as 1, 2, 3 and so on. The second difference
// undoes it when both start from zero state.
void ov_biquad_double_integrator(ov_biquad* s) { ov_biquad_set(s, 1, 0, 0, -2, 1); }
void ov_biquad_difference(ov_biquad* s) { ov_biquad_set(s, 1, -1, 0, 0, 0); }
void ov_biquad_second_difference(ov_biquad* s) { ov_biquad_set(s, 1, -2, 1, 0, 0); }

// ---------------------------------------------------------------------------
// Type-driven design

namespace {

// Common signature that lets one table hold designs with different parameters.
typedef void (*eq_shape)(ov_biquad* section, float f, float gain, float q, float fs);

// The wrappers are lambdas without captures, which convert to plain function pointers; the
// parameters a shape does not take are left unnamed and dropped.
#define SHAPE_NONE(fn) [](ov_biquad* s, float, float, float, float) { fn(s); }
#define SHAPE_F(fn) [](ov_biquad* s, float f, float, float, float fs) { fn(s, f, fs); }
#define SHAPE_FG(fn) [](ov_biquad* s, float f, float g, float, float fs) { fn(s, f, g, fs); }
#define SHAPE_FQ(fn) [](ov_biquad* s, float f, float, float q, float fs) { fn(s, f, q, fs); }
#define SHAPE_FGQ(fn) [](ov_biquad* s, float f, float g, float q, float fs) { fn(s, f, g, q, fs); }

// One table row per type: how to design it, and whether a gain near zero makes it pointless.
struct eq_row {
    eq_shape design;
    int gain_type;  // 1: designed only when |gain| > 0.01 dB
};

// Indexed by ov_eq_type.
const eq_row eq_rows[OV_EQ_TYPE_COUNT] = {
    /*  0 OFF               */ {SHAPE_NONE(ov_biquad_unity), 0},
    /*  1 BELL              */ {SHAPE_FGQ(ov_biquad_bell), 1},
    /*  2 LOW SHELVING      */ {SHAPE_FG(ov_biquad_lowshelving), 1},
    /*  3 HIGH SHELVING     */ {SHAPE_FG(ov_biquad_highshelving), 1},
    /*  4 LOW PASS          */ {SHAPE_F(ov_biquad_lowpass), 0},
    /*  5 HIGH PASS         */ {SHAPE_F(ov_biquad_highpass), 0},
    /*  6 ALL PASS          */ {SHAPE_FQ(ov_biquad_allpass), 0},
    /*  7 AP_1              */ {SHAPE_F(ov_biquad_ap1), 0},
    /*  8 LS_1              */ {SHAPE_FG(ov_biquad_ls1), 1},
    /*  9 LS_3_A            */ {SHAPE_FG(ov_biquad_ls3a), 1},
    /* 10 LS_3_B            */ {SHAPE_FG(ov_biquad_ls3b), 1},
    /* 11 LS_4_A            */ {SHAPE_FG(ov_biquad_ls4a), 1},
    /* 12 LS_4_B            */ {SHAPE_FG(ov_biquad_ls4b), 1},
    /* 13 HS_1              */ {SHAPE_FG(ov_biquad_hs1), 1},
    /* 14 HS_3_A            */ {SHAPE_FG(ov_biquad_hs3a), 1},
    /* 15 HS_3_B            */ {SHAPE_FG(ov_biquad_hs3b), 1},
    /* 16 HS_4_A            */ {SHAPE_FG(ov_biquad_hs4a), 1},
    /* 17 HS_4_B            */ {SHAPE_FG(ov_biquad_hs4b), 1},
    /* 18 LP_1              */ {SHAPE_F(ov_biquad_lp1), 0},
    /* 19 LPLR_2            */ {SHAPE_F(ov_biquad_lplr2), 0},
    /* 20 LP_3_A            */ {SHAPE_F(ov_biquad_lp3a), 0},
    /* 21 LP_3_B            */ {SHAPE_F(ov_biquad_lp3b), 0},
    /* 22 LP_4_A            */ {SHAPE_F(ov_biquad_lp4a), 0},
    /* 23 LP_4_B            */ {SHAPE_F(ov_biquad_lp4b), 0},
    /* 24 HP_1              */ {SHAPE_F(ov_biquad_hp1), 0},
    /* 25 HPLR_2            */ {SHAPE_F(ov_biquad_hplr2), 0},
    /* 26 HP_3_A            */ {SHAPE_F(ov_biquad_hp3a), 0},
    /* 27 HP_3_B            */ {SHAPE_F(ov_biquad_hp3b), 0},
    /* 28 HP_4_A            */ {SHAPE_F(ov_biquad_hp4a), 0},
    /* 29 HP_4_B            */ {SHAPE_F(ov_biquad_hp4b), 0},
    /* 30 HP_Q              */ {SHAPE_FQ(ov_biquad_hpq), 0},
    /* 31 LS_Q              */ {SHAPE_FGQ(ov_biquad_lsq), 1},
    /* 32 HS_Q              */ {SHAPE_FGQ(ov_biquad_hsq), 1},
    /* 33 LP_Q              */ {SHAPE_FQ(ov_biquad_lpq), 0},
    /* 34 UNITY             */ {SHAPE_NONE(ov_biquad_unity), 0},
    /* 35 INTEGRATOR        */ {SHAPE_NONE(ov_biquad_integrator), 0},
    /* 36 DOUBLE_INTEGRATOR */ {SHAPE_NONE(ov_biquad_double_integrator), 0},
    /* 37 DIFFERENCE        */ {SHAPE_NONE(ov_biquad_difference), 0},
    /* 38 SECOND_DIFFERENCE */ {SHAPE_NONE(ov_biquad_second_difference), 0},
    /* 39 ZERO              */ {SHAPE_NONE(ov_biquad_zero), 0},
};

}  // namespace

// Tells whether a type is to be designed at all, not just whether it has a gain: pass filters and
// the fixed sections return 1 whatever the gain.
int ov_eq_needs_gain(float gain, int type)
{
    // The unsigned cast turns a negative type into a huge value, so one comparison rejects both
    // ends before the table is indexed.
    if (type == OV_EQ_OFF || (unsigned)type >= (unsigned)OV_EQ_TYPE_COUNT)
        return 0;
    // A bell at 0.005 dB counts as flat. A NaN gain fails the comparison and is treated as flat
    // too.
    if (eq_rows[type].gain_type)
        return std::fabs(gain) > 0.01f ? 1 : 0;
    return 1;
}

// Writes a usable section for any type and frequency, falling back to unity. It sets coefficients
// only; the filter state belongs to the caller and is carried over unchanged.
void ov_eq_design(ov_biquad* section, float f, float gain, float q, float fs, int type)
{
    // Written so that a NaN frequency fails the range test and gives unity.
    const int in_range = f >= 20.0f && f <= 0.95f * fs;
    // The gain test comes first because it also checks the type, which the table lookup relies on.
    // The frequency range reaches past half the rate; the designs pull such values down to their
    // own limit. At 48000 it runs from 20 to 45600 Hz, and outside it even the fixed shapes give
    // unity.
    if (ov_eq_needs_gain(gain, type) && in_range)
        eq_rows[type].design(section, f, gain, q, fs);
    else
        ov_biquad_unity(section);
}
