// Room network of the upmix renderer: two banks of diffuser taps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "render/m2n_room.h"

namespace {

const float kPreDelay_ms[M2N_ROOM_SIGNALS_MAX] = {23, 23, 29, 29, 31, 31, 37, 37,
                                                  41, 41, 43, 43, 47, 47, 53, 53};
const float kAllpass_ms[M2N_ROOM_SIGNALS_MAX] = {6.0f, 4.7f, 4.3f, 5.8f, 6.0f, 4.7f, 4.3f, 5.8f,
                                                 6.0f, 4.7f, 4.3f, 5.8f, 6.0f, 4.7f, 4.3f, 5.8f};
const float kGain[M2N_ROOM_SIGNALS_MAX] = {0.6f, 0.6f, 0.7f, 0.7f, 0.6f, 0.6f, 0.5f, 0.5f,
                                           0.6f, 0.6f, 0.7f, 0.7f, 0.6f, 0.6f, 0.5f, 0.5f};

// Delay ramp of the room signals into params[2..33].
void build_ramp(float* params, int n, float a, float b, float e, int pairwise)
{
    float* pre = params + M2N_ROOM_PRE;
    float* ap = params + M2N_ROOM_AP;
    const double span = (double)b - a;
    // x is the position on the ramp, bent by the exponent. Above four signals it runs from 0 to 1,
    // so both a and b are reached. Four signals use 0 to 0.6 and two use 0.4 and 0.6, which stay
    // inside the range: with a = 14, b = 50 and e = 1.6 two signals get about 22.3 and 29.9 ms. A
    // pairwise ramp with two signals puts both at 0.5.
    for (int i = 0; i < n; ++i) {
        double x;
        if (pairwise)
            x = n >= 4 ? std::pow((double)(i / 2) / (n / 2 - 1), e) : std::pow(0.5, e);
        else if (n > 4)
            x = std::pow((double)i / (n - 1), e);
        else if (n >= 3)
            x = std::pow(i / 5.0, e);
        else
            x = std::pow((i + 2) / 5.0, e);
        pre[i] = (float)(a + span * x);
    }
    // All-pass delays grow per pair whatever pairwise says, from 6.0 and 4.7 ms up to 1.7 times
    // that. The two members differ, so they do not ring alike. With two signals x is 1, giving
    // 10.2 and 7.99 ms.
    for (int j = 0; j < n / 2; ++j) {
        double x;
        if (n > 4)
            x = std::pow((double)j / (n / 2 - 1), e);
        else if (n >= 3)
            x = std::pow(j / 2.0, e);
        else
            x = std::pow((j + 2) / 2.0, e);
        ap[2 * j] = (float)(6.0 * (1.0 + 0.7 * x));
        ap[2 * j + 1] = (float)(4.7 * (1.0 + 0.7 * x));
    }
    // Every second pair is swapped, so the longer pre-delay does not stay with the odd signals,
    // that is with bank 1. For n = 8 the swaps are 2 with 3 and 6 with 7; in a pairwise ramp just
    // the all-pass delays change.
    for (int i = 2; i + 1 < n; i += 4) {
        std::swap(pre[i], pre[i + 1]);
        std::swap(ap[i], ap[i + 1]);
    }
}

// Bank k's time table (k = 0 even room signals, 1 odd) from params.
void bank_times(const float* params, int k, int taps, m2n_tapbank_times* t)
{
    for (int i = 0; i < taps; ++i) {
        const int r = 2 * i + k;
        // The scales are applied here and not stored back, so params keeps the unscaled times and
        // repeated updates do not compound.
        t->predelay_ms[i] = params[M2N_ROOM_PRE_SCALE] * params[M2N_ROOM_PRE + r];
        t->allpass_ms[i] = params[M2N_ROOM_AP_SCALE] * params[M2N_ROOM_AP + r];
    }
}

}  // namespace

void m2n_room_defaults(m2n_room_setup_rec* setup, float* params)
{
    if (setup) {
        setup->count = 2;
        setup->frame_length = 512;
        setup->sample_rate = 48000;
        setup->min_predelay_ms = 0;
        setup->min_allpass_ms = 0;
        for (int i = 0; i < M2N_ROOM_SIGNALS_MAX; ++i) setup->map[i] = i;
        setup->out_mode = 1;
    }
    if (params) {
        params[M2N_ROOM_PRE_SCALE] = 0.4f;
        params[M2N_ROOM_AP_SCALE] = 1.0f;
        for (int i = 0; i < M2N_ROOM_SIGNALS_MAX; ++i) {
            params[M2N_ROOM_PRE + i] = kPreDelay_ms[i];
            params[M2N_ROOM_AP + i] = kAllpass_ms[i];
            params[M2N_ROOM_GAIN + i] = kGain[i];
            params[M2N_ROOM_LEVEL + i] = 0;
        }
    }
}

int m2n_room_setup(const m2n_room_setup_rec* setup, float* params, m2n_room* room,
                   m2n_room_memory* memory, float shortest_ms, float longest_ms,
                   float exponent, int pairwise)
{
    const int n = setup->count;
    // The parameter table and the channel map hold 16 room signals.
    if (n < 0 || n % 2 != 0 || n > M2N_ROOM_SIGNALS_MAX) return -3;
    // An exponent below 1 skips the ramp and keeps the caller's times. Otherwise the pre-delays
    // and all-pass delays of the first n signals in params are overwritten; gains and levels are
    // left alone.
    if (exponent >= 1.0f) build_ramp(params, n, shortest_ms, longest_ms, exponent, pairwise);
    // Clearing both records first gives a bank that was not reached a tap count of 0, so
    // m2n_room_free can run after a failure in either bank. It also drops any line pointers
    // already held, so a room in use must be freed before it is set up again.
    std::memset(room, 0, sizeof *room);
    std::memset(memory, 0, sizeof *memory);
    room->count = n;
    std::memcpy(room->map, setup->map, sizeof room->map);
    room->out_mode = setup->out_mode;
    m2n_tapbank_setup_rec bank_setup;
    m2n_tapbank_defaults(&bank_setup, nullptr);
    bank_setup.count = n / 2;
    bank_setup.frame_length = setup->frame_length;
    bank_setup.sample_rate = setup->sample_rate;
    bank_setup.min_predelay_ms = setup->min_predelay_ms;
    bank_setup.min_allpass_ms = setup->min_allpass_ms;
    bank_setup.out_stride = setup->out_mode;
    for (int k = 0; k < 2; ++k) {
        m2n_tapbank_times t;
        m2n_tapbank_defaults(nullptr, &t);
        // The times must be final here because the lines are sized from them; later updates cut
        // longer delays to fit. Gains and levels are still defaults until m2n_room_update below.
        bank_times(params, k, n / 2, &t);
        if (m2n_tapbank_setup(&bank_setup, &t, &room->bank[k], &memory->bank[k]) != 0) {
            m2n_room_free(room, memory);
            return -2;
        }
    }
    m2n_room_update(params, room);
    m2n_room_reset(room, memory);
    return 0;
}

void m2n_room_update(const float* params, m2n_room* room)
{
    for (int k = 0; k < 2; ++k) {
        m2n_tapbank_times t;
        m2n_tapbank_defaults(nullptr, &t);
        const int taps = room->bank[k].count;
        bank_times(params, k, taps, &t);
        for (int i = 0; i < taps; ++i) {
            t.allpass_gain[i] = params[M2N_ROOM_GAIN + 2 * i + k];
            t.level_dB[i] = params[M2N_ROOM_LEVEL + 2 * i + k];
        }
        m2n_tapbank_set_times(&t, &room->bank[k]);
    }
}

void m2n_room_process(const m2n_room* room, m2n_room_memory* memory, const float* left,
                      const float* right, float* const* out)
{
    const float* feed[2] = {left, right};
    for (int k = 0; k < 2; ++k) {
        float* dest[M2N_TAPS_MAX];
        const int taps = room->bank[k].count;
        for (int i = 0; i < taps; ++i) {
            const int ch = room->map[2 * i + k];
            // With out_mode 6 and channel 3 the tap starts at out[0] + 3 and its stride of 6 takes
            // it to 9, 15 and so on.
            dest[i] = room->out_mode == 1 ? out[ch] : out[0] + ch;
        }
        m2n_tapbank_process(&room->bank[k], &memory->bank[k], feed[k], dest);
    }
}

void m2n_room_reset(const m2n_room* room, m2n_room_memory* memory)
{
    for (int k = 0; k < 2; ++k) m2n_tapbank_reset(&room->bank[k], &memory->bank[k]);
}

void m2n_room_free(m2n_room* room, m2n_room_memory* memory)
{
    for (int k = 0; k < 2; ++k) m2n_tapbank_free(&room->bank[k], &memory->bank[k]);
}
