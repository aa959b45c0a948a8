// Deconvolution of recorded blocks by the regularised inverse of the excitation.
#include "common/calib_sweep.h"

#include "common/calib_internal.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

float* alloc_floats(int32_t n) { return (float*)malloc((size_t)n * sizeof(float)); }

// count samples of src into dst[n] at offset, zeros elsewhere.
void place(float* dst, int32_t n, int32_t offset, const float* src, int32_t count, float gain)
{
    if (offset > n) offset = n;
    if (count > n - offset) count = n - offset;
    if (count < 0) count = 0;
    memset(dst, 0, (size_t)offset * sizeof(float));
    for (int32_t i = 0; i < count; ++i) dst[offset + i] = gain * src[i];
    memset(dst + offset + count, 0, (size_t)(n - offset - count) * sizeof(float));
}

// conj(x) / (n max(|x|^2, floor)) for one bin; 0 when both are 0 (a silent bin).
inline void invert_bin(float* re, float* im, double power, double floor_power, double n)
{
    const double d = n * fmax(power, floor_power);
    if (d > 0.0) {
        *re = (float)(*re / d);
        *im = (float)(-*im / d);
    } else {
        *re = 0.0f;
        *im = 0.0f;
    }
}

// The regularised inverse of the spectrum x[n] into out (may be x): the floor
// is 0.04 ref_scale |R|^2 + 1e-20 per bin of the reference spectrum r, or
// without one 1e-6 x the mean power of x.
void invert_spectrum(const float* x, const float* r, double ref_scale, float* out, int32_t n)
{
    double floor_power = 0.0;
    if (!r) {
        double sum = (double)x[0] * x[0] + (double)x[1] * x[1];
        for (int32_t i = 2; i < n; ++i) sum += (double)x[i] * x[i];
        floor_power = 1e-6 * sum / (n / 2);
    }
    const double dn = n;
    float none = 0.0f;
    for (int32_t edge = 0; edge < 2; ++edge) {  // DC and Nyquist, real values
        const double p = (double)x[edge] * x[edge];
        const double fl = r ? 0.04 * ref_scale * ((double)r[edge] * r[edge]) + 1e-20 : floor_power;
        out[edge] = x[edge];
        invert_bin(&out[edge], &none, p, fl, dn);
    }
    for (int32_t i = 2; i < n; i += 2) {
        const double p = (double)x[i] * x[i] + (double)x[i + 1] * x[i + 1];
        const double fl = r ? 0.04 * ref_scale * ((double)r[i] * r[i] + (double)r[i + 1] * r[i + 1]) + 1e-20
                            : floor_power;
        out[i] = x[i];
        out[i + 1] = x[i + 1];
        invert_bin(&out[i], &out[i + 1], p, fl, dn);
    }
}

// The checks every deconvolution makes, with their messages.
int check_response(const mez_state* state, int32_t size, int32_t mic, int32_t spk)
{
    if (size > state->buf_len || size < 0) {
        fprintf(stderr, "Error: Invalid buffer size %d, max %d\n", size, state->buf_len);
        return MEZ_ERR_BUFFER_SIZE;
    }
    if (mic < 0 || mic >= state->num_mics) {
        fprintf(stderr, "Error: Invalid mic index %d, max %d\n", mic, state->num_mics);
        return MEZ_ERR_VALUE;
    }
    if (spk < 0 || spk >= state->num_spks) {
        fprintf(stderr, "Error: Invalid spk index %d, max %d\n", spk, state->num_spks);
        return MEZ_ERR_VALUE;
    }
    return MEZ_OK;
}

// The deconvolution's spectrum into work[N]: the recording 20 ms into the
// window, transformed and multiplied in one sweep. The factor n undoes the
// inverse spectrum's 1/n (a power of two: exact in floats); the gain's
// division comes with it.
int deconvolved_spectrum(const mez_state* state, const float* inverse, const float* rec, int32_t size,
                         int32_t mic, int32_t spk, float gain_db, int32_t apply_miccal, float* work)
{
    const int status = check_response(state, size, mic, spk);
    if (status != MEZ_OK) return status;
    const ov_fft* fft = &state->fft_buf;
    const int32_t n = fft->fft_size;
    int32_t b = (int32_t)(state->fs * 20 * 0.001);
    if (b > n) b = n;
    const int32_t count = size < n - b ? size : n - b;
    const float g = powf(10.0f, gain_db / 20.0f);
    const float scale = g == 1.0f ? (float)n : (float)n / g;
    ov_fft_transform_forward_placed(fft, rec, b, count, inverse, apply_miccal ? state->miccal_inv : nullptr, scale,
                                    work);
    return MEZ_OK;
}

}  // namespace

int mez_inverse_spectrum(float* out, const float* x, const float* ref, const ov_fft* fft)
{
    const int32_t n = fft->fft_size;
    float* r = nullptr;
    if (ref) {
        r = alloc_floats(n);
        if (!r) {
            MEZ_REPORT_ALLOC_FAILURE();
            return MEZ_ERR_MEMORY;
        }
        ov_fft_transform_forward(fft, ref, r);
    }
    ov_fft_transform_forward(fft, x, out);
    invert_spectrum(out, r, 1.0, out, n);
    free(r);
    return MEZ_OK;
}

int mez_block_spectrum(const mez_state* state, const float* x, int32_t count, float* out)
{
    if (count < 0 || count > state->buf_len) return MEZ_ERR_BUFFER_SIZE;
    ov_fft_transform_forward_placed(&state->fft_buf, x, 0, count, nullptr, nullptr, 1.0f, out);
    return MEZ_OK;
}

void mez_inverse_of_spectrum(const mez_state* state, const float* x_spectrum,
                             const float* ref_spectrum, float ref_gain_db, float* out)
{
    const double g = powf(10.0f, ref_gain_db / 20.0f);
    invert_spectrum(x_spectrum, ref_spectrum, g * g, out, state->fft_buf.fft_size);
}

int mez_deconvolve(const mez_state* state, mez_measurement* meas, const float* inverse,
                   const float* rec, int32_t size, int32_t mic, int32_t spk, float gain_db,
                   int32_t apply_miccal, float* work)
{
    const int status = deconvolved_spectrum(state, inverse, rec, size, mic, spk, gain_db, apply_miccal, work);
    if (status != MEZ_OK) return status;
    ov_fft_transform_inverse(&state->fft_buf, work, meas->resp[mic][spk]);
    return MEZ_OK;
}

int mez_deconvolve_staged(const mez_state* state, mez_measurement* meas, const float* inverse,
                          const float* rec, int32_t size, int32_t mic, int32_t spk, float gain_db,
                          int32_t apply_miccal, float* work)
{
    const int status = deconvolved_spectrum(state, inverse, rec, size, mic, spk, gain_db, apply_miccal, work);
    if (status != MEZ_OK) return status;
    const int32_t n = state->fft_buf.fft_size;
    ov_fft_transform_inverse(&state->fft_buf, work, work + n);
    memcpy(meas->resp[mic][spk], work + n, (size_t)n * sizeof(float));
    return MEZ_OK;
}

int mez_submit_responses(mez_state* state, mez_measurement* meas, const float* exc,
                         const float* filt, const float* rec, int32_t size, int32_t mic,
                         int32_t spk, float gain_db, int32_t apply_miccal)
{
    const int checked = check_response(state, size, mic, spk);
    if (checked != MEZ_OK) return checked;
    const ov_fft* fft = &state->fft_buf;
    const int32_t n = fft->fft_size;

    // Every buffer first, so that a failure leaves the store as it was. The
    // usual call (no filt) works in the response it overwrites anyway and
    // needs one buffer; the filtered inverse may still fail, so it works apart.
    float* spectrum = alloc_floats(n);
    float* window = filt ? alloc_floats(n) : meas->resp[mic][spk];
    float* temporary = filt ? (float*)calloc((size_t)n, sizeof(float)) : nullptr;
    auto release = [&] {
        free(spectrum);
        if (filt) free(window);
        free(temporary);
    };
    if (!spectrum || !window || (filt && !temporary)) {
        MEZ_REPORT_ALLOC_FAILURE();
        release();
        return MEZ_ERR_MEMORY;
    }

    const float* inverse = filt ? temporary : meas->inverse;
    if (exc) {
        const float g = powf(10.0f, gain_db / 20.0f);
        place(window, n, 0, exc, state->buf_len, g);
        int status = MEZ_OK;
        if (filt) {
            place(spectrum, n, 0, filt, state->buf_len, 1.0f);
            status = mez_inverse_spectrum(temporary, spectrum, window, fft);
        } else {
            status = mez_inverse_spectrum(meas->inverse, window, nullptr, fft);
        }
        if (status != MEZ_OK) {
            release();
            return status;
        }
    }
    const int status = mez_deconvolve(state, meas, inverse, rec, size, mic, spk, 0.0f, apply_miccal,
                                      spectrum);
    release();
    return status;
}

int mez_power_spectrum(float* out, const float* x, const ov_fft* fft, int32_t count)
{
    float* work = alloc_floats(2 * fft->fft_size);
    if (!work) {
        MEZ_REPORT_ALLOC_FAILURE();
        return MEZ_ERR_MEMORY;
    }
    const int status = mez_power_spectrum_buf(out, x, fft, count, work);
    free(work);
    return status;
}

int mez_power_spectrum_buf(float* out, const float* x, const ov_fft* fft, int32_t count, float* work)
{
    const int32_t m = fft->fft_size;
    float* spectrum = work + m;
    if (x != work) place(work, m, 0, x, count, 1.0f);
    else if (count < m) memset(work + count, 0, (size_t)(m - count) * sizeof(float));
    ov_fft_forward(work, spectrum, m, fft->cos_table, fft->bitrev);
    // The floor as a comparison rather than fmax: the loop then runs vectorised
    // (the same values: a NaN power takes the floor either way).
    const auto floored = [](double p) { return (float)(p > 1e-20 ? p : 1e-20); };
    out[0] = floored((double)spectrum[0] * spectrum[0]);
    out[m / 2] = floored((double)spectrum[1] * spectrum[1]);
    for (int32_t k = 1; k < m / 2; ++k) {
        const double re = spectrum[2 * k], im = spectrum[2 * k + 1];
        out[k] = floored(re * re + im * im);
    }
    return MEZ_OK;
}
