// Fractional delay.
#include "common/ov_fractdel.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "common/ov_alloc.h"
#include "common/ov_ring.h"
#include "common/ov_status.h"

// Writes the input into a ring buffer and reads it back at a delay that moves towards the target
// in limited steps, interpolated by table and, on request, cross-faded from the old delay to the
// new. Set changes the settings alone; process takes up a new target when no cross-fade is
// running, while reset jumps to it. A cross-fade keeps its place in the state between process
// calls, so it may outlast a block. Init must come first, and max_delay and block must then stay
// as they are, since both fix the ring length.
enum { TAPS = 6, PHASES = 11, HISTORY = TAPS - 1 };

// 6-point Lagrange coefficients h[k] for the delay 2 + r/10, rounded to six
// decimals (row 0 a unit impulse at k = 2, row 10 at k = 3).
static const float kLagrange[PHASES][TAPS] = {
    /*  0 */ {0.000000f, 0.000000f, 1.000000f, 0.000000f, 0.000000f, 0.000000f},
    /*  1 */ {0.004546f, -0.043391f, 0.954607f, 0.106068f, -0.025121f, 0.003292f},
    /*  2 */ {0.008064f, -0.073920f, 0.887040f, 0.221760f, -0.049280f, 0.006336f},
    /*  3 */ {0.010442f, -0.092374f, 0.800573f, 0.343103f, -0.070639f, 0.008895f},
    /*  4 */ {0.011648f, -0.099840f, 0.698880f, 0.465920f, -0.087360f, 0.010752f},
    /*  5 */ {0.011719f, -0.097656f, 0.585938f, 0.585938f, -0.097656f, 0.011719f},
    /*  6 */ {0.010752f, -0.087360f, 0.465920f, 0.698880f, -0.099840f, 0.011648f},
    /*  7 */ {0.008895f, -0.070639f, 0.343103f, 0.800573f, -0.092374f, 0.010442f},
    /*  8 */ {0.006336f, -0.049280f, 0.221760f, 0.887040f, -0.073920f, 0.008064f},
    /*  9 */ {0.003292f, -0.025121f, 0.106068f, 0.954608f, -0.043391f, 0.004546f},
    /* 10 */ {0.000000f, 0.000000f, 0.000000f, 1.000000f, 0.000000f, 0.000000f},
};

const float* ov_fractdel_lagrange_row(int r)
{
    // Clamps r to the table: -3 gives row 0, 12 gives row 10.
    return kLagrange[r < 0 ? 0 : (r >= PHASES ? PHASES - 1 : r)];
}

// A chunk of up to one block is written before it is read, so the ring holds the longest delay,
// that block and the 5 older samples the six taps reach back to.
static int ring_length(const ov_fractdel* fd) { return fd->max_delay + fd->block + HISTORY; }

int ov_fractdel_init(ov_fractdel* fd, ov_fractdel_state* state, float xfade_ms, float delay_ms,
                     float slew1, float slew2, float max_delay_ms, float fs, int block)
{
    // Null before the first early return, so that ov_fractdel_free can follow a failure.
    state->buffer = NULL;
    state->fade = NULL;
    if (!(fs > 0.0f))
        return OV_ERR_RATE;
    fd->block = block;
    fd->fs = fs;
    fd->max_delay = ov_ring_max_delay(max_delay_ms, fs);
    state->buffer = ov_alloc_floats(ring_length(fd), "ov_fractdel.cpp", __LINE__);
    if (!state->buffer)
        return OV_ERR_MEMORY;
    state->fade = ov_alloc_floats(block, "ov_fractdel.cpp", __LINE__);
    if (!state->fade)
        return OV_ERR_MEMORY;
    // Set uses block and fs, and reset uses target and both buffers, hence this order.
    ov_fractdel_set(fd, xfade_ms, delay_ms, slew1, slew2, OV_FRACTDEL_FRACTIONAL);
    ov_fractdel_reset(fd, state);
    return OV_OK;
}

void ov_fractdel_set(ov_fractdel* fd, float xfade_ms, float delay_ms, float slew1, float slew2, int flags)
{
    const long ramp = lroundf(xfade_ms * 0.001f * fd->fs);
    fd->ramp = ramp < 1 ? 1 : (int)ramp;  // a cross-fade takes at least one sample
    fd->ramp_step = 1.0f / (float)fd->ramp;
    fd->flags = flags;
    // Not limited to max_delay here; split does that for the reads.
    fd->target = delay_ms * 0.001f * fd->fs;
    fd->step_limit_1 = slew1 * 0.001f * (float)fd->block;
    fd->step_limit_2 = slew2 * 0.001f * (float)fd->block;
}

void ov_fractdel_reset(const ov_fractdel* fd, ov_fractdel_state* state)
{
    state->write_pos = 0;
    memset(state->buffer, 0, (size_t)ring_length(fd) * sizeof(float));
    memset(state->fade, 0, (size_t)fd->block * sizeof(float));
    state->fade_count = 0;
    state->new_delay = 0;
    state->new_phase = 0;
    state->main_delay = 0;
    state->main_phase = 0;
    // With no cross-fade running, the next process call splits this delay afresh, replacing the
    // zeros above before the first read.
    state->delay = fd->target;
}

// Integer delay and phase of a delay in samples, within 0..max_delay.
static void split(const ov_fractdel* fd, float delay, int* whole, int* phase)
{
    *phase = 0;
    // The negated test also sends NaN to zero delay. In the fractional case the phase can round up
    // to 10: a delay of 3.97 gives whole 3 and phase 10, and row 10 acts as one more whole sample,
    // so no carry is needed.
    if (!(delay > 0.0f)) {
        *whole = 0;
    } else if (delay >= (float)fd->max_delay) {
        *whole = fd->max_delay;
    } else if (fd->flags & OV_FRACTDEL_FRACTIONAL) {
        *whole = (int)floorf(delay);
        *phase = (int)lroundf((delay - (float)*whole) * 10.0f);
    } else {
        *whole = (int)lroundf(delay);
    }
}

static float limit(float x, float lim)
{
    // The sign of lim is ignored, and a lim of 0 holds the result at 0.
    lim = fabsf(lim);
    return x > lim ? lim : (x < -lim ? -lim : x);
}

// Reads n samples delayed by whole (+ the phase's fraction) into out.
static void read_delayed(const ov_fractdel* fd, const ov_fractdel_state* s, int whole, int phase,
                         float* out, int n)
{
    const int len = ring_length(fd);
    const int start = s->write_pos - whole;
    if (!(fd->flags & OV_FRACTDEL_FRACTIONAL)) {
        ov_ring_read(s->buffer, len, start, out, n);
        return;
    }
    const float* h = kLagrange[phase];
    float x[HISTORY + 1];
    // Preloads the five samples before start as the filter's past. Row 0 picks x[3], two samples
    // back, which is where the 2 extra samples of delay come from.
    ov_ring_read(s->buffer, len, start - HISTORY, x, HISTORY);
    // start is at least -max_delay, so adding len once brings it into the ring.
    int pos = start < 0 ? start + len : start;
    for (int i = 0; i < n; ++i) {
        x[HISTORY] = s->buffer[pos];
        pos = pos + 1 < len ? pos + 1 : 0;
        // y[i] = sum h[k] x[i - k], x[HISTORY] being x[i].
        out[i] = h[0] * x[5] + h[1] * x[4] + h[2] * x[3] + h[3] * x[2] + h[4] * x[1] + h[5] * x[0];
        memmove(x, x + 1, HISTORY * sizeof(float));
    }
}

void ov_fractdel_process(const ov_fractdel* fd, ov_fractdel_state* s, const float* in, float* out)
{
    const int len = ring_length(fd);
    int done = 0;
    while (done < fd->block) {
        // Otherwise n below would be zero or negative and the loop would not advance.
        if (s->fade_count >= fd->ramp)  // the ramp was shortened during a cross-fade
            s->fade_count = 0;
        if (s->fade_count == 0) {
            const float old = s->delay;
            // The tighter limit wins: going from 40 towards 100 with limits 24 and 48 gives 64.
            s->delay = old + limit(limit(fd->target - old, fd->step_limit_1), fd->step_limit_2);
            split(fd, s->delay, &s->new_delay, &s->new_phase);
            // Without the flag both reads are made equal, which skips the mixing below and leaves
            // fade_count at 0.
            if (fd->flags & OV_FRACTDEL_CROSSFADE) {
                split(fd, old, &s->main_delay, &s->main_phase);
            } else {
                s->main_delay = s->new_delay;
                s->main_phase = s->new_phase;
            }
        }
        const int left = fd->block - done;
        // Stops at the end of the ramp or of the block, whichever is nearer: a fade of 100 samples
        // with blocks of 64 runs 64, then 36, and the next step gets the 28 left.
        const int n = fd->ramp - s->fade_count < left ? fd->ramp - s->fade_count : left;
        ov_ring_write(s->buffer, len, s->write_pos, in + done, n);
        read_delayed(fd, s, s->main_delay, s->main_phase, out + done, n);
        if (s->new_delay != s->main_delay || s->new_phase != s->main_phase) {
            read_delayed(fd, s, s->new_delay, s->new_phase, s->fade, n);
            // The weight rises from 1/ramp to 1 and resumes from fade_count in a later call; a
            // ramp of 4 gives 0.25, 0.5, 0.75, 1. Ending on the new delay alone lets the next step
            // start from it without a jump.
            float w = (float)(s->fade_count + 1) * fd->ramp_step;
            for (int i = 0; i < n; ++i, w += fd->ramp_step)
                out[done + i] = (1.0f - w) * out[done + i] + w * s->fade[i];
            s->fade_count += n;
            if (s->fade_count >= fd->ramp)
                s->fade_count = 0;
        }
        s->write_pos = ov_ring_wrap(s->write_pos, n, len);
        done += n;
    }
}

void ov_fractdel_free(ov_fractdel* fd, ov_fractdel_state* state)
{
    (void)fd;
    free(state->fade);
    state->fade = NULL;
    free(state->buffer);
    state->buffer = NULL;
}
