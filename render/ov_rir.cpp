// The convolver runs the DSP library's fast real FFT (common/ov_fft.h). Its
// transform pair only moves the Nyquist bin between the two spectrum layouts:
// that library packs X(N/2) into the imaginary slot of X0, the pair keeps it
// as bin N/2. The pieces' layout keeps the library's packing, split into real
// and imaginary halves, so that the products run on whole vectors.
#include "render/ov_rir.h"

#include "render/ov_rir_kernels.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Longest block plus response a convolver sets up (2^27 samples: responses
// of 45 minutes at 48 kHz); beyond it the sizes would overflow before an
// allocation fails.
const long long kMaxLength = 1LL << 27;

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

namespace {

// The transform of N points (N >= 4), its tables made the way the pair's are.
bool make_fft(OvRir* rir)
{
    const ov_fft_config config = {0, rir->fft_size, 0};
    return ov_fft_alloc(&rir->fft, &config) == 0 && ov_fft_init(&rir->fft, &config, 0) == 0;
}

size_t spectra_floats(const OvRir& rir) { return size_t(rir.partitions) * size_t(rir.fft_size); }

} // namespace

int ov_rir_create(OvRir* rir, OvRirState* state, OvRirWork* work, int block_size,
                  float sample_rate, int response_length, float changeover_ms)
{
    // Pieces of B samples; the transform holds a piece and a block without
    // wrapping into the output.
    OvRir shape = {};
    const bool sizes_ok = block_size >= 1 && response_length >= 0 &&
                          (long long)block_size + response_length <= kMaxLength;
    shape.block_size = block_size;
    shape.response_length = response_length;
    shape.fft_size = 4;
    shape.partitions = 1;
    if (sizes_ok) {
        while (shape.fft_size < 2 * block_size - 1)
            shape.fft_size *= 2;
        shape.partitions = response_length > block_size ? (response_length + block_size - 1) / block_size : 1;
    }
    shape.smoothing = 1.0f;
    if (changeover_ms > 0.01f && sample_rate > 0.0f)
        shape.smoothing = 1.0f - expf(-float(block_size) / (sample_rate * 0.001f * changeover_ms));
    const bool smooth = shape.smoothing <= 0.99f;
    // Blocks until the old filter's share (1 - alpha)^k is below float precision.
    if (smooth) {
        float share = 1.0f;
        while (share >= 5.9604645e-8f && shape.glide_blocks < 100000) {
            share *= 1.0f - shape.smoothing;
            ++shape.glide_blocks;
        }
    }
    const int n = shape.fft_size;
    const size_t spectra = spectra_floats(shape);

    if (rir) {
        *rir = shape;
        rir->twiddles = sizes_ok ? take_floats(twiddle_count(n)) : nullptr;
        rir->bitrev = sizes_ok ? static_cast<int*>(std::calloc(size_t(n), sizeof(int))) : nullptr;
    }
    state->history = sizes_ok ? take_floats(n) : nullptr;
    state->current = sizes_ok && smooth ? take_floats((long long)spectra) : nullptr;
    state->target = sizes_ok ? take_floats((long long)spectra) : nullptr;
    state->line = sizes_ok ? take_floats((long long)spectra) : nullptr;
    state->newest = 0;
    state->glide = 0;
    if (work) {
        work->in_spectrum = sizes_ok ? take_floats(n) : nullptr;
        work->product = sizes_ok ? take_floats(n) : nullptr;
        work->time = sizes_ok ? take_floats(n) : nullptr;
    }

    bool ok = sizes_ok && state->history && (state->current || !smooth) && state->target && state->line;
    if (rir)
        ok = ok && rir->twiddles && rir->bitrev && make_fft(rir);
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
        ov_rir_fft_tables(n, rir->twiddles, rir->bitrev);
    return 0;
}

void ov_rir_destroy(OvRir* rir, OvRirState* state, OvRirWork* work)
{
    if (rir) {
        std::free(rir->twiddles);
        std::free(rir->bitrev);
        rir->twiddles = nullptr;
        rir->bitrev = nullptr;
        ov_fft_free(&rir->fft);
    }
    if (state) {
        std::free(state->current);
        std::free(state->target);
        std::free(state->line);
        std::free(state->history);
        state->current = nullptr;
        state->target = nullptr;
        state->line = nullptr;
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
    const int n = rir->fft_size, b = rir->block_size;
    if (!response) {
        std::memset(state->target, 0, sizeof(float) * spectra_floats(*rir));
    } else {
        for (int p = 0; p < rir->partitions; ++p) {
            const int from = p * b;
            const int len = rir->response_length - from < b ? rir->response_length - from : b;
            ov_fft_transform_forward_placed(&rir->fft, response + from, 0, len > 0 ? len : 0, nullptr, nullptr, 1.0f,
                                            work->in_spectrum);
            ov_rir_unpack(work->in_spectrum, state->target + size_t(p) * size_t(n), n / 2);
        }
    }
    state->glide = rir->glide_blocks;
}

void ov_rir_reset(const OvRir* rir, OvRirState* state)
{
    const int n = rir->fft_size;
    std::memset(state->history, 0, sizeof(float) * size_t(n));
    std::memset(state->line, 0, sizeof(float) * spectra_floats(*rir));
    state->newest = 0;
    if (state->current)
        std::memcpy(state->current, state->target, sizeof(float) * spectra_floats(*rir));
    state->glide = 0;
}

void ov_rir_push(const OvRir* rir, OvRirState* state, OvRirWork* work, const float* input)
{
    const int n = rir->fft_size, b = rir->block_size;
    float* hist = state->history;
    std::memmove(hist, hist + b, sizeof(float) * size_t(n - b));
    std::memcpy(hist + n - b, input, sizeof(float) * size_t(b));
    state->newest = state->newest + 1 < rir->partitions ? state->newest + 1 : 0;
    ov_fft_transform_forward(&rir->fft, hist, work->in_spectrum);
    ov_rir_unpack(work->in_spectrum, state->line + size_t(state->newest) * size_t(n), n / 2);
}

void ov_rir_sum_clear(const OvRir* rir, OvRirWork* work)
{
    std::memset(work->product, 0, sizeof(float) * size_t(rir->fft_size));
}

void ov_rir_sum_add(const OvRir* rir, OvRirState* filter, const OvRirState* input, OvRirWork* work)
{
    const int n = rir->fft_size, half = n / 2, parts = rir->partitions;
    const float* h = filter->target;
    if (filter->current && filter->glide > 0) {
        ov_rir_glide_step(filter->current, filter->target, rir->smoothing, int(spectra_floats(*rir)));
        if (--filter->glide == 0)
            std::memcpy(filter->current, filter->target, sizeof(float) * spectra_floats(*rir));
        h = filter->current;
    }
    // Piece p meets the window p blocks old. Bin 0 holds two real values: DC
    // in the real half, Nyquist in the imaginary one.
    float* sum = work->product;
    float dc = sum[0], nyquist = sum[half];
    int slot = input->newest;
    for (int p = 0; p < parts; ++p) {
        const float* x = input->line + size_t(slot) * size_t(n);
        const float* piece = h + size_t(p) * size_t(n);
        ov_rir_multiply_add(sum, x, piece, half);
        dc += x[0] * piece[0];
        nyquist += x[half] * piece[half];
        slot = slot > 0 ? slot - 1 : parts - 1;
    }
    sum[0] = dc;
    sum[half] = nyquist;
}

void ov_rir_sum_output(const OvRir* rir, OvRirWork* work, float* output, int accumulate)
{
    const int n = rir->fft_size, b = rir->block_size;
    ov_rir_pack(work->product, work->in_spectrum, n / 2);
    ov_fft_transform_inverse(&rir->fft, work->in_spectrum, work->time);
    // The first N - B samples carry the circular wrap-around.
    const float* y = work->time + n - b;
    if (accumulate) {
        for (int i = 0; i < b; ++i)
            output[i] += y[i];
    } else {
        std::memcpy(output, y, sizeof(float) * size_t(b));
    }
}

void ov_rir_process(const OvRir* rir, OvRirState* state, OvRirWork* work, const float* input,
                    float* output, int accumulate)
{
    // The input goes in before any output is written: they may share a buffer.
    ov_rir_push(rir, state, work, input);
    ov_rir_sum_clear(rir, work);
    ov_rir_sum_add(rir, state, state, work);
    ov_rir_sum_output(rir, work, output, accumulate);
}
