// The excitation: lead-in sine, exponential sweep, lead-out sine, silence.
#include "common/calib_sweep.h"

#include "common/calib_internal.h"

#include <math.h>
#include <string.h>

namespace {

const double kTwoPi = 6.283185307179586;

// Length of a lead segment: one period of f, within 0.5 % .. 10 % of the block.
int32_t lead_length(double fs, double f, int32_t L)
{
    return (int32_t)ceil(fmin(fmax(fs / f, 0.005 * L), 0.1 * L));
}

// Multiplies out[index] by factor when the index lies in the block.
inline void scale_at(float* out, int32_t L, int32_t index, float factor)
{
    if (index >= 0 && index < L) out[index] *= factor;
}

inline void write_at(float* out, int32_t L, int32_t index, float value)
{
    if (index >= 0 && index < L) out[index] = value;
}

}  // namespace

void mez_sweep(float* out, int32_t L, int32_t* harm_pos, int32_t wait_len, float fs,
               float f_start, float f_end)
{
    if (harm_pos) memset(harm_pos, 0, MEZ_NUM_HARMONICS * sizeof(int32_t));
    if (L <= 0) return;
    if (out) memset(out, 0, (size_t)L * sizeof(float));
    float f1, f2;
    mez_sweep_band(fs, L, f_start, f_end, &f1, &f2);
    if (!(f2 > f1)) return;  // no band to sweep: silence

    const int32_t n_in = lead_length(fs, f1, L);
    const int32_t n_out = lead_length(fs, f2, L);
    const int32_t S = L - n_out - n_in - wait_len;

    if (harm_pos) {
        const float octaves = logf(f2 / f1);
        for (int k = 2; k <= 7; ++k)
            harm_pos[k - 2] = mez_nint((float)S * logf((float)k) / octaves);
    }
    if (!out) return;

    const double w1 = kTwoPi * f1, w2 = kTwoPi * f2;
    const double T = (double)S / fs;
    const double ratio = w2 / w1, scale = w1 * T / log(ratio);
    for (int32_t i = 0; i < n_in; ++i)
        write_at(out, L, i, (float)(0.5 * sin((i - n_in) * w1 / fs)));
    for (int32_t l = 0; l < S; ++l)
        write_at(out, L, n_in + l, (float)(0.5 * sin(scale * (pow(ratio, (double)l / S) - 1.0))));
    const double phase_end = S > 0 ? scale * (pow(ratio, (double)(S - 1) / S) - 1.0) : 0.0;
    for (int32_t j = 0; j < n_out; ++j)
        write_at(out, L, n_in + S + j, (float)(0.5 * sin((j + 1) * w2 / fs + phase_end)));

    // Taper of the sweep's last 1.2 ms and the lead-out, about 0 to -80 dB.
    const int32_t w = mez_nint(0.0012f * fs);
    const int32_t M = w + n_out;
    const float centre = (float)(2 * M - 1) / 2.0f;
    for (int32_t i = 0; i < M; ++i)
        scale_at(out, L, n_in + S - w + i,
                 expf(-160.0f * fabsf((float)(M + i) - centre) / (8.69f * 2.0f * (float)M)));
    const float pi2 = (float)kTwoPi;
    for (int32_t i = 0; i < n_in; ++i)
        scale_at(out, L, i, 0.5f * (1.0f - cosf(pi2 * (float)i / (float)(2 * n_in - 1))));
    for (int32_t j = 0; j < n_out; ++j)
        scale_at(out, L, n_in + S + j,
                 0.5f * (1.0f - cosf(pi2 * (float)(j + n_out) / (float)(2 * n_out - 1))));

    // The silence, also when the lead segments overlap it.
    const int32_t quiet = wait_len < 0 ? 0 : (wait_len > L ? L : wait_len);
    memset(out + (L - quiet), 0, (size_t)quiet * sizeof(float));
}
