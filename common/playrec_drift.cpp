// Time-drift correction: cross-correlation of the two repetitions over
// -480 .. +479 frames, then a per-segment integer shift of the first.
#include "common/playrec_drift.h"

#include <math.h>

namespace {

// Start of the first and the second repetition's samples paired at lag L.
long first_offset(int lag, int ch) { return lag > 0 ? long(lag) * ch : 0; }
long second_offset(int lag, int ch, long half) { return half + (lag < 0 ? -long(lag) * ch : 0); }

// c(L): single precision, in index order.
float correlation(const float* x, long half, long n, int lag, int ch)
{
    const float* a = x + first_offset(lag, ch);
    const float* b = x + second_offset(lag, ch, half);
    float c = 0.0f;
    for (long k = 0; k < n; ++k)
        c += a[k] * b[k];
    return c;
}

// 10 log10 of the residual energy over the first repetition's energy.
float residual_db(const float* x, long half, long n, int lag, int ch)
{
    const float* a = x + first_offset(lag, ch);
    const float* b = x + second_offset(lag, ch, half);
    float e = 0.0f, s = 0.0f;
    for (long k = 0; k < n; ++k) {
        const float d = a[k] - b[k];
        e += d * d;
        s += a[k] * a[k];
    }
    return 10.0f * log10f(e / s);
}

} // namespace

int playrec_correct_drift(playrec_context* ctx, int segment_samples,
                          float* error_db, float* drift_ppm, float* lag_ms)
{
    if (!ctx->repeat_playback)
        return PLAYREC_DRIFT_NOT_REPEATED;
    const int ch = ctx->input_channels;
    const long total = long(ch) * long(ctx->record_frames);
    const long half = total / 2;
    if (segment_samples <= 0 || half % segment_samples != 0)
        return PLAYREC_DRIFT_SEGMENT;
    float* x = ctx->record_buffer;
    if (x == nullptr)
        return PLAYREC_DRIFT_NO_CORRELATION;

    const long n = half - long(PLAYREC_DRIFT_MAX_LAG) * ch;
    int best = -1;
    float best_value = 0.0f;
    int found = 0;
    for (int lag = -PLAYREC_DRIFT_MAX_LAG; lag < PLAYREC_DRIFT_MAX_LAG && n > 0; ++lag) {
        const float c = correlation(x, half, n, lag, ch);
        if (c > best_value) {
            best = lag;
            best_value = c;
            found = 1;
        }
    }
    // Without a positive peak the lag and the residual would mean nothing.
    if (!found)
        return PLAYREC_DRIFT_NO_CORRELATION;
    if (best == -PLAYREC_DRIFT_MAX_LAG || best == PLAYREC_DRIFT_MAX_LAG - 1)
        return PLAYREC_DRIFT_AT_EDGE;

    const float err = residual_db(x, half, n, best, ch);
    if (error_db != nullptr)
        *error_db = roundf(err);
    if (drift_ppm != nullptr)
        *drift_ppm = roundf(float(2 * best * ch) / float(total) * 1000000.0f);
    if (lag_ms != nullptr)
        *lag_ms = roundf(float(best) / ctx->sample_rate * 1000.0f * 10.0f) * 0.1f;

    // The second half, no longer needed, keeps the uncorrected first repetition.
    for (long k = 0; k < half; ++k) {
        x[half + k] = x[k];
        x[k] = 0.0f;
    }
    const long segments = (total / segment_samples) / 2;
    for (long j = 0; j < segments; ++j) {
        const long start = j * segment_samples;
        const long shift = long(ch) * long(roundf(float(2 * start) / float(total) * float(best)));
        for (long i = start; i < start + segment_samples; ++i) {
            const long src = i - shift;
            if (src >= 0 && src < half)
                x[i] = x[half + src];
        }
    }
    return 0;
}
