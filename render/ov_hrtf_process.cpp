// The binaural renderer's signal path: pan law, colouration, ear passes
// (delay, head shadow, room), headphone EQ, sub part and meters. Nothing here
// allocates, locks or prints.
#include "render/ov_hrtf.h"

#include <cmath>

namespace {

const float kPanCentre = 0.71f;

void add_scaled(const float* x, float gain, float* out, int n)
{
    for (int j = 0; j < n; ++j)
        out[j] += gain * x[j];
}

// Pan law of the playback bypass by the configured azimuth (degrees).
void pan(const OvHrtf* hrtf, float** inputs, float** outputs)
{
    const int n = hrtf->block_size;
    for (int i = 0; i < hrtf->num_sources; ++i) {
        const float az = hrtf->azimuth[i];
        if (az < -170.0f || az > 170.0f || (az >= -10.0f && az <= 10.0f)) {
            add_scaled(inputs[i], kPanCentre, outputs[0], n);
            add_scaled(inputs[i], kPanCentre, outputs[1], n);
        } else {
            add_scaled(inputs[i], 1.0f, outputs[az > 10.0f ? 0 : 1], n);
        }
    }
}

// One set's colouration of one source, in place. The bank follows the sign
// of the current gains, or of the target while they rest at 0, so that a set
// fades out on one bank before it starts on the other.
void colour_set(const OvHrtf* hrtf, OvHrtfState* state, int source, int set, float* x)
{
    const int first = ov_hrtf_set_first(set), count = ov_hrtf_set_count(set);
    float* gain = state->colouration_gain[source];
    const float* target = hrtf->colouration_target[source];
    const float c0 = gain[first];
    const bool positive = std::fabs(c0) < 1e-6f ? target[first] >= 0.0f : c0 > 0.0f;
    for (int k = first; k < first + count; ++k) {
        ov_biquad_state* mem = &state->colouration_memory[source][k];
        if (positive) {
            float mix = gain[k] > 0.0f ? gain[k] : 0.0f;
            ov_biquad_process_fade(&hrtf->colouration_positive[k], mem, target[k] > 0.0f ? target[k] : 0.0f,
                                   &mix, hrtf->fade, x, x, hrtf->block_size);
            gain[k] = mix;
        } else {
            float mix = gain[k] < 0.0f ? -gain[k] : 0.0f;
            ov_biquad_process_fade(&hrtf->colouration_negative[k], mem, target[k] < 0.0f ? -target[k] : 0.0f,
                                   &mix, hrtf->fade, x, x, hrtf->block_size);
            gain[k] = -mix;
        }
    }
}

// First-order head-shadow filter in place; its coefficients move 1.5/n of the
// way to their targets every sample.
void head_shadow(const OvHrtfShadow& target, OvHrtfShadow* cur, float* x1, float* y1, float* x, int n)
{
    const float c = 1.5f / float(n), keep = 1.0f - c;
    float b0 = cur->b0, b1 = cur->b1, a1 = cur->a1, px = *x1, py = *y1;
    for (int j = 0; j < n; ++j) {
        const float in = x[j];
        const float y = b0 * in + b1 * px - a1 * py;
        b0 = keep * b0 + c * target.b0;
        b1 = keep * b1 + c * target.b1;
        a1 = keep * a1 + c * target.a1;
        px = in;
        py = y;
        x[j] = y;
    }
    cur->b0 = b0;
    cur->b1 = b1;
    cur->a1 = a1;
    *x1 = px;
    *y1 = py;
}

// One ear's pass over every source into output (ear 0 left, 1 right). With
// the room the sources' convolutions are summed in the frequency domain, so
// that the ear takes one inverse transform for all of them.
void ear_pass(OvHrtf* hrtf, OvHrtfState* state, float** inputs, float* output, int ear, int paired)
{
    const int n = hrtf->block_size;
    const bool room = hrtf->response_length != 0 && (hrtf->flags & OV_HRTF_ROOM);
    float* work = state->work;
    OvRirWork* sum = &state->rir_work;
    bool summed = false;
    if (room)
        ov_rir_sum_clear(&hrtf->rir, sum);
    for (int i = 0; i < hrtf->num_sources; ++i) {
        const int p = 2 * i + ear;
        float* x = inputs[paired ? p : i];
        if (hrtf->mute[i]) {
            for (int j = 0; j < n; ++j)
                x[j] = 0.0f;
        }
        if (hrtf->flags & OV_HRTF_FRACTIONAL_DELAY)
            ov_fractdel_process(&hrtf->fractdel[p], &state->fractdel[p], x, work);
        else
            ov_vdelay_process(&hrtf->vdelay[p], &state->vdelay[p], x, work);
        head_shadow(hrtf->shadow[p], &state->shadow[p], &state->shadow_x1[p], &state->shadow_y1[p], work, n);
        if (room && !hrtf->mute[i]) {
            ov_rir_push(&hrtf->rir, &state->rir[p], sum, work);
            ov_rir_sum_add(&hrtf->rir, &state->rir[p], &state->rir[p], sum);
            summed = true;
            continue;
        }
        if (room)
            ov_rir_reset(&hrtf->rir, &state->rir[p]);
        add_scaled(work, 1.0f, output, n);
    }
    if (summed)
        ov_rir_sum_output(&hrtf->rir, sum, output, 1);
}

// Sub output k: the caller's signal scaled plus the ear mix, eighth-order
// low pass, compressor/limiter, and the sub delay when it is this sub's.
void sub_output(OvHrtf* hrtf, OvHrtfState* state, float** outputs, int k)
{
    const int n = hrtf->block_size;
    float* s = outputs[2 + k];
    const float in_gain = hrtf->sub_input[k], mix = hrtf->sub_mix[k] * 0.5f;
    for (int j = 0; j < n; ++j)
        s[j] = s[j] * in_gain + (outputs[0][j] + outputs[1][j]) * mix;
    for (int m = 0; m < 4; ++m)
        ov_biquad_process(m % 2 == 0 ? &hrtf->sub_lp4a[k] : &hrtf->sub_lp4b[k], &state->sub_lowpass[k][m], s, s, n);
    float* channel[1] = {s};
    ov_complim3_process(&hrtf->sub_complim[k], &state->sub_complim[k], channel, channel);
    if (hrtf->delayed_sub == k)
        ov_gd1_process(&hrtf->sub_delay, &state->sub_delay, s, s, n);
}

void clear(float* x, int n)
{
    for (int j = 0; j < n; ++j)
        x[j] = 0.0f;
}

} // namespace

void ov_hrtf_render(OvHrtf* hrtf, OvHrtfState* state, float** inputs, float** outputs, int paired)
{
    const int n = hrtf->block_size;
    if (inputs) {
        if (!(hrtf->flags & OV_HRTF_NO_LEFT))
            ear_pass(hrtf, state, inputs, outputs[0], 0, paired);
        if (!(hrtf->flags & OV_HRTF_NO_RIGHT))
            ear_pass(hrtf, state, inputs, outputs[1], 1, paired);
    }
    if (hrtf->flags & OV_HRTF_HEADPHONE_EQ) {
        for (int ear = 0; ear < 2; ++ear) {
            ov_biquad_process(&hrtf->headphone_low, &state->headphone[ear][0], outputs[ear], outputs[ear], n);
            ov_biquad_process(&hrtf->headphone_high, &state->headphone[ear][1], outputs[ear], outputs[ear], n);
        }
    }
    if (hrtf->room_mode == 0)
        return;
    const bool sub1 = (hrtf->flags & OV_HRTF_SUB1) != 0;
    if (sub1)
        sub_output(hrtf, state, outputs, 0);
    else
        clear(outputs[2], n);
    if (hrtf->room_mode == 2) {
        if (sub1 && (hrtf->flags & OV_HRTF_SUB2))
            sub_output(hrtf, state, outputs, 1);
        else
            clear(outputs[3], n);
    }
    ov_gd1_process(&hrtf->ear_delay, &state->ear_delay[0], outputs[0], outputs[0], n);
    ov_gd1_process(&hrtf->ear_delay, &state->ear_delay[1], outputs[1], outputs[1], n);
}

void ov_hrtf_process(OvHrtf* hrtf, OvHrtfState* state, float** inputs, float** outputs)
{
    if (hrtf->flags & OV_HRTF_BYPASS) {
        if (inputs)
            pan(hrtf, inputs, outputs);
        return;
    }
    if (inputs && !(hrtf->flags & OV_HRTF_NO_COLOURATION)) {
        for (int i = 0; i < hrtf->num_sources; ++i)
            for (int set = OV_HRTF_SET_BACK; set <= OV_HRTF_SET_DOWN; ++set)
                colour_set(hrtf, state, i, set, inputs[i]);
    }
    ov_hrtf_render(hrtf, state, inputs, outputs, 0);
}

void ov_hrtf_process_block(OvHrtf* hrtf, float** inputs, float** outputs)
{
    if (hrtf->flags & OV_HRTF_BYPASS) {
        if (inputs)
            for (int k = 0; k < 2 * hrtf->num_sources; ++k)
                add_scaled(inputs[k], 1.0f, outputs[k % 2], hrtf->block_size);
        return;
    }
    ov_hrtf_render(hrtf, hrtf->state, inputs, outputs, 1);
}

void ov_hrtf_read_meters(const OvHrtf* hrtf, float* out)
{
    for (int k = 0; k < OV_HRTF_MAX_SUBS; ++k) {
        ov_complim3_meter_values v;
        ov_complim3_meters(&hrtf->state->sub_complim[k], &v);
        out[5 * k + 0] = v.peak_db;
        out[5 * k + 1] = v.level_db;
        out[5 * k + 2] = v.comp_gain_db;
        out[5 * k + 3] = v.limit_gain_db;
        out[5 * k + 4] = v.total_gain_db;
    }
}
