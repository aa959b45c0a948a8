// Gain and delay.
#include "common/ov_gd1.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "common/ov_alloc.h"
#include "common/ov_ring.h"
#include "common/ov_status.h"

// Delays a signal by whole samples through a ring buffer and scales it on the way out. Init fixes
// the block size and longest delay, which together give the ring length; set may then change gain
// and delay between process calls, taking effect at once without a ramp. Process advances the
// write position that the next call continues from.
static int ring_length(const ov_gd1* gd) { return gd->max_delay + gd->block; }

int ov_gd1_init(ov_gd1* gd, ov_gd1_state* state, float gain_db, float delay_ms,
                float max_delay_ms, float fs, int block)
{
    state->buffer = NULL;
    state->write_pos = 0;
    if (!(fs > 0.0f))
        return OV_ERR_RATE;
    gd->fs = fs;
    gd->block = block;
    gd->max_delay = ov_ring_max_delay(max_delay_ms, fs);
    state->buffer = ov_alloc_floats(ring_length(gd), "ov_gd1.cpp", __LINE__);
    if (!state->buffer)
        return OV_ERR_MEMORY;
    ov_gd1_set(gd, gain_db, delay_ms);
    return OV_OK;
}

int ov_gd1_set(ov_gd1* gd, float gain_db, float delay_ms)
{
    gd->gain = powf(10.0f, gain_db * 0.05f);
    const double d = round(delay_ms * 0.001 * gd->fs);
    // Compared as doubles before the cast, so a huge delay is limited rather than overflowing int.
    // 10 ms at 48000 Hz gives 480.
    gd->delay = d < 1.0 ? 0 : (d > gd->max_delay ? gd->max_delay : (int)d);
    return gd->delay;
}

void ov_gd1_process(const ov_gd1* gd, ov_gd1_state* state, const float* in, float* out, int count)
{
    const int len = ring_length(gd);
    if (count > gd->block)  // more would overwrite samples still to be read
        count = gd->block;
    if (count <= 0)
        return;
    // Writing first lets a delay of 0 return the current samples, and saves the input before out
    // overwrites it when both are one buffer.
    ov_ring_write(state->buffer, len, state->write_pos, in, count);
    ov_ring_read(state->buffer, len, state->write_pos - gd->delay, out, count);
    const float g = gd->gain;
    for (int i = 0; i < count; ++i)
        out[i] *= g;
    state->write_pos = ov_ring_wrap(state->write_pos, count, len);
}

void ov_gd1_process_block(const ov_gd1* gd, ov_gd1_state* state, const float* in, float* out)
{
    ov_gd1_process(gd, state, in, out, gd->block);
}

void ov_gd1_reset(const ov_gd1* gd, ov_gd1_state* state)
{
    state->write_pos = 0;
    // The check allows a reset after a failed init.
    if (state->buffer)
        memset(state->buffer, 0, (size_t)ring_length(gd) * sizeof(float));
}

void ov_gd1_free(ov_gd1* gd, ov_gd1_state* state)
{
    (void)gd;
    free(state->buffer);
    state->buffer = NULL;
}
