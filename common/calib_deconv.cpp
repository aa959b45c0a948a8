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
        ov_fft_forward(ref, r, n, fft->cos_table, fft->bitrev);
    }
    ov_fft_forward(x, out, n, fft->cos_table, fft->bitrev);

    double floor_power = 0.0;
    if (!r) {
        double sum = (double)out[0] * out[0] + (double)out[1] * out[1];
        for (int32_t i = 2; i < n; ++i) sum += (double)out[i] * out[i];
        floor_power = 1e-6 * sum / (n / 2);
    }
    const double dn = n;
    float none = 0.0f;
    for (int32_t edge = 0; edge < 2; ++edge) {  // DC and Nyquist, real values
        const double p = (double)out[edge] * out[edge];
        const double fl = r ? 0.04 * (double)r[edge] * r[edge] + 1e-20 : floor_power;
        invert_bin(&out[edge], &none, p, fl, dn);
    }
    for (int32_t i = 2; i < n; i += 2) {
        const double p = (double)out[i] * out[i] + (double)out[i + 1] * out[i + 1];
        const double fl =
            r ? 0.04 * ((double)r[i] * r[i] + (double)r[i + 1] * r[i + 1]) + 1e-20 : floor_power;
        invert_bin(&out[i], &out[i + 1], p, fl, dn);
    }
    free(r);
    return MEZ_OK;
}

int mez_submit_responses(mez_state* state, mez_measurement* meas, const float* exc,
                         const float* filt, const float* rec, int32_t size, int32_t mic,
                         int32_t spk, float gain_db, int32_t apply_miccal)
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
    const ov_fft* fft = &state->fft_buf;
    const int32_t n = fft->fft_size;
    float* target = meas->resp[mic][spk];

    // Every buffer first, so that a failure leaves the store as it was. The
    // usual call (no filt) works in the response it overwrites anyway and
    // needs one buffer; the filtered inverse may still fail, so it works apart.
    float* spectrum = alloc_floats(n);
    float* window = filt ? alloc_floats(n) : target;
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

    const int32_t b = (int32_t)(state->fs * 20 * 0.001);
    place(window, n, b, rec, size, 1.0f);
    ov_fft_forward(window, spectrum, n, fft->cos_table, fft->bitrev);

    // Product with the inverse, the microphone curve and the factor n that
    // undoes the inverse spectrum's 1/n (a power of two: exact in floats).
    const float* mic_curve = apply_miccal ? state->miccal_inv : nullptr;
    const float scale = (float)n;
    spectrum[0] *= inverse[0] * scale;
    spectrum[1] *= inverse[1] * scale;
    if (mic_curve) {
        spectrum[0] *= mic_curve[0];
        spectrum[1] *= mic_curve[n / 2];
    }
    for (int32_t i = 2; i < n; i += 2) {
        const float yr = spectrum[i], yi = spectrum[i + 1];
        const float hr = inverse[i], hi = inverse[i + 1];
        const float m = mic_curve ? scale * mic_curve[i / 2] : scale;
        spectrum[i] = (yr * hr - yi * hi) * m;
        spectrum[i + 1] = (yr * hi + yi * hr) * m;
    }
    ov_fft_inverse(spectrum, target, n, fft->cos_table, fft->bitrev);
    release();
    return MEZ_OK;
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
