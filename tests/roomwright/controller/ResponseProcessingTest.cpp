// The measurement processing on several threads: any thread count gives the
// one-thread results bit for bit, and both equal the per-call library path
// (mez_submit_responses with the excitation on every call, then
// mez_truncate_rirs mask by mask) within 1e-5 of each response's peak.
#include "roomwright/controller/ResponseProcessing.h"

#include "common/calib_api.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZDelegate.h"
#include "support/AppServices.h"
#include "support/InlineTaskRunner.h"
#include "support/SyntheticMeasurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Five loudspeakers at three positions; two with a low cut, different gains
// per loudspeaker and position, and two room masks.
SyntheticRoom room()
{
    SyntheticRoom r;
    r.speakers = 5;
    r.positions = 3;
    r.low_cut_Hz[1] = 80.0f;
    r.low_cut_Hz[3] = 150.0f;
    // The factors give each of the fifteen paths a delay of its own, so results stored under the
    // wrong position or loudspeaker would show. Loudspeaker 4 at position 2 gets 150 + 148 + 106 =
    // 404. Only loudspeaker 2 is inverted, which gives the polarity something to find.
    r.path = [](int position, int speaker) {
        SyntheticPath path;
        path.delay = 150 + 37 * speaker + 53 * position;
        path.gain = 0.4f + 0.15f * (float)speaker;
        path.inverted = speaker == 2;
        return path;
    };
    return r;
}

// What the processing leaves in the store.
struct Results
{
    std::vector<std::vector<float>> responses;
    std::vector<int32_t> peaks, delays, polarities;
    std::vector<float> gains;
};

// Copies everything out of the global store, because the next run writes its results to the same
// place. The order is position by position with the loudspeakers inside, so with five loudspeakers
// entry 7 is position 1, loudspeaker 2.
Results take()
{
    Results r;
    const size_t n = (size_t)mezState.fft_buf.fft_size;
    for (int p = 0; p < mezState.num_mics; ++p)
        for (int s = 0; s < mezState.num_spks; ++s) {
            r.responses.emplace_back(mezMeasurement.resp[p][s], mezMeasurement.resp[p][s] + n);
            r.peaks.push_back(mezMeasurement.peak[p][s]);
            r.delays.push_back(mezMeasurement.delay[p][s]);
            r.polarities.push_back(mezMeasurement.polarity[p][s]);
            r.gains.push_back(mezMeasurement.gain[p][s]);
        }
    return r;
}

// The first mask has bits 0 and 1, the second bits 2 to 4: between them they cover the five
// loudspeakers, each once.
const uint64_t kMasks[2] = { 0x3, 0x1C };

Results processWith(int threads)
{
    const MeasurementSettings& m = currentProject.measurement;
    const int length = mezState.buf_len, speakers = mezState.num_spks;
    // The lambda finds the recording of position j and loudspeaker i in one long buffer, with the
    // loudspeakers of a position side by side. For j = 1 and i = 2 it skips 1 * 5 + 2 = 7
    // recordings. The cast to size_t makes the whole product 64 bits wide on a 64-bit platform.
    const responseProcessing::Status status = responseProcessing::process(
        mezState, mezMeasurement, m, kAllBits, mezState.num_mics,
        [&](int j, int i) { return measurementRecording + ((size_t)j * speakers + i) * length; }, length, 1, kMasks,
        2, threads);
    EXPECT_EQ(status.submit, 0);
    EXPECT_EQ(status.truncate, 0);
    // Delays and gains are calibrated over the whole store, so this has to wait until the
    // responses are processed. The per-call path ends with the same call, which keeps the two
    // results comparable.
    EXPECT_EQ(mez_calibrate_delays_gains(&mezState, &mezMeasurement, 1), 0);
    return take();
}

// The library call by call, as the controller fed it before.
Results processPerCall()
{
    const MeasurementSettings& m = currentProject.measurement;
    const int length = mezState.buf_len, speakers = mezState.num_spks;
    for (int i = 0; i < speakers; ++i) {
        std::vector<float> filtered;
        // A loudspeaker with a low cut played a filtered sweep, so its calls pass that signal too.
        // For the others the vector stays empty, and that is what selects the call with a null
        // pointer below.
        if (m.low_cut_spk_Hz[i] > 0.0f)
            filtered = synthetic::played(i);
        for (int j = 0; j < mezState.num_mics; ++j) {
            // Loudspeaker gain adds and microphone gain subtracts. With the gains of the fixture,
            // loudspeaker 2 at position 1 gives -3 - 2.25 = -5.25 dB on top of the sweep gain.
            const float gain = m.gain_sweep_dB + m.gain_spk_dB[i] - m.gain_mic_dB[j];
            const float* rec = measurementRecording + ((size_t)j * speakers + i) * length;
            EXPECT_EQ(filtered.empty() ? mez_submit_responses(&mezState, &mezMeasurement, measurementExcitation,
                                                              nullptr, rec, length, j, i, gain, m.mic_cal_on)
                                       : mez_submit_responses(&mezState, &mezMeasurement, mezMeasurement.excitation,
                                                              filtered.data(), rec, length, j, i, gain, m.mic_cal_on),
                      0);
        }
    }
    // Truncation starts only after every response has been submitted, one mask at a time.
    for (uint64_t mask : kMasks)
        EXPECT_EQ(mez_truncate_rirs(&mezState, 1, mask, 0, 0, &mezMeasurement), 0);
    EXPECT_EQ(mez_calibrate_delays_gains(&mezState, &mezMeasurement, 1), 0);
    return take();
}

class ResponseProcessingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        modelCode = 4096;
        initProjectState(currentProject, 16000);
        std::memcpy(&delegate.project, &currentProject, sizeof currentProject);
        SyntheticRoom r = room();
        synthetic::makeMeasurement(delegate, r);
        // Different gains per loudspeaker and position.
        MeasurementSettings& m = currentProject.measurement;
        // Both processing paths read their gains from currentProject, so they are set there and
        // not in the delegate's project.
        for (int i = 0; i < r.speakers; ++i)
            m.gain_spk_dB[i] = -1.5f * (float)i;
        for (int j = 0; j < r.positions; ++j)
            m.gain_mic_dB[j] = 2.25f * (float)j;
    }

    AppServices services;
    InlineTaskRunner runner;
    MEZDelegate delegate;
};
} // namespace

TEST_F(ResponseProcessingTest, AnyThreadCountGivesTheOneThreadResults)
{
    const Results one = processWith(1);
    // Eight threads are more than the five loudspeakers, and three do not divide them evenly.
    for (int threads : { 2, 3, 8 }) {
        const Results many = processWith(threads);
        ASSERT_EQ(many.responses.size(), one.responses.size());
        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 would count as
        // different.
        for (size_t k = 0; k < one.responses.size(); ++k)
            EXPECT_EQ(std::memcmp(many.responses[k].data(), one.responses[k].data(),
                                  one.responses[k].size() * sizeof(float)),
                      0)
                << threads << " threads, response " << k;
        EXPECT_EQ(many.peaks, one.peaks) << threads;
        EXPECT_EQ(many.delays, one.delays) << threads;
        EXPECT_EQ(many.polarities, one.polarities) << threads;
        EXPECT_EQ(std::memcmp(many.gains.data(), one.gains.data(), one.gains.size() * sizeof(float)), 0) << threads;
    }
}

namespace
{
// Each response equal within 1e-5 of its peak, the rest exactly.
void expectClose(const Results& ours, const Results& before)
{
    // This one must stop the test, since the loop uses the index of one list for the other.
    ASSERT_EQ(ours.responses.size(), before.responses.size());
    for (size_t k = 0; k < ours.responses.size(); ++k) {
        float peak = 0.0f, diff = 0.0f;
        for (size_t i = 0; i < ours.responses[k].size(); ++i) {
            peak = std::max(peak, std::fabs(before.responses[k][i]));
            diff = std::max(diff, std::fabs(before.responses[k][i] - ours.responses[k][i]));
        }
        // A silent reference would make the bound below zero and let two empty results pass as
        // equal.
        EXPECT_GT(peak, 0.05f) << k;
        EXPECT_LE(diff, 1e-5f * peak) << "response " << k;
        EXPECT_NEAR(ours.gains[k], before.gains[k], 1e-5f * before.gains[k]) << k;
    }
    EXPECT_EQ(ours.peaks, before.peaks);
    EXPECT_EQ(ours.delays, before.delays);
    EXPECT_EQ(ours.polarities, before.polarities);
}
} // namespace

TEST_F(ResponseProcessingTest, ThreadsEqualThePerCallLibraryPath)
{
    // The threaded results are copied out before processPerCall() overwrites the store they came
    // from.
    const Results ours = processWith(4);
    expectClose(ours, processPerCall());
}

// The workers' scratch is kept between runs: a run on longer blocks than the
// last must not work in the shorter buffers.
TEST_F(ResponseProcessingTest, ALongerSweepAfterAShorterOne)
{
    // The results of this run are dropped; it is here to leave the scratch buffers at the shorter
    // size.
    processWith(4);
    SyntheticRoom longer = room();
    longer.sweep_len_s = 1.5f;
    const int before = mezState.fft_buf.fft_size;
    synthetic::makeMeasurement(delegate, longer);
    // Without a larger transform the second run would fit the old buffers and the test would show
    // nothing.
    ASSERT_GT(mezState.fft_buf.fft_size, before);
    const Results ours = processWith(4);
    expectClose(ours, processPerCall());
}
