// Spectral stage: one frame (band statistics, weights, synthesis of the outputs).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/m2n_freq_stage.h"

namespace {

// Added to the smoothed values to keep logarithms and divisions away from zero after a reset or in
// silence.
const float kFloor = 1e-20f;

// p0 and p1 are the powers of the two inputs; q and r are the real and imaginary parts of X0
// conj(X1).
struct BandSums {
    float p0, p1, q, r;
};

// Sums over the bins of band b (the DC and Nyquist terms enter as reals).
BandSums band_sums(const float* x0, const float* x1, int lo, int hi, int h)
{
    BandSums s{0, 0, 0, 0};
    int i = lo;
    // Slot 1 is the Nyquist term, not an imaginary part of bin 0, so bin 0 must not go through the
    // pair loop.
    if (i == 0) {
        s.p0 += x0[0] * x0[0];
        s.p1 += x1[0] * x1[0];
        s.q += x0[0] * x1[0];
        i = 1;
    }
    for (; i < hi; ++i) {
        const float r0 = x0[2 * i], i0 = x0[2 * i + 1], r1 = x1[2 * i], i1 = x1[2 * i + 1];
        s.p0 += r0 * r0 + i0 * i0;
        s.p1 += r1 * r1 + i1 * i1;
        s.q += r0 * r1 + i0 * i1;
        s.r += i0 * r1 - r0 * i1;
    }
    // hi is exclusive, so without this the Nyquist term would be missing from the last band.
    if (hi == h) {
        s.p0 += x0[1] * x0[1];
        s.p1 += x1[1] * x1[1];
        s.q += x0[1] * x1[1];
    }
    return s;
}

// Smoothed statistics of one band from this frame's sums (tracker, S0, S1, Cr, Ci).
void update_statistics(const m2n_spectral_state* s, m2n_spectral_memory* m, int b,
                       const BandSums& x)
{
    const float p = x.p0 + x.p1;
    float t = m->tracker[b];
    const float ct = p > t ? s->c_track_rise : s->c_track_fall;
    t = (1.0f - ct) * t + ct * p + kFloor;
    // Caps how far a burst can stand above the tracker: a floor of -20 dB keeps p / t at 100 or
    // below.
    t = std::max(t, p * s->tracker_floor);
    m->tracker[b] = t;

    const float prev = m->s0[b] + m->s1[b];
    float c = p >= prev ? s->c_attack : s->c_release;
    // Mode 2 adapts only on an onset, tested against the tracker that already includes this frame.
    const bool adapt = s->stats_mode == 1 || (s->stats_mode == 2 && p > t * s->onset);
    // The coefficient grows with the relative power change and is full from a change of 1 /
    // sensitivity. With sensitivity 2, a fall from 4 to 3 gives 2 * 1 / 4 = 0.5 of c. c_fast is
    // the least it can be.
    if (adapt)
        c = std::max(s->c_fast, c * std::min(s->stats_sensitivity * std::fabs(p - prev) /
                                                 std::max(prev, p + kFloor),
                                             1.0f));
    else if (s->stats_mode == 2)
        c = s->c_slow;
    // One coefficient serves all four values. Different speeds could let the cross terms outgrow
    // the powers and spoil the coherence that band_weights derives from them.
    m->s0[b] = (1.0f - c) * m->s0[b] + c * x.p0 + kFloor;
    m->s1[b] = (1.0f - c) * m->s1[b] + c * x.p1 + kFloor;
    m->cr[b] = (1.0f - c) * m->cr[b] + c * x.q + kFloor;
    m->ci[b] = (1.0f - c) * m->ci[b] + c * x.r + kFloor;
}

// The six new weights of one band from its smoothed statistics.
void band_weights(const m2n_spectral_state* s, const m2n_spectral_memory* m, int b,
                  double w[6])
{
    const int flags = s->flags;
    const double s0 = m->s0[b], s1 = m->s1[b], cr = m->cr[b], ci = m->ci[b];
    // The level difference is limited to 30 dB either way, so rt stays within 0.001..1000. From
    // here on powers are in units of input 0: input 0 has power 1 and input 1 has rt.
    const double lvl = std::min(30.0, std::max(-30.0, 10.0 * std::log10(s1) - 10.0 * std::log10(s0)));
    const double rt = std::pow(10.0, lvl / 10.0);
    const double k = 1.0 / std::sqrt(std::max(s0 * s1, 1e-300));
    const bool aligned = b >= s->phase_start;
    const double mag = (aligned && (flags & M2N_SPEC_MAGNITUDE)) ? std::sqrt(cr * cr + ci * ci)
                                                                 : std::max(cr, 1e-20);
    const double floor_c = s->coherence_floor;
    // Cross term in the same units. The 0.98 limit keeps rt - u * u above zero for the inverse
    // below; a coherence_floor above 0.98 would win, as it is applied last.
    const double u = std::max(floor_c, std::min(k * mag, 0.98)) * std::sqrt(rt);
    const double ur = std::max(floor_c, std::min(k * cr, 0.98)) * std::sqrt(rt);
    // The ambience is the smaller eigenvalue of [[1, u], [u, rt]], the part that is equal and
    // uncorrelated in both inputs. For rt = 1 and u = 0.5 it is (2 - sqrt(4 - 3)) / 2 = 0.5.
    double a = ((1.0 + rt) - std::sqrt(std::max(0.0, (1.0 + rt) * (1.0 + rt) - 4.0 * (rt - u * u)))) /
               2.0 * s->ambience_scale;
    a = std::min(std::max(a, 0.0), 1.0);
    // Neither input can hold more ambience than its own power; this keeps p0 and p1 from going
    // negative.
    a = std::min(a, rt);
    const double p0 = 1.0 - a, p1 = rt - a;
    const double q = std::sqrt(std::max(p0 * p1, 0.0));
    const double d = std::max(rt - u * u, 1e-20);
    // Inverse of [[1, u], [u, rt]]. Multiplied by the wanted correlations r0, r1 of an output with
    // the two inputs, it gives that output's weights.
    const double i00 = rt / d, i01 = -u / d, i11 = 1.0 / d;

    // Direct split into left, right and common parts.
    double da = std::pow(p0, (double)s->pan_exponent), db = std::pow(p1, (double)s->pan_exponent);
    // Restores the sum p0 + p1 after the exponent. With exponent 1.5, powers 0.8 and 0.2 become
    // 0.889 and 0.111.
    const double scale = (p0 + p1) / (da + db + 1e-20);
    da *= scale;
    db *= scale;
    const double c = std::min(da, db);
    // With center_factor 1.3, those values give c = 0.111 and left = 0.744, while right drops to
    // its tiny floor because 0.111 - 0.144 is negative.
    const double left = std::max(da - c * s->center_factor, 1e-20);
    const double right = std::max(db - c * s->center_factor, 1e-20);
    const double total = left + right + c;
    const double e = c > left + right ? s->center_exponent : s->side_exponent;
    double a0 = std::pow(left, e), a1 = std::pow(right, e), a2 = std::pow(c, e);
    // An exponent above 1 favours the largest part; the factor brings the three back to their
    // former total.
    const double norm = total / (a0 + a1 + a2 + 1e-20);
    a0 *= norm;
    a1 *= norm;
    a2 *= norm;

    const double gc = s->gc, gd = s->gd, gm = s->gm, pmix = s->depth_mix;
    if (!(flags & M2N_SPEC_AMPLITUDE)) {
        // With a mix of 1 and gm = 1, left and right return to p0 and p1 and the centre gets 0. In
        // amplitude mode m2n_spectral_stage mixes the output samples instead.
        const double t = (gm - 1.0) * a2 * pmix;
        a0 = std::max((1.0 - pmix) * a0 + pmix * p0 + t, 1e-4);
        a1 = std::max((1.0 - pmix) * a1 + pmix * p1 + t, 1e-4);
        a2 = a2 * (1.0 - pmix) * gm;
    }

    // Centre.
    if (flags & M2N_SPEC_SUM_CENTER) {
        // Power of the sum of both inputs, with the cross term counted twice. Both inputs then get
        // the same weight.
        const double sum = 1.0 + rt + 2.0 * ((flags & M2N_SPEC_REAL_SUM) ? ur : u);
        w[2] = w[5] = std::max(0.032, std::sqrt(a2 / std::max(sum, 1e-20))) * 1.41 * gc;
    } else {
        const double lam = 0.04512 * gc * gc;
        double r0, r1;
        // The target follows the input with more direct power, so the division is by the larger of
        // p0 and p1.
        if (p0 > p1) {
            const double v = std::sqrt(a2 / std::max(p0, 1e-20)) * 1.41 * gc * gc;
            r0 = v * p0 + lam * a;
            r1 = v * q;
        } else {
            const double v = std::sqrt(a2 / std::max(p1, 1e-20)) * 1.41 * gc * gc;
            r0 = v * q;
            r1 = v * p1 + lam * a;
        }
        w[2] = i00 * r0 + i01 * r1;
        w[5] = i01 * r0 + i11 * r1;
    }

    // Left (w[0] from input 0, w[3] from input 1) and right (w[1], w[4]).
    const double gd2 = gd * gd;
    if (flags & M2N_SPEC_SIMPLE_LR) {
        w[0] = std::min(std::max(std::sqrt(a0 + a), 0.032), 4.0) * gd;
        w[3] = 0;
        // Input 1 has power rt, hence the division; input 0 has power 1 and needs none.
        w[4] = std::min(std::max(std::sqrt((a1 + a) / std::max(rt, 1e-20)), 0.032), 4.0) * gd;
        w[1] = 0;
        return;
    }
    // Left: own share a0 on input 0; right: a1 on input 1. w_in0 weighs input 0, w_in1 input 1.
    for (int right = 0; right < 2; ++right) {
        const double share = right ? a1 : a0;
        const double own_p = right ? p1 : p0;
        const double v = std::min(std::max(std::sqrt(share / std::max(own_p, 1e-20)), 0.032) * gd2, 4.0);
        // If the share equals the output's own direct power, with gd and ambience_scale at 1, the
        // own input gets weight 1 and the other 0. For the left with rt = 1 and u = 0.5: r0 = 1,
        // r1 = 0.5, so w_in0 = 1.333 - 0.333 = 1 and w_in1 = -0.667 + 0.667 = 0.
        const double r0 = right ? v * q : v * p0 + gd2 * a;
        const double r1 = right ? v * p1 + gd2 * a : v * q;
        double w_in0 = i00 * r0 + i01 * r1, w_in1 = i01 * r0 + i11 * r1;
        if (flags & M2N_SPEC_NORMALISE) {
            // Power of the weighted sum of both inputs. The correction stays within 1..2, so it
            // can only raise the output, by at most 1.41 in amplitude.
            const double en = w_in0 * w_in0 + 2.0 * w_in0 * w_in1 * u + w_in1 * w_in1 * rt;
            const double g = std::min(std::max((share + a) / std::max(en, 1e-20), 1.0), 2.0);
            w_in0 *= std::sqrt(g);
            w_in1 *= std::sqrt(g);
        }
        w[right ? 1 : 0] = w_in0;
        w[right ? 4 : 3] = w_in1;
    }
}

// Smooths the stored weight y towards x and limits it to -1..1.5.
float smooth_weight(const m2n_spectral_state* s, float y, float x)
{
    if (!(s->flags & M2N_SPEC_UNSMOOTHED)) {
        // Rise and fall are judged by magnitude. A pure sign change has no magnitude difference,
        // so in modes 1 and 2 it moves at c_weight_floor.
        const float ax = std::fabs(x), ay = std::fabs(y);
        float c = ax >= ay ? s->c_weight_rise : s->c_weight_fall;
        if (s->weight_mode == 1)
            c *= std::min(s->weight_sensitivity * std::fabs(ax - ay) / std::max(ay, ax + kFloor), 1.0f);
        else if (s->weight_mode == 2)
            c *= std::min(s->weight_sensitivity * std::fabs(ax - ay), 1.0f);
        c = std::max(c, s->c_weight_floor);
        y = (1.0f - c) * y + c * x;
    } else {
        y = x;
    }
    // The limit holds for unsmoothed weights too.
    return std::min(std::max(y, -1.0f), 1.5f);
}

void run_group(const m2n_spectral_state* s, int group, ov_biquad_state* states, float* y,
               int n, int stride)
{
    // A negative value means that the group has no gain; design_group sets it to -1.
    const float g = s->group_gain[group];
    if (g >= 0.0f)
        for (int i = 0; i < n; ++i) y[i * stride] *= g;
    for (int k = 0; k < 4; ++k)
        if (s->eq_on[4 * group + k])
            ov_biquad_process_stride(&s->eq[4 * group + k], &states[k], y, y, n, stride);
}

void analyse(const m2n_spectral_state* s, const m2n_spectral_work* w, const float* earlier,
             const float* current, float* spectrum)
{
    const int n = s->fft.hop;
    // w->frame also serves the synthesis, so both inputs must be analysed before the output loop
    // reuses it.
    std::memcpy(w->frame, earlier, (size_t)n * sizeof(float));
    for (int i = 0; i < n; ++i) w->frame[n + i] = current[i * s->in_stride];
    if (s->flags & M2N_SPEC_SHAPED)
        ov_fft_analysis_frame(&s->fft, w->frame, spectrum, w->scratch, s->window_shape);
    else
        ov_fft_analysis_frame_plain(&s->fft, w->frame, spectrum, w->scratch);
}

}  // namespace

void m2n_spectral_stage(const m2n_spectral_state* s, m2n_spectral_memory* m,
                        const float* const* earlier, const m2n_spectral_work* w,
                        const float* const* current, float* const* out, float* const* side)
{
    const int n = s->fft.hop, h = s->half_size, nb = s->band_count, flags = s->flags;
    const int os = s->out_stride;
    const bool bass = (flags & M2N_SPEC_BASS_SPLIT) != 0;
    float* low[2] = {w->bass0, w->bass1};

    // Bass of the earlier blocks.
    if (bass)
        for (int k = 0; k < 2; ++k) {
            // The bass comes from the earlier block because the synthesised outputs lag by one
            // frame; bass of the current block would run ahead of them.
            ov_biquad_process(&s->xover_lp[0], &m->bass_lp[k][0], earlier[k], low[k], n);
            ov_biquad_process(&s->xover_lp[1], &m->bass_lp[k][1], low[k], low[k], n);
        }
    for (int k = 0; k < 2; ++k) {
        const int mute = M2N_SPEC_MUTE_FRONT | M2N_SPEC_MUTE_BASS |
                         (k == 0 ? M2N_SPEC_MUTE_LEFT : M2N_SPEC_MUTE_RIGHT);
        // Clearing after the filters lets their states keep following the input while muted.
        if ((flags & mute) && low[k]) std::memset(low[k], 0, (size_t)n * sizeof(float));
    }

    analyse(s, w, earlier[0], current[0], w->x0);
    analyse(s, w, earlier[1], current[1], w->x1);

    // Band statistics and weights.
    for (int b = 0; b < nb; ++b) {
        const int lo = b == 0 ? 0 : s->edges[b - 1];
        update_statistics(s, m, b, band_sums(w->x0, w->x1, lo, s->edges[b], h));
        double nw[6];
        band_weights(s, m, b, nw);
        for (int k = 0; k < 6; ++k) m->w[k][b] = smooth_weight(s, m->w[k][b], (float)nw[k]);
    }
    for (int b = 0; b < nb; ++b) {
        if (flags & M2N_SPEC_BYPASS) {
            // The overrides go into the stored weights, so once the flag is cleared, smoothing
            // starts from these values rather than from the older ones.
            for (int k = 0; k < 6; ++k) m->w[k][b] = 0;
            m->w[0][b] = m->w[4][b] = 1;
        }
        // The mutes come after the bypass, so they win when both are set.
        if (flags & (M2N_SPEC_MUTE_FRONT | M2N_SPEC_MUTE_LEFT)) m->w[0][b] = m->w[3][b] = 0;
        if (flags & (M2N_SPEC_MUTE_FRONT | M2N_SPEC_MUTE_RIGHT)) m->w[1][b] = m->w[4][b] = 0;
        if (flags & M2N_SPEC_MUTE_CENTER) m->w[2][b] = m->w[5][b] = 0;
    }

    const bool complex_on = (flags & M2N_SPEC_MAGNITUDE) && (flags & M2N_SPEC_COMPLEX);
    const float p = s->depth_mix;
    float cb[2 * M2N_SPECTRAL_BANDS];
    for (int v = 0; v < 3; ++v) {
        // The sum centre and the simple left/right path use real weights only, so they take no
        // phase rotation.
        const bool complex = complex_on && !(v == 2 && (flags & M2N_SPEC_SUM_CENTER)) &&
                             !(v < 2 && (flags & M2N_SPEC_SIMPLE_LR));
        static const int own[3] = {0, 4, 2}, cross[3] = {3, 1, 5};
        if (complex) {
            const float* wc = m->w[cross[v]];
            const float sign = v == 1 ? -1.0f : 1.0f;
            for (int b = 0; b < nb; ++b) {
                if (b < s->phase_start) {
                    cb[2 * b] = wc[b];
                    cb[2 * b + 1] = 0;
                } else {
                    // Multiplying input 1 by C / |C|, with C = X0 conj(X1), turns it into phase
                    // with input 0. The right output conjugates this to turn input 0 towards input
                    // 1. For X0 = i and X1 = 1, C is i, and i * X1 equals X0.
                    const float k = 1.0f / std::sqrt(m->cr[b] * m->cr[b] + m->ci[b] * m->ci[b] + kFloor);
                    cb[2 * b] = wc[b] * m->cr[b] * k;
                    cb[2 * b + 1] = sign * wc[b] * m->ci[b] * k;
                }
            }
            const float* xa = v == 1 ? w->x1 : w->x0;
            const float* xb = v == 1 ? w->x0 : w->x1;
            m2n_band_weights_apply_complex(w->y, xa, xb, m->w[own[v]], cb, nb, s->edges, s->slopes);
        } else {
            static const int in0[3] = {0, 1, 2}, in1[3] = {3, 4, 5};
            m2n_band_weights_apply(w->y, w->x0, w->x1, m->w[in0[v]], m->w[in1[v]], nb, s->edges,
                                   s->slopes);
        }

        float* y = w->frame;
        // The previous frame's tail is in place before the synthesis call; afterwards the first n
        // samples are this frame's output.
        std::memcpy(y, m->overlap[v], (size_t)n * sizeof(float));
        if (flags & M2N_SPEC_SHAPED)
            ov_fft_synthesis_frame(&s->fft, w->y, y, w->scratch, s->window_shape);
        else
            ov_fft_synthesis_frame_plain(&s->fft, w->y, y, w->scratch);
        if (bass) {
            ov_biquad_process(&s->xover_hp[0], &m->bass_hp[v][0], y, y, n);
            ov_biquad_process(&s->xover_hp[1], &m->bass_hp[v][1], y, y, n);
        }

        if (side) {
            if (v < 2) {
                // Takes the direct gain back out; the 0.001 keeps the quotient finite when gd is
                // 0.
                const float g = 1.0f / (s->gd + 0.001f);
                for (int i = 0; i < n; ++i) side[v][i] = y[i] * g + (bass ? s->gl * low[v][i] : 0.0f);
            } else if (flags & M2N_SPEC_CENTER_SIDE) {
                std::memcpy(side[2], y, (size_t)n * sizeof(float));
            } else {
                const float g = 0.71f * s->gs / (s->gc + 0.001f);
                for (int i = 0; i < n; ++i) {
                    // Adds to what passes 0 and 1 stored in these buffers, so the centre must be
                    // the last pass.
                    side[0][i] += y[i] * g;
                    side[1][i] += y[i] * g;
                }
            }
        }

        // Left and right are already in out when the centre pass gets here, so the mix can work on
        // them. The earlier block is the dry signal that lines up with them in time.
        if (v == 2 && (flags & M2N_SPEC_AMPLITUDE)) {
            if (std::fabs(1.0f - s->gm) < 0.01f) {
                for (int k = 0; k < 2; ++k)
                    for (int i = 0; i < n; ++i)
                        out[k][i * os] = p * earlier[k][i] + (1.0f - p) * out[k][i * os];
                const float g = std::sqrt(1.0f - p);
                for (int i = 0; i < n; ++i) y[i] *= g;
            } else {
                // Splits the centre by power: with p = 0.75 and gm = 1, left and right each
                // receive 0.866 * 0.71 = 0.61 of it and the centre keeps 0.5.
                const float g = std::sqrt(p) * 0.71f * s->gm;
                for (int k = 0; k < 2; ++k)
                    for (int i = 0; i < n; ++i) out[k][i * os] += y[i] * g;
                const float gy = std::sqrt(1.0f - p) * s->gm;
                for (int i = 0; i < n; ++i) y[i] *= gy;
            }
        }
        // Left out when spread left shares the centre's buffer.
        if (v == 2 && (flags & M2N_SPEC_CENTER_EQ) && out[3] != out[2])
            run_group(s, 0, m->eq1, y, n, 1);
        // Comes before the bass is added below, so the bass is not equalised.
        if (v < 2 && (flags & M2N_SPEC_EQ2) && (flags & M2N_SPEC_EQ2_FRONT))
            run_group(s, 1, m->eq2[v], y, n, 1);

        // With two outputs the centre is still synthesised, because the side outputs and the
        // amplitude mix draw on it.
        if (v < s->outputs && out[v]) {
            float* o = out[v];
            if (bass && v < 2)
                for (int i = 0; i < n; ++i) o[i * os] += y[i] + s->gd * low[v][i];
            else
                for (int i = 0; i < n; ++i) o[i * os] += y[i];
        }
        // The filters and gains above touched only the first n samples, so this tail is still raw
        // and gets them once, in the next frame.
        std::memcpy(m->overlap[v], y + n, (size_t)n * sizeof(float));
    }

    // Since the stage adds into out, this also scales whatever the buffers held before the call.
    if (std::fabs(s->go - 1.0f) > 0.01f)
        for (int v = 0; v < s->outputs; ++v)
            if (out[v])
                for (int i = 0; i < n; ++i) out[v][i * os] *= s->go;

    if (s->spread_on && out[3] && out[4] && out[2]) {
        const bool into_center = out[3] == out[2];
        for (int i = 0; i < n; ++i) {
            // All three samples are read before any write, because out[3] may be the same buffer
            // as out[2].
            const float c = out[2][i * os];
            const float l = out[0][i * os], r = out[1][i * os];
            out[3][i * os] = s->spread_a * l;
            out[4][i * os] = s->spread_a * r;
            if (into_center) {
                out[0][i * os] = s->spread_b * l + 0.71f * c;
                out[1][i * os] = s->spread_b * r + 0.71f * c;
            } else {
                out[0][i * os] = s->spread_b * l + s->spread_e * c;
                out[1][i * os] = s->spread_b * r + s->spread_e * c;
                out[2][i * os] = s->spread_f * c;
            }
        }
        // Runs on the output buffers, hence the stride os; the front variant has already run on
        // the contiguous y.
        if ((flags & M2N_SPEC_EQ2) && !(flags & M2N_SPEC_EQ2_FRONT)) {
            run_group(s, 1, m->eq2[0], out[3], n, os);
            run_group(s, 1, m->eq2[1], out[4], n, os);
        }
    }
}
