// Response curves: processed and gated sums of stored responses, their
// smoothed spectra, the bass signals, and averaging.
#include "common/calib_curves.h"

#include "common/calib_internal.h"
#include "common/calib_model.h"
#include "common/calib_sweep.h"
#include "common/calib_workers.h"

#include <algorithm>

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

const int32_t kRunIn = 2000;  // samples of filter run-in before the window

bool has_bit(uint64_t mask, int32_t i) { return i >= 0 && i < 64 && ((mask >> i) & 1u); }

// Indices below limit whose bits are set, ascending; returns the count.
int32_t list_bits(uint64_t mask, int32_t limit, int32_t* list)
{
    int32_t n = 0;
    for (int32_t i = 0; i < limit && i < 64; ++i)
        if ((mask >> i) & 1u) list[n++] = i;
    return n;
}

void run_section(const ov_biquad* section, float* x, int32_t n)
{
    ov_biquad_state rest = {0.0f, 0.0f, 0.0f, 0.0f};
    ov_iir_biquadf(section, &rest, x, x, n);
}

void run_filter(const ov_iir_filter* filter, const float* in, float* out, int32_t n)
{
    ov_iir_state rest;
    memset(&rest, 0, sizeof rest);
    ov_iir_filterNf(filter, &rest, in, out, n);
}

void run_cell(const mez_state* state, const mez_eq_cell* cell, float* x, int32_t n)
{
    ov_biquad section;
    mez_eq_section(&section, cell, state->fs, cell->type);
    run_section(&section, x, n);
}

// The extra filter of a time curve: second-order Butterworth low pass (1),
// high pass (2) or band pass of Q = 1 / bw (other types).
void extra_filter(ov_biquad* s, float type, float freq, float bw, float fs)
{
    if (type != 1.0f && type != 2.0f) {
        ov_iir_bandpassf(s, freq, 0.0f, 1.0f / bw, fs);
        return;
    }
    // Held below half the rate: at fs / 2 the rounded tangent puts a pole outside the unit circle.
    const double k = tan(M_PI * (double)ov_biquad_limit_freq(freq, fs) / (double)fs);
    const double c = 1.0 / (1.0 + M_SQRT2 * k + k * k);
    const double a1 = 2.0 * c * (k * k - 1.0), a2 = c * (1.0 - M_SQRT2 * k + k * k);
    if (type == 1.0f)
        ov_biquad_set(s, (float)(c * k * k), (float)(2.0 * c * k * k), (float)(c * k * k), (float)a1,
                      (float)a2);
    else
        ov_biquad_set(s, (float)c, (float)(-2.0 * c), (float)c, (float)a1, (float)a2);
}

// Grow-only scratch of one thread: curve work runs on the library's worker
// threads, each with its own buffers, kept from call to call.
class scratch
{
public:
    scratch() = default;
    scratch(const scratch&) = delete;
    scratch& operator=(const scratch&) = delete;
    ~scratch() { free(block); }

    // At least bytes; earlier contents are lost when it grows. Null on failure.
    char* reserve(size_t bytes)
    {
        if (bytes > size) {
            free(block);
            block = (char*)malloc(bytes);
            size = block ? bytes : 0;
        }
        return block;
    }

private:
    char* block = nullptr;
    size_t size = 0;
};

thread_local scratch work_scratch;  // a channel's and a spectrum's buffers
thread_local scratch call_scratch;  // what one mez_plot call gathers

// Carves consecutive buffers, each starting on a cache line, out of a block.
class carver
{
public:
    explicit carver(char* base) : at(base) {}
    static size_t bytes(size_t count, size_t size) { return (count * size + 63u) & ~(size_t)63u; }
    template <typename T> T* take(size_t count)
    {
        T* p = (T*)at;
        at += bytes(count, sizeof(T));
        return p;
    }

private:
    char* at;
};

// Rounds a bin position toward zero, held to 0..limit + 1 (NaN gives 0).
int32_t bin_index(float v, int32_t limit)
{
    if (!(v > 0.0f)) return 0;
    if (v >= (float)limit + 1.0f) return limit + 1;
    return (int32_t)v;
}

// a + b as the rounded sum and what it rounded away (the two-sum).
inline void two_sum(double a, double b, double* sum, double* lost)
{
    const double s = a + b, bb = s - a;
    *sum = s;
    *lost = (a - (s - bb)) + (b - bb);
}

// What band_average works in: per band its first and last bin + 1, the band
// edges in order, and the running sums at each edge (high and low parts).
struct band_work {
    int32_t* lo;     // num_bands
    int32_t* hi;     // num_bands
    int32_t* edge;   // 2 num_bands
    double* high;    // 2 num_bands
    double* low;     // 2 num_bands
};

size_t band_work_bytes(int32_t num_bands)
{
    const size_t n = (size_t)(num_bands > 0 ? num_bands : 0);
    return 2 * carver::bytes(n, 4) + carver::bytes(2 * n, 4) + 2 * carver::bytes(2 * n, 8);
}

void take_band_work(char* block, int32_t num_bands, band_work* w)
{
    const size_t n = (size_t)(num_bands > 0 ? num_bands : 0);
    carver c(block);
    w->lo = c.take<int32_t>(n);
    w->hi = c.take<int32_t>(n);
    w->edge = c.take<int32_t>(2 * n);
    w->high = c.take<double>(2 * n);
    w->low = c.take<double>(2 * n);
}

// The sum of power[from .. to - 1], in four running sums side by side.
double stretch_sum(const float* power, int32_t from, int32_t to)
{
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    int32_t i = from;
    for (; i + 4 <= to; i += 4) {
        a += power[i];
        b += power[i + 1];
        c += power[i + 2];
        d += power[i + 3];
    }
    for (; i < to; ++i) a += power[i];
    return (a + b) + (c + d);
}

// The band means of the power spectrum; clamp holds hi at the last bin
// (plain smoothing), else bands reaching past it are NaN. out may be power.
// Every band is a difference of running sums taken at the band edges only:
// the stretch between two neighbouring edges is summed once, however many
// bands overlap it, and the running sums keep in their low part what the
// high part rounds away, so a quiet band's sum survives the difference of
// two large totals (spectra span far more than a double's 16 digits).
void band_average(float* out, const float* band_freq, int32_t num_bands, float width, float scale,
                  bool clamp, const float* power, int32_t num_bins, float fs, const band_work* w)
{
    const float down = powf(2.0f, -0.5f / width), up = powf(2.0f, 0.5f / width);
    int32_t count = 0;  // bands with bins
    for (int32_t i = 0; i < num_bands; ++i) {
        const float e = band_freq[i] * scale * 2.0f * (float)num_bins / fs;
        const int32_t lo = bin_index(e * down, num_bins);
        int32_t hi = bin_index(e * up, num_bins);
        if (hi < lo + 1) hi = lo + 1;
        if (clamp && hi > num_bins) hi = num_bins;
        const bool none = hi > num_bins || lo >= hi;
        w->lo[i] = none ? -1 : lo;
        w->hi[i] = hi;
        count += !none;
    }
    if (count == 0) {
        for (int32_t i = 0; i < num_bands; ++i) out[i] = NAN;
        return;
    }

    // The edges in order: both ends of every band, each edge once (the
    // bands' lows and highs rise with their frequencies).
    int32_t edges = 0, a = 0, b = 0;
    for (;;) {
        while (a < num_bands && w->lo[a] < 0) ++a;
        while (b < num_bands && w->lo[b] < 0) ++b;
        if (a >= num_bands && b >= num_bands) break;
        int32_t next;
        if (b >= num_bands || (a < num_bands && w->lo[a] <= w->hi[b])) next = w->lo[a++];
        else next = w->hi[b++];
        if (edges == 0 || w->edge[edges - 1] != next) w->edge[edges++] = next;
    }
    w->high[0] = w->low[0] = 0.0;
    for (int32_t k = 0; k + 1 < edges; ++k) {
        double lost;
        two_sum(w->high[k], stretch_sum(power, w->edge[k], w->edge[k + 1]), &w->high[k + 1], &lost);
        w->low[k + 1] = w->low[k] + lost;
    }

    // Each band between its two edges; both only move up from band to band.
    int32_t from = 0, to = 0;
    for (int32_t i = 0; i < num_bands; ++i) {
        if (w->lo[i] < 0) {
            out[i] = NAN;
            continue;
        }
        while (w->edge[from] != w->lo[i]) ++from;
        while (w->edge[to] != w->hi[i]) ++to;
        const double sum = (w->high[to] - w->high[from]) + (w->low[to] - w->low[from]);
        out[i] = (float)(sum / (double)(w->hi[i] - w->lo[i]));
    }
}

// One thread's buffers for a channel and the spectrum of a sum.
struct work_set {
    float* copy;     // ir_len + kRunIn: the stretch that the filters run over
    float* channel;  // ir_len
    float* sum;      // ir_len
    float* bass;     // ir_len
    float* fft;      // 2 Nir
    float* power;    // ir_bins
    band_work bands; // for num_bands
};

bool take_work(const mez_state* st, work_set* w)
{
    const size_t ir = (size_t)st->ir_len, bins = (size_t)st->ir_bins;
    const size_t total = carver::bytes(ir + kRunIn, 4) + 3 * carver::bytes(ir, 4) +
                         carver::bytes(2 * (size_t)st->fft_ir.fft_size, 4) + carver::bytes(bins, 4) +
                         band_work_bytes(st->num_bands);
    char* block = work_scratch.reserve(total);
    if (!block) {
        MEZ_REPORT_ALLOC_FAILURE();
        return false;
    }
    carver c(block);
    w->copy = c.take<float>(ir + kRunIn);
    w->channel = c.take<float>(ir);
    w->sum = c.take<float>(ir);
    w->bass = c.take<float>(ir);
    w->fft = c.take<float>(2 * (size_t)st->fft_ir.fft_size);
    w->power = c.take<float>(bins);
    take_band_work(c.take<char>(band_work_bytes(st->num_bands)), st->num_bands, &w->bands);
    return true;
}

// What every channel of one mez_plot call shares.
struct plot_request {
    const mez_state* st;
    const mez_measurement* meas;
    int32_t flags;
    uint64_t lfe_set;
    int32_t ref_spk;
    int32_t w0;      // the window's first sample in the stored response
    int32_t gate;    // samples kept of each channel
    int32_t mode;
    const ov_biquad* extra;  // mode 0's extra filter, or null
};

// Where the window starts in the response, negated: -F.
int32_t channel_shift(const plot_request* r, int32_t s)
{
    int32_t shift = r->w0 >= 1 ? -r->w0 : 0;
    if (r->flags & MEZ_PLOT_CHANNEL) shift += mez_nint(r->st->spk_delay_ms[s] * 0.001f * r->st->fs);
    return shift;
}

// The channel's attenuation, and with MEZ_PLOT_CHANNEL its gain and polarity.
float channel_factor(const plot_request* r, int32_t s)
{
    const mez_state* st = r->st;
    float factor = powf(10.0f, -st->spk_atten_db[s] / 20.0f);
    if (r->flags & MEZ_PLOT_CHANNEL) {
        factor *= powf(10.0f, st->spk_gain_db[s] / 20.0f);
        if (st->spk_polarity[s] == 1) factor = -factor;
    }
    return factor;
}

// Whether the j-th listed loudspeaker takes a bass signal (MEZ_PLOT_BASS_ONCE:
// only the first).
bool takes_bass(const plot_request* r, int32_t j)
{
    return (r->flags & MEZ_PLOT_BASS) && (j == 0 || !(r->flags & MEZ_PLOT_BASS_ONCE));
}

// One loudspeaker's processed, windowed and gated channel of position m into
// out[ir_len], scaled by factor; returns 0 or the crossover's status. Only the
// stretch that the filters run over is copied: the window never reads past it.
int make_channel(const plot_request* r, const work_set* w, float* out, int32_t m, int32_t s,
                 bool bass, float factor)
{
    const mez_state* st = r->st;
    const int32_t n = st->fft_buf.fft_size, ir_len = st->ir_len, num_eqs = st->num_eqs;
    const int32_t flags = r->flags;
    const float fs = st->fs;
    const mez_xover* xover = &st->xover[s];
    const int32_t shift = channel_shift(r, s);

    // The stretch: up to 2000 samples of run-in before the window.
    int32_t p0 = -shift - kRunIn;
    p0 = p0 < 0 ? 0 : p0 > n ? n : p0;
    const int32_t len = ir_len + kRunIn < n - p0 ? ir_len + kRunIn : n - p0;
    memcpy(w->copy, r->meas->resp[m][s] + p0, (size_t)len * sizeof(float));
    float* x = w->copy;

    if (flags & MEZ_PLOT_TONE)
        for (int32_t slot = num_eqs - 2; slot < num_eqs; ++slot)
            if (slot >= 0 && st->eq[s][slot].type != 0) run_cell(st, &st->eq[s][slot], x, len);
    if (flags & MEZ_PLOT_EQ) {
        for (int32_t slot = 0; slot < num_eqs - 2; ++slot)
            if (st->eq[s][slot].type != 0) run_cell(st, &st->eq[s][slot], x, len);
        for (int32_t i = 0; i < len; ++i) x[i] *= st->global_gain;
    } else if (flags & MEZ_PLOT_PASS_ONLY) {
        for (int32_t slot = 0; slot < num_eqs; ++slot)
            if (mez_eq_type_is_pass(st->eq[s][slot].type)) run_cell(st, &st->eq[s][slot], x, len);
    }

    const bool low_side = has_bit(r->lfe_set, s);
    ov_iir_filter side;
    int status;
    if ((flags & (MEZ_PLOT_XOVER | MEZ_PLOT_BASS)) && xover->type != 0) {
        if ((status = mez_xover_section(&side, xover, low_side ? 0 : 1, fs)) != MEZ_OK) return status;
        run_filter(&side, x, x, len);
    }
    const bool bass_managed = (flags & MEZ_PLOT_BASS) && xover->type != 0 && !low_side;
    if (!bass_managed && st->hp_freq >= 20.0f) {
        ov_biquad subsonic;
        mez_pass_section(&subsonic, 1, st->hp_freq, fs);
        run_section(&subsonic, x, len);
    }
    if (r->mode == 0 && r->extra) run_section(r->extra, x, len);

    // Window: the channel starts at sample -shift of the response, p0 of the stretch.
    const float* from = x - p0 - shift;
    if (shift < 0) {
        int32_t count = n + shift < ir_len ? n + shift : ir_len;
        if (count < 0) count = 0;
        for (int32_t i = 0; i < count; ++i) out[i] = factor * from[i];
        memset(out + count, 0, (size_t)(ir_len - count) * sizeof(float));
    } else {
        const int32_t zeros = shift < ir_len ? shift : ir_len;
        memset(out, 0, (size_t)zeros * sizeof(float));
        for (int32_t i = zeros; i < ir_len; ++i) out[i] = factor * from[i];
    }

    if (bass && xover->type != 0) {
        if ((status = mez_xover_section(&side, xover, 0, fs)) != MEZ_OK) return status;
        run_filter(&side, s == r->ref_spk ? r->meas->bass_b[m] : r->meas->bass_a[m], w->bass, ir_len);
        for (int32_t i = 0; i < ir_len; ++i) out[i] += w->bass[i];
    }

    memset(out + r->gate, 0, (size_t)(ir_len - r->gate) * sizeof(float));
    return MEZ_OK;
}

// The band curve (mode 1, or read at mode x each band for mode >= 2) of
// sum[ir_len] into out[num_bands]; sum may be w->fft, where the transform
// takes it without a copy.
void spectrum_bands(const mez_state* st, const work_set* w, const float* sum, int32_t mode, float* out)
{
    mez_power_spectrum_buf(w->power, sum, &st->fft_ir, st->ir_len, w->fft);
    band_average(out, st->band_freq, st->num_bands, st->smooth_width, mode == 1 ? 1.0f : (float)mode,
                 mode == 1, w->power, st->ir_bins, st->fs, &w->bands);
}

}  // namespace

// ---- Kept curves ----

// A unit curve: one loudspeaker at one position computed with the factor 1,
// and everything else it was computed from.
struct mez_curve_key {
    const float* resp;
    float fs, hp_freq, global_gain;
    int32_t ir_len, n_ir, num_eqs, flags, mode, shift, gate, low_side;
    mez_eq_cell eq[MEZ_MAX_EQS];
    mez_xover xover;
};

struct mez_curve_entry {
    mez_curve_key key;
    int32_t valid;
    float curve[MEZ_MAX_BANDS];
};

namespace {

void make_key(const plot_request* r, int32_t m, int32_t s, mez_curve_key* key)
{
    const mez_state* st = r->st;
    memset(key, 0, sizeof *key);  // padding too: keys are compared whole
    key->resp = r->meas->resp[m][s];
    key->fs = st->fs;
    key->hp_freq = st->hp_freq;
    key->global_gain = st->global_gain;
    key->ir_len = st->ir_len;
    key->n_ir = st->fft_ir.fft_size;
    key->num_eqs = st->num_eqs;
    key->flags = r->flags;
    key->mode = r->mode;
    key->shift = channel_shift(r, s);
    key->gate = r->gate;
    key->low_side = has_bit(r->lfe_set, s);
    memcpy(key->eq, st->eq[s], sizeof key->eq);
    key->xover = st->xover[s];
}

// Adopts the state's band table; entries of another table are dropped.
void follow_band_table(mez_curve_cache* cache, const mez_state* st, const mez_measurement* meas)
{
    const size_t table = (size_t)st->num_bands * sizeof(float);
    if (cache->meas == meas && cache->num_bands == st->num_bands && cache->smooth_width == st->smooth_width &&
        memcmp(cache->band_freq, st->band_freq, table) == 0)
        return;
    mez_curve_cache_clear(cache);
    cache->meas = meas;
    cache->num_bands = st->num_bands;
    cache->smooth_width = st->smooth_width;
    memcpy(cache->band_freq, st->band_freq, table);
}

// One curve made ready: its arguments, lists and what it gathers.
struct prepared_plot {
    plot_request r;
    ov_biquad extra;
    int32_t mics[MEZ_MAX_MICS], spks[MEZ_MAX_SPKS];
    int32_t num_m, num_s;
    mez_curve_cache* cache;    // with a single loudspeaker: its unit curves are kept there
    float gain_db;
    float* out;
    float* bands;              // num_bands per position
    const float* curves[MEZ_MAX_MICS];  // per position: its band curve
    int status[MEZ_MAX_MICS];  // per position
};

// Lists the positions and loudspeakers and checks the arguments; returns 0
// or mez_plot's status.
int prepare_plot(prepared_plot* p, mez_curve_cache* cache, const mez_state* state, const mez_measurement* meas,
                 int32_t flags, uint64_t spk_mask, uint64_t mic_mask, uint64_t lfe_set, int32_t ref_spk,
                 float len_ms, float start_ms, float gain_db, int32_t mode, float* out, float filt_type,
                 float filt_freq, float filt_bw)
{
    if (mode < 0) return MEZ_ERR_VALUE;
    const float fs = state->fs;
    int32_t gate = mez_nint(len_ms * 0.001f * fs);
    gate = gate < 0 ? 0 : gate > state->ir_len ? state->ir_len : gate;
    p->num_m = list_bits(mic_mask, state->num_mics, p->mics);
    p->num_s = list_bits(spk_mask, state->num_spks, p->spks);
    if (mode == 0 && p->num_m > 1) return MEZ_ERR_VALUE;

    const bool has_extra = mode == 0 && filt_type > 0.0f;
    if (has_extra) extra_filter(&p->extra, filt_type, filt_freq, filt_bw, fs);
    p->r = {state, meas, flags, lfe_set, ref_spk, mez_nint(start_ms / 1000.0f * fs) + state->onset_pos,
            gate, mode, has_extra ? &p->extra : nullptr};
    // A single loudspeaker without a bass signal scales with its factor: its
    // unit curves can be kept.
    const bool keep = cache && mode >= 1 && p->num_s == 1 &&
                      !(takes_bass(&p->r, 0) && state->xover[p->spks[0]].type != 0);
    p->cache = keep ? cache : nullptr;
    if (keep) follow_band_table(cache, state, meas);
    p->gain_db = gain_db;
    p->out = out;
    p->bands = nullptr;
    return MEZ_OK;
}

// Position k of a spectrum: its loudspeakers summed in list order, its band
// curve (kept, or taken from the cache when nothing it came from changed).
void run_position(prepared_plot* p, int32_t k)
{
    const plot_request* r = &p->r;
    const mez_state* st = r->st;
    const int32_t m = p->mics[k];
    float* bands = p->bands + (size_t)k * (size_t)st->num_bands;
    p->curves[k] = bands;

    mez_curve_entry* entry = nullptr;
    mez_curve_key key;
    if (p->cache) {
        const int32_t s = p->spks[0];
        make_key(r, m, s, &key);
        entry = p->cache->entry[m][s];
        if (entry && entry->valid && memcmp(&entry->key, &key, sizeof key) == 0) {
            p->curves[k] = entry->curve;
            p->status[k] = MEZ_OK;
            return;
        }
        if (!entry) entry = p->cache->entry[m][s] = (mez_curve_entry*)calloc(1, sizeof(mez_curve_entry));
        if (!entry) {
            MEZ_REPORT_ALLOC_FAILURE();
            p->status[k] = MEZ_ERR_MEMORY;
            return;
        }
        entry->valid = 0;
    }

    work_set w;
    if (!take_work(st, &w)) {
        p->status[k] = MEZ_ERR_MEMORY;
        return;
    }
    // The sum is made where the transform reads it; a single loudspeaker's
    // channel is the sum itself.
    float* sum = w.fft;
    if (p->num_s != 1) memset(sum, 0, (size_t)st->ir_len * sizeof(float));
    for (int32_t j = 0; j < p->num_s; ++j) {
        const int32_t s = p->spks[j];
        const float factor = p->cache ? 1.0f : channel_factor(r, s);
        float* channel = p->num_s == 1 ? sum : w.channel;
        const int status = make_channel(r, &w, channel, m, s, takes_bass(r, j), factor);
        if (status != MEZ_OK) {
            p->status[k] = status;
            return;
        }
        if (channel != sum)
            for (int32_t i = 0; i < st->ir_len; ++i) sum[i] += channel[i];
    }
    if (entry) {
        spectrum_bands(st, &w, sum, r->mode, entry->curve);
        entry->key = key;
        entry->valid = 1;
        p->curves[k] = entry->curve;
    } else {
        spectrum_bands(st, &w, sum, r->mode, bands);
    }
    p->status[k] = MEZ_OK;
}

int first_failure(const int* status, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (status[i] != MEZ_OK) return status[i];
    return MEZ_OK;
}

// A spectrum from its positions' band curves: their mean, scaled by the
// gain (and by the factor a kept unit curve left out).
void finish_spectrum(prepared_plot* p)
{
    const int32_t num_bands = p->r.st->num_bands;
    float g = powf(10.0f, p->gain_db / 10.0f);
    if (p->cache) {
        const float factor = channel_factor(&p->r, p->spks[0]);
        g *= factor * factor;
    }
    mez_freq_plot_average(p->out, p->curves, p->num_m, num_bands, MEZ_AVG_MEAN);
    for (int32_t i = 0; i < num_bands; ++i) p->out[i] *= g;
}

// The positions of several spectra: item i is position order[i].position
// of spectrum order[i].plot.
struct spectra_item {
    int32_t plot, position;
};

struct spectra_job {
    prepared_plot* plots;
    const spectra_item* order;
};

void run_spectra_position(void* context, int32_t i)
{
    const spectra_job* job = (const spectra_job*)context;
    run_position(&job->plots[job->order[i].plot], job->order[i].position);
}

// Computes the spectra (mode >= 1) of plots, every position of all of them
// spread over the workers at once, into their out. Returns 0 or the status
// of the first that failed (no out written then).
int run_spectra(prepared_plot* plots, int32_t count)
{
    const int32_t num_bands = plots[0].r.st->num_bands;
    size_t positions = 0;
    for (int32_t i = 0; i < count; ++i) positions += (size_t)plots[i].num_m;
    const size_t bytes = carver::bytes(positions * (size_t)num_bands + 1, 4) +
                         carver::bytes(positions + 1, sizeof(spectra_item));
    char* block = call_scratch.reserve(bytes);
    if (!block) {
        MEZ_REPORT_ALLOC_FAILURE();
        return MEZ_ERR_MEMORY;
    }
    carver c(block);
    float* bands = c.take<float>(positions * (size_t)num_bands + 1);
    spectra_item* order = c.take<spectra_item>(positions + 1);
    size_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        plots[i].bands = bands + n * (size_t)num_bands;
        for (int32_t k = 0; k < plots[i].num_m; ++k) order[n++] = {i, k};
    }
    // The positions that sum the most loudspeakers first: they take longest,
    // and the others fill in beside them.
    std::stable_sort(order, order + n, [plots](const spectra_item& a, const spectra_item& b) {
        return plots[a.plot].num_s > plots[b.plot].num_s;
    });
    spectra_job job = {plots, order};
    mez_parallel_for((int32_t)n, run_spectra_position, &job);
    for (int32_t i = 0; i < count; ++i) {
        const int status = first_failure(plots[i].status, plots[i].num_m);
        if (status != MEZ_OK) return status;
    }
    for (int32_t i = 0; i < count; ++i) finish_spectrum(&plots[i]);
    return MEZ_OK;
}

// The loudspeakers of one position, each into its own channel.
struct speaker_job {
    const plot_request* r;
    int32_t m;
    const int32_t* spks;
    float* channels;  // ir_len per loudspeaker
    int* status;      // per loudspeaker
};

void run_speaker(void* context, int32_t j)
{
    const speaker_job* job = (const speaker_job*)context;
    const plot_request* r = job->r;
    work_set w;
    if (!take_work(r->st, &w)) {
        job->status[j] = MEZ_ERR_MEMORY;
        return;
    }
    const int32_t s = job->spks[j];
    job->status[j] = make_channel(r, &w, job->channels + (size_t)j * (size_t)r->st->ir_len, job->m, s,
                                  takes_bass(r, j), channel_factor(r, s));
}

// The sum of one position's loudspeakers, each channel on a worker, added
// in list order as one thread would; then, for a spectrum, its band curve.
int run_by_speaker(prepared_plot* p)
{
    const mez_state* st = p->r.st;
    const int32_t ir_len = st->ir_len;
    const size_t bytes = carver::bytes((size_t)p->num_s * (size_t)ir_len, 4) + carver::bytes(st->num_bands, 4);
    char* block = call_scratch.reserve(bytes);
    work_set w;
    if (!block || !take_work(st, &w)) {
        if (!block) MEZ_REPORT_ALLOC_FAILURE();
        return MEZ_ERR_MEMORY;
    }
    carver c(block);
    float* channels = c.take<float>((size_t)p->num_s * (size_t)ir_len);
    p->bands = c.take<float>(st->num_bands);
    int status[MEZ_MAX_SPKS];
    speaker_job job = {&p->r, p->mics[0], p->spks, channels, status};
    mez_parallel_for(p->num_s, run_speaker, &job);
    const int result = first_failure(status, p->num_s);
    if (result != MEZ_OK) return result;
    float* sum = w.fft;
    memset(sum, 0, (size_t)ir_len * sizeof(float));
    for (int32_t j = 0; j < p->num_s; ++j) {
        const float* channel = channels + (size_t)j * (size_t)ir_len;
        for (int32_t i = 0; i < ir_len; ++i) sum[i] += channel[i];
    }
    if (p->r.mode == 0) {
        const float g = powf(10.0f, p->gain_db / 20.0f);
        for (int32_t i = 0; i < ir_len; ++i) p->out[i] = sum[i] * g;
        return MEZ_OK;
    }
    spectrum_bands(st, &w, sum, p->r.mode, p->bands);
    p->curves[0] = p->bands;
    finish_spectrum(p);
    return MEZ_OK;
}

// A time curve of at most one loudspeaker.
int run_time(prepared_plot* p)
{
    const mez_state* st = p->r.st;
    work_set w;
    if (!take_work(st, &w)) return MEZ_ERR_MEMORY;
    memset(w.sum, 0, (size_t)st->ir_len * sizeof(float));
    if (p->num_m == 1 && p->num_s == 1) {
        const int status = make_channel(&p->r, &w, w.sum, p->mics[0], p->spks[0], takes_bass(&p->r, 0),
                                        channel_factor(&p->r, p->spks[0]));
        if (status != MEZ_OK) return status;
    }
    const float g = powf(10.0f, p->gain_db / 20.0f);
    for (int32_t i = 0; i < st->ir_len; ++i) p->out[i] = w.sum[i] * g;
    return MEZ_OK;
}

int run_plot(prepared_plot* p)
{
    if (p->num_m == 1 && p->num_s > 1) return run_by_speaker(p);
    if (p->r.mode == 0) return run_time(p);
    return run_spectra(p, 1);
}

}  // namespace

void mez_curve_cache_init(mez_curve_cache* cache) { memset(cache, 0, sizeof *cache); }

void mez_curve_cache_clear(mez_curve_cache* cache)
{
    for (int32_t m = 0; m < MEZ_MAX_MICS; ++m)
        for (int32_t s = 0; s < MEZ_MAX_SPKS; ++s)
            if (cache->entry[m][s]) cache->entry[m][s]->valid = 0;
}

void mez_curve_cache_free(mez_curve_cache* cache)
{
    for (int32_t m = 0; m < MEZ_MAX_MICS; ++m)
        for (int32_t s = 0; s < MEZ_MAX_SPKS; ++s) free(cache->entry[m][s]);
    mez_curve_cache_init(cache);
}

int mez_plot(const mez_state* state, const mez_measurement* meas, int32_t flags,
             uint64_t spk_mask, uint64_t mic_mask, uint64_t lfe_set, int32_t ref_spk,
             float len_ms, float start_ms, float gain_db, int32_t mode, float* out,
             float filt_type, float filt_freq, float filt_bw)
{
    return mez_plot_cached(nullptr, state, meas, flags, spk_mask, mic_mask, lfe_set, ref_spk, len_ms,
                           start_ms, gain_db, mode, out, filt_type, filt_freq, filt_bw);
}

int mez_plot_cached(mez_curve_cache* cache, const mez_state* state, const mez_measurement* meas,
                    int32_t flags, uint64_t spk_mask, uint64_t mic_mask, uint64_t lfe_set,
                    int32_t ref_spk, float len_ms, float start_ms, float gain_db, int32_t mode,
                    float* out, float filt_type, float filt_freq, float filt_bw)
{
    prepared_plot p;
    const int status = prepare_plot(&p, cache, state, meas, flags, spk_mask, mic_mask, lfe_set, ref_spk,
                                    len_ms, start_ms, gain_db, mode, out, filt_type, filt_freq, filt_bw);
    return status != MEZ_OK ? status : run_plot(&p);
}

int mez_plot_many(mez_curve_cache* cache, const mez_state* state, const mez_measurement* meas,
                  const mez_spectrum_request* requests, int32_t count)
{
    if (count < 0 || count > MEZ_PLOT_MANY_MAX) return MEZ_ERR_VALUE;
    prepared_plot plots[MEZ_PLOT_MANY_MAX];
    int32_t spectra = 0;
    uint64_t kept = 0;  // loudspeakers whose unit curves a spectrum of this call keeps
    for (int32_t i = 0; i < count; ++i) {
        const mez_spectrum_request& q = requests[i];
        prepared_plot& p = plots[spectra];
        const int status = prepare_plot(&p, cache, state, meas, q.flags, q.spk_mask, q.mic_mask, q.lfe_set,
                                        q.ref_spk, q.len_ms, q.start_ms, q.gain_db, q.mode < 1 ? -1 : q.mode,
                                        q.out, 0.0f, 0.0f, 0.0f);
        if (status != MEZ_OK) return status;
        // Two spectra of one loudspeaker would share its kept curves: the
        // second is computed without them.
        if (p.cache && (kept >> p.spks[0]) & 1u) p.cache = nullptr;
        if (p.cache) kept |= (uint64_t)1 << p.spks[0];
        // One position of several loudspeakers has its own way; the others go
        // together.
        if (p.num_m == 1 && p.num_s > 1) {
            const int own = run_by_speaker(&p);
            if (own != MEZ_OK) return own;
        } else {
            ++spectra;
        }
    }
    return spectra > 0 ? run_spectra(plots, spectra) : MEZ_OK;
}

int mez_freq_plot(const mez_state* state, const mez_measurement* meas, int32_t flags,
                  uint64_t spk_mask, uint64_t mic_mask, int32_t ref_spk, float len_ms,
                  float start_ms, float gain_db, float* out)
{
    return mez_plot(state, meas, flags, spk_mask, mic_mask, state->lfe_mask, ref_spk, len_ms,
                    start_ms, gain_db, 1, out, 0.0f, 0.0f, 0.0f);
}

int mez_freq_plot_all(const mez_state* state, const mez_measurement* meas, uint64_t spk_mask,
                      uint64_t mic_mask, float len_ms, float start_ms, float gain_db,
                      int32_t mode, float* out)
{
    return mez_plot(state, meas, MEZ_PLOT_CHANNEL, spk_mask, mic_mask, state->lfe_mask, -1, len_ms,
                    start_ms, gain_db, mode, out, 0.0f, 0.0f, 0.0f);
}

int mez_time_plot(const mez_state* state, const mez_measurement* meas, int32_t flags,
                  uint64_t spk_mask, int32_t mic, int32_t ref_spk, float len_ms, float start_ms,
                  float gain_db, float filt_type, float filt_freq, float filt_bw, float* out,
                  int32_t* out_len)
{
    const int32_t len = mez_nint(len_ms * 0.001f * state->fs);
    *out_len = len < 0 ? 0 : len < state->ir_len ? len : state->ir_len;
    const uint64_t mic_mask = mic >= 0 && mic < 64 ? (uint64_t)1 << mic : 0;
    return mez_plot(state, meas, flags, spk_mask, mic_mask, state->lfe_mask, ref_spk, len_ms,
                    start_ms, gain_db, 0, out, filt_type, filt_freq, filt_bw);
}

int mez_time_window(const mez_state* state, const mez_measurement* meas, int32_t spk,
                    int32_t mic, float len_ms, float start_ms, float gain_db, float* out,
                    int32_t* out_len)
{
    if (spk < 0 || spk >= state->num_spks || mic < 0 || mic >= state->num_mics ||
        !meas->resp[mic][spk])
        return MEZ_ERR_VALUE;
    const int32_t n = state->fft_buf.fft_size;
    int32_t s0 = (int32_t)roundf(start_ms * 0.001f * state->fs) + state->onset_pos;
    s0 = s0 < 0 ? 0 : s0 > n - 1 ? n - 1 : s0;
    int32_t count = mez_nint(len_ms * 0.001f * state->fs);
    if (count > n - s0) count = n - s0;
    if (count > MEZ_TIME_WINDOW_MAX) count = MEZ_TIME_WINDOW_MAX;
    if (count < 0) count = 0;
    const float g = powf(10.0f, gain_db / 20.0f);
    const float* r = meas->resp[mic][spk] + s0;
    for (int32_t i = 0; i < count; ++i) out[i] = g * r[i];
    *out_len = count;
    return MEZ_OK;
}

namespace {

struct bass_job {
    const mez_state* state;
    mez_measurement* meas;
    int32_t flags;
    const int32_t* mics;
    uint64_t spk_set, sub_set;
    float gain_db, sub_gain_db, len_ms, start_ms;
};

void run_bass_position(void* context, int32_t k)
{
    const bass_job* job = (const bass_job*)context;
    const int32_t m = job->mics[k];
    const uint64_t one = (uint64_t)1 << m;
    if (job->spk_set)
        mez_plot(job->state, job->meas, job->flags, job->spk_set, one, 0, -1, job->len_ms, job->start_ms,
                 job->gain_db, 0, job->meas->bass_a[m], 0.0f, 0.0f, 0.0f);
    if (job->sub_set)
        mez_plot(job->state, job->meas, job->flags, job->sub_set, one, 0, -1, job->len_ms, job->start_ms,
                 job->sub_gain_db, 0, job->meas->bass_b[m], 0.0f, 0.0f, 0.0f);
}

}  // namespace

int mez_update_bass_signals(const mez_state* state, mez_measurement* meas, int32_t flags,
                            uint64_t mic_mask, uint64_t spk_set, uint64_t sub_set, float gain_db,
                            float len_ms, float start_ms)
{
    int32_t subs = 0;
    for (int32_t i = 0; i < 64; ++i) subs += has_bit(sub_set, i);
    int32_t mics[MEZ_MAX_MICS];
    const int32_t num_m = list_bits(mic_mask, state->num_mics, mics);
    // Positions over the workers: each writes only its own two signals.
    bass_job job = {state, meas, flags & ~(MEZ_PLOT_XOVER | MEZ_PLOT_BASS), mics, spk_set, sub_set,
                    gain_db, gain_db - 15.0f * log10f((float)subs), len_ms, start_ms};
    mez_parallel_for(num_m, run_bass_position, &job);
    return MEZ_OK;
}

int mez_freq_plot_average(float* out, const float* const* curves, int32_t count, int32_t n,
                          int32_t kind)
{
    const float start = kind == MEZ_AVG_MIN ? 1e20f : 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        float acc = start;
        for (int32_t c = 0; c < count; ++c) {
            const float v = curves[c][i];
            switch (kind) {
            case MEZ_AVG_MEAN: acc += v / (float)count; break;
            case MEZ_AVG_SUM: acc += v; break;
            case MEZ_AVG_MAG_MEAN: acc += sqrtf(v) / (float)count; break;
            case MEZ_AVG_MAG_SUM: acc += sqrtf(v); break;
            case MEZ_AVG_MAX: acc = v > acc ? v : acc; break;
            case MEZ_AVG_MIN: acc = v < acc ? v : acc; break;
            default: break;
            }
        }
        out[i] = kind == MEZ_AVG_MAG_MEAN || kind == MEZ_AVG_MAG_SUM ? acc * acc : acc;
    }
    return MEZ_OK;
}

namespace {

int band_average_alone(float* out, const float* band_freq, int32_t num_bands, float width, float scale,
                       bool clamp, const float* power, int32_t num_bins, float fs)
{
    char* block = (char*)malloc(band_work_bytes(num_bands) + 1);
    if (!block) return MEZ_ERR_MEMORY;
    band_work w;
    take_band_work(block, num_bands, &w);
    band_average(out, band_freq, num_bands, width, scale, clamp, power, num_bins, fs, &w);
    free(block);
    return MEZ_OK;
}

}  // namespace

int mez_band_average(float* out, const float* band_freq, int32_t num_bands, float width,
                     const float* power, int32_t num_bins, float fs)
{
    return band_average_alone(out, band_freq, num_bands, width, 1.0f, true, power, num_bins, fs);
}

int mez_band_average_scaled(float* out, const float* band_freq, int32_t num_bands, float width,
                            float scale, const float* power, int32_t num_bins, float fs)
{
    return band_average_alone(out, band_freq, num_bands, width, scale, false, power, num_bins, fs);
}
