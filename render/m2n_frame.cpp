// One frame of the upmix renderer: the stages in their fixed order.
#include <cstring>
#include <initializer_list>

#include "render/m2n_core.h"

namespace {

// Work signals in the 32-signal area.
enum { S0 = 0, S1 = 1, S2 = 2, W0 = 3, W1 = 4, W2 = 5, W3 = 6, LX = 7, LB = 8 };

// Carries one frame's pointers and the running state index. Filters find their memory by call
// order alone, so the stages must call section in the same sequence each frame; otherwise a filter
// picks up another one's history.
struct Frame {
    m2n_core* c;
    m2n_memory* m;
    int n;
    int state;   // next biquad state of the pool
    float* sig[16];
    float* const* out;

    // An absent role has a negative position and yields null, so a caller that dereferences the
    // result checks the role first.
    float* slot(int role) const { return role >= 0 ? out[c->out_map[role]] : nullptr; }

    // Runs a section over x with the next state; inactive sections keep their state unused.
    void section(const m2n_section& s, float* x)
    {
        // The clamp keeps access inside the pool.
        ov_biquad_state* st = &m->states[state < M2N_STATES ? state : M2N_STATES - 1];
        // Advances for inactive sections too, so switching one off does not shift the states of
        // those after it.
        ++state;
        if (s.on) ov_biquad_process(&s.biquad, st, x, x, n);
    }

    void depth_eq(float* x)
    {
        section(c->depth_hs1, x);
        for (const m2n_section& b : c->depth_bell) section(b, x);
    }
};

float energy(const float* x, int n)
{
    float e = 0;
    for (int i = 0; i < n; ++i) e += x[i] * x[i];
    return e;
}

void scale_into(float* y, const float* x, float g, int n)
{
    for (int i = 0; i < n; ++i) y[i] = g * x[i];
}

void add_scaled(float* y, const float* x, float g, int n)
{
    for (int i = 0; i < n; ++i) y[i] += g * x[i];
}

// Feeds the front taps from the side outputs, and the rear taps either from that same signal or,
// when side inputs exist, from those inputs. The two rear branches exclude each other through
// side_in, so taps 2 and 3 run at most once per frame.
void depth_taps(Frame& f, float* const* in)
{
    m2n_core* c = f.c;
    m2n_memory* m = f.m;
    const int n = f.n;
    float* w0 = f.sig[W0];
    float* w1 = f.sig[W1];
    const bool rear = c->pos_rh_l >= 0 && c->pos_rh_r >= 0;
    const bool side_in = c->in_6 >= 0;
    if (c->flags & M2N_TAPS_FRONT) {
        scale_into(w0, f.sig[S0], c->depth_front_gain, n);
        scale_into(w1, f.sig[S1], c->depth_front_gain, n);
        if (c->in_c >= 0) {
            // This buffer still holds the previous frame's centre, because step 15 refreshes it
            // only after the taps.
            add_scaled(w0, m->delay[c->in_c], 0.71f * c->center_tap_gain, n);
            add_scaled(w1, m->delay[c->in_c], 0.71f * c->center_tap_gain, n);
        }
        float* pair[2] = {w0, w1};
        m2n_level_process(&c->level, &m->level_front, pair, pair, c->level_front_flags);
        f.depth_eq(w0);
        f.depth_eq(w1);
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 0) {
                for (int i = 0; i < n; ++i) w0[i] *= c->tap_l;
            } else {
                // Reuses w0 for the right channel, which is possible only because the left pass
                // has finished with it.
                scale_into(w0, w1, c->tap_r, n);
            }
            m2n_tap_process(&c->taps[pass], &m->taps[pass], w0, f.slot(pass ? c->pos_fh_r : c->pos_fh_l));
            if ((c->flags & M2N_TAPS_SIDE) && rear && !side_in) {
                // Changes w0 in place, so the front tap above must have read it already.
                for (int i = 0; i < n; ++i) w0[i] *= c->side_tap_gain;
                f.section(c->depth_hs2, w0);
                m2n_tap_process(&c->taps[pass + 2], &m->taps[pass + 2], w0,
                                f.slot(pass ? c->pos_rh_r : c->pos_rh_l));
            }
        }
    }
    if ((c->flags & M2N_TAPS_SIDE) && rear && side_in) {
        // A single side input feeds both rear taps.
        const int right = c->in_7 >= 0 ? c->in_7 : c->in_6;
        scale_into(w0, m->delay[c->in_6], c->side_input_tap_gain, n);
        scale_into(w1, m->delay[right], c->side_input_tap_gain, n);
        f.section(c->side_shelf, w0);
        f.section(c->side_shelf, w1);
        float* pair[2] = {w0, w1};
        m2n_level_process(&c->level, &m->level_side, pair, pair, c->level_side_flags);
        f.depth_eq(w0);
        f.depth_eq(w1);
        m2n_tap_process(&c->taps[2], &m->taps[2], w0, f.slot(c->pos_rh_l));
        m2n_tap_process(&c->taps[3], &m->taps[3], w1, f.slot(c->pos_rh_r));
    }
    (void)in;
}

// Mixes the feed list into two channels, runs the band stage and immersion sections on them, and
// hands the result to the room network along with the outputs.
void room_network(Frame& f)
{
    m2n_core* c = f.c;
    m2n_memory* m = f.m;
    const int n = f.n;
    float* w0 = f.sig[W0];
    float* w1 = f.sig[W1];
    std::memset(w0, 0, (size_t)n * sizeof(float));
    std::memset(w1, 0, (size_t)n * sizeof(float));
    // By now the left and right buffers hold the downmix of step 8, while the other ones hold the
    // previous frame's input.
    for (int i = 0; c->feed_input[i] >= 0; ++i)
        add_scaled(i % 2 == 0 ? w0 : w1, m->delay[c->feed_input[i]], c->feed_gain[i], n);
    float* feed[2] = {w0, w1};
    float* band_out[2] = {f.sig[W2], f.sig[W3]};
    m2n_band_process(c->band, feed, band_out);
    scale_into(w0, f.sig[W2], c->immersion_gain, n);
    scale_into(w1, f.sig[W3], c->immersion_gain, n);
    for (float* x : feed) {
        f.section(c->immersion_hs, x);
        for (const m2n_section& b : c->immersion_bell) f.section(b, x);
    }
    for (float* x : feed) {
        f.section(c->immersion_ls, x);
        f.section(c->immersion_hs2, x);
    }
    m2n_room_process(&c->room_net, &m->room, w0, w1, f.out);
}

}  // namespace

// Needs settings from a successful m2n_update_filters. The input buffers are overwritten with the
// clarity output and read again in step 15, after the outputs were cleared and filled, so inputs
// and outputs must not share memory.
void m2n_process_frame(m2n_core* c, m2n_memory* m, m2n_work* w, float* const* in,
                       float* const* out)
{
    // Paired with the end call at the bottom, so a return added in between would leave the mode
    // switched.
    const unsigned fp = m2n_flush_denormals_begin();
    const int n = c->frame_length;
    Frame f{c, m, n, 0, {}, out};
    for (int k = 0; k < 16; ++k) f.sig[k] = w->area32 + (size_t)k * n;
    float* l_in = in[c->in_index[c->in_l]];
    float* r_in = in[c->in_index[c->in_r]];

    // 2. Input gains.
    if (c->in_c < 0) {
        for (int i = 0; i < n; ++i) l_in[i] *= c->gain_l;
        for (int i = 0; i < n; ++i) r_in[i] *= c->gain_r;
    } else {
        float* ci = in[c->in_index[c->in_c]];
        for (int i = 0; i < n; ++i) ci[i] *= c->center_in_gain;
    }

    // 3. Clarity stage on the scaled internal inputs, written back over the inputs.
    float* cl_in[M2N_CLARITY_CHANNELS];
    float* cl_out[M2N_CLARITY_CHANNELS];
    float* cl_scratch[M2N_CLARITY_CHANNELS];
    for (int u = 0; u < c->n_internal; ++u) {
        // The area is split into inputs from 0, outputs from 16 and scratch from 32, so more than
        // 16 internal inputs would make the groups overlap.
        cl_in[u] = w->area64 + (size_t)u * n;
        cl_out[u] = w->area64 + (size_t)(16 + u) * n;
        cl_scratch[u] = w->area64 + (size_t)(32 + u) * n;
        scale_into(cl_in[u], in[c->in_index[u]], c->input_scale, n);
    }
    m2n_clarity_process(c->clarity, cl_in, cl_out, cl_scratch);
    for (int u = 0; u < c->n_internal; ++u)
        std::memcpy(in[c->in_index[u]], cl_out[u], (size_t)n * sizeof(float));

    // 4. Clear the outputs.
    for (int k = 0; k < c->n_out && k < 16; ++k) std::memset(out[k], 0, (size_t)n * sizeof(float));

    // 5. Spectral stage.
    float* d0 = m->delay[c->in_l];
    float* d1 = m->delay[c->in_r];
    const float* earlier[2] = {d0, d1};
    const float* current[2] = {l_in, r_in};
    const bool sides = c->pos_side_l >= 0 && c->pos_side_r >= 0;
    // Without a centre output, the third entry goes to the left side output.
    float* spec_out[5] = {f.slot(c->pos_l), f.slot(c->pos_r),
                          c->pos_c >= 0 ? f.slot(c->pos_c) : f.slot(c->pos_side_l),
                          sides ? f.slot(c->pos_side_l) : nullptr,
                          sides ? f.slot(c->pos_side_r) : nullptr};
    float* side[3] = {f.sig[S0], f.sig[S1], f.sig[S2]};
    m2n_spectral_stage(&c->spectral, &m->spectral, earlier, &w->spectral, current, spec_out, side);

    // 6. Side shelf on the side outputs.
    for (float* s : side) f.section(c->side_shelf, s);

    // 7. Level measures.
    float* s0 = side[0];
    float* s1 = side[1];
    float* s2 = side[2];
    float* x = f.sig[LX];
    for (int i = 0; i < n; ++i) x[i] = s0[i] + s1[i];
    float ea = energy(x, n);
    float eb = energy(s2, n);
    // The high-pass works on a copy because steps 8 to 10 still mix the unfiltered s2. The sum in
    // x is only measured, so it can be filtered in place.
    std::memcpy(f.sig[LB], s2, (size_t)n * sizeof(float));
    f.section(c->level_hp, f.sig[LB]);
    if (c->level_hp.on) eb = energy(f.sig[LB], n);
    f.section(c->level_hp, x);
    if (c->level_hp.on) ea = energy(x, n);
    f.section(c->level_lp, x);
    // Energy left after the low-pass, or the full measure when that section is off. The section
    // call above happens in both cases, to keep the state count fixed.
    const float t = c->level_lp.on ? energy(x, n) : ea;

    // 8. Immersion downmix into D0, D1 with the band stage's level gain.
    for (int i = 0; i < n; ++i) {
        // The delay buffers double as downmix storage for the room feed; step 15 refills them with
        // this frame's input.
        d0[i] = 0.5f * (s0[i] + c->wi * s2[i]);
        d1[i] = 0.5f * (s1[i] + c->wi * s2[i]);
    }
    float* dmx[2] = {d0, d1};
    // wi scales amplitude, so the centre energy is weighted by its square: wi = 0.71, eb = 4 and
    // ea = 1 give about 3.
    m2n_band_gain(c->band, dmx, c->wi * c->wi * eb + ea, t + eb);

    // 9. Stereo downmix of a 14-output instance.
    if (c->n_out == 14)
        for (int i = 0; i < n; ++i) {
            // Such an instance needs 16 output buffers. Step 4 clears only the first 14, but these
            // two are written in full.
            out[14][i] = 0.001f * (s0[i] + c->wm * s2[i]);
            out[15][i] = 0.001f * (s1[i] + c->wm * s2[i]);
        }

    // 10. Depth centre into the side outputs; level stage gain.
    add_scaled(s0, s2, c->wd, n);
    add_scaled(s1, s2, c->wd, n);
    float* front[2] = {s0, s1};
    m2n_level_gain(&c->level, &m->level_front, front, c->wd * c->wd * eb + ea, t + eb);

    // 11, 12. Direct paths.
    const bool direct_off = (c->flags & M2N_DIRECT_OFF) != 0;
    if (direct_off) {
        // Removes what the spectral stage wrote to left, right and centre; its side outputs stay.
        for (int role : {c->pos_l, c->pos_r, c->pos_c})
            if (role >= 0) std::memset(f.slot(role), 0, (size_t)n * sizeof(float));
    } else {
        for (int r = 0; c->routes[r].input >= 0; ++r) {
            const m2n_route& route = c->routes[r];
            // Routes at or below -60 dB are skipped, among them the silent one of an unsplit side
            // pair.
            if (route.gain > 0.001f) add_scaled(f.slot(route.output), m->delay[route.input], route.gain, n);
        }
    }

    // 13, 14. Depth taps and room network.
    if (c->flags & M2N_TAPS) depth_taps(f, in);
    if (c->flags & M2N_ROOM_ON) room_network(f);

    // 15, 16. Delay buffers; output scale.
    for (int u = 0; u < c->n_internal; ++u)
        std::memcpy(m->delay[u], in[c->in_index[u]], (size_t)n * sizeof(float));
    for (int r = 0; r < c->n_roles; ++r) {
        float* o = f.slot(r);
        // Scales once per role, so two roles mapped to the same output would scale it twice.
        for (int i = 0; i < n; ++i) o[i] *= c->output_scale;
    }

    // 17. Frame count; the pool's bound was checked when the flags were set.
    ++m->frame_count;
    // Records the number of section calls, including the inactive ones.
    m->states_used = f.state;
    m2n_flush_denormals_end(fp);
}

// Has to mirror the section calls of m2n_process_frame, depth_taps and room_network: a section
// added there must be counted here. With front and side taps, rear outputs, side inputs and the
// room on, it gives 6 + 14 + 16 + 18 = 54.
int m2n_frame_states(const m2n_core* c, int flags)
{
    const int eq = 1 + 6;  // a depth or immersion shelf and its six bells
    int n = 3 + 3;         // side shelf on S0, S1, S2; level high-pass twice, low-pass once
    const bool rear = c->pos_rh_l >= 0 && c->pos_rh_r >= 0;
    const bool side_in = c->in_6 >= 0;
    if (flags & M2N_TAPS) {
        if (flags & M2N_TAPS_FRONT) {
            n += 2 * eq;
            if ((flags & M2N_TAPS_SIDE) && rear && !side_in) n += 2;  // depth shelf 2 per pass
        }
        if ((flags & M2N_TAPS_SIDE) && rear && side_in) n += 2 + 2 * eq;  // side shelf, depth eq
    }
    if (flags & M2N_ROOM_ON) n += 2 * eq + 2 * 2;  // immersion eq, low and high shelves
    return n;
}

// Lets m2n_update_filters reject flags before it stores them, so a frame never has to handle a
// pool that is too small.
int m2n_check_states(const m2n_core* c, int flags, int pool_states)
{
    return m2n_frame_states(c, flags) <= pool_states ? M2N_OK : M2N_ERR_STATES;
}
