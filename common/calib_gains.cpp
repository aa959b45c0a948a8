// Delays, polarities and A-weighted gains of responses against a reference.
#include "common/calib_align.h"

#include "common/calib_internal.h"
#include "common/calib_workers.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

namespace {

// A-weighting (IEC 61672) by the bilinear transform, 0 dB at 1 kHz: three
// sections b0, b1, b2, a1, a2 per rate.
struct weighting_row {
    float fs;
    ov_biquad section[3];
};

// The gain at 1 kHz is folded into the numerators, so the three sections of a row belong together
// and cannot be swapped between rates.
const weighting_row kAWeighting[] = {
    {44100.0f, {{1942.761f, -3885.522f, 1942.761f, -1.994139f, 0.9941472f},
                {557.7336f, -1115.467f, 557.7336f, -0.1400643f, 0.004904501f},
                {2.361495e-07f, 4.722991e-07f, 2.361495e-07f, -1.88489f, 0.8864107f}}},
    {48000.0f, {{1943.224f, -3886.448f, 1943.224f, -1.994614f, 0.9946214f},
                {602.3903f, -1204.781f, 602.3903f, -0.2240903f, 0.01255411f},
                {2.002702e-07f, 4.005405e-07f, 2.002702e-07f, -1.89386f, 0.8951498f}}},
    {96000.0f, {{1945.843f, -3891.686f, 1945.843f, -1.997305f, 0.9973071f},
                {995.1904f, -1990.381f, 995.1904f, -0.8586864f, 0.1843356f},
                {5.142806e-08f, 1.028561e-07f, 5.142806e-08f, -1.945819f, 0.9461503f}}},
};

const float kGainLimit = 3.9810717f;  // 10^0.6: +12 dB

// Tells which pairs get fixed values instead of a comparison. In mode 1 r equals i, so each
// position's response 0 is its own reference. With r = 0 only response (0, 0) is, and response 0
// of position 3, say, is compared with it. Mode 2 compares nothing.
bool is_reference(int32_t i, int32_t r, int32_t j, uint64_t lfe_mask, int32_t mode)
{
    return (i == r && j == 0) || ((lfe_mask >> j) & 1u) || mode == 2;
}

double energy(const float* x, int32_t count)
{
    // Summed in double so that long windows of small squares do not lose their low bits.
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i) sum += (double)x[i] * x[i];
    return sum;
}

}  // namespace

int abc_weighting(float* out, const float* in, int32_t count, float fs)
{
    for (const weighting_row& row : kAWeighting) {
        // The rate must equal a table entry exactly. There is no nearest match, and an unlisted
        // rate leaves out unwritten.
        if (row.fs != fs) continue;
        ov_iir_filter filter = {};
        filter.order = 6;
        for (int k = 0; k < 3; ++k) filter.biquad[k] = row.section[k];
        // The filter starts from rest on each call, so the result depends on this window alone and
        // not on an earlier one.
        ov_iir_state rest = {};
        ov_iir_filterNf(&filter, &rest, in, out, count);
        return MEZ_OK;
    }
    return MEZ_ERR_VALUE;
}

// Compares where the two windows reach their highest and lowest samples. The earlier of the two
// extremes marks the arrival, and their order gives the sign. Reference high at 10 and low at 14,
// x low at 25 and high at 30: the delay is 25 - 10 = 15 and the polarity is 1, as the order is
// reversed. A negative delay means x arrives first.
int mez_delay_polarity(const float* ref, const float* x, int32_t count, int32_t* out_delay,
                       int32_t* out_polarity)
{
    struct extremes {
        int32_t max_at = 0, min_at = 0;
    } e[2];
    const float* windows[2] = {ref, x};
    for (int w = 0; w < 2; ++w) {
        float hi = 0.0f, lo = 0.0f;
        for (int32_t i = 0; i < count; ++i) {
            const float v = windows[w][i];
            // Strict comparisons keep the first of several equal peaks. A silent window leaves
            // both positions at 0, which gives polarity 0.
            if (v > hi) {
                hi = v;
                e[w].max_at = i;
            }
            if (v < lo) {
                lo = v;
                e[w].min_at = i;
            }
        }
    }
    const extremes& r = e[0];
    const extremes& s = e[1];
    const int32_t first_r = r.max_at < r.min_at ? r.max_at : r.min_at;
    const int32_t first_s = s.max_at < s.min_at ? s.max_at : s.min_at;
    *out_delay = first_s - first_r;
    *out_polarity = (s.min_at < s.max_at && r.max_at < r.min_at) ||
                    (s.max_at < s.min_at && r.min_at < r.max_at);
    return MEZ_OK;
}

namespace {

// Energy of count samples of x after A-weighting, with work[count] as scratch;
// prints the weighting's error.
int weighted_energy(const float* x, int32_t count, float fs, float* work, double* out)
{
    // A negative count is treated as an empty window, matching alloc_window, which then still
    // returns a valid buffer.
    const int32_t len = count > 0 ? count : 0;
    const int status = abc_weighting(work, x, len, fs);
    if (status != MEZ_OK) {
        fprintf(stderr, "abc_weighting() error: %d\n", status);
        return status;
    }
    *out = energy(work, len);
    return MEZ_OK;
}

float level_of(double x_energy, double ref_energy)
{
    // Energies are squares, so the root turns their ratio into an amplitude ratio: four times the
    // energy gives 2. The small term keeps a silent reference from dividing by zero and makes two
    // silent windows give 1.
    const double g = sqrt((1e-20 + x_energy) / (1e-20 + ref_energy));
    // Held to about 0.25 to 3.98, that is -12 to +12 dB.
    return fminf(fmaxf((float)g, 1.0f / kGainLimit), kGainLimit);
}

float* alloc_window(int32_t count)
{
    // At least one element is requested, because malloc(0) may return null and would then look
    // like a failure. The caller frees the window.
    float* w = (float*)malloc((count > 0 ? (size_t)count : 1u) * sizeof(float));
    if (!w) MEZ_REPORT_ALLOC_FAILURE();
    return w;
}

}  // namespace

int mez_weighted_level(const float* ref, const float* x, int32_t count, float* out_gain, float fs)
{
    float* work = alloc_window(count);
    if (!work) return MEZ_ERR_MEMORY;
    double e_ref = 0.0, e_x = 0.0;
    int status = weighted_energy(ref, count, fs, work, &e_ref);
    // The scratch window is reused: only the reference's energy is needed from the first pass, and
    // it is already in e_ref.
    if (status == MEZ_OK) status = weighted_energy(x, count, fs, work, &e_x);
    // out_gain is written only when both windows could be weighted.
    if (status == MEZ_OK) *out_gain = level_of(e_x, e_ref);
    free(work);
    return status;
}

namespace {

// Visits position i's responses in order with its reference position r:
// pairs that are compared go to compare(j, r), the reference itself, LFE
// loudspeakers and every pair of mode 2 to fixed(j). Stops at the first
// failing status.
template <class Fixed, class Compare>
int for_each_response(const mez_state* state, int32_t mode, int32_t i, Fixed fixed, Compare compare)
{
    // Mode 1 compares within a position; otherwise everything is measured against position 0.
    const int32_t r = mode == 1 ? i : 0;
    for (int32_t j = 0; j < state->num_spks; ++j) {
        if (is_reference(i, r, j, state->lfe_mask, mode)) {
            fixed(j);
            continue;
        }
        const int status = compare(j, r);
        if (status != MEZ_OK) return status;
    }
    return MEZ_OK;
}

// What one position's calibration leaves: its smallest delay, its largest
// gain and its first failing status.
struct position_result {
    // Never above 0, as the search starts there.
    int32_t min_delay;
    // At least 1 once the gains have been visited; still 0 from calloc if the position failed
    // before that.
    float g_max;
    int status;
};

struct calibration {
    mez_state* state;
    mez_measurement* meas;
    int32_t mode;
    position_result* results;
};

// Position i's delays and polarities, then its gains (its reference weighted
// once), into results[i].
int calibrate_position(const calibration& c, int32_t i)
{
    mez_state* state = c.state;
    mez_measurement* meas = c.meas;
    position_result& result = c.results[i];
    int32_t min_d = 0;
    int status = for_each_response(
        state, c.mode, i, [&](int32_t j) { meas->delay[i][j] = 0; },
        [&](int32_t j, int32_t r) -> int {
            // The same offset is applied to both responses, so the difference of positions inside
            // the windows is also the delay between the full responses.
            const int32_t at = state->delay_win_start;
            int32_t delay = 0, polarity = 0;
            const int st = mez_delay_polarity(meas->resp[r][0] + at, meas->resp[i][j] + at,
                                              state->delay_win_len, &delay, &polarity);
            if (st != MEZ_OK) return st;
            meas->delay[i][j] = delay;
            meas->polarity[i][j] = polarity;
            if (delay < min_d) min_d = delay;
            return MEZ_OK;
        });
    // Stored before any return, so that the caller can use the delays even if the gain pass fails.
    result.min_delay = min_d;
    if (status != MEZ_OK) return status;

    // As mez_weighted_level per pair.
    const int32_t at = state->level_win_start, len = state->level_win_len;
    float* work = alloc_window(len);
    if (!work) return MEZ_ERR_MEMORY;
    float g_max = 1.0f;
    bool weighted = false;
    double e_ref = 0.0;
    status = for_each_response(
        state, c.mode, i, [&](int32_t j) { meas->gain[i][j] = 1.0f; },
        [&](int32_t j, int32_t r) -> int {
            // The reference r is the same for all pairs of a position, so its energy is computed
            // at the first compared pair and kept. A position with only fixed responses weights
            // nothing and cannot fail on the rate.
            if (!weighted) {
                const int st = weighted_energy(meas->resp[r][0] + at, len, state->fs, work, &e_ref);
                if (st != MEZ_OK) return st;
                weighted = true;
            }
            double e_x = 0.0;
            const int st = weighted_energy(meas->resp[i][j] + at, len, state->fs, work, &e_x);
            if (st != MEZ_OK) return st;
            const float gain = level_of(e_x, e_ref);
            meas->gain[i][j] = gain;
            if (gain > g_max) g_max = gain;
            return MEZ_OK;
        });
    // Failures inside the loop come back through status, so the scratch window is released on both
    // outcomes.
    free(work);
    result.g_max = g_max;
    return status;
}

// Worker entry for one position. It writes only results[i] and row i of the measurement, while the
// responses, including the shared reference of position 0, are only read. That is what lets
// positions run side by side without locks.
void run_calibration(void* context, int32_t i)
{
    const calibration& c = *static_cast<const calibration*>(context);
    c.results[i].status = calibrate_position(c, i);
}

}  // namespace

int mez_calibrate_delays_gains(mez_state* state, mez_measurement* meas, int32_t mode)
{
    // Positions are independent: they run on the workers.
    const int32_t count = state->num_mics > 0 ? state->num_mics : 0;
    // One spare record keeps the request above zero bytes when there are no positions. Zeroed
    // records also give g_max a value that the maximum below ignores.
    position_result* results = (position_result*)calloc((size_t)count + 1, sizeof(position_result));
    if (!results) {
        MEZ_REPORT_ALLOC_FAILURE();
        return MEZ_ERR_MEMORY;
    }
    calibration c = {state, meas, mode, results};
    // The results are read right after this call, so it must not return before all positions are
    // done.
    mez_parallel_for(count, run_calibration, &c);
    // Delays cannot fail: min_delay is set even when a gain could not be weighed.
    int32_t min_d = 0;
    float g = 1.0f;
    int status = MEZ_OK;
    // Merging in index order makes the outcome independent of how the workers were scheduled: the
    // status reported is that of the lowest failing position.
    for (int32_t i = 0; i < count; ++i) {
        if (results[i].min_delay < min_d) min_d = results[i].min_delay;
        if (results[i].g_max > g) g = results[i].g_max;
        if (status == MEZ_OK) status = results[i].status;
    }
    free(results);
    // The smallest delay is stored even on failure, whereas ref_gain and calibrated keep their
    // earlier values. With delays 0, 12 and -5 it becomes -5.
    meas->min_delay = min_d;
    if (status != MEZ_OK) return status;
    meas->ref_gain = g;
    meas->calibrated = 1;
    return MEZ_OK;
}
