// Diffuser tap and tap bank of the upmix renderer.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/m2n_room.h"

namespace {

// Rounds to the nearest sample: 13 ms at 48000 Hz gives 624.
int samples_of(float ms, float fs) { return (int)std::lround((double)ms * 0.001 * fs); }

}  // namespace

// Either pointer may be null and that record is then skipped; m2n_tapbank_setup uses this to fill
// the set-up record alone.
void m2n_tap_defaults(m2n_tap_setup_rec* setup, m2n_tap_times* times)
{
    if (setup) {
        setup->frame_length = 512;
        setup->sample_rate = 48000;
        setup->shared_line = nullptr;
        setup->frame_extended = 0;
        setup->min_predelay_ms = 0;
        setup->min_allpass_ms = 0;
        setup->out_stride = 1;
    }
    if (times) {
        times->predelay_ms = 10;
        times->allpass_ms = 13;
        times->allpass_gain = 0.7f;
        times->level_dB = 0;
    }
}

// Fixes the line lengths for the life of the tap. Later calls of m2n_tap_set_times are clamped to
// these lengths, so the minimum times in setup are what reserves room for longer delays.
int m2n_tap_setup(const m2n_tap_setup_rec* setup, const m2n_tap_times* times, m2n_tap* tap,
                  m2n_tap_memory* memory)
{
    // Old line pointers are overwritten without being freed, so a tap that is already set up must
    // go through m2n_tap_free first.
    std::memset(tap, 0, sizeof *tap);
    std::memset(memory, 0, sizeof *memory);
    tap->frame_length = setup->frame_length;
    tap->frame_extended = setup->frame_extended;
    tap->sample_rate = setup->sample_rate;
    tap->out_stride = setup->out_stride;
    const float fs = setup->sample_rate;
    // With frame_extended the line holds one frame more, because a sharing tap reads only after
    // the owner has written the whole frame. Without that room the new frame would overwrite old
    // samples still to be read. 10 ms at 48000 Hz with frames of 512 gives 480 + 512 = 992.
    tap->in_length = std::max(1, samples_of(std::max(times->predelay_ms, setup->min_predelay_ms), fs) +
                                     (setup->frame_extended ? setup->frame_length : 0));
    tap->ap_length = std::max(1, samples_of(std::max(times->allpass_ms, setup->min_allpass_ms), fs));
    // A sharing tap borrows the owner's line: it does not write, clear or free it, and its
    // in_length must equal the owner's so that both wrap at the same place.
    if (setup->shared_line) {
        tap->shared = 1;
        memory->in_line = setup->shared_line;
    } else {
        memory->in_line = (float*)std::calloc((size_t)tap->in_length, sizeof(float));
    }
    memory->ap_line = (float*)std::calloc((size_t)tap->ap_length, sizeof(float));
    if (!memory->in_line || !memory->ap_line) {
        m2n_tap_free(tap, memory);
        return -2;
    }
    m2n_tap_set_times(times, tap);
    m2n_tap_reset(tap, memory);
    return 0;
}

void m2n_tap_set_times(const m2n_tap_times* times, m2n_tap* tap)
{
    const float fs = tap->sample_rate;
    // An extended line gives up the extra frame and one more sample: in_length 992 with frames of
    // 512 allows d1 up to 479. Otherwise d1 may equal the full length, since m2n_tap_process reads
    // a slot before it overwrites it.
    const int d1_max = tap->frame_extended ? tap->in_length - tap->frame_length - 1 : tap->in_length;
    tap->d1 = std::max(1, std::min(samples_of(times->predelay_ms, fs), d1_max));
    tap->d2 = std::max(1, std::min(samples_of(times->allpass_ms, fs), tap->ap_length));
    tap->g = times->allpass_gain;
    tap->d = (float)std::pow(10.0, times->level_dB / 20.0);
}

void m2n_tap_reset(const m2n_tap* tap, m2n_tap_memory* memory)
{
    // The write position returns to 0 for sharing taps too; it has to match the owner's, so taps
    // on one line must be reset together.
    memory->in_pos = 0;
    memory->ap_pos = 0;
    if (memory->in_line && !tap->shared)
        std::memset(memory->in_line, 0, (size_t)tap->in_length * sizeof(float));
    if (memory->ap_line) std::memset(memory->ap_line, 0, (size_t)tap->ap_length * sizeof(float));
}

// Adds one frame of the delayed, all-passed input to out, which the caller must have cleared or
// filled beforehand. A sharing tap ignores in and reads what the owner stored.
void m2n_tap_process(const m2n_tap* tap, m2n_tap_memory* memory, const float* in, float* out)
{
    float* line = memory->in_line;
    float* ap = memory->ap_line;
    if (!line || !ap) return;
    const int in_len = tap->in_length, ap_len = tap->ap_length, stride = tap->out_stride;
    const float g = tap->g, d = tap->d;
    const bool owner = !tap->shared;
    int wi = memory->in_pos, wv = memory->ap_pos;
    // Both delays lie between 1 and their line length, so adding the length once is enough to
    // bring a negative read position back into range.
    int ri = wi - tap->d1;
    if (ri < 0) ri += in_len;
    int rv = wv - tap->d2;
    if (rv < 0) rv += ap_len;
    // In chunks up to the next wrap of any of the four positions.
    for (int n = 0; n < tap->frame_length;) {
        // All four positions are below their line lengths here, so a chunk has at least one sample
        // and the inner loop needs no wrap test. With in_len 992, wi 900 and ri 421, the input
        // line limits the chunk to 92.
        const int chunk = std::min(std::min(tap->frame_length - n, in_len - std::max(wi, ri)),
                                   ap_len - std::max(wv, rv));
        for (int j = 0; j < chunk; ++j) {
            // The old all-pass value is read before the write below; when d2 equals ap_len both
            // use the same slot. Feeding back -g and forward g gives a flat magnitude response,
            // scaled by d, and the loop decays only while g stays between -1 and 1.
            const float kept = ap[rv + j];
            const float v = d * line[ri + j] - g * kept;
            if (owner) line[wi + j] = in[n + j];
            ap[wv + j] = v;
            out[(n + j) * stride] += g * v + kept;
        }
        n += chunk;
        wi += chunk;
        ri += chunk;
        wv += chunk;
        rv += chunk;
        if (wi == in_len) wi = 0;
        if (ri == in_len) ri = 0;
        if (wv == ap_len) wv = 0;
        if (rv == ap_len) rv = 0;
    }
    memory->in_pos = wi;
    memory->ap_pos = wv;
}

void m2n_tap_free(const m2n_tap* tap, m2n_tap_memory* memory)
{
    // The pointers are cleared afterwards, so a second call does nothing and m2n_tap_process
    // returns early.
    if (!tap->shared) std::free(memory->in_line);
    std::free(memory->ap_line);
    memory->in_line = nullptr;
    memory->ap_line = nullptr;
}

void m2n_tapbank_defaults(m2n_tapbank_setup_rec* setup, m2n_tapbank_times* times)
{
    if (setup) {
        setup->count = 2;
        setup->frame_length = 512;
        setup->sample_rate = 48000;
        setup->min_predelay_ms = 0;
        setup->min_allpass_ms = 0;
        setup->out_stride = 1;
    }
    if (times)
        for (int i = 0; i < M2N_TAPS_MAX; ++i) {
            times->predelay_ms[i] = 10;
            times->allpass_ms[i] = 13;
            times->allpass_gain[i] = 0.7f;
            times->level_dB[i] = 0;
        }
}

int m2n_tapbank_setup(const m2n_tapbank_setup_rec* setup, const m2n_tapbank_times* times,
                      m2n_tapbank* bank, m2n_tapbank_memory* memory)
{
    std::memset(bank, 0, sizeof *bank);
    std::memset(memory, 0, sizeof *memory);
    // A count outside 0..M2N_TAPS_MAX is clamped without an error, so bank->count may differ from
    // the one asked for.
    const int count = std::max(0, std::min(setup->count, M2N_TAPS_MAX));
    m2n_tap_setup_rec tap_setup;
    m2n_tap_defaults(&tap_setup, nullptr);
    tap_setup.frame_length = setup->frame_length;
    tap_setup.sample_rate = setup->sample_rate;
    tap_setup.min_allpass_ms = setup->min_allpass_ms;
    tap_setup.out_stride = setup->out_stride;
    tap_setup.frame_extended = 1;
    float longest = 0;
    for (int i = 0; i < count; ++i) longest = std::max(longest, times->predelay_ms[i]);
    tap_setup.min_predelay_ms = setup->min_predelay_ms > 0 ? setup->min_predelay_ms : longest;
    for (int i = 0; i < count; ++i) {
        // Every tap is set up with the same 10 ms so that all get the same in_length for the one
        // shared line; m2n_tapbank_set_times puts in the real pre-delays below. With 7 and 19 ms
        // at 48000 Hz and frames of 512, both taps get 912 + 512 = 1424.
        const m2n_tap_times t{10.0f, times->allpass_ms[i], times->allpass_gain[i], times->level_dB[i]};
        tap_setup.shared_line = i == 0 ? nullptr : memory->tap[0].in_line;
        bank->count = i + 1;
        if (m2n_tap_setup(&tap_setup, &t, &bank->tap[i], &memory->tap[i]) != 0) {
            // The failed tap has already released its own lines, so only the taps before it are
            // left to free.
            bank->count = i;
            m2n_tapbank_free(bank, memory);
            return -2;
        }
    }
    m2n_tapbank_set_times(times, bank);
    m2n_tapbank_reset(bank, memory);
    return 0;
}

void m2n_tapbank_set_times(const m2n_tapbank_times* times, m2n_tapbank* bank)
{
    for (int i = 0; i < bank->count; ++i) {
        const m2n_tap_times t{times->predelay_ms[i], times->allpass_ms[i], times->allpass_gain[i],
                              times->level_dB[i]};
        m2n_tap_set_times(&t, &bank->tap[i]);
    }
}

void m2n_tapbank_reset(const m2n_tapbank* bank, m2n_tapbank_memory* memory)
{
    for (int i = 0; i < bank->count; ++i) m2n_tap_reset(&bank->tap[i], &memory->tap[i]);
}

void m2n_tapbank_free(m2n_tapbank* bank, m2n_tapbank_memory* memory)
{
    // Sharing taps first: the owner's line goes last.
    for (int i = bank->count - 1; i >= 0; --i) m2n_tap_free(&bank->tap[i], &memory->tap[i]);
    bank->count = 0;
}

void m2n_tapbank_process(const m2n_tapbank* bank, m2n_tapbank_memory* memory, const float* in,
                         float* const* out)
{
    // Index order matters: tap 0 writes the frame into the shared line before the others read it.
    for (int i = 0; i < bank->count; ++i) m2n_tap_process(&bank->tap[i], &memory->tap[i], in, out[i]);
}
