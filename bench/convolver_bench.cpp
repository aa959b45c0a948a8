// One 2048-frame block through the room-response convolver (ov_rir_process)
// beside the same uniformly partitioned convolution with a frequency-domain
// delay line written on FFTW (r2c/c2r of 4096 points, measured plans, pieces
// of 2048), timed in the same rounds (paired_timing.h). Argument: response
// length in samples (600 ms and 4 s at 48 kHz). Pin it: taskset -c 3.
#include "BenchRuns.h"
#include "paired_timing.h"
#include "render/ov_rir.h"

#include <fftw3.h>

#include <cmath>
#include <vector>

namespace {

// Builds the convolver under test and an FFTW one from the same response, then feeds both the same
// input block. The FFTW side keeps its past input as spectra, so a block costs one forward
// transform, a multiply-add pass over the pieces and one inverse; only that pass grows with the
// response. The last two output blocks are compared at the end.
const int kBlock = 2048;

// The envelope falls only to about 1/e over n samples and the cosine does not decay, so late
// pieces still hold signal.
std::vector<float> signal(int n, float f)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = std::sin(f * float(i)) * std::exp(-float(i) / float(n)) + 0.25f * std::cos(0.37f * float(i));
    return x;
}

// The yardstick: pieces of B samples, the last 2B inputs transformed into a
// ring of spectra, the sum of ring times pieces transformed back.
struct fftw_partitioned {
    int parts, newest = 0;
    float *window, *time;
    fftwf_complex *sum;
    std::vector<fftwf_complex *> pieces, ring;
    fftwf_plan forward, inverse;

    explicit fftw_partitioned(const std::vector<float> &h)
    {
        const int n = 2 * kBlock, bins = kBlock + 1;
        // Rounds up: 28800 samples give 15 pieces, the last with 128 samples and zeros after them.
        parts = (int(h.size()) + kBlock - 1) / kBlock;
        window = fftwf_alloc_real(size_t(n));
        time = fftwf_alloc_real(size_t(n));
        sum = fftwf_alloc_complex(size_t(bins));
        for (int p = 0; p < parts; ++p) {
            pieces.push_back(fftwf_alloc_complex(size_t(bins)));
            ring.push_back(fftwf_alloc_complex(size_t(bins)));
        }
        // Planned before any data is written, because measuring overwrites the arrays.
        forward = fftwf_plan_dft_r2c_1d(n, window, ring[0], benchruns::fftwPlanning());
        inverse = fftwf_plan_dft_c2r_1d(n, sum, time, benchruns::fftwPlanning());
        for (int p = 0; p < parts; ++p) {
            std::fill(window, window + n, 0.0f);
            for (int i = 0; i < kBlock && p * kBlock + i < int(h.size()); ++i)
                window[i] = h[size_t(p * kBlock + i)];
            fftwf_execute_dft_r2c(forward, window, pieces[size_t(p)]);
            std::fill(ring[size_t(p)][0], ring[size_t(p)][0] + 2 * bins, 0.0f);
        }
        // Clears the last piece of the response, which would otherwise pass for earlier input in
        // the first block.
        std::fill(window, window + n, 0.0f);
    }
    ~fftw_partitioned()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        for (int p = 0; p < parts; ++p) {
            fftwf_free(pieces[size_t(p)]);
            fftwf_free(ring[size_t(p)]);
        }
        fftwf_free(sum);
        fftwf_free(time);
        fftwf_free(window);
    }
    void process(const float *in, float *out)
    {
        const int bins = kBlock + 1;
        // The previous block moves to the front half, so each transform sees 4096 consecutive
        // input samples.
        std::copy(window + kBlock, window + 2 * kBlock, window);
        std::copy(in, in + kBlock, window + kBlock);
        newest = (newest + 1) % parts;
        fftwf_execute_dft_r2c(forward, window, ring[size_t(newest)]);
        std::fill(sum[0], sum[0] + 2 * bins, 0.0f);
        // Piece p meets the block that came p calls ago, so the slot steps backwards and wraps:
        // with 15 pieces and newest 1, the slots run 1, 0, 14, down to 2.
        for (int p = 0, slot = newest; p < parts; ++p, slot = slot > 0 ? slot - 1 : parts - 1) {
            const fftwf_complex *x = ring[size_t(slot)], *h = pieces[size_t(p)];
            for (int k = 0; k < bins; ++k) {
                sum[k][0] += x[k][0] * h[k][0] - x[k][1] * h[k][1];
                sum[k][1] += x[k][0] * h[k][1] + x[k][1] * h[k][0];
            }
        }
        fftwf_execute(inverse);
        // FFTW's transforms are unnormalised, hence 1/4096. Only the second half is output, as the
        // first holds the circular wrap-around.
        const float scale = 1.0f / float(2 * kBlock);
        for (int i = 0; i < kBlock; ++i)
            out[i] = time[kBlock + i] * scale;
    }
};

void BM_convolver_block_vs_fftw_partitioned(benchmark::State &state)
{
    const int length = int(state.range(0));
    OvRir rir{};
    OvRirState st{};
    OvRirWork work{};
    if (ov_rir_create(&rir, &st, &work, kBlock, 48000.0f, length, 0.0f) != 0) {
        state.SkipWithError("create failed");
        return;
    }
    const std::vector<float> h = signal(length, 0.003f), x = signal(kBlock, 0.05f);
    ov_rir_load(&rir, &st, &work, h.data());
    fftw_partitioned anchor(h);
    std::vector<float> y(static_cast<size_t>(kBlock)), z(static_cast<size_t>(kBlock));
    paired::run(
        state, 20, [&] { ov_rir_process(&rir, &st, &work, x.data(), y.data(), 0); },
        [&] { anchor.process(x.data(), z.data()); });
    double diff = 0.0, peak = 0.0;
    for (int i = 0; i < kBlock; ++i) {
        diff = std::max(diff, double(std::fabs(y[size_t(i)] - z[size_t(i)])));
        peak = std::max(peak, double(std::fabs(z[size_t(i)])));
    }
    // Largest sample difference as a share of the anchor's peak; near zero when both computed the
    // same convolution.
    state.counters["difference"] = diff / peak;
    ov_rir_destroy(&rir, &st, &work);
}

BENCHMARK(BM_convolver_block_vs_fftw_partitioned)->Arg(28800)->Arg(192000)->ArgNames({"length"})->UseManualTime()
    ->MinTime(benchruns::minTime(2.0))->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
