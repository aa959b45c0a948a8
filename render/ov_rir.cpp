// The convolver runs the DSP library's fast real FFT (common/ov_fft.h) and
// only moves the Nyquist bin between the two spectrum layouts: that library
// packs X(N/2) into the imaginary slot of X0, this module keeps it as bin N/2.
#include "render/ov_rir.h"

#include "common/ov_fft.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Largest transform a convolver sets up (2^27 points: responses of 45 minutes
// at 48 kHz); beyond it the sizes would overflow before an allocation fails.
const long long kMaxFftSize = 1LL << 27;

float* take_floats(long long count)
{
    return static_cast<float*>(std::calloc(size_t(count > 0 ? count : 1), sizeof(float)));
}

int twiddle_count(int n) { return 5 * n / 4 > 0 ? 5 * n / 4 : 1; }

// The DFT written out for the sizes below the fast transform's smallest (4).
void forward_short(const float* x, float* s, int n)
{
    if (n == 1) {
        s[0] = x[0];
        s[1] = 0.0f;
        return;
    }
    s[0] = x[0] + x[1];
    s[1] = 0.0f;
    s[2] = x[0] - x[1];
    s[3] = 0.0f;
}

void inverse_short(const float* s, float* x, int n)
{
    if (n == 1) {
        x[0] = s[0];
        return;
    }
    x[0] = 0.5f * (s[0] + s[2]);
    x[1] = 0.5f * (s[0] - s[2]);
}

} // namespace

void ov_rir_fft_tables(int n, float* twiddles, int* bitrev)
{
    for (int j = 0; j < twiddle_count(n); ++j)
        twiddles[j] = float(std::cos(double(j) * 6.283185307179586 / double(n)));
    for (int i = 0; i < n; ++i)
        bitrev[i] = ov_fft_bitrev(i, n);
}

void ov_rir_fft_forward(const float* signal, float* spectrum, int n, const float* twiddles,
                        const int* bitrev)
{
    if (n < 4) {
        forward_short(signal, spectrum, n);
        return;
    }
    ov_fft_forward(signal, spectrum, n, twiddles, bitrev);
    spectrum[n] = spectrum[1];
    spectrum[1] = 0.0f;
    spectrum[n + 1] = 0.0f;
}

void ov_rir_fft_inverse(float* spectrum, float* signal, int n, const float* twiddles,
                        const int* bitrev)
{
    if (n < 4) {
        inverse_short(spectrum, signal, n);
        return;
    }
    const float saved = spectrum[1];
    spectrum[1] = spectrum[n];
    ov_fft_inverse(spectrum, signal, n, twiddles, bitrev);
    spectrum[1] = saved;
}

int ov_rir_create(OvRir* rir, OvRirState* state, OvRirWork* work, int block_size,
                  float sample_rate, int response_length, float changeover_ms)
{
    // Not below B: with an empty response B + L - 1 would leave no room for the block.
    const long long need = block_size + (response_length > 1 ? response_length - 1 : 0);
    long long n = 1;
    while (n < need && n <= kMaxFftSize)
        n *= 2;
    const bool sizes_ok = block_size >= 1 && n <= kMaxFftSize;
    const int fft_size = sizes_ok ? int(n) : 1;

    if (rir) {
        rir->block_size = block_size;
        rir->response_length = response_length;
        rir->reserved = 0;
        rir->smoothing = 1.0f;
        if (changeover_ms > 0.01f && sample_rate > 0.0f)
            rir->smoothing = 1.0f - expf(-float(block_size) / (sample_rate * 0.001f * changeover_ms));
        rir->fft_size = fft_size;
        rir->twiddles = sizes_ok ? take_floats(twiddle_count(fft_size)) : nullptr;
        rir->bitrev = sizes_ok ? static_cast<int*>(std::calloc(size_t(fft_size), sizeof(int))) : nullptr;
    }
    state->history = sizes_ok ? take_floats(fft_size) : nullptr;
    state->current = sizes_ok ? take_floats(fft_size + 2) : nullptr;
    state->target = sizes_ok ? take_floats(fft_size + 2) : nullptr;
    if (work) {
        work->in_spectrum = sizes_ok ? take_floats(fft_size + 2) : nullptr;
        work->product = sizes_ok ? take_floats(fft_size + 2) : nullptr;
        work->time = sizes_ok ? take_floats(fft_size) : nullptr;
    }

    bool ok = sizes_ok && state->history && state->current && state->target;
    if (rir)
        ok = ok && rir->twiddles && rir->bitrev;
    if (work)
        ok = ok && work->in_spectrum && work->product && work->time;
    if (!ok) {
        ov_rir_destroy(rir, state, work);
        std::fprintf(stderr, "RIR memory allocation problem!\n");
        return -2;
    }
    // The state starts silent (zero-filled): no response means no output
    // until the first load, whether or not this call built the tables.
    if (rir)
        ov_rir_fft_tables(fft_size, rir->twiddles, rir->bitrev);
    return 0;
}

void ov_rir_destroy(OvRir* rir, OvRirState* state, OvRirWork* work)
{
    if (rir) {
        std::free(rir->twiddles);
        std::free(rir->bitrev);
        rir->twiddles = nullptr;
        rir->bitrev = nullptr;
    }
    if (state) {
        std::free(state->current);
        std::free(state->target);
        std::free(state->history);
        state->current = nullptr;
        state->target = nullptr;
        state->history = nullptr;
    }
    if (work) {
        std::free(work->in_spectrum);
        std::free(work->product);
        std::free(work->time);
        work->in_spectrum = nullptr;
        work->product = nullptr;
        work->time = nullptr;
    }
}

void ov_rir_load(const OvRir* rir, OvRirState* state, OvRirWork* work, const float* response)
{
    const int n = rir->fft_size;
    if (!response) {
        std::memset(state->target, 0, sizeof(float) * size_t(n + 2));
        return;
    }
    const int len = rir->response_length < n ? rir->response_length : n;
    if (len > 0)
        std::memcpy(work->time, response, sizeof(float) * size_t(len));
    std::memset(work->time + len, 0, sizeof(float) * size_t(n - len));
    ov_rir_fft_forward(work->time, state->target, n, rir->twiddles, rir->bitrev);
}

void ov_rir_reset(const OvRir* rir, OvRirState* state)
{
    const int n = rir->fft_size;
    std::memset(state->history, 0, sizeof(float) * size_t(n));
    std::memcpy(state->current, state->target, sizeof(float) * size_t(n + 2));
}

void ov_rir_process(const OvRir* rir, OvRirState* state, OvRirWork* work, const float* input,
                    float* output, int accumulate)
{
    const int n = rir->fft_size, b = rir->block_size;

    const float* h = state->target;
    if (rir->smoothing <= 0.99f) {
        const float a = rir->smoothing, keep = 1.0f - rir->smoothing;
        float* cur = state->current;
        for (int i = 0; i < n + 2; ++i)
            cur[i] = a * h[i] + keep * cur[i];
        h = cur;
    }

    // The input goes in before any output is written: they may share a buffer.
    float* hist = state->history;
    std::memmove(hist, hist + b, sizeof(float) * size_t(n - b));
    std::memcpy(hist + n - b, input, sizeof(float) * size_t(b));

    float* x = work->in_spectrum;
    float* p = work->product;
    ov_rir_fft_forward(hist, x, n, rir->twiddles, rir->bitrev);
    for (int k = 0; k <= n; k += 2) {
        const float hr = h[k], hi = h[k + 1], xr = x[k], xi = x[k + 1];
        p[k] = hr * xr - hi * xi;
        p[k + 1] = hr * xi + hi * xr;
    }
    ov_rir_fft_inverse(p, work->time, n, rir->twiddles, rir->bitrev);

    // The first N - B samples carry the circular wrap-around.
    const float* y = work->time + n - b;
    if (accumulate) {
        for (int i = 0; i < b; ++i)
            output[i] += y[i];
    } else {
        std::memcpy(output, y, sizeof(float) * size_t(b));
    }
}
