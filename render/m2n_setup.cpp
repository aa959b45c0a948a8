// Set-up, reset and release of the upmix renderer's stages.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/m2n_core.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define M2N_HAVE_MXCSR 1
#endif

namespace {

// Reports a failed allocation the renderer's way; returns -2.
int alloc_failed(int line)
{
    std::fprintf(stderr, "ERROR: memory allocation failed -> %s: %d\n", __FILE__, line);
    std::fflush(stderr);
    return -2;
}

float* signal_of(float* area, int k, int n) { return area + (size_t)k * (size_t)n; }

[[noreturn]] void too_small(const char* which)
{
    std::fprintf(stderr, "Constant %s is too small!\n", which);
    std::exit(-1);
}

}  // namespace

// The control register belongs to the calling thread, so begin and end must run on the same
// thread, with the returned value handed back to restore the caller's mode.
unsigned m2n_flush_denormals_begin()
{
#ifdef M2N_HAVE_MXCSR
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8040u);  // flush to zero, denormals are zero
    return saved;
#else
    return 0;
#endif
}

void m2n_flush_denormals_end(unsigned saved)
{
#ifdef M2N_HAVE_MXCSR
    _mm_setcsr(saved);
#else
    (void)saved;
#endif
}

// The channel counts, positions, room list and output map in c must be filled in beforehand.
// Stages are built in turn and the first failure returns at once, leaving earlier allocations in
// place for m2n_free_stages.
int m2n_setup(m2n_tuning* t, m2n_core* c, m2n_memory* m, m2n_work* w)
{
    if (c->n_internal > M2N_CHANNELS_MAX) too_small("NINMAX");
    if (c->n_roles > M2N_CHANNELS_MAX) too_small("NOUTMAX");
    if (c->n_out > M2N_CHANNELS_MAX) too_small("NSYSTEMMAX");

    // Null pointers mark what has not been allocated yet, so freeing it later does nothing.
    // Buffers from an earlier set-up must be released first, since their pointers are lost here.
    std::memset(m, 0, sizeof *m);
    std::memset(w, 0, sizeof *w);
    c->flags = t->flags;
    c->sample_rate = t->sample_rate;
    c->frame_length = t->frame_length;
    const int n = c->frame_length;
    const float fs = c->sample_rate;

    w->area32 = (float*)std::calloc((size_t)32 * n, sizeof(float));
    if (!w->area32) return alloc_failed(__LINE__);
    w->area64 = (float*)std::calloc((size_t)64 * n, sizeof(float));
    if (!w->area64) return alloc_failed(__LINE__);
    for (int u = 0; u < c->n_internal; ++u) {
        m->delay[u] = (float*)std::calloc((size_t)n, sizeof(float));
        if (!m->delay[u]) return alloc_failed(__LINE__);
    }

    // Room network: output slot of each room signal.
    m2n_room_setup_rec room_setup;
    m2n_room_defaults(&room_setup, c->room_params);
    // An odd count loses its last room signal, 5 becoming 4, because m2n_room_setup refuses odd
    // counts.
    room_setup.count = c->n_room & ~1;
    room_setup.frame_length = n;
    room_setup.sample_rate = fs;
    for (int k = 0; k < room_setup.count && k < M2N_ROOM_SIGNALS_MAX; ++k)
        room_setup.map[k] = c->out_map[c->room[k].output];
    room_setup.out_mode = 1;
    // The scales have to be set after the defaults and before the set-up that sizes the lines. The
    // exponent of 1.6 replaces the default times with the ramp, so with more than four signals the
    // pre-delays span 14 * 1.5 = 21 ms to 50 * 1.5 = 75 ms.
    c->room_params[M2N_ROOM_PRE_SCALE] = 1.5f;
    c->room_params[M2N_ROOM_AP_SCALE] = 3.0f;
    int err = m2n_room_setup(&room_setup, c->room_params, &c->room_net, &m->room, 14.0f, 50.0f,
                             1.6f, 0);
    if (err != 0) return err;

    // Depth taps.
    c->n_taps = (c->flags & M2N_TAPS) ? M2N_DEPTH_TAPS : 0;
    for (int k = 0; k < c->n_taps; ++k) {
        m2n_tap_setup_rec setup;
        m2n_tap_defaults(&setup, nullptr);
        setup.frame_length = n;
        setup.sample_rate = fs;
        const m2n_tap_times times{t->tap_predelay_s[k] * 1000.0f, t->tap_allpass_s[k] * 1000.0f,
                                  t->tap_gain[k], 0.0f};
        err = m2n_tap_setup(&setup, &times, &c->taps[k], &m->taps[k]);
        if (err != 0) {
            // The failed tap keeps nothing, so the count is cut to the k finished ones and
            // m2n_free_stages touches no others.
            c->n_taps = k;
            return err;
        }
    }

    // Spectral stage; its bass signals live in the 32-signal area.
    const ov_fft_config fft_config{n, 2 * n, 2 * n};
    if (ov_fft_alloc(&c->spectral.fft, &fft_config) != 0) return alloc_failed(__LINE__);
    err = m2n_spectral_setup(&c->spectral, &m->spectral, &w->spectral, (float)n, fs, &t->spectral);
    if (err != 0) return err;
    // These point into area32 at 9n and 10n, 4608 and 5120 for n = 512. They last as long as that
    // area, and other users of it must leave both slots alone.
    float* bass[2] = {signal_of(w->area32, 9, n), signal_of(w->area32, 10, n)};
    if (m2n_spectral_alloc(&c->spectral, &m->spectral, &w->spectral, n, bass) != 0)
        return alloc_failed(__LINE__);
    if (c->pos_c < 0 && c->pos_side_l < 0) c->spectral.outputs = 2;
    m2n_spectral_reset(&c->spectral, &m->spectral);

    // Clarity, band and level stages.
    m2n_clarity_setup clarity_setup{fs, c->n_internal, n};
    if (m2n_clarity_create(&c->clarity, &clarity_setup, &t->clarity) != 0) return -1;
    m2n_band_setup band_setup{fs, n, 2};
    // The set-up record is passed by pointer and its frame length read back; any length other than
    // n is refused, as the other stages run in blocks of n.
    if (m2n_band_create(&c->band, &band_setup, &t->band) != 0 || band_setup.frame_length != n)
        return -1;
    m2n_level_setup(&t->level, fs, n, &c->level, &m->level_front);
    // Both pairs share one coefficient record. The second call derives the same coefficients again
    // but is needed to set up and reset the side pair's own memory.
    m2n_level_setup(&t->level, fs, n, &c->level, &m->level_side);

    err = m2n_update_filters(t, c, 1);
    if (err != 0) return err;
    // Resetting last starts all stages together from frame 0, with their coefficients already
    // derived.
    m2n_reset(c, m);
    return 0;
}

void m2n_reset(m2n_core* c, m2n_memory* m)
{
    m->frame_count = 0;
    // The null tests here and below let the reset run when a delay line or the clarity or band
    // object does not exist.
    for (int u = 0; u < c->n_internal; ++u)
        if (m->delay[u]) std::memset(m->delay[u], 0, (size_t)c->frame_length * sizeof(float));
    m2n_room_reset(&c->room_net, &m->room);
    for (int k = 0; k < c->n_taps; ++k) m2n_tap_reset(&c->taps[k], &m->taps[k]);
    std::memset(m->states, 0, sizeof m->states);
    m2n_spectral_reset(&c->spectral, &m->spectral);
    if (c->clarity) m2n_clarity_reset(c->clarity);
    if (c->band) m2n_band_reset(c->band);
    m2n_level_reset(&c->level, &m->level_front);
    m2n_level_reset(&c->level, &m->level_side);
}

void m2n_free_stages(m2n_core* c, m2n_memory* m, m2n_work* w)
{
    std::free(w->area32);
    std::free(w->area64);
    w->area32 = w->area64 = nullptr;
    // The whole array is walked rather than n_internal entries, so the result does not depend on
    // the current channel count; unused entries are null from m2n_setup.
    for (float*& d : m->delay) {
        std::free(d);
        d = nullptr;
    }
    m2n_room_free(&c->room_net, &m->room);
    for (int k = 0; k < c->n_taps; ++k) m2n_tap_free(&c->taps[k], &m->taps[k]);
    // Zeroed only after the loop that needs it, so that a second call finds no taps to free.
    c->n_taps = 0;
    m2n_spectral_free(&c->spectral, &m->spectral, &w->spectral);
    m2n_free_if_set(c->clarity);
    c->clarity = nullptr;
    m2n_band_free(c->band);
    c->band = nullptr;
}
