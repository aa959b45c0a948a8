// Band table of the spectral stage and the spreading of band weights over bins.
#include "render/m2n_freq_stage.h"

#include <algorithm>
#include <cmath>

namespace {

// Nearest integer, halves away from zero, in single precision.
int round_half_away(float x) { return (int)std::lround(x); }

// Leading one-bin bands: edges 1, 2, 3 ... without a gap.
int leading_single_bins(int band_count, const int* edges)
{
    // Stops at the first edge that leaves a gap: edges 1, 2, 3, 5 give 3, and a first edge above 1
    // gives 0.
    int lead = 0;
    while (lead < band_count && edges[lead] == lead + 1) ++lead;
    return lead;
}

// Calls bin(i, a, b, t) for every bin 0 .. h (h = Nyquist) with the weight
// W[a] + (W[b] - W[a]) t that bin i takes.
template <class Bin>
void for_each_bin(int band_count, const int* edges, const float* slopes, Bin&& bin)
{
    // The last edge is the Nyquist bin itself; m2n_band_table ends its table there by clamping to
    // h.
    const int h = edges[band_count - 1];
    const int lead = leading_single_bins(band_count, edges);
    int m;
    int first;
    if (lead > 0) {
        for (int i = 0; i < lead; ++i) bin(i, i, i, 0.0f);
        m = edges[lead - 1];
        first = lead;
    } else {
        // Without single-bin bands, the lower half of band 0 keeps its plain weight: edges 4, 10
        // give m = 2.
        m = edges[0] / 2;
        for (int i = 0; i < m; ++i) bin(i, 0, 0, 0.0f);
        first = 1;
    }
    for (int j = first; j < band_count; ++j) {
        // Each ramp ends at the middle of band j, and t reaches 1 on its last bin because
        // slopes[j] is 1 / (c - m). For edges 4, 10 it covers bins 2 to 6 with t = 0.2 to 1.
        const int c = (edges[j - 1] + edges[j]) / 2;
        for (int i = m; i < c; ++i) bin(i, j - 1, j, slopes[j] * (float)(i - m + 1));
        m = std::max(m, c);
    }
    for (int i = m; i <= h; ++i) bin(i, band_count - 1, band_count - 1, 0.0f);
}

inline float lerp(const float* w, int a, int b, float t) { return w[a] + (w[b] - w[a]) * t; }

}  // namespace

int m2n_band_table(float sample_rate, int fft_size, float width_below, float width_above,
                   float split_Hz, int* band_count, int* edges, float* slopes)
{
    const int h = fft_size / 2;
    const float bin_Hz = sample_rate / (float)fft_size;
    float w = width_below;
    int g = 1;
    // For a twelfth of an octave this gives -1, so the clamp below starts the table at edge 1.
    int n = round_half_away(std::pow(2.0f, w) / 2.0f - 0.5f) - 1;
    if (n <= g) n = g;
    int count = 0;
    edges[count++] = std::min(n, h);
    while (n < h) {
        const float lower = ((float)n - 0.5f) * bin_Hz;
        if (lower > split_Hz) w = width_above;
        // The step is at least the previous width, which keeps the edges rising where the octave
        // step is below one bin.
        int next = std::max(n + g, round_half_away(lower * std::pow(2.0f, w) / bin_Hz - 0.5f));
        // If a band 1.4 times as wide would reach Nyquist, this one is stretched to it, so no thin
        // band is left over. With w = 1/3, n = 200 and h = 256 the plain edge is 251, but the test
        // gives 275 and next becomes 256.
        if (round_half_away(lower * std::pow(2.0f, 1.4f * w) / bin_Hz - 0.5f) >= h) next = h;
        g = next - n;
        n = next;
        if (count >= M2N_SPECTRAL_BANDS) return -4;
        edges[count++] = std::min(n, h);
    }
    *band_count = count;

    const int lead = leading_single_bins(count, edges);
    int m;
    int first;
    if (lead > 0) {
        for (int j = 0; j < lead; ++j) slopes[j] = 1.0f;
        m = edges[lead - 1];
        first = lead;
    } else {
        slopes[0] = 1.0f;
        m = edges[0] / 2;
        first = 1;
    }
    for (int j = first; j < count; ++j) {
        const int c = (edges[j - 1] + edges[j]) / 2;
        // The walk over m and c must match the one in for_each_bin, or the ramps would miss t = 1.
        slopes[j] = c > m ? 1.0f / (float)(c - m) : 1.0f;
        m = std::max(m, c);
    }
    return 0;
}

void m2n_band_weights_apply(float* y, const float* xa, const float* xb, const float* wa,
                            const float* wb, int band_count, const int* edges,
                            const float* slopes)
{
    const int h = edges[band_count - 1];
    for_each_bin(band_count, edges, slopes, [&](int i, int a, int b, float t) {
        const float ga = lerp(wa, a, b, t);
        const float gb = lerp(wb, a, b, t);
        if (i == 0 || i == h) {
            // Slot 0 holds the real DC term and slot 1 the real Nyquist term, so the (re, im)
            // pairs start at index 2.
            const int k = i == 0 ? 0 : 1;
            y[k] = ga * xa[k] + gb * xb[k];
            return;
        }
        y[2 * i] = ga * xa[2 * i] + gb * xb[2 * i];
        y[2 * i + 1] = ga * xa[2 * i + 1] + gb * xb[2 * i + 1];
    });
}

void m2n_band_weights_apply_complex(float* y, const float* xa, const float* xb,
                                    const float* wa, const float* cb, int band_count,
                                    const int* edges, const float* slopes)
{
    const int h = edges[band_count - 1];
    for_each_bin(band_count, edges, slopes, [&](int i, int a, int b, float t) {
        const float ga = lerp(wa, a, b, t);
        // Real and imaginary parts are interpolated separately: halfway between weights 1 and i
        // the result is 0.5 + 0.5i, with magnitude 0.71.
        const float re = cb[2 * a] + (cb[2 * b] - cb[2 * a]) * t;
        if (i == 0 || i == h) {
            const int k = i == 0 ? 0 : 1;
            y[k] = ga * xa[k] + re * xb[k];
            return;
        }
        const float im = cb[2 * a + 1] + (cb[2 * b + 1] - cb[2 * a + 1]) * t;
        const float br = xb[2 * i], bi = xb[2 * i + 1];
        y[2 * i] = ga * xa[2 * i] + re * br - im * bi;
        y[2 * i + 1] = ga * xa[2 * i + 1] + re * bi + im * br;
    });
}
