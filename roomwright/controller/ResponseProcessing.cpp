#include "roomwright/controller/ResponseProcessing.h"

#include "roomwright/controller/ControllerGlobals.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
// Runs job(index, worker) for every index below count on up to `threads`
// threads (the calling one among them); a worker takes the next index as
// soon as it is free, so a thread the system refuses only means fewer.
// Returns the first non-zero result in index order.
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
    try {
        for (int w = 1; w < workers; ++w)
            pool.emplace_back(work, w);
    } catch (const std::system_error&) {
    }
    work(0);
    for (std::thread& t : pool)
        t.join();
    for (int r : results)
        if (r != 0)
            return r;
    return 0;
}

// The workers' scratch and the low-cut spectra, kept from one run to the next:
// fresh pages cost a fault each on first touch, on some systems a third of a
// run's time. A run that finds them in use makes its own.
struct Scratch
{
    std::mutex mutex;
    size_t floats = 0; // per worker
    std::vector<std::unique_ptr<float[]>> workers;
    std::vector<std::vector<float>> filtered;
    std::vector<float> floor;

    // Room for `count` workers of `each` floats. Fresh buffers are not
    // written here, so each worker touches its own first.
    void reserve(int count, size_t each)
    {
        if (floats < each) {
            workers.clear();
            floats = each;
        }
        while (workers.size() < (size_t)count)
            workers.emplace_back(new float[floats]);
    }
};

Scratch& keptScratch()
{
    static Scratch kept;
    return kept;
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

Status process(mez_state& state, mez_measurement& meas, const MeasurementSettings& m, uint64_t speakers,
               int positions, const std::function<const float*(int position, int speaker)>& response, int length,
               int mode, const uint64_t* masks, int count, int threads)
{
    Status status;
    const size_t n = (size_t)state.fft_buf.fft_size;
    std::vector<int> chosen;
    for (int i = 0; i < std::min<int>(state.num_spks, kMaxSpeakers); ++i)
        if ((speakers >> i) & 1)
            chosen.push_back(i);
    const int each = (int)chosen.size();
    std::vector<int> truncated((size_t)std::max(positions, 0), 0);
    auto truncatePosition = [&](int j) {
        for (int k = 0; k < count && truncated[(size_t)j] == 0; ++k)
            truncated[(size_t)j] = mez_truncate_position(&state, mode, masks[k], j, &meas);
    };
    auto firstTruncationError = [&] {
        for (int r : truncated)
            if (r != 0)
                return r;
        return 0;
    };
    if (each == 0 || positions <= 0) {
        runJobs(positions, threads, [&](int j, int) {
            truncatePosition(j);
            return 0;
        });
        status.truncate = firstTruncationError();
        return status;
    }
    const int jobs = each * positions;
    const int workers = std::max(1, std::min(threads, jobs));

    Scratch& kept = keptScratch();
    std::unique_lock<std::mutex> lock(kept.mutex, std::try_to_lock);
    Scratch ownScratch;
    Scratch& scratch = lock.owns_lock() ? kept : ownScratch;
    // Per worker: the transform's scratch (two blocks: the response is made
    // there and copied to the store) and room for a filtered inverse.
    scratch.reserve(workers, 3 * n);

    // The spectra every job shares: the inverse of the controller's
    // excitation at 0 dB (kept in the store, as the library keeps it), and for
    // the loudspeakers with a low cut their filtered excitation's spectrum and
    // the context's excitation's, the floor of their inverses.
    status.submit = mez_block_spectrum(&state, measurementExcitation, state.buf_len, meas.inverse);
    if (status.submit != 0)
        return status;
    mez_inverse_of_spectrum(&state, meas.inverse, nullptr, 0.0f, meas.inverse);
    std::vector<int> cut;
    for (int i : chosen)
        if (hasLowCut(m, i))
            cut.push_back(i);
    std::vector<float>& floor = scratch.floor;
    if (!cut.empty()) {
        floor.resize(n);
        status.submit = mez_block_spectrum(&state, meas.excitation, state.buf_len, floor.data());
        if (status.submit != 0)
            return status;
        scratch.filtered.resize(kMaxSpeakers);
        for (int i : cut)
            scratch.filtered[(size_t)i].resize(n);
        // The spectrum reads buf_len samples; the filter is causal, so later
        // ones would not change them.
        const int played = std::min(length, state.buf_len);
        status.submit = runJobs((int)cut.size(), workers, [&](int k, int worker) {
            const int i = cut[(size_t)k];
            float* excitation = scratch.workers[(size_t)worker].get();
            ov_biquad_state section {};
            ov_iir_biquadf(&lowCutSections[i], &section, measurementExcitation, excitation, played);
            std::fill(excitation + played, excitation + state.buf_len, 0.0f);
            return mez_block_spectrum(&state, excitation, state.buf_len, scratch.filtered[(size_t)i].data());
        });
        if (status.submit != 0)
            return status;
    }

    // Jobs run position by position; the worker that finishes a position's
    // last response truncates it.
    std::vector<std::atomic<int>> left((size_t)positions);
    for (std::atomic<int>& l : left)
        l.store(each);
    status.submit = runJobs(jobs, workers, [&](int index, int worker) {
        const int j = index / each;
        const int i = chosen[(size_t)(index % each)];
        const float gain = m.gain_sweep_dB + m.gain_spk_dB[i] - m.gain_mic_dB[j];
        float* own = scratch.workers[(size_t)worker].get();
        int result = 0;
        if (!hasLowCut(m, i)) {
            result = mez_deconvolve_staged(&state, &meas, meas.inverse, response(j, i), length, j, i, gain,
                                           m.mic_cal_on, own);
        } else {
            float* inverse = own + 2 * n;
            mez_inverse_of_spectrum(&state, scratch.filtered[(size_t)i].data(), floor.data(), gain, inverse);
            result = mez_deconvolve_staged(&state, &meas, inverse, response(j, i), length, j, i, 0.0f,
                                           m.mic_cal_on, own);
        }
        if (left[(size_t)j].fetch_sub(1, std::memory_order_acq_rel) == 1)
            truncatePosition(j);
        return result;
    });
    status.truncate = firstTruncationError();
    return status;
}
} // namespace responseProcessing
