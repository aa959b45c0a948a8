#include "roomwright/controller/ResponseProcessing.h"

#include "roomwright/controller/ControllerGlobals.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Runs job(index, worker) for every index below count on up to `threads`
// threads (the calling one among them); a worker takes the next index as
// soon as it is free. Returns the first non-zero result in index order.
int runJobs(int count, int threads, const std::function<int(int index, int worker)>& job)
{
    const int workers = std::max(1, std::min(threads, count));
    std::vector<int> results((size_t)std::max(count, 0), 0);
    std::atomic<int> next { 0 };
    auto work = [&](int worker) {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            results[(size_t)i] = job(i, worker);
    };
    std::vector<std::thread> pool;
    for (int w = 1; w < workers; ++w)
        pool.emplace_back(work, w);
    work(0);
    for (std::thread& t : pool)
        t.join();
    for (int r : results)
        if (r != 0)
            return r;
    return 0;
}

bool hasLowCut(const MeasurementSettings& m, int speaker)
{
    return m.low_cut_spk_Hz[speaker] > 0.0f;
}
} // namespace

namespace responseProcessing
{
int defaultThreads()
{
    return (int)std::max(1u, std::thread::hardware_concurrency());
}

int submit(mez_state& state, mez_measurement& meas, const MeasurementSettings& m, uint64_t speakers,
           int positions, const std::function<const float*(int position, int speaker)>& response, int length,
           int threads)
{
    const size_t n = (size_t)state.fft_buf.fft_size;
    std::vector<int> chosen;
    for (int i = 0; i < std::min<int>(state.num_spks, kMaxSpeakers); ++i)
        if ((speakers >> i) & 1)
            chosen.push_back(i);
    const int jobs = (int)chosen.size() * positions;
    if (jobs == 0)
        return 0;
    const int workers = std::max(1, std::min(threads, jobs));

    // The spectra every job shares: the inverse of the controller's
    // excitation at 0 dB (kept in the store, as the library keeps it), and for
    // the loudspeakers with a low cut their filtered excitation's spectrum and
    // the context's excitation's, the floor of their inverses.
    std::vector<float> work(n);
    int status = mez_block_spectrum(&state, measurementExcitation, state.buf_len, meas.inverse, work.data());
    if (status != 0)
        return status;
    mez_inverse_of_spectrum(&state, meas.inverse, nullptr, 0.0f, meas.inverse);
    std::vector<std::vector<float>> filtered(kMaxSpeakers);
    std::vector<float> floor;
    for (int i : chosen) {
        if (!hasLowCut(m, i))
            continue;
        if (floor.empty()) {
            floor.resize(n);
            if ((status = mez_block_spectrum(&state, meas.excitation, state.buf_len, floor.data(), work.data())) != 0)
                return status;
        }
        std::vector<float> played((size_t)std::max(length, state.buf_len), 0.0f);
        ov_biquad_state section {};
        ov_iir_biquadf(&lowCutSections[i], &section, measurementExcitation, played.data(), length);
        filtered[(size_t)i].resize(n);
        if ((status = mez_block_spectrum(&state, played.data(), state.buf_len, filtered[(size_t)i].data(), work.data()))
            != 0)
            return status;
    }

    // Per worker: the transform's scratch and room for a filtered inverse.
    std::vector<std::vector<float>> scratch((size_t)workers, std::vector<float>(2 * n));
    return runJobs(jobs, workers, [&](int index, int worker) {
        const int i = chosen[(size_t)(index / positions)];
        const int j = index % positions;
        const float gain = m.gain_sweep_dB + m.gain_spk_dB[i] - m.gain_mic_dB[j];
        float* own = scratch[(size_t)worker].data();
        if (!hasLowCut(m, i))
            return mez_deconvolve(&state, &meas, meas.inverse, response(j, i), length, j, i, gain, m.mic_cal_on, own);
        float* inverse = own + n;
        mez_inverse_of_spectrum(&state, filtered[(size_t)i].data(), floor.data(), gain, inverse);
        return mez_deconvolve(&state, &meas, inverse, response(j, i), length, j, i, 0.0f, m.mic_cal_on, own);
    });
}

int truncate(mez_state& state, mez_measurement& meas, int mode, const uint64_t* masks, int count, int threads)
{
    return runJobs(state.num_mics, threads, [&](int position, int) {
        for (int k = 0; k < count; ++k) {
            const int status = mez_truncate_position(&state, mode, masks[k], position, &meas);
            if (status != 0)
                return status;
        }
        return 0;
    });
}
} // namespace responseProcessing
