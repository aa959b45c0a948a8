// Upmix renderer: defaults, create, parameters, processing and release.
#include "render/m2n_api.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/m2n_smooth.h"

namespace {

// Output pairs that receive the stereo downmix, by output layout.
bool pair_in_layout(int pair, int layout)
{
    // Pair p sits on outputs 4 + 2p and 5 + 2p, as m2n_process indexes them. Layout 6, for
    // example, passes pairs 0, 2 and 3, so outputs 4/5, 8/9 and 10/11 get the downmix and 6/7 do
    // not.
    switch (pair) {
    case 0: return layout == 1 || layout >= 3;   // 4/5
    case 1: return layout == 4 || layout >= 7;   // 6/7
    case 2: return layout >= 5;                  // 8/9
    case 3: return layout == 6 || layout >= 8;   // 10/11
    default: return layout == 9;                 // 12/13
    }
}

// Also cleans up a half-built handle: calloc left unset pointers null, which free ignores, and
// m2n_free_stages runs only when all three blocks it takes exist, before they are freed.
void release(M2nHandle* h)
{
    if (h->core && h->memory && h->work) m2n_free_stages(h->core, h->memory, h->work);
    std::free(h->tuning);
    std::free(h->control);
    std::free(h->core);
    std::free(h->memory);
    std::free(h->work);
    std::free(h);
}

void clear(float* x, int n) { std::memset(x, 0, (size_t)n * sizeof(float)); }

// A slider's step count trunc(x), held to the byte the device stores it in
// (NaN: 0): a count beyond 255 would overflow the derived gains to Inf.
unsigned slider_steps(float x)
{
    // The negated test catches NaN as well as zero and negatives. The limits come before the cast
    // because converting an out-of-range float to unsigned is undefined; 0.3 * 255 = 76.5 becomes
    // 76.
    if (!(x > 0.0f)) return 0;
    return x >= 255.0f ? 255u : (unsigned)x;
}

// A reflection step count round(x), held to its byte likewise.
unsigned reflection_steps(float x) { return slider_steps(std::round(x)); }

}  // namespace

// config may be null, p may not.
void m2n_default_params(m2n_config* config, m2n_params* p)
{
    if (config) {
        config->in_layout = 0;
        config->out_layout = 9;
        config->n_system = 0;
        config->sample_rate = 48000.0f;
        config->n_in = config->n_out = config->frame_length = 0;
    }
    static const float er[4] = {40, 40, 40, 40}, gain[4] = {-3, -4, -5, -6},
                       rt60[4] = {800, 600, 400, 300};
    // Zeroing also covers fields not assigned below, among them pair_gain_dB (0 dB) and pair_mute
    // (off).
    std::memset(p, 0, sizeof *p);
    p->enable = 1;
    p->center = 1.0f;
    p->depth = 0.5f;
    p->immersion = 0.5f;
    p->immersion_high = 0.5f;
    p->immersion_size = 0.5f;
    p->clarity = 0.3f;
    p->stereo_upmix = 1;
    p->level_mode = 0;
    p->center_gain_dB = 0;
    p->lfe_gain_dB = 0;
    p->clarity_tuning = 1;
    std::memcpy(p->er_ms, er, sizeof er);
    std::memcpy(p->r_gain_dB, gain, sizeof gain);
    std::memcpy(p->rt60_ms, rt60, sizeof rt60);
    p->direct_off = 0;
    p->hp_immersive_on_gain = 0;
    p->depth_offset_dB = 0;
    p->immersion_offset_dB = 0;
    p->front_level_dB = -2;
    p->height_level_dB = 1;
    p->dmx_center_gain_dB = 0;
    p->clarity_lr_xover = 1;
    p->center_xo = 2;
    p->center_xo_Hz = 105;
    p->center_eq = 0;
    p->trm_on = 1;
    p->zones_enable = 0;
    for (int k = 0; k < 4; ++k) {
        p->zone_upper_exponent[k] = 1.5f;
        p->zone_lower_exponent[k] = 1.5f;
        p->zone_floor_dB[k] = -12;
        p->zone_late_weight_dB[k] = 0;
    }
}

// On failure *handle_out stays null and what was allocated is released. Returns -1 for a bad
// layout, a bad n_system or no memory for the handle, -2 when an inner block cannot be allocated,
// -3 for too long a frame, or m2n_setup's own error.
int m2n_create(M2nHandle** handle_out, m2n_config* config, const m2n_params* params)
{
    *handle_out = nullptr;
    if (config->in_layout < 0 || config->in_layout >= M2N_LAYOUTS || config->out_layout < 0 ||
        config->out_layout >= M2N_LAYOUTS)
        return -1;
    M2nHandle* h = (M2nHandle*)std::calloc(1, sizeof(M2nHandle));
    if (!h) return -1;
    h->tuning = (m2n_tuning*)std::calloc(1, sizeof(m2n_tuning));
    h->control = (m2n_control*)std::calloc(1, sizeof(m2n_control));
    h->core = (m2n_core*)std::calloc(1, sizeof(m2n_core));
    h->memory = (m2n_memory*)std::calloc(1, sizeof(m2n_memory));
    h->work = (m2n_work*)std::calloc(1, sizeof(m2n_work));
    if (!h->tuning || !h->control || !h->core || !h->memory || !h->work) {
        release(h);
        return -2;
    }
    const m2n_layout& in = m2n_layouts[config->in_layout];
    const m2n_layout& out = m2n_layouts[config->out_layout];
    const int n_in = m2n_row_count(in.roles);
    const int n_slots = m2n_row_count(out.slots);
    m2n_build_channel_map(config->sample_rate, n_in, in.roles, n_slots, out.slots, h->tuning, h->core);

    const int err = m2n_setup(h->tuning, h->core, h->memory, h->work);
    if (err != 0) {
        release(h);
        return err;
    }
    if (h->core->frame_length > M2N_FRAME_MAX) {
        release(h);
        return -3;
    }
    // The output pointer table holds 16 entries: check the count that applies.
    if (config->n_system > 0) {
        // n_system can raise the layout's output count but not lower it: with 12 outputs, 14 is
        // accepted and 10 refused. Reaching 14 also turns on the downmix path in m2n_process.
        if (config->n_system < h->core->n_out || config->n_system > M2N_OUTPUTS_MAX) {
            release(h);
            return -1;
        }
        h->core->n_out = config->n_system;
    }
    h->tuning->spectral.flags |= M2N_SPEC_AMPLITUDE;

    // Reports the values in force to the caller, who needs the counts and frame_length to size the
    // buffers for m2n_process.
    config->n_in = h->core->n_in;
    config->n_out = h->core->n_out;
    config->frame_length = h->core->frame_length;
    config->sample_rate = h->core->sample_rate;
    h->in_layout = config->in_layout;
    h->n_in = h->core->n_in;
    h->n_out = h->core->n_out;

    m2n_set_params(h, params);
    h->out_layout = config->out_layout;
    h->frame_length = h->core->frame_length;
    *handle_out = h;
    return 0;
}

// Rebuilds the settings from the whole of p, not from changes, so p must be completely filled.
// Order matters: control steps first, then m2n_apply_control carries them into the tuning, direct
// edits go on top, and m2n_update_filters runs last and supplies the return value.
int m2n_set_params(M2nHandle* h, const m2n_params* p)
{
    m2n_tuning* t = h->tuning;
    m2n_control* k = h->control;
    // 1. Clarity bands.
    if (p->zones_enable) {
        for (int b = 0; b < 4; ++b) {
            m2n_estimator_tuning& e = t->clarity.estimator[b];
            e.late_weight_dB = p->zone_late_weight_dB[b];
            e.upper_exponent = p->zone_upper_exponent[b];
            e.lower_exponent = p->zone_lower_exponent[b];
            e.floor_dB = p->zone_floor_dB[b];
        }
    } else {
        m2n_clarity_defaults(nullptr, &t->clarity);
    }

    // 2. Control block in the device's steps.
    k->center = slider_steps(p->center * 255.0f);
    k->depth = slider_steps(p->depth * 255.0f);
    k->immersion = slider_steps(p->immersion * 255.0f);
    k->immersion_high = slider_steps(p->immersion_high * 255.0f);
    k->immersion_size = slider_steps(p->immersion_size * 255.0f);
    k->clarity = slider_steps(p->clarity * 255.0f);
    // enable is stored inverted here, as a disabled bit; h->enable keeps the plain value for
    // m2n_process.
    k->flags = (p->enable == 0 ? (unsigned)M2N_CTRL_DISABLED : 0u) | (p->stereo_upmix ? (unsigned)M2N_CTRL_STEREO : 0u) |
               (p->level_mode ? (unsigned)M2N_CTRL_LEVEL_MODE : 0u);
    k->balance = 128;
    k->input_trim = 128;
    k->center_trim = 128;
    k->clarity_level = 255;
    if (p->clarity_tuning) {
        k->reflections_on = 1;
        for (int b = 0; b < 4; ++b) {
            // One step is 5 ms, -0.1 dB or 50 ms: 40 ms, -3 dB and 800 ms give 8, 30 and 16. A
            // positive gain gives 0 steps, and -30 dB is held at 255.
            k->er_steps[b] = reflection_steps(p->er_ms[b] * 0.2f);
            k->r_gain_steps[b] = reflection_steps(p->r_gain_dB[b] * -10.0f);
            k->rt60_steps[b] = reflection_steps(p->rt60_ms[b] * 0.02f);
        }
    } else {
        k->reflections_on = 0;
    }
    h->enable = p->enable;

    // 3, 4. Tuning.
    m2n_apply_control(k, t);
    // These additions rely on m2n_apply_control having just rewritten the three levels; otherwise
    // a 2 dB offset would grow to 4 dB on a second call.
    t->output_gain_dB += p->hp_immersive_on_gain;
    t->depth_level_dB += p->depth_offset_dB;
    t->immersion_level_dB += p->immersion_offset_dB;
    t->front_level_dB = p->front_level_dB;
    t->height_level_dB = p->height_level_dB;
    t->dmx_center_gain_dB = p->dmx_center_gain_dB;

    // 5, 6. Handle gains.
    h->dmx_center_weight = m2n_db_to_gain(p->dmx_center_gain_dB - 3.0f);
    for (int i = 0; i < 5; ++i) h->pair_gain[i] = m2n_db_to_gain(p->pair_gain_dB[i]);
    // Entries 0 and 1 mute outputs 0/1 and 2/3; entries 2 to 6 belong to the five pairs of
    // pair_gain.
    for (int i = 0; i < 7; ++i) h->pair_mute[i] = p->pair_mute[i];
    h->lfe_gain = m2n_db_to_gain(p->lfe_gain_dB);
    if (p->direct_off) {
        t->flags |= M2N_DIRECT_OFF;
        // Must follow the loop that fills pair_gain; a later call with direct_off clear restores
        // the gains from p.
        for (float& g : h->pair_gain) g = 0.0f;
    } else {
        t->flags &= ~M2N_DIRECT_OFF;
    }

    // 7, 8. Switches.
    if (p->clarity_lr_xover) t->flags |= M2N_CLARITY_LR;
    else t->flags &= ~M2N_CLARITY_LR;
    m2n_spectral_tuning& st = t->spectral;
    if (p->center_eq) st.flags |= M2N_SPEC_CENTER_EQ;
    else st.flags &= ~M2N_SPEC_CENTER_EQ;
    if (p->trm_on) t->band.flags |= M2N_BAND_TRM1 | M2N_BAND_TRM2;
    else t->band.flags &= ~(M2N_BAND_TRM1 | M2N_BAND_TRM2);
    t->center_gain_dB = st.center_level_dB = p->center_gain_dB;
    // Cleared first, then set by center_xo: 0 gives XOVER3 and XOVER_INVERT without the split, 1
    // the split alone, 2 the split with XOVER3, 3 the split with XOVER_INVERT.
    st.flags &= ~(M2N_SPEC_BASS_SPLIT | M2N_SPEC_XOVER3 | M2N_SPEC_XOVER_INVERT);
    if (p->center_xo != 0) st.flags |= M2N_SPEC_BASS_SPLIT;
    if (p->center_xo != 1 && p->center_xo != 3) st.flags |= M2N_SPEC_XOVER3;
    if (p->center_xo != 1 && p->center_xo != 2) st.flags |= M2N_SPEC_XOVER_INVERT;
    st.xover_Hz = p->center_xo_Hz;

    // 9. Gains and filters.
    return m2n_update_filters(t, h->core, 0);
}

void m2n_process(M2nHandle* h, float* const* in, float* const* out)
{
    // The saved state is handed back at the end, so a return added in between would have to
    // restore it too.
    const unsigned fp = m2n_flush_denormals_begin();
    const int n = h->frame_length;
    const int n_out = h->n_out;
    float* table[M2N_OUTPUTS_MAX] = {};
    for (int k = 0; k < n_out && k < M2N_OUTPUTS_MAX; ++k) table[k] = out[k];
    const bool fourteen = n_out == 14;
    if (fourteen) {
        // The downmix goes to the handle's own buffers, through the two table entries after the 14
        // real outputs.
        table[14] = h->downmix[0];
        table[15] = h->downmix[1];
    }

    if (h->enable || !fourteen) {
        m2n_process_frame(h->core, h->memory, h->work, in, table);
    } else {
        // Disabled on 14 outputs: a plain copy and the downmix of the inputs.
        const int copies = std::min(h->n_in, n_out);
        // memcpy requires that inputs and outputs do not overlap. With 6 inputs, outputs 0 to 5
        // are copied and 6 to 13 silenced.
        for (int k = 0; k < copies; ++k) std::memcpy(out[k], in[k], (size_t)n * sizeof(float));
        for (int k = copies; k < 14; ++k) clear(out[k], n);
        const bool centre = h->core->in_c >= 0;
        const float g = h->dmx_center_weight;
        for (int i = 0; i < n; ++i) {
            const float c = centre ? g * in[2][i] : 0.0f;
            h->downmix[0][i] = in[0][i] + c;
            h->downmix[1][i] = in[1][i] + c;
        }
    }

    if (h->pair_mute[0] && n_out >= 2) {
        clear(out[0], n);
        clear(out[1], n);
    }
    if (h->pair_mute[1] && n_out >= 4) {
        clear(out[2], n);
        clear(out[3], n);
    }
    // The downmix is added to what a pair already holds; a pair outside the layout is skipped
    // whole, mute included.
    if (fourteen)
        for (int p = 0; p < 5; ++p) {
            if (!pair_in_layout(p, h->out_layout)) continue;
            float* l = out[4 + 2 * p];
            float* r = out[5 + 2 * p];
            const float g = h->pair_gain[p];
            for (int i = 0; i < n; ++i) {
                l[i] += h->downmix[0][i] * g;
                r[i] += h->downmix[1][i] * g;
            }
            // Muting after the addition silences the downmix share too.
            if (h->pair_mute[2 + p]) {
                clear(l, n);
                clear(r, n);
            }
        }
    // Placed after both branches, so the gain also applies to the plain copy.
    if (h->out_layout >= 3 && n_out >= 4)
        for (int i = 0; i < n; ++i) out[3][i] *= h->lfe_gain;
    m2n_flush_denormals_end(fp);
}

void m2n_destroy(M2nHandle* h)
{
    if (h) release(h);
}
