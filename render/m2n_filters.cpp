// Derivation of the upmix renderer's gains, switches and sections from its tuning.
#include <algorithm>
#include <cmath>

#include "render/m2n_core.h"
#include "render/m2n_smooth.h"

namespace {

const double kPi = 3.14159265358979323846;

float db(float x) { return m2n_db_to_gain(x); }

// Shelf, or a pass when the gain is below -30 dB; on when |gain| >= 0.05 dB.
void shelf_or_pass(m2n_section* s, float f, float gain, float fs, bool low_pass)
{
    // The pass replaces the shelf of the same side: a high shelf becomes a low-pass, a low shelf a
    // high-pass. Its gain is far beyond 0.05 dB in size, so the switch below is on for it.
    if (gain < -30.0f) {
        if (low_pass) ov_biquad_lowpass(&s->biquad, f, fs);
        else ov_biquad_highpass(&s->biquad, f, fs);
    } else if (low_pass) {
        ov_biquad_hs1(&s->biquad, f, gain, fs);
    } else {
        ov_biquad_lowshelving(&s->biquad, f, gain, fs);
    }
    s->on = std::fabs(gain) >= 0.05f;
}

// Both arrays must hold six entries. A bell within 0.05 dB of flat still gets its coefficients but
// is switched off.
void bells(m2n_section* s, const m2n_eq_cell* cells, float fs)
{
    for (int k = 0; k < 6; ++k) {
        ov_biquad_bell(&s[k].biquad, cells[k].Hz, cells[k].dB, cells[k].Q, fs);
        s[k].on = std::fabs(cells[k].dB) >= 0.05f;
    }
}

int input_of(const m2n_core* c, int code)
{
    int i;
    m2n_find_role(c->in_role, c->n_internal, code, &i);
    return i;
}

// Room feed: pairs of internal inputs with their gains, ended by -1.
void build_feed(const m2n_tuning* t, m2n_core* c)
{
    int n = 0;
    // Adds both entries or neither, so the list stays aligned: room_network sends even entries to
    // its first feed and odd ones to its second. A pair with an absent input, or one that no
    // longer fits, is dropped whole.
    auto pair = [&](int a, int b, float gain) {
        const int ia = input_of(c, a), ib = input_of(c, b);
        if (ia < 0 || ib < 0 || n + 2 > M2N_FEED_MAX) return;
        c->feed_input[n] = ia;
        c->feed_gain[n++] = gain;
        c->feed_input[n] = ib;
        c->feed_gain[n++] = gain;
    };
    const int f = c->flags;
    const float pair_gain = db(t->pair_level_dB);
    // A centre input is entered twice, once for each feed, so 3 dB less keeps its total power: 2 *
    // 0.708^2 is about 1.
    const float center_gain = db(t->center_pair_level_dB - 3.0f);
    if (f & M2N_FEED_FRONT) pair(0, 2, db(t->front_pair_level_dB));
    if (f & M2N_FEED_SIDE) {
        pair(6, 7, pair_gain);
        pair(8, 9, pair_gain);
    }
    if (f & M2N_FEED_HEIGHT) {
        static const int heights[][2] = {{10, 12}, {15, 16}, {17, 18}, {19, 20}, {22, 23}};
        for (const auto& h : heights) pair(h[0], h[1], pair_gain);
        if (f & M2N_FEED_CENTER) {
            pair(11, 11, center_gain);
            pair(24, 24, center_gain);
        }
    }
    if (f & M2N_FEED_1314) pair(13, 14, pair_gain);
    if (f & M2N_FEED_CENTER) pair(1, 1, center_gain);
    // room_network reads entries until it meets a negative input, so the end mark is needed even
    // when no pair was added.
    c->feed_input[n] = -1;
    c->feed_gain[n] = 0;
    for (int r = 0; c->routes[r].input >= 0; ++r) {
        // With the split on, both kinds get 0.71, about half the power each; otherwise kind -3
        // carries everything and kind -4 is silent. As this runs only on a rebuild, a changed
        // split flag needs one to take effect.
        if (c->routes[r].kind == -3) c->routes[r].gain = (f & M2N_SIDE_SPLIT) ? 0.71f : 1.0f;
        if (c->routes[r].kind == -4) c->routes[r].gain = (f & M2N_SIDE_SPLIT) ? 0.71f : 0.0f;
    }
}

// The height flag takes precedence over the front flag, and an output with neither starts from 1.
// The carried flag multiplies whichever level was chosen.
float room_gain(const m2n_tuning* t, int flags)
{
    float g = 1.0f;
    if (flags & M2N_RS_HEIGHT)
        g = db((flags & M2N_RS_OVERHEAD) ? t->overhead_level_dB : t->height_level_dB);
    else if (flags & M2N_RS_FRONT)
        g = db(t->front_level_dB);
    if (flags & M2N_RS_CARRIED) g *= db(t->direct_room_level_dB);
    return g;
}

}  // namespace

// Derives the renderer's settings from the tuning and also writes to that tuning: the spectral
// settings and some clarity flags stay changed for the caller, while the band flags and the
// clarity bypass are put back. Room feed and split gains are redone only when rebuild is set.
int m2n_update_filters(m2n_tuning* t, m2n_core* c, int rebuild)
{
    // Every frame takes the same states, so the pool is checked here, once.
    const int flags = t->flags | M2N_ENABLED;
    const int fits = m2n_check_states(c, flags, M2N_STATES);
    // Returning before the first write leaves the previous settings intact when the pool is too
    // small.
    if (fits != M2N_OK) return fits;
    const float fs = c->sample_rate;
    // 1. Flags, input gains, depth gains.
    c->flags = flags;
    // Signals run 1000 times larger inside; the 0.001 in output_scale undoes this.
    c->input_scale = 1000.0f * db(t->input_gain_dB);
    const double bal = std::min(30.0, std::max(-30.0, (double)t->balance_deg));
    const double s1 = std::sin((30.0 - bal) * kPi / 180.0), s2 = std::sin((30.0 + bal) * kPi / 180.0);
    // The squares of both gains sum to 2. Balance 0 gives 1 and 1, and balance 30 gives 0 and
    // 1.41. The limit of 30 degrees keeps both sines from going negative.
    const double d = 2.0 * s1 * s1 / (s1 * s1 + s2 * s2);
    c->gain_l = (float)std::sqrt(d);
    c->gain_r = (float)std::sqrt(2.0 - d);
    c->center_in_gain = db(t->center_gain_dB);
    c->depth_front_gain = db(t->depth_level_dB);
    c->side_tap_gain = 1.0f;
    if (!c->in_has_sides) {
        // Without side inputs the front signal also feeds the rear taps, and f is the front to
        // rear power ratio. The side gain is divided by g because depth_taps applies it on top of
        // the front gain. A split of 10 dB gives f = 0.1, g = 0.43 and a side gain of 3.16.
        const double p = c->out_has_6 ? -0.1 * t->depth_split_dB : 0.98;
        const double f = std::pow(10.0, p);
        const double g = std::sqrt(2.0 * f / (f + 1.0));
        c->depth_front_gain *= (float)g;
        c->side_tap_gain = (float)(std::sqrt(2.0 / (f + 1.0)) / g);
    }
    // Includes the front gain, so it must come after the split has adjusted that.
    c->center_tap_gain = db(t->depth_center_tap_dB) * c->depth_front_gain;
    const double fb = std::pow(10.0, t->depth_balance_dB / 20.0);
    // Keeps the squares of the two tap gains summing to 2: a balance of about 6 dB gives 0.63 and
    // 1.26.
    c->tap_l = (float)(std::sqrt(2.0) / std::sqrt(fb * fb + 1.0));
    c->tap_r = (float)(c->tap_l * fb);
    c->side_input_tap_gain = db(t->depth_side_level_dB);

    // 2. Room gains, scaled so that their squares sum to 2.
    double sum = 0;
    for (int k = 0; k < c->n_room; ++k) {
        c->room_gain[k] = room_gain(t, c->room[k].flags);
        sum += (double)c->room_gain[k] * c->room_gain[k];
    }
    // Four outputs at gain 1 become 0.71 each. With no room output, or only zero gains, the factor
    // is 0 instead of a division by zero.
    const float common = sum > 0 ? (float)std::sqrt(2.0 / sum) : 0.0f;
    for (int k = 0; k < c->n_room; ++k) c->room_gain[k] *= common;

    // 3. Immersion gain, output scale.
    c->immersion_gain = db(t->immersion_level_dB);
    c->output_scale = (t->flags & M2N_ENABLED) ? 0.001f * db(t->output_gain_dB) : 0.001f;

    // 4. Sections.
    shelf_or_pass(&c->side_shelf, t->side_shelf_Hz, t->side_shelf_dB, fs, false);
    shelf_or_pass(&c->depth_hs1, t->depth_hs1_Hz, t->depth_hs1_dB, fs, true);
    shelf_or_pass(&c->depth_hs2, t->depth_hs2_Hz, t->depth_hs2_dB, fs, true);
    bells(c->depth_bell, t->depth_eq, fs);
    // The limit only bounds the design frequency; a setting above 18 kHz switches the section off
    // on the next line. The high-pass does the same below 20 Hz.
    ov_biquad_lowpass(&c->level_lp.biquad, std::min(t->level_lp_Hz, 18000.0f), fs);
    c->level_lp.on = t->level_lp_Hz <= 18000.0f;
    ov_biquad_highpass(&c->level_hp.biquad, std::max(20.0f, t->level_hp_Hz), fs);
    c->level_hp.on = t->level_hp_Hz >= 20.0f;
    if (t->immersion_hs_dB < -30.0f) {
        // The low-pass case keeps the switch as it was.
        ov_biquad_lowpass(&c->immersion_hs.biquad, t->immersion_hs_Hz, fs);
    } else {
        ov_biquad_hs1(&c->immersion_hs.biquad, t->immersion_hs_Hz, t->immersion_hs_dB, fs);
        c->immersion_hs.on = std::fabs(t->immersion_hs_dB) >= 0.05f;
    }
    bells(c->immersion_bell, t->immersion_eq, fs);
    ov_biquad_ls1(&c->immersion_ls.biquad, t->immersion_ls_Hz, t->immersion_ls_dB, fs);
    c->immersion_ls.on = 1;
    ov_biquad_hs1(&c->immersion_hs2.biquad, t->immersion_hs2_Hz, t->immersion_hs2_dB, fs);
    c->immersion_hs2.on = 1;

    // 5. Room feed and side-split gains.
    if (rebuild) build_feed(t, c);

    // 6. Spectral stage.
    m2n_spectral_tuning* st = &t->spectral;
    st->flags &= ~(M2N_SPEC_MUTE_FRONT | M2N_SPEC_MUTE_CENTER | M2N_SPEC_MUTE_LEFT |
                   M2N_SPEC_MUTE_RIGHT | M2N_SPEC_BASS_SPLIT);
    // With no centre output the reduction is forced to 1, and this stays in the caller's tuning.
    if (c->pos_c < 0) st->center_reduction = 1.0f;
    if (t->flags & M2N_SIDE_OUTPUTS) {
        st->flags |= M2N_SPEC_AMPLITUDE | M2N_SPEC_CENTER_SIDE;
        st->center_side_dB = -120.0f;
        st->low_side_dB = t->low_side_dB;
    } else {
        st->flags &= ~(M2N_SPEC_AMPLITUDE | M2N_SPEC_CENTER_SIDE);
        st->center_side_dB = 0.0f;
    }
    m2n_spectral_update(&c->spectral, st);

    // 7, 8. Clarity flag; band and level stages.
    t->clarity.flags |= M2N_CLARITY_BAND_PER_CHANNEL;
    // The altered flags serve this update alone. Restoring them keeps the matrix choice in the
    // tuning for the next call.
    const int band_flags = t->band.flags;
    t->band.flags = (band_flags & ~M2N_BAND_MATRIX) | M2N_BAND_LEVEL_GAIN_OFF;
    m2n_band_update(c->band, &t->band);
    t->band.flags = band_flags;
    c->level_front_flags = (t->level.flags & ~M2N_LEVEL_MATRIX) | M2N_LEVEL_GAIN_OFF;
    c->level_side_flags = t->level.flags;
    m2n_level_update(&t->level, &c->level);

    // 9. Room network.
    c->room_params[M2N_ROOM_PRE_SCALE] = t->room_size_a;
    c->room_params[M2N_ROOM_AP_SCALE] = t->room_size_b;
    // Uses the normalised gains, so step 2 must have run. The 1e-20 turns a zero gain into -400 dB
    // instead of minus infinity.
    for (int k = 0; k < c->n_room && k < M2N_ROOM_SIGNALS_MAX; ++k)
        c->room_params[M2N_ROOM_LEVEL + k] =
            20.0f * std::log10(c->room_gain[k] + 1e-20f) + t->room_level_offset_dB;
    m2n_room_update(c->room_params, &c->room_net);

    // 10, 11. Clarity stage; neutral settings while disabled.
    if (t->flags & M2N_CLARITY_LR) t->clarity.flags |= M2N_CLARITY_LR_XOVER;
    else t->clarity.flags &= ~M2N_CLARITY_LR_XOVER;
    if (t->flags & M2N_ENABLED) {
        m2n_clarity_configure(c->clarity, &t->clarity);
    } else {
        // Placed after the earlier steps so that their values cannot replace these neutral ones.
        // Zero tap and immersion gains silence the depth and room feeds while the stages still
        // run.
        c->output_scale = 0.001f;
        c->depth_front_gain = c->center_tap_gain = c->side_input_tap_gain = 0.0f;
        c->immersion_gain = 0.0f;
        c->spectral.depth_mix = 1.0f;
        c->spectral.spread_b = 1.0f;
        c->spectral.spread_a = c->spectral.spread_e = c->spectral.spread_f = 0.0f;
        const int clarity_flags = t->clarity.flags;
        t->clarity.flags |= M2N_CLARITY_BYPASS;
        m2n_clarity_configure(c->clarity, &t->clarity);
        t->clarity.flags = clarity_flags;
    }

    // 12. Centre weights.
    c->wd = db(t->depth_center_level_dB - 3.0f);
    c->wi = db(t->immersion_center_level_dB - 3.0f);
    c->wm = db(t->dmx_center_gain_dB - 3.0f);
    return M2N_OK;
}
