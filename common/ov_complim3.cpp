// Compressor/limiter.
#include "common/ov_complim3.h"

#include "common/ov_status.h"

#include <math.h>

// Turns settings into coefficients and scales a multichannel block by one common gain computed
// from its own input. Each hop runs from detection through optional scaling and hold to the
// compressor detector, then to the limiter detector, which is fed the level the compressor's gain
// would leave. Both gains multiply into a target that a per-sample smoother follows. The long-term
// level is updated after the last hop, so it acts only on the next block. Init comes before
// setparams and process, which read sizes from the coefficient record; the state needs a reset
// before its first block.
static const float kFloor = 1e-20f;      // energies before a division or logarithm
static const float kMeterFloor = 1e-10f; // level meters after reset
static const float kMeterGainReset = 100.0f;

// One-pole coefficient for an update every so many samples: 128 samples at 5 ms and 48000 Hz give
// 1 - exp(-128/240), about 0.41. A time of 0 ms drives the exponential to 0, so the coefficient is
// 1 and the target is reached in one update.
static float smoothing(float samples, float ms, float fs)
{
    return (float)(1.0 - exp(-(double)samples / ((double)ms * 0.001 * (double)fs)));
}

// Powers take 10 log10, not 20. The floor bounds the result at -200 dB, so silence never reaches
// log10 as zero.
static float power_db(float p)
{
    return 10.0f * log10f(p > kFloor ? p : kFloor);
}

void ov_complim3_defaults(ov_complim3_setup* setup, ov_complim3_params* params)
{
    if (setup) {
        setup->channels = 2;
        setup->fs = 48000.0f;
        setup->block = 512;
        setup->hop = 128.0f;
    }
    if (params) {
        // The initialiser is positional, so its order must match the field order of the struct.
        static const ov_complim3_params defaults = {
            0,      // flags
            0.0f,   // in_gain
            0.0f,   // out_gain
            100.0f, // long_rise_ms
            100.0f, // long_fall_ms
            3.0f,   // long_max_rise
            0.0f,   // comp_gain
            4.0f,   // ratio
            -24.0f, // comp_threshold
            50.0f,  // comp_attack_ms
            200.0f, // comp_release_ms
            6.0f,   // comp_max_rise
            -12.0f, // limit_threshold
            5.0f,   // limit_attack_ms
            40.0f,  // limit_release_ms
            10.0f,  // gain_fast_ms
            40.0f,  // gain_slow_ms
            6.0f,   // gain_step
            0.0f,   // hold_ms
        };
        *params = defaults;
    }
}

int ov_complim3_setparams(ov_complim3* c, const ov_complim3_params* p)
{
    const float fs = c->fs;
    const float hop = (float)c->hop;
    c->flags = p->flags;
    // Bypass leaves the mute flag alone, so a bypassed unit can still be muted; detectors and
    // meters keep running too.
    if (c->flags & OV_COMPLIM3_BYPASS)
        c->flags &= ~(OV_COMPLIM3_COMPRESS | OV_COMPLIM3_LIMIT);
    c->in_gain_p = powf(10.0f, p->in_gain * 0.1f);
    // The output gain scales samples, so it is an amplitude factor.
    c->out_gain_f = (c->flags & OV_COMPLIM3_BYPASS) ? 1.0f : powf(10.0f, p->out_gain * 0.05f);
    // The sample count passed here must equal the interval at which process applies the
    // coefficient: block, hop or one sample. Otherwise the times in ms no longer hold.
    c->long_rise_c = smoothing((float)c->block, p->long_rise_ms, fs);
    c->long_fall_c = smoothing((float)c->block, p->long_fall_ms, fs);
    c->long_max_rise_p = powf(10.0f, p->long_max_rise * 0.1f);
    c->comp_gain = p->comp_gain;
    // Share of the overshoot to remove: ratio 4 gives 0.75, ratio 1 gives 0 and no compression.
    c->comp_slope = 1.0f - 1.0f / p->ratio;
    c->comp_threshold = p->comp_threshold;
    c->comp_attack_c = smoothing(hop, p->comp_attack_ms, fs);
    c->comp_release_c = smoothing(hop, p->comp_release_ms, fs);
    c->comp_max_rise_p = powf(10.0f, p->comp_max_rise * 0.1f);
    c->limit_threshold = p->limit_threshold;
    c->limit_attack_c = smoothing(hop, p->limit_attack_ms, fs);
    c->limit_release_c = smoothing(hop, p->limit_release_ms, fs);
    c->gain_fast_c = smoothing(1.0f, p->gain_fast_ms, fs);
    c->gain_slow_c = smoothing(1.0f, p->gain_slow_ms, fs);
    c->gain_step_f = powf(10.0f, p->gain_step * 0.05f);
    // 10 ms at 48000 Hz with a hop of 128 is 3.75, rounded to 4 hops. 40 ms is 15 hops: 10 are
    // stored to fit the ring, but 15 is returned, so a caller can notice the limit.
    const long hold = lround(p->hold_ms * 0.001 * fs / hop);
    c->hold = hold > OV_COMPLIM3_RING ? OV_COMPLIM3_RING : (hold < 0 ? 0 : (int)hold);
    return (int)hold;
}

int ov_complim3_init(ov_complim3* c, ov_complim3_state* state,
                     const ov_complim3_setup* setup, const ov_complim3_params* params)
{
    // A hop below one sample never advances; a block below one divides the
    // long-term level by zero. The hop must also fit an int.
    if (setup->block < 1 || !(setup->hop >= 1.0f && setup->hop < 2147483648.0f))
        return OV_ERR_SIZE;
    // Written as a negated comparison so that NaN is rejected as well.
    if (!(setup->fs > 0.0f))
        return OV_ERR_RATE;
    c->channels = setup->channels;
    c->block = setup->block;
    c->hop = (int)setup->hop;
    c->fs = setup->fs;
    // Must follow the copies above, because the coefficients are derived from block, hop and fs in
    // the record.
    ov_complim3_setparams(c, params);
    if (state)
        ov_complim3_reset_meters(state);
    return OV_OK;
}

static void start_meter_slot(ov_complim3_state* s, int i, float gain, float level)
{
    s->comp_gain_min[i] = gain;
    s->limit_gain_min[i] = gain;
    s->total_gain_min[i] = gain;
    s->peak_max[i] = level;
    s->level_max[i] = level;
    s->long_max[i] = level;
}

void ov_complim3_reset_meters(ov_complim3_state* s)
{
    s->long_level = 0.0f;
    // A reset also overwrites the reference, so a caller using its own value has to set it again
    // afterwards.
    s->reference = 1e-5f;
    s->comp_level = 0.0f;
    s->limit_level = 0.0f;
    s->gain = 1.0f;
    s->hold_index = 0;
    s->meter_step = 0;
    s->meter_index = 0;
    for (int i = 0; i < OV_COMPLIM3_RING; ++i) {
        s->hold_ring[i] = 1.0f;
        start_meter_slot(s, i, 1.0f, kMeterFloor);
    }
}

// Largest |x| and largest per-channel energy of one hop.
static void detect(const float* const* in, int channels, int start, int n, float* pk, float* en)
{
    float peak = kFloor, energy = kFloor;
    for (int ch = 0; ch < channels; ++ch) {
        const float* x = in[ch] + start;
        // Four separate sums and maxima let the additions overlap. Float addition depends on
        // order, so regrouping them changes the last bits of the energy.
        float e0 = 0.0f, e1 = 0.0f, e2 = 0.0f, e3 = 0.0f;
        float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f, p3 = 0.0f;
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            e0 += x[i] * x[i];
            e1 += x[i + 1] * x[i + 1];
            e2 += x[i + 2] * x[i + 2];
            e3 += x[i + 3] * x[i + 3];
            p0 = fmaxf(p0, fabsf(x[i]));
            p1 = fmaxf(p1, fabsf(x[i + 1]));
            p2 = fmaxf(p2, fabsf(x[i + 2]));
            p3 = fmaxf(p3, fabsf(x[i + 3]));
        }
        for (; i < n; ++i) {
            e0 += x[i] * x[i];
            p0 = fmaxf(p0, fabsf(x[i]));
        }
        const float e = (e0 + e1) + (e2 + e3);
        peak = fmaxf(peak, fmaxf(fmaxf(p0, p1), fmaxf(p2, p3)));
        // The loudest channel counts, not the sum, so adding quieter channels does not change the
        // gain. Peak and energy may come from different channels.
        energy = fmaxf(energy, e);
    }
    *pk = peak;
    *en = energy;
}

// Moves level a fraction c of the way to target, so with c in 0..1 it never overshoots.
static float follow(float level, float target, float rise_c, float fall_c)
{
    const float c = level < target ? rise_c : fall_c;
    return (1.0f - c) * level + c * target;
}

static void update_meters(ov_complim3_state* s, float u, float b, float pk, float g)
{
    const int i = s->meter_index;
    s->comp_gain_min[i] = fminf(s->comp_gain_min[i], u);
    s->limit_gain_min[i] = fminf(s->limit_gain_min[i], b);
    // This is the computed gain, before output gain, mute and smoothing, so it can differ from the
    // gain the samples receive.
    s->total_gain_min[i] = fminf(s->total_gain_min[i], b * u);
    s->peak_max[i] = fmaxf(s->peak_max[i], pk);
    s->level_max[i] = fmaxf(s->level_max[i], g);
    s->long_max[i] = fmaxf(s->long_max[i], s->long_level);
    if (++s->meter_step >= OV_COMPLIM3_HOPS_PER_SLOT) {
        s->meter_step = 0;
        s->meter_index = i + 1 < OV_COMPLIM3_RING ? i + 1 : 0;
        // New slots start at 100 rather than 1 so that the minimum can also record gains above
        // unity, such as those from a positive comp_gain.
        start_meter_slot(s, s->meter_index, kMeterGainReset, kMeterFloor);
    }
}

void ov_complim3_process(const ov_complim3* c, ov_complim3_state* s,
                         const float* const* in, float* const* out)
{
    const int flags = c->flags;
    float block_peak = kFloor;
    float block_energy = 0.0f;
    for (int start = 0; start < c->block; start += c->hop) {
        // The last hop may be shorter: a block of 512 with a hop of 200 runs 200, 200 and 112
        // samples.
        const int n = c->block - start < c->hop ? c->block - start : c->hop;
        float pk, en;
        // Runs before this hop's output is written, which is what allows in and out to be the same
        // buffers.
        detect(in, c->channels, start, n, &pk, &en);
        block_peak = fmaxf(block_peak, pk);
        // Adds each hop's loudest channel, so when the loudest channel changes within a block the
        // sum can exceed that of any single channel.
        block_energy += en;

        float g = (flags & OV_COMPLIM3_PEAK) ? pk * pk * c->in_gain_p : en / (float)n * c->in_gain_p;
        // A long-term level above the reference lowers the detector level: reference 1e-5 and
        // level 1e-3 give about 0.01, or -20 dB. The small offsets keep the quotient finite at
        // level zero.
        if ((flags & OV_COMPLIM3_LONG) && (flags & OV_COMPLIM3_LONG_SCALE))
            g *= (s->reference + 1e-10f) / (s->long_level + 1e-10f);

        // A hold of one hop would only return the current value, so 0 and 1 both skip the ring.
        if (c->hold > 1) {
            if (s->hold_index >= c->hold) // hold shortened since the last block
                s->hold_index = 0;
            s->hold_ring[s->hold_index] = g;
            g = 0.0f;
            for (int i = 0; i < c->hold; ++i)
                g = fmaxf(g, s->hold_ring[i]);
            s->hold_index = s->hold_index + 1 < c->hold ? s->hold_index + 1 : 0;
        }

        // Limits how far one loud hop can pull the detector. The added 0.001 lets it leave zero,
        // where a pure factor would hold it forever.
        const float m = fminf(g, s->comp_level * c->comp_max_rise_p + 0.001f);
        s->comp_level = follow(s->comp_level, m, c->comp_attack_c, c->comp_release_c);
        float t = 0.0f;
        // With threshold -24, ratio 4 and a level of -12 dB, t is 0.75 x -12 = -9 dB, leaving -21
        // dB: 3 dB over instead of 12.
        if (flags & OV_COMPLIM3_COMPRESS)
            t = c->comp_gain + c->comp_slope * fminf(c->comp_threshold - power_db(s->comp_level), 0.0f);
        const float u = powf(10.0f, t * 0.05f);

        // The gain u is an amplitude and g a power, hence the square.
        s->limit_level = follow(s->limit_level, u * u * g, c->limit_attack_c, c->limit_release_c);
        float a = 0.0f;
        if (flags & OV_COMPLIM3_LIMIT)
            a = fminf(c->limit_threshold - power_db(s->limit_level), 0.0f);
        const float b = powf(10.0f, a * 0.05f);

        const float target = (flags & OV_COMPLIM3_MUTE) ? 0.0f : b * u * c->out_gain_f;
        float e = s->gain;
        // Comparing products in both directions avoids a division, so a target or gain of zero is
        // handled and counts as a large change.
        const float k = (e >= c->gain_step_f * target || target >= c->gain_step_f * e)
                            ? c->gain_fast_c : c->gain_slow_c;
        for (int i = start; i < start + n; ++i) {
            e = (1.0f - k) * e + k * target;
            for (int ch = 0; ch < c->channels; ++ch)
                out[ch][i] = in[ch][i] * e;
        }
        s->gain = e;
        update_meters(s, u, b, pk, g);
    }

    // Kept after the hop loop so that every hop of a block is scaled by the same long-term level.
    if (flags & OV_COMPLIM3_LONG) {
        const float v = (flags & OV_COMPLIM3_PEAK) ? block_peak * block_peak * c->in_gain_p
                                                   : block_energy / (float)c->block * c->in_gain_p;
        const float m = fminf(v, s->long_level * c->long_max_rise_p + 0.001f);
        s->long_level = follow(s->long_level, m, c->long_rise_c, c->long_fall_c);
    }
}

void ov_complim3_meters(const ov_complim3_state* s, ov_complim3_meter_values* v)
{
    float peak = kFloor, level = kFloor;
    // Starts above the 100 of a fresh slot, so the ring always supplies the minimum.
    float comp = 1e20f, limit = 1e20f, total = 1e20f;
    for (int i = 0; i < OV_COMPLIM3_RING; ++i) {
        peak = fmaxf(peak, s->peak_max[i]);
        level = fmaxf(level, s->level_max[i]);
        comp = fminf(comp, s->comp_gain_min[i]);
        limit = fminf(limit, s->limit_gain_min[i]);
        total = fminf(total, s->total_gain_min[i]);
    }
    // The floor keeps the logarithm finite; a long-term level of zero reads as -200 dB.
    v->peak_db = 20.0f * log10f(peak + kFloor);
    v->level_db = 10.0f * log10f(level + kFloor);
    v->comp_gain_db = 20.0f * log10f(comp + kFloor);
    v->limit_gain_db = 20.0f * log10f(limit + kFloor);
    v->total_gain_db = 20.0f * log10f(total + kFloor);
    v->long_level_db = 10.0f * log10f(s->long_level + kFloor);
}
