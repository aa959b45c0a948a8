// Drift correction of recordings made on a second card whose clock runs
// +-50 .. +-200 ppm off, computed by numpy (playrec_drift_oracle.py): the drift
// is found to a frame per repetition and every sweep segment lines up again.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "common/playrec_drift.h"
#include "oracle_files.h"

namespace {

constexpr int kSegment = 24000;
constexpr int kHalf = 4 * kSegment;
constexpr int kBurst = 2400 + 48;  // frames of a segment's noise burst, and some

// Offset in frames (-range .. range) at which y best matches x over n frames.
int bestOffset(const float* x, const float* y, int n, int range)
{
    int best = 0;
    double bestValue = -1e300;
    for (int d = -range; d <= range; ++d) {
        double c = 0.0;
        for (int i = range; i < n - range; ++i)
            c += double(x[i]) * double(y[i + d]);
        if (c > bestValue) {
            bestValue = c;
            best = d;
        }
    }
    return best;
}

} // namespace

TEST(PlayrecDriftOracle, ResampledRecordingsAreRealigned)
{
    const std::string dir = zeqtest::oracleDir();
    ASSERT_FALSE(dir.empty());
    const std::string script = zeqtest::sourcePath("tests/common/playrec_drift_oracle.py");
    const double ppms[] = {-200.0, -100.0, -50.0, 50.0, 100.0, 200.0};
    std::string args = dir;
    for (const double ppm : ppms)
        args += " " + std::to_string(ppm);
    ASSERT_TRUE(zeqtest::runPython(script, args)) << "oracle failed";
    const auto excitation = zeqtest::readFloats(dir + "/excitation.f32");
    for (size_t i = 0; i < std::size(ppms); ++i) {
        const double ppm = ppms[i];
        auto recording = zeqtest::readFloats(dir + "/recording_" + std::to_string(i) + ".f32");
        ASSERT_EQ(excitation.size(), size_t(kHalf));
        ASSERT_EQ(recording.size(), size_t(2 * kHalf));

        playrec_context c{};
        c.repeat_playback = 1;
        c.input_channels = 1;
        c.record_frames = 2 * kHalf;
        c.sample_rate = 48000.0f;
        c.record_buffer = recording.data();
        float err = 0, drift = 0, lag = 0;
        testing::internal::CaptureStdout();
        const int result = playrec_correct_drift(&c, kSegment, &err, &drift, &lag);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(result, 0) << ppm << " ppm";

        // A fast recording card stretches the recording: the second repetition
        // comes late, the lag is negative. One frame of lag is 1e6 / kHalf ppm.
        EXPECT_NEAR(drift, -ppm, 1e6 / kHalf + 1.0) << ppm << " ppm";
        EXPECT_NEAR(lag, -ppm * 1e-6 * kHalf / 48.0, 1.0 / 48.0 + 0.05) << ppm << " ppm";
        EXPECT_TRUE(std::isfinite(err)) << ppm << " ppm";

        for (int j = 0; j < 4; ++j) {
            const float* want = excitation.data() + j * kSegment;
            const int corrected = bestOffset(want, recording.data() + j * kSegment, kBurst, 24);
            EXPECT_LE(std::abs(corrected), 1) << ppm << " ppm, segment " << j;
        }
        // The saved, uncorrected copy shows the drift the correction took out.
        const int uncorrected = bestOffset(excitation.data() + 3 * kSegment,
                                           recording.data() + kHalf + 3 * kSegment, kBurst, 24);
        EXPECT_NEAR(uncorrected, ppm * 1e-6 * 3 * kSegment, 1.0) << ppm << " ppm";
    }
}
