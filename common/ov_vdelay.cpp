// Variable delay.
#include "common/ov_vdelay.h"

#include <math.h>
#include <string.h>

#include "common/ov_ring.h"
#include "common/ov_status.h"

static const float kShelfHz = 18000.0f;
static const float kShelfDb = 10.0f;

// The negated comparison also catches a NaN, which becomes 0.
static float limit_target(const ov_vdelay* vd, float samples)
{
    // The ring holds max_delay samples of the past: no read may go further.
    if (!(samples > 0.0f))
        return 0.0f;
    return samples > (float)vd->gd.max_delay ? (float)vd->gd.max_delay : samples;
}

int ov_vdelay_init(ov_vdelay* vd, ov_vdelay_state* state, float delay_ms, float max_delay_ms,
                   float fs, int block, int chunk)
{
    // Comes before the rate check, so a refused rate still leaves the pointer defined.
    state->gd.buffer = NULL;
    if (!(fs > 0.0f))
        return OV_ERR_RATE;
    vd->block = block;
    vd->chunk = chunk;
    vd->fs = fs;
    const int status = ov_gd1_init(&vd->gd, &state->gd, 0.0f, 0.0f, max_delay_ms, fs, chunk);
    if (status != OV_OK)
        return status;
    ov_biquad_hs1(&vd->shelf, kShelfHz, kShelfDb, fs);
    // Needs the limit gd.max_delay, so gd comes first, and must precede the reset, which starts
    // from the target.
    ov_vdelay_set(vd, delay_ms, 1);
    ov_vdelay_reset(vd, state);
    return OV_OK;
}

void ov_vdelay_set(ov_vdelay* vd, float delay_ms, int mode)
{
    vd->mode = mode;
    vd->target = limit_target(vd, delay_ms * 0.001f * vd->fs);
}

void ov_vdelay_reset(ov_vdelay* vd, ov_vdelay_state* state)
{
    // Rounding to nearest keeps the remainder within half a sample: target 10.7 gives delay 11 and
    // frac -0.3.
    vd->gd.delay = (int)roundf(vd->target);
    state->frac = vd->target - (float)vd->gd.delay;
    ov_gd1_reset(&vd->gd, &state->gd);
    memset(state->history, 0, sizeof state->history);
    memset(&state->shelf, 0, sizeof state->shelf);
}

// Cubic B-spline smoothing of the middle of three samples.
static inline float bspline(float before, float x, float after)
{
    // The weights sum to 1, so a constant signal keeps its level.
    return (before + after) * (1.0f / 6.0f) + x * (2.0f / 3.0f);
}

// Blends two estimates at fraction a: one between spline-smoothed neighbours, one between raw
// ones. The spline weight v is 1 at a = 0 and +-1, and 0 halfway, where the mean of two samples
// already smooths; a = 0.25 gives v = 0.5. Positive a leans to the older x[m-3], negative a to the
// newer x[m-1]. The last output uses end - step; the next call starts at end.
void ov_vdelay_interpolate(float* x, int count, float start, float end, float history[4])
{
    // w0..w4 are x[m] .. x[m-4]; output m centres on x[m-2].
    float w1 = history[0], w2 = history[1], w3 = history[2], w4 = history[3];
    const float step = (end - start) / (float)count;
    float a = start;
    for (int m = 0; m < count; ++m) {
        const float w0 = x[m];
        const float mid = bspline(w3, w2, w1);
        float y;
        if (a > 0.0f) {
            const float v = fabsf(a - 0.5f) * 2.0f;
            y = v * ((1.0f - a) * mid + a * bspline(w4, w3, w2)) + (1.0f - v) * ((1.0f - a) * w2 + a * w3);
        } else if (a < 0.0f) {
            const float v = fabsf(-a - 0.5f) * 2.0f;
            y = v * ((1.0f + a) * mid - a * bspline(w2, w1, w0)) + (1.0f - v) * ((1.0f + a) * w2 - a * w1);
        } else {
            y = mid;
        }
        x[m] = y;
        w4 = w3;
        w3 = w2;
        w2 = w1;
        w1 = w0;
        a += step;
    }
    history[0] = w1;
    history[1] = w2;
    history[2] = w3;
    history[3] = w4;
}

// One step of the interpolating mode on out[0..n).
static void interpolating_step(ov_vdelay* vd, ov_vdelay_state* s, const float* in, float* out, int n)
{
    ov_gd1* gd = &vd->gd;
    const int d = gd->delay;
    // From delay 10 and frac 0, a target of 12.4 takes three steps: to 11, to 12, then to frac
    // 0.4.
    const float t = vd->target;
    ov_gd1_process(gd, &s->gd, in, out, n);
    if (t >= (float)(d + 1)) {
        // x[m-4] of the step's last sample: the interpolator slides past it.
        const float before = n >= 5 ? out[n - 5] : s->history[4 - n];
        // Overwrites out and history, so before is read first. Fraction 1 at delay d equals
        // fraction 0 at d + 1, so changing over below causes no jump.
        ov_vdelay_interpolate(out, n, s->frac, 1.0f, s->history);
        // The stream is one sample older now: x[m-1] .. x[m-4].
        s->history[0] = s->history[1];
        s->history[1] = s->history[2];
        s->history[2] = s->history[3];
        s->history[3] = before;
        gd->delay = d + 1;
        s->frac = 0.0f;
    } else if (t <= (float)(d - 1)) {
        ov_vdelay_interpolate(out, n, s->frac, -1.0f, s->history);
        // One sample younger: the next sample of the shorter delay is the
        // input d samples before the end of the step, still in the ring.
        s->history[3] = s->history[2];
        s->history[2] = s->history[1];
        s->history[1] = s->history[0];
        const int len = gd->max_delay + gd->block;
        // With write_pos 1, d 3 and len 10 this reads index 8. It relies on ov_gd1_process having
        // stored this step's input.
        s->history[0] = d < 1 ? 0.0f : s->gd.buffer[ov_ring_wrap(s->gd.write_pos, -d, len)];
        gd->delay = d - 1;
        s->frac = 0.0f;
    } else {
        // The target is less than one sample from d: the fraction glides there and later steps
        // hold it, as start then equals end.
        ov_vdelay_interpolate(out, n, s->frac, t - (float)d, s->history);
        s->frac = t - (float)d;
    }
}

void ov_vdelay_process(ov_vdelay* vd, ov_vdelay_state* state, const float* in, float* out)
{
    for (int start = 0; start < vd->block; start += vd->chunk) {
        // The last step may be short: block 100 with chunk 32 runs 32, 32, 32 and 4. n must not
        // exceed chunk, the block size gd was initialised with.
        const int n = vd->block - start < vd->chunk ? vd->block - start : vd->chunk;
        if (vd->mode == 0) {
            // Truncates, so 10.7 gives 10, where the reset rounds to 11.
            vd->gd.delay = (int)vd->target;
            ov_gd1_process(&vd->gd, &state->gd, in + start, out + start, n);
        } else {
            interpolating_step(vd, state, in + start, out + start, n);
        }
    }
    if (vd->mode != 0)
        ov_biquad_process(&vd->shelf, &state->shelf, out, out, vd->block);
}

void ov_vdelay_free(ov_vdelay* vd, ov_vdelay_state* state)
{
    // The history and shelf memory lie inside the state, so only gd has a buffer to free.
    ov_gd1_free(&vd->gd, &state->gd);
}
