// Room-decay fit: band energies, trim and smoothing, the clarity model and its search.
#include "common/roomfit.h"

#include "common/ov_biquad.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <functional>

namespace {

// Edges of the clarity bands, Hz.
struct band_edges {
    float low;   // high-pass corner
    float high;  // low-pass corner
};

// Neighbouring rows share a corner (90, 600 and 4000 Hz), so changing one edge means changing its
// twin in the next row, or the bands overlap or leave a gap.
static const band_edges kBands[ROOMFIT_BANDS] = {
    //  lower     upper
    {   20.0f,    90.0f},
    {   90.0f,   600.0f},
    {  600.0f,  4000.0f},
    { 4000.0f, 16000.0f},
};

// First 12 samples of the impulse response of the bilinear first-order low
// pass with K = tan(pi / (2 (mode + 1))), modes 1..4.
static const float kSmooth[4][12] = {
    {0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.366025404f, 0.464101615f, 0.124355653f, 0.0333209968f, 0.00892833418f, 0.00239233993f,
     0.000641025553f, 0.000171762279f, 4.6023564e-05f, 1.23319768e-05f, 3.30434323e-06f,
     8.853961e-07f},
    {0.292893219f, 0.414213562f, 0.171572875f, 0.0710678119f, 0.0294372515f, 0.0121933088f,
     0.00505063388f, 0.00209204105f, 0.000866551777f, 0.000358937499f, 0.00014867678f,
     6.15839387e-05f},
    {0.245237275f, 0.370191908f, 0.188622198f, 0.0961078104f, 0.0489693753f, 0.024951143f,
     0.0127132423f, 0.00647772052f, 0.00330056346f, 0.00168172108f, 0.000856879689f,
     0.000436602009f},
};

// Runs one section over x[n] in place from rest.
void run_from_rest(const ov_biquad* section, float* x, int n)
{
    // The state is cleared on each call, so the high pass in roomfit_band_energy does not inherit
    // the low pass's history.
    ov_biquad_state state = {0.0f, 0.0f, 0.0f, 0.0f};
    ov_biquad_process(section, &state, x, x, n);
}

// The power ratio A (levels of 0 dB or more, and NaN, give 1) and the decay r per block.
void model_terms(float fs, int block, float level_db, float rt60_ms, float* a, float* r)
{
    // At 48000 Hz with 512-sample blocks and an rt60 of 1000 ms, r is 10^-0.064, about 0.863 per
    // block.
    const float p = powf(10.0f, level_db / 10.0f);
    *a = p < 1.0f ? p : 1.0f;
    *r = powf(10.0f, -6.0f * (float)block / (fs * rt60_ms * 0.001f));
}

// Early blocks h: er rounded to blocks, halves away from zero, held to 1..14 (NaN gives 1).
int early_blocks(float fs, int block, float er_ms)
{
    const float v = er_ms * fs * 0.001f / (float)block;
    // Both range tests come before the cast, so NaN and oversized values never reach the
    // conversion to int. For example, 50 ms at 48000 Hz with 512-sample blocks is 4.69, which
    // gives 5 blocks.
    if (!(v >= 1.0f)) return 1;
    if (v >= (float)ROOMFIT_MODEL_LEN) return ROOMFIT_MODEL_LEN;
    return (int)roundf(v);
}

}  // namespace

void roomfit_band_energy(float fs, float* response, int n, int band, float* energies, int nblocks)
{
    if (band < 0 || band >= ROOMFIT_BANDS) {
        for (int k = 0; k < nblocks; ++k) energies[k] = ROOMFIT_FLOOR;
        return;
    }
    ov_biquad section;
    // One section object serves both filters in turn: the low pass must have run over the whole
    // response before the high-pass design replaces its coefficients.
    ov_biquad_lplr2(&section, kBands[band].high, fs);
    run_from_rest(&section, response, n);
    ov_biquad_hplr2(&section, kBands[band].low, fs);
    run_from_rest(&section, response, n);
    roomfit_block_energy(response, n, energies, nblocks);
}

void roomfit_block_energy(const float* response, int n, float* energies, int nblocks)
{
    int k = 0;
    // With n = 1300, blocks 0 and 1 are full, block 2 sums the remaining 276 samples, and the loop
    // below fills the rest with the floor.
    for (; k < nblocks && k * ROOMFIT_BLOCK < n; ++k) {
        const int start = k * ROOMFIT_BLOCK;
        const int end = std::min(start + ROOMFIT_BLOCK, n);
        float sum = 0.0f;
        for (int i = start; i < end; ++i) sum += powf(response[i], 2.0f);
        energies[k] = ROOMFIT_FLOOR + sum;
    }
    for (; k < nblocks; ++k) energies[k] = ROOMFIT_FLOOR;
}

void roomfit_trim(float* energies, int count, float drop_db)
{
    if (count <= 0) return;
    // std::max keeps mx when the entry is NaN, so NaN entries do not disturb the peak.
    float mx = -1.0f;
    for (int i = 0; i < count; ++i) mx = std::max(mx, energies[i]);
    // With a drop of 20 dB, {1, 2, 500, 300} has a threshold of 5, so c becomes 2 and the result
    // is {500, 300, 300, 300}.
    const float threshold = mx * powf(10.0f, -drop_db / 10.0f);
    if (energies[0] >= threshold) return;
    int c = 1;
    while (c < count && !(energies[c] >= threshold)) ++c;
    if (c == count) return;  // nothing reaches the threshold (NaN or negative values)
    const float last = energies[count - 1];
    // Source and destination can overlap, hence memmove rather than memcpy.
    memmove(energies, energies + c, (size_t)(count - c) * sizeof(float));
    for (int i = count - c; i < count; ++i) energies[i] = last;
}

void roomfit_smooth(float* energies, int count, int mode)
{
    if (mode == 0) {
        std::sort(energies, energies + std::max(count, 0), std::greater<float>());
        return;
    }
    if (mode < 1 || mode > 4) return;
    const float* h = kSmooth[mode - 1];
    // Backwards, so that every output reads only inputs not yet overwritten.
    for (int i = count - 1; i >= 0; --i) {
        float y = 0.0f;
        // The bound k <= i treats entries before the start as zero, so the first output is only
        // h[0] times the first input: mode 1 turns {4, 2} into {2, 3}.
        for (int k = 0; k < 12 && k <= i; ++k) y += h[k] * energies[i - k];
        energies[i] = y;
    }
}

void roomfit_decay_response(float fs, int block, float level_db, float rt60_ms, int count,
                            float* out)
{
    if (count <= 0) return;
    float a, r;
    model_terms(fs, block, level_db, rt60_ms, &a, &r);
    out[0] = 1.0f;
    // v is multiplied by r before it is stored, so the tail starts at A r: A = 0.1 and r = 0.5
    // give 1, 0.05, 0.025.
    float v = a;
    for (int k = 1; k < count; ++k) {
        v *= r;
        out[k] = v;
    }
}

void roomfit_inverse_response(float fs, int block, float level_db, float rt60_ms, int count,
                              float* out)
{
    if (count <= 0) return;
    float a, r;
    model_terms(fs, block, level_db, rt60_ms, &a, &r);
    out[0] = 1.0f;
    if (count > 1) out[1] = -a * r;
    // The factor (1 - A) r makes the convolution with the decay response cancel after the first
    // value. With A = 0.1 and r = 0.5 the inverse is 1, -0.05, -0.0225, and at index 2 the sum
    // 0.025 - 0.0025 - 0.0225 is 0.
    const float step = (1.0f - a) * r;
    for (int k = 2; k < count; ++k) out[k] = step * out[k - 1];
}

void roomfit_early_response(float fs, int block, float er_ms, float level_db, float rt60_ms,
                            int count, float* out)
{
    roomfit_decay_response(fs, block, level_db, rt60_ms, count, out);
    // At least one block is kept, so the direct value out[0] survives any er_ms.
    for (int k = early_blocks(fs, block, er_ms); k < count; ++k) out[k] = 0.0f;
}

void roomfit_model_curve(float fs, int block, float er_ms, float level_db, float rt60_ms,
                         float* out)
{
    float early[ROOMFIT_MODEL_LEN];
    float inverse[ROOMFIT_MODEL_LEN];
    roomfit_early_response(fs, block, er_ms, level_db, rt60_ms, ROOMFIT_MODEL_LEN, early);
    roomfit_inverse_response(fs, block, level_db, rt60_ms, ROOMFIT_MODEL_LEN, inverse);
    // Only the tail cut from the early response fails to cancel. With A = 0.1, r = 0.5 and h = 2,
    // out[2] is -0.0025 - 0.0225 = -0.025, minus the decay value that was cut.
    roomfit_convolve(ROOMFIT_MODEL_LEN, early, ROOMFIT_MODEL_LEN, inverse, out);
}

float roomfit_model_level(float fs, int block, float er_ms, float level_db, float rt60_ms)
{
    float m[ROOMFIT_MODEL_LEN];
    roomfit_model_curve(fs, block, er_ms, level_db, rt60_ms, m);
    float sum = 0.0f;
    for (int k = 0; k < ROOMFIT_MODEL_LEN; ++k) sum += m[k];
    return 10.0f * log10f(sum);
}

void roomfit_convolve(int n_out, const float* x, int m, const float* h, float* y)
{
    for (int i = 0; i < n_out; ++i) {
        // The limit keeps i - j from going negative and j inside h. y must not overlap x or h,
        // because later outputs still read earlier inputs.
        const int last = std::min(i, m - 1);
        float acc = 0.0f;
        for (int j = 0; j <= last; ++j) acc += h[j] * x[i - j];
        y[i] = acc;
    }
}

void roomfit_search(float fs, int block, int nblocks, const float* curve, float er_ms,
                    float* level_db, float* rt60_ms)
{
    // The cap matches the size of residual. With no blocks every error is 0, so the first pair,
    // -20 dB and 100 ms, is returned.
    const int n = std::max(std::min(nblocks, ROOMFIT_SEARCH_MAX), 0);
    float model[ROOMFIT_MODEL_LEN];
    float residual[ROOMFIT_SEARCH_MAX];
    float best = 1e20f;
    float best_level = 0.0f;
    float best_time = 0.0f;
    // The level accumulates in single precision, so the values tried drift slightly from exact
    // tenths; computing them another way can change the returned level.
    for (float level = -20.0f; level <= 0.0f; level += 0.1f) {
        for (int t = 100; t <= 2000; t += 50) {
            roomfit_model_curve(fs, block, er_ms, level, (float)t, model);
            // If the curve follows the decay response of the pair being tried, this leaves the
            // early response alone within the first 14 blocks, with the later ones near zero.
            roomfit_convolve(n, curve, ROOMFIT_MODEL_LEN, model, residual);
            float error = 0.0f;
            for (int i = 0; i < n; ++i) error += fabsf(residual[i]);
            // The strict comparison keeps the earliest pair on a tie, meaning the lower level and
            // then the shorter time, and a NaN error is never chosen.
            if (error < best) {
                best = error;
                best_level = level;
                best_time = (float)t;
            }
        }
    }
    if (best < 1e20f) {
        *level_db = best_level;
        *rt60_ms = best_time;
    }
}
