// The analysis curves of synthetic measurements: a bell against scipy, the
// equaliser overlay and its offset, sums, means and bass-managed groups,
// lazy recomputation, time-curve decimation and markers, decay slices,
// distortion curve sets, the clarity fit on a designed decay, the
// verification curves, and curves that are the same whatever was computed
// before them, the loudspeakers' trims acting on the Distortion view as a
// gain, a delay and a polarity do.
#include "roomwright/controller/MEZDelegate.h"

#include "common/calib_api.h"
#include "common/roomfit.h"
#include "roomwright/controller/AudibilityThreshold.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "support/AppServices.h"
#include "support/FatalExitTrap.h"
#include "support/InlineTaskRunner.h"
#include "support/PythonOracle.h"
#include "support/SyntheticMeasurement.h"

#include "projects_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
const char* const kCurvesOracle = "tests/roomwright/controller/curves_oracle.py";
using Names = std::vector<std::string>;

// Copies the strings, so the list stays valid after the producer's name pointers change.
Names namesOf(const char* const* names, int count)
{
    return Names(names, names + count);
}

// What a spectrum producer handed out.
struct Spectra
{
    // The pointers refer to memory the producer keeps, and a later call may rewrite it. A test
    // that compares two calls has to copy the values first.
    const float* axis = nullptr;
    // The producers are given no array size, so 64 has to cover the largest number of curves they
    // can hand out.
    const float* curves[64] {};
    const char* names[64] {};
    const int* points = nullptr;
    const int* kinds = nullptr;
    int count = 0;
    float rangeDb = 0.0f;
    float maxDb = 0.0f;

    Names nameList() const { return namesOf(names, count); }
    // The curves' values, copied out of the producer's banks.
    std::vector<std::vector<float>> values() const
    {
        std::vector<std::vector<float>> out;
        for (int c = 0; c < count; ++c)
            out.emplace_back(curves[c], curves[c] + points[c]);
        return out;
    }
    // Returns the first curve of that name, or -1, which the callers use to ask whether a curve is
    // there at all.
    int find(const std::string& name) const
    {
        for (int c = 0; c < count; ++c)
            if (name == names[c])
                return c;
        return -1;
    }
};

// Unlike the spectra, whose curves each have their own length, all time curves of one call share
// one number of points.
struct TimeCurves
{
    const float* curves[64] {};
    const char* names[64] {};
    int count = 0;
    int points = 0;
    float yRangeDb = 0.0f;

    Names nameList() const { return namesOf(names, count); }
    std::vector<std::vector<float>> values() const
    {
        std::vector<std::vector<float>> out;
        for (int c = 0; c < count; ++c)
            out.emplace_back(curves[c], curves[c] + points);
        return out;
    }
};

// Each producer asked as its view asks once its data changed.
Spectra overviewOf(MEZDelegate& delegate)
{
    Spectra s;
    const float* second = nullptr;
    // Without the flag a producer with unchanged data returns a count of 0, so each helper sets it
    // before asking.
    delegate.recomputeOverview = true;
    delegate.getOverviewCurves(s.axis, second, s.curves, s.count, s.points, s.kinds, s.names, s.maxDb);
    return s;
}
// The Detail, Decay and Distortion producers share one signature.
using SpectrumProducer = void (MEZDelegate::*)(const float*&, const float**, int&, const int*&, const int*&,
                                               const char**, float&, float&);
// The flag and the producer have to belong to the same view. With another view's flag the producer
// could take its data as unchanged and return no curves.
Spectra spectraOf(MEZDelegate& delegate, bool MEZDelegate::*recompute, SpectrumProducer producer)
{
    Spectra s;
    delegate.*recompute = true;
    (delegate.*producer)(s.axis, s.curves, s.count, s.points, s.kinds, s.names, s.rangeDb, s.maxDb);
    return s;
}
Spectra detailOf(MEZDelegate& delegate)
{
    return spectraOf(delegate, &MEZDelegate::recomputeDetail, &MEZDelegate::getDetailCurves);
}
Spectra waterfallOf(MEZDelegate& delegate)
{
    return spectraOf(delegate, &MEZDelegate::recomputeWaterfall, &MEZDelegate::getWaterfallCurves);
}
Spectra distortionOf(MEZDelegate& delegate)
{
    return spectraOf(delegate, &MEZDelegate::recomputeDistortion, &MEZDelegate::getDistortionCurves);
}
// In the tests below mode 0 reduces long curves for display, mode 1 returns each sample, and mode
// 2 gives the headphone simulation's curves.
TimeCurves timeDomainOf(MEZDelegate& delegate, int mode)
{
    TimeCurves t;
    delegate.recomputeTimeDomain = true;
    delegate.getTimeDomainCurves(t.curves, t.count, t.points, t.names, mode, t.yRangeDb);
    return t;
}
// Only the count is returned: the order tests call this for what the computation leaves behind,
// not for its curves.
int clarityCountOf(MEZDelegate& delegate)
{
    const float* curves[MEZDelegate::kClarityCurves] {};
    const char* names[MEZDelegate::kClarityCurves] {};
    int count = 0, points = 0;
    delegate.recomputeClarity = true;
    delegate.getClarityCurves(curves, count, points, names);
    return count;
}

// The tests mostly write currentProject and currentMixer directly and then ask a producer. The
// delegate's own project record matters only where a setter is tested, because the setters copy
// from it into the globals.
class CurvesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        modelCode = 4096;
        // The project state is global and outlives a test, so each test starts by initialising it
        // and giving the delegate an identical copy.
        initProjectState(currentProject, 16000);
        std::memcpy(&delegate.project, &currentProject, sizeof currentProject);
    }

    // A measurement through the room; processing off so that the curves
    // show the room alone.
    void measure(const SyntheticRoom& room)
    {
        // The switches are cleared after the measurement has been made, so whatever it sets up in
        // the mixer does not stay in force.
        synthetic::makeMeasurement(delegate, room);
        currentMixer.apply_trim = 0;
        currentMixer.apply_eq = 0;
        currentMixer.apply_tc = 0;
        currentMixer.apply_bm = 0;
        currentMixer.bass_hp_Hz = 0.0f;
        currentProject.display.spk_select = 0;
        currentProject.overview.mic = 0;
        currentProject.overview.eq_show = 0;
        currentProject.overview.mean = 0;
        currentProject.overview.phantom = 0;
        // Comes last, so that the calibration library gets the switched-off processing and not the
        // settings it had before.
        delegate.updateCalibrationParams(false);
    }

    Spectra overview() { return overviewOf(delegate); }
    Spectra waterfall() { return waterfallOf(delegate); }
    Spectra distortion() { return distortionOf(delegate); }
    TimeCurves timeDomain(int mode) { return timeDomainOf(delegate, mode); }

    AppServices services;
    InlineTaskRunner runner;
    FatalExitTrap trap;
    MEZDelegate delegate;
};

// The subwoofers are a bit mask with bit 0 for the first loudspeaker: 0b1100 makes S3 and S4
// subwoofers.
SyntheticRoom plainRoom(int speakers, uint64_t subs = 0)
{
    SyntheticRoom room;
    room.speakers = speakers;
    room.subs = subs;
    return room;
}

// Converts to a power ratio, so 10 dB gives 10 and 3 dB gives about 2.
float linear(float db)
{
    return std::pow(10.0f, db / 10.0f);
}

// Distance is measured on a logarithmic axis, as the bands are spaced, so an octave above counts
// as much as an octave below. On a tie the lower index stays. The axis values have to be positive.
int nearestIndex(const float* axis, int n, float kHz)
{
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (std::fabs(std::log(axis[i] / kHz)) < std::fabs(std::log(axis[best] / kHz)))
            best = i;
    return best;
}

// ---- Overview ----

TEST_F(CurvesTest, OverviewBellMatchesTheBandAverageOfTheBell)
{
    SyntheticRoom room = plainRoom(2);
    // Both loudspeakers share the delay and only the second has the bell, so the difference of
    // their curves leaves the bell alone and cancels what the measurement adds to both.
    room.path = [](int, int speaker) {
        SyntheticPath path;
        path.delay = 100;
        if (speaker == 1) {
            path.bell_Hz = 1000.0f;
            path.bell_dB = 6.0f;
            path.bell_Q = 2.0f;
        }
        return path;
    };
    measure(room);
    const Spectra s = overview();
    ASSERT_EQ(s.nameList(), (Names {"S1", "S2"}));
    const int bands = s.points[0];
    const int at = nearestIndex(s.axis, bands, 1.0f);
    // The oracle is asked at the centre of the band that was found, which need not be exactly 1000
    // Hz.
    const float fc = s.axis[at] * 1000.0f;
    // Smoothing 1 is 1/3 octave.
    const std::vector<double> truth = oracleNumbers(runPythonOracle(
        kCurvesOracle, "bell 48000 1000 6 2 " + std::to_string(fc) + " 3"));
    ASSERT_EQ(truth.size(), 1u);
    // The last argument of the call above, 3, is the number of bands per octave and has to match
    // the smoothing of the curves.
    EXPECT_NEAR(s.curves[1][at] - s.curves[0][at], truth[0], 1.0) << "band at " << fc << " Hz";
    // Guards the test itself: the expected value has to be close to the bell's full 6 dB, or the
    // tolerance of 1 dB could hide a missing bell.
    EXPECT_GT(truth[0], 5.0);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(s.kinds[c], MEZDelegate::CurveMeasured);
    // The axis is the library's band grid in kHz.
    EXPECT_EQ(bands, mezState.num_bands);
    EXPECT_FLOAT_EQ(s.axis[bands - 1], mezState.band_freq[bands - 1] * 0.001f);
}

// A gain step scales a loudspeaker's kept curve by exactly its dB; responses
// made again from a changed recording (as a new measurement does, into the
// same store) are shown as they are, never through the kept curves.
TEST_F(CurvesTest, KeptCurvesFollowGainStepsAndNewResponses)
{
    SyntheticRoom room = plainRoom(2);
    room.positions = 2;
    room.path = [](int, int speaker) {
        SyntheticPath path;
        path.delay = 100 + 20 * speaker;
        path.bell_Hz = 300.0f;
        path.bell_dB = -8.0f;
        path.bell_Q = 2.0f;
        return path;
    };
    measure(room);
    currentMixer.apply_trim = 1;
    currentProject.overview.mic = 2; // the mean over both positions
    delegate.updateCalibrationParams(false);
    // The next overview may rewrite the memory these curves live in, so the values needed later
    // are copied out now.
    const auto copy = [](const Spectra& s, int c) { return std::vector<float>(s.curves[c], s.curves[c] + s.points[c]); };
    const Spectra before = overview();
    ASSERT_EQ(before.count, 2);
    const int bands = before.points[0];
    const std::vector<float> first = copy(before, 0), second = copy(before, 1);

    // Only loudspeaker 0 changes. Its curve has to move by 6 dB while the other one stays where it
    // was.
    currentMixer.gain_trim[0] -= 6.0f;
    delegate.updateCalibrationParams(false);
    const Spectra stepped = overview();
    for (int b = 0; b < bands; b += 7) {
        EXPECT_NEAR(stepped.curves[0][b], first[(size_t)b] - 6.0f, 1e-3) << b;
        EXPECT_NEAR(stepped.curves[1][b], second[(size_t)b], 1e-4) << b;
    }
    // The same curve computed afresh.
    const std::vector<float> scaled = copy(stepped, 0);
    // Drops the kept curves, so the next overview goes the long way round. Agreement shows that
    // scaling a kept curve gives what a full computation gives.
    MEZDelegate::forgetKeptCurves();
    const Spectra fresh = overview();
    for (int b = 0; b < bands; ++b)
        ASSERT_NEAR(fresh.curves[0][b], scaled[(size_t)b], 1e-3) << b;

    // Loudspeaker 2 recorded at half the level at both positions: 6 dB less.
    const size_t block = (size_t)mezState.buf_len;
    for (int position = 0; position < 2; ++position) {
        // The recording holds one block per position and loudspeaker, with the loudspeaker running
        // fastest. Loudspeaker 2 at position 1 is therefore block 1 x 2 + 1 = 3.
        float* recording = measurementRecording + ((size_t)position * 2 + 1) * block;
        for (size_t i = 0; i < block; ++i)
            recording[i] *= 0.5f;
    }
    // Makes the responses again from the changed recording. A kept curve used by mistake would
    // still show the old level.
    delegate.resubmitMeasurement();
    const Spectra quieter = overview();
    for (int b = 0; b < bands; b += 7) {
        EXPECT_NEAR(quieter.curves[0][b], scaled[(size_t)b], 1e-2) << b;
        // Half the amplitude is 6.02 dB; a rounded 6 would already miss the tolerance of 0.01.
        EXPECT_NEAR(quieter.curves[1][b], second[(size_t)b] - 20.0f * std::log10(2.0f), 1e-2) << b;
    }
}

// The overlay of a +G dB bell: P = 10^(G/10) against max(4, P).
struct OverlayCase
{
    float bellDb;
    float maxDb;
    float rangeDb;
};

TEST_F(CurvesTest, EqualiserOverlayIsRaisedByTheOffsetFormula)
{
    // The overlay takes up two entries ahead of the loudspeakers: entry 0 holds the handles, entry
    // 1 the equaliser's curve, and S1 follows at index 2.
    measure(plainRoom(2));
    const OverlayCase cases[] = {
        {10.0f, 10.0f, 60.0f}, // M - max(4, P) - R/10 = -6 wins over M - R/2 = -20
        {3.0f, 10.0f, 60.0f},  // P = 2 < 4: 10 - 4 - 6 = 0
        {10.0f, 2.0f, 10.0f},  // M - R/2 = -3 wins over 2 - 10 - 1 = -9
    };
    for (const OverlayCase& c : cases) {
        SCOPED_TRACE(c.bellDb);
        currentMixer.eq[0][0] = {5, 1000.0f, c.bellDb, 2.0f};   // Bell
        currentMixer.eq[0][1] = {14, 4000.0f, 3.0f, 0.7f};      // two sections: one handle
        currentMixer.eq[0][2] = {15, 4000.0f, 3.0f, 0.7f};
        currentProject.display.max_dB = c.maxDb;
        currentProject.display.range_dB = c.rangeDb;
        currentProject.overview.eq_show = 1;
        const Spectra s = overview();
        ASSERT_GE(s.count, 2);
        EXPECT_EQ(s.kinds[0], MEZDelegate::CurveEqHandles);
        // Three sections give two handles, because the pair at 4 kHz counts as one.
        EXPECT_EQ(s.points[0], 2);
        EXPECT_STREQ(s.names[0], "");
        // A handle entry is not a spectrum. Its levels start at index 0 and its frequencies, in
        // kHz, at kEqHandleX.
        EXPECT_FLOAT_EQ(s.curves[0][MEZDelegate::kEqHandleX], 1.0f);
        EXPECT_FLOAT_EQ(s.curves[0][MEZDelegate::kEqHandleX + 1], 4.0f);
        EXPECT_EQ(s.kinds[1], MEZDelegate::CurveEq);
        EXPECT_STREQ(s.names[1], "EQ S1");

        // The bell alone dominates the peak; the shelf adds little there.
        const float peak = c.bellDb;
        const float expected = std::max(c.maxDb - c.rangeDb / 2.0f,
                                        c.maxDb - std::max(4.0f, linear(peak)) - c.rangeDb / 10.0f);
        EXPECT_NEAR(delegate.eqDisplayOffset[MEZDelegate::EqPlotOverview], expected, 0.3f);
        const float offset = delegate.eqDisplayOffset[MEZDelegate::EqPlotOverview];
        // The handle at the bell's own frequency: its gain plus the offset,
        // and the shelf's share at 1 kHz.
        float shelfAt1k = 0.0f;
        // Asks the library for the equaliser's power at the single frequency 1000 Hz. The result
        // is a ratio, hence the 10 log10 below.
        mez_freqplotspkeq(&mezState, 0, 1000, 0, &shelfAt1k);
        EXPECT_NEAR(s.curves[0][0], 10.0f * std::log10(shelfAt1k) + offset, 1e-3f);
        EXPECT_NEAR(s.curves[0][0] - offset, c.bellDb, 0.5f);
        float curvePeak = -1e9f;
        for (int b = 0; b < s.points[1]; ++b)
            curvePeak = std::max(curvePeak, s.curves[1][b]);
        // For the 3 dB bell the shelf at 4 kHz reaches the same level, so the peak is the larger
        // of the two gains and not simply the bell's.
        EXPECT_NEAR(curvePeak - offset, std::max(c.bellDb, 3.0f), 0.3f);
        EXPECT_EQ(s.find("S1"), 2);
    }
    // No loudspeaker selected for editing: no overlay.
    currentProject.display.spk_select = -1;
    EXPECT_EQ(overview().nameList(), (Names {"S1", "S2"}));
}

TEST_F(CurvesTest, OverviewSumsMeansAndTheirNames)
{
    // S3 and S4 are subwoofers. They get a sum of their own and are left out of the mean.
    measure(plainRoom(4, 0b1100));
    currentProject.overview.phantom = 1;
    currentProject.overview.mean = 1;
    // In the order of mean_type, which indexes this list.
    const char* const meanNames[] = {"Power Mean", "Power Sum", "Amplitude Mean", "Amplitude Sum", "Maximum", "Minimum"};
    for (int type = 0; type < 6; ++type) {
        SCOPED_TRACE(type);
        currentProject.overview.mean_type = type;
        const Spectra s = overview();
        const std::string sumName = s.names[4];
        // Four loudspeakers, the sum, the subwoofers' sum and the mean make seven.
        ASSERT_EQ(s.count, 7);
        const Names names = s.nameList();
        EXPECT_EQ(Names(names.begin(), names.begin() + 4), (Names {"S1", "S2", "S3", "S4"}));
        EXPECT_STREQ(s.names[5], "Sum SUB");
        EXPECT_STREQ(s.names[6], meanNames[type]);
        EXPECT_EQ(s.kinds[6], MEZDelegate::CurveAverage);
        const int bands = s.points[0];
        // The mean of the two loudspeakers that are not subwoofers.
        for (int b = 0; b < bands; b += 37) {
            // The expected mean is worked out from the displayed curves themselves, turned back
            // into power ratios.
            const double p0 = linear(s.curves[0][b]), p1 = linear(s.curves[1][b]);
            const double m = s.curves[6][b];
            switch (type) {
            case 0: EXPECT_NEAR(m, 10 * std::log10((p0 + p1) / 2), 0.01); break;
            case 1: EXPECT_NEAR(m, 10 * std::log10(p0 + p1), 0.01); break;
            // An amplitude is the square root of a power, so the amplitude means add square roots
            // and return with 20 log10. Two equal curves at 0 dB give 0 dB for the mean and 6 dB
            // for the sum.
            case 2: EXPECT_NEAR(m, 20 * std::log10((std::sqrt(p0) + std::sqrt(p1)) / 2), 0.01); break;
            case 3: EXPECT_NEAR(m, 20 * std::log10(std::sqrt(p0) + std::sqrt(p1)), 0.01); break;
            case 4: EXPECT_NEAR(m, std::max(s.curves[0][b], s.curves[1][b]), 0.01); break;
            case 5: EXPECT_NEAR(m, std::min(s.curves[0][b], s.curves[1][b]), 0.01); break;
            }
        }
        // Only with the amplitude sum does the sum's name carry a figure: its power over all bands
        // divided by that of the amplitude sum, which is what fully coherent addition would give.
        // Equal powers would read 1.00.
        if (type == 3) {
            double sum = 0.0, mean = 0.0;
            for (int b = 0; b < bands; ++b) {
                sum += linear(s.curves[4][b]);
                mean += linear(s.curves[6][b]);
            }
            char expected[64];
            std::snprintf(expected, sizeof expected, "Sum, Corr = %1.2f", sum / mean);
            EXPECT_EQ(sumName, expected);
        } else {
            EXPECT_EQ(sumName, "Sum");
        }
    }
}

TEST_F(CurvesTest, BassManagedCopyGroupGivesOneCurveNamedByItsSource)
{
    measure(plainRoom(4, 0b1000));
    // The mask puts S1 and S2 in one copy group with loudspeaker 0 as its source, so the pair
    // appears once, as S1. S4 is the subwoofer and has no curve of its own, and S3, outside the
    // group, comes first.
    currentProject.measurement.ch_cp[0] = 0b0011;
    currentProject.measurement.ch_cp_src[0] = 0;
    currentMixer.apply_bm = 1;
    currentMixer.spk_size[2] = 1;
    EXPECT_EQ(overview().nameList(), (Names {"S3", "S1"}));
    // Without bass management every loudspeaker is its own curve.
    currentMixer.apply_bm = 0;
    EXPECT_EQ(overview().nameList(), (Names {"S1", "S2", "S3", "S4"}));
}

// ---- Laziness and setters ----

TEST_F(CurvesTest, SecondCallWithoutChangeReturnsNothingButTheLevels)
{
    measure(plainRoom(2));
    Spectra s = overview();
    EXPECT_EQ(s.count, 2);
    // Changed without setting the flag: the level has to be passed on even though no curve is
    // computed.
    currentProject.display.max_dB = 7.5f;
    const float* second = nullptr;
    // An impossible count, so that a 0 afterwards proves the producer wrote it.
    s.count = -1;
    delegate.getOverviewCurves(s.axis, second, s.curves, s.count, s.points, s.kinds, s.names, s.maxDb);
    EXPECT_EQ(s.count, 0);
    EXPECT_FLOAT_EQ(s.maxDb, 7.5f);

    // Every producer, its flag cleared by the first call.
    currentProject.waterfall.range_dB = 44.0f;
    waterfall();
    s = {};
    delegate.getWaterfallCurves(s.axis, s.curves, s.count, s.points, s.kinds, s.names, s.rangeDb, s.maxDb);
    EXPECT_EQ(s.count, 0);
    EXPECT_FLOAT_EQ(s.rangeDb, 44.0f);
    timeDomain(0);
    TimeCurves t;
    currentProject.timedomain.ir_y_range_dB = -12.0f;
    delegate.getTimeDomainCurves(t.curves, t.count, t.points, t.names, 0, t.yRangeDb);
    EXPECT_EQ(t.count, 0);
    EXPECT_FLOAT_EQ(t.yRangeDb, -12.0f);
}

TEST_F(CurvesTest, EachSetterMarksOnlyItsOwnView)
{
    // Setters and flags are listed in the same order, and the check j == k relies on that.
    std::function<void()> setters[] = {
        [&] { delegate.setOverviewView(delegate.project.overview); },
        [&] { delegate.setWaterfallView(delegate.project.waterfall); },
        [&] { delegate.setDetailView(delegate.project.detail); },
        [&] { delegate.setDistortionView(delegate.project.distortion); },
        [&] { delegate.setTimeDomainView(delegate.project.timedomain); },
        [&] { delegate.setClarityView(delegate.project.clarity, true); },
    };
    bool* flags[] = {&delegate.recomputeOverview, &delegate.recomputeWaterfall, &delegate.recomputeDetail,
                     &delegate.recomputeDistortion, &delegate.recomputeTimeDomain, &delegate.recomputeClarity};
    for (int k = 0; k < 6; ++k) {
        // Cleared before each setter, so a flag that is set afterwards can only come from this
        // one.
        for (bool* f : flags)
            *f = false;
        setters[k]();
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(*flags[j], j == k) << "setter " << k << " flag " << j;
    }
    // Comes from the true passed to setClarityView, which asks for a fit as well as for new
    // curves.
    EXPECT_TRUE(delegate.clarityFitRequested);
    delegate.project.overview.mean_type = 4;
    // A setter does more than mark its view: it also copies the settings into the global project.
    delegate.setOverviewView(delegate.project.overview);
    EXPECT_EQ(currentProject.overview.mean_type, 4);
}

TEST_F(CurvesTest, TimeDomainStartIsHeldAtTheLeadIn)
{
    measure(plainRoom(1));
    // The lead-in before the onset in whole milliseconds, negative. The cast cuts towards zero, so
    // the limit never reaches before the recorded data: 4830 samples at 48 kHz are -100.6 ms and
    // give -100.
    const int32_t earliest = (int32_t)(mezState.onset_pos * -1000.0f / mezState.fs);
    ASSERT_LT(earliest, -1);
    // Asks for 50 ms more than the lead-in holds. The setter has to correct the caller's record as
    // well as the global one, so that both show the start actually used.
    delegate.project.timedomain.ir_start_ms = (float)earliest - 50.0f;
    delegate.setTimeDomainView(delegate.project.timedomain);
    EXPECT_EQ(currentProject.irStartMin, earliest);
    EXPECT_EQ(delegate.project.irStartMin, earliest);
    EXPECT_FLOAT_EQ(currentProject.timedomain.ir_start_ms, (float)earliest);
    EXPECT_FLOAT_EQ(delegate.project.timedomain.ir_start_ms, (float)earliest);
    // A start after the limit passes through unchanged.
    delegate.project.timedomain.ir_start_ms = 3.0f;
    delegate.setTimeDomainView(delegate.project.timedomain);
    EXPECT_FLOAT_EQ(currentProject.timedomain.ir_start_ms, 3.0f);
}

TEST_F(CurvesTest, DistortionWithoutMeasurementReturnsNothing)
{
    // Initialising without data leaves the library with no measurement.
    delegate.initCalibrationLibrary(nullptr, 0, true);
    ASSERT_FALSE(delegate.hasMeasurement());
    Spectra s;
    s.count = -1;
    s.maxDb = -123.0f;
    delegate.recomputeDistortion = true;
    delegate.getDistortionCurves(s.axis, s.curves, s.count, s.points, s.kinds, s.names, s.rangeDb, s.maxDb);
    EXPECT_EQ(s.count, 0);
    EXPECT_FLOAT_EQ(s.maxDb, -123.0f);
    // The flag has to stay set, so that the curves are computed once there is a measurement. The
    // level, too, is left as the caller had it.
    EXPECT_TRUE(delegate.recomputeDistortion);
}

// ---- Time domain ----

TEST_F(CurvesTest, LongCurvesAreDecimatedKeepingTheLargestMagnitude)
{
    SyntheticRoom room = plainRoom(1);
    // 1.5 s of sweep and 0.5 s of padding at 96 kHz make the 192000 samples asserted below; the
    // longest displayed response is raised to match before measuring.
    room.fs = 96000.0f;
    room.sweep_len_s = 1.5f;
    room.sweep_pad_s = 0.5f;
    currentProject.display.ir_len_max_ms = 2000.0f;
    measure(room);
    ASSERT_EQ(mezState.ir_len, 192000);

    struct Case
    {
        float stopMs;
        int points;
    };
    // The group size is the number of samples divided by 1000, rounded down. 1999 samples give
    // groups of 1 and stay as they are; 192000 give groups of 192 and exactly 1000 points.
    const Case cases[] = {{1999.0f / 96.0f, 1999}, {2000.0f, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        currentProject.timedomain.ir_start_ms = 0.0f;
        currentProject.timedomain.ir_stop_ms = c.stopMs;
        const TimeCurves raw = timeDomain(1);
        ASSERT_EQ(raw.count, 1);
        // Copied because the second call may rewrite the curve's memory.
        const std::vector<float> full(raw.curves[0], raw.curves[0] + raw.points);
        const TimeCurves shown = timeDomain(0);
        ASSERT_EQ(shown.count, 1);
        EXPECT_EQ(shown.points, c.points);
        const int g = (int)full.size() / shown.points;
        for (int i = 0; i < shown.points; ++i) {
            // Keeps the sample with its sign, the first one on a tie. A group made of zeros gives
            // 0.
            float best = 0.0f;
            for (int j = 0; j < g; ++j)
                if (std::fabs(full[i * g + j]) > std::fabs(best))
                    best = full[i * g + j];
            ASSERT_EQ(shown.curves[0][i], best) << i;
        }
    }
}

TEST_F(CurvesTest, LongWindowMarksTheFundamentalAndTheHarmonics)
{
    measure(plainRoom(2));
    TimeDomainSettings& td = currentProject.timedomain;
    td.large_ir_offset = 1;
    td.ir_lio_start_ms = -500.0f;
    td.ir_lio_stop_ms = 20.0f;
    td.ir_lio_y_range_dB = 6.0f;
    const TimeCurves t = timeDomain(0);
    EXPECT_EQ(t.nameList(), (Names {"S1", "S2", "Fundamental", "Harmonic Distortions 2-7"}));
    EXPECT_FLOAT_EQ(t.yRangeDb, 6.0f);
    // The window from -500 to 20 ms holds 24960 samples. Divided by 1000 that gives groups of 24,
    // and so 1040 points.
    const int samples = (int)std::lround(520.0 * 48.0);
    const int g = samples / 1000;
    ASSERT_EQ(t.points, samples / g);
    // With the range of 6 dB this is about -1.0.
    const float spike = -0.5f * std::pow(10.0f, 6.0f / 20.0f);
    // Points per millisecond: 48 samples in groups of 24 give 2, so the fundamental at 0 ms sits
    // at point 1000.
    const float perMs = 48000.0f / 1000.0f / g;
    auto indexOf = [&](float ms) { return (int)std::floor((ms - -500.0f) * perMs); };
    std::vector<int> harmonicSpikes;
    // The harmonics' responses arrive before the fundamental's, and harm_ms holds how much
    // earlier, hence the minus sign. Those before the window's start get no spike.
    for (int k = 0; k < MEZ_NUM_HARMONICS; ++k)
        if (-mezMeasurement.harm_ms[k] >= -500.0f)
            harmonicSpikes.push_back(indexOf(-mezMeasurement.harm_ms[k]));
    // Without at least one harmonic inside the window the loop below would check only the flat
    // part of that curve.
    ASSERT_FALSE(harmonicSpikes.empty());
    for (int i = 0; i < t.points; ++i) {
        EXPECT_FLOAT_EQ(t.curves[2][i], i == indexOf(0.0f) ? spike : -10.0f) << i;
        const bool harmonic = std::find(harmonicSpikes.begin(), harmonicSpikes.end(), i) != harmonicSpikes.end();
        EXPECT_FLOAT_EQ(t.curves[3][i], harmonic ? spike : -10.0f) << i;
    }
}

TEST_F(CurvesTest, AuralizationOrderFollowsTheLoudspeakersWithGroupsAtTheirSource)
{
    measure(plainRoom(5, 0b10000));
    // The group of S2 and S4 has loudspeaker 1 as its source, so it appears once, in S2's place in
    // the order. S5 is the subwoofer and gets no curve under bass management.
    currentProject.measurement.ch_cp[0] = 0b01010; // S2 carries S4
    currentProject.measurement.ch_cp_src[0] = 1;
    currentMixer.apply_bm = 1;
    NoiseSettings& noise = currentProject.noise;
    noise.auralization_select = 0;
    noise.mic_L[0] = 0;
    noise.auralization_ir_start_ms = 0.0f;
    noise.auralization_ir_stop_ms = 50.0f;
    const TimeCurves t = timeDomain(2);
    EXPECT_EQ(t.nameList(), (Names {"S1", "S2", "S3"}));
    // 50 ms at 48 kHz without any reduction; the grouping used for mode 0 would leave 1200 points.
    EXPECT_EQ(t.points, 2400);
    // Unprocessed modes know no bass management.
    EXPECT_EQ(timeDomain(4).nameList(), (Names {"S1", "S2", "S3", "S4", "S5"}));
}

TEST_F(CurvesTest, TimeDomainSumOfSubwoofers)
{
    measure(plainRoom(3, 0b110));
    currentProject.timedomain.ir_start_ms = 0.0f;
    // 20 ms are 960 samples, too few to be grouped. That matters here: once samples are grouped,
    // the largest value of a sum is no longer the sum of the largest values.
    currentProject.timedomain.ir_stop_ms = 20.0f;
    const TimeCurves t = timeDomain(0);
    ASSERT_EQ(t.nameList(), (Names {"S1", "S2", "S3", "Sum SUB"}));
    for (int i = 0; i < t.points; ++i)
        ASSERT_FLOAT_EQ(t.curves[3][i], t.curves[1][i] + t.curves[2][i]) << i;
}

// ---- Decay ----

TEST_F(CurvesTest, WaterfallSliceNamesFollowTheRangeTable)
{
    measure(plainRoom(1));
    // One row per range index, with the start in milliseconds of each of the seven slices.
    const int offsets[6][7] = {{0, 10, 20, 40, 60, 80, 100},    {0, 20, 40, 80, 120, 160, 200},
                               {0, 20, 50, 100, 150, 200, 300}, {0, 50, 100, 150, 200, 300, 400},
                               {0, 100, 200, 300, 400, 500, 600}, {0, 100, 200, 400, 600, 800, 1000}};
    currentProject.waterfall.eq = 0;
    currentProject.waterfall.normalize = 0;
    // Fractions on purpose: the name shows the limits cut to whole milliseconds, 1 and 12.
    currentProject.waterfall.ds_start_ms = 1.6f;
    currentProject.waterfall.ds_stop_ms = 12.9f;
    for (int r = 0; r < 6; ++r) {
        currentProject.waterfall.range_idx = r;
        Names expected = {"1 - 12 ms (direct)"};
        for (int k = 0; k < 7; ++k)
            expected.push_back(std::to_string(offsets[r][k]) + " - 600 ms");
        EXPECT_EQ(waterfall().nameList(), expected) << r;
    }
}

TEST_F(CurvesTest, WaterfallNormalisesToTheFirstSliceWithOrWithoutTheEqualiser)
{
    measure(plainRoom(1));
    WaterfallSettings& wf = currentProject.waterfall;
    wf.range_idx = 1;
    currentMixer.eq[0][0] = {5, 1000.0f, 4.0f, 2.0f}; // a handle ahead of the curve
    for (int eq = 0; eq < 2; ++eq) {
        SCOPED_TRACE(eq);
        wf.eq = eq;
        wf.normalize = 0;
        // Taken without normalising and copied, as the values to subtract from.
        const Spectra raw = waterfall();
        std::vector<std::vector<float>> plain;
        for (int c = 0; c < raw.count; ++c)
            plain.emplace_back(raw.curves[c], raw.curves[c] + raw.points[c]);
        wf.normalize = 1;
        const Spectra s = waterfall();
        ASSERT_EQ(s.count, raw.count);
        // With the equaliser shown, its handles and its curve come first and move the direct sound
        // to index 2. The slice used as reference follows the direct sound.
        const int direct = eq ? 2 : 0;
        const int reference = direct + 1; // slice 1
        for (int c = 0; c < s.count; ++c)
            for (int b = 0; b < s.points[c]; b += 13) {
                // The equaliser's two entries are not normalised. The direct sound is, against the
                // same slice as the others, and the reference itself becomes exactly 0.
                if (c < direct)
                    EXPECT_FLOAT_EQ(s.curves[c][b], plain[c][b]);
                else if (c == reference)
                    EXPECT_EQ(s.curves[c][b], 0.0f);
                else
                    EXPECT_NEAR(s.curves[c][b], plain[c][b] - plain[reference][b], 1e-4f);
            }
    }
}

// ---- Distortion ----

TEST_F(CurvesTest, DistortionCurveSetsByType)
{
    measure(plainRoom(1));
    currentProject.distortion.n_harmonics = 2;
    // Indexed by type. With two harmonics the curves are those of orders 2 and 3.
    const Names expected[] = {
        {"Fundamental", "Impulse Response of Fundamental 0.0 - 3.0 ms", "Harmonic Distortion 2",
         "Harmonic Distortion 3", "Total Harmonic Distortion (THD)", "Noise"},
        {"Harmonic Distortion 2", "Harmonic Distortion 3", "Total Harmonic Distortion (THD)", "Noise"},
        {"Harmonic Distortion 2", "Harmonic Distortion 3", "Total Harmonic Distortion (THD)"},
        {"Harmonic Distortion 2", "Harmonic Distortion 3", "Audibility Threshold"},
        {"Harmonic Distortion 2", "Harmonic Distortion 3", "Total Harmonic Distortion (THD)", "Audibility Threshold"},
    };
    for (int type = 0; type < 5; ++type) {
        SCOPED_TRACE(type);
        currentProject.distortion.type = type;
        const Spectra s = distortion();
        EXPECT_EQ(s.nameList(), expected[type]);
        const int thd = s.find("Total Harmonic Distortion (THD)");
        if (thd >= 0)
            EXPECT_EQ(s.kinds[thd], MEZDelegate::CurveAverage);
        const int noise = s.find("Noise");
        if (noise >= 0)
            EXPECT_EQ(s.kinds[noise], MEZDelegate::CurveNoise);
        const int line = s.find("Audibility Threshold");
        if (line >= 0) {
            // The threshold is a flat line at 0 dB, whatever the frequency.
            EXPECT_EQ(s.kinds[line], MEZDelegate::CurveEq);
            for (int b = 0; b < s.points[line]; ++b)
                ASSERT_EQ(s.curves[line][b], 0.0f);
        }
        if (type == 0) {
            // The impulse response in the plot's top tenth: zero line at
            // M - R/10, its largest sample R/10 x 10^(-y/20) away from it.
            const DistortionSettings& ds = currentProject.distortion;
            // Fetches the same impulse response through the time-domain view, with the same
            // microphone and window and no filter, to learn its largest sample.
            currentProject.timedomain.mic = ds.mic;
            currentProject.timedomain.ir_start_ms = ds.ds_start_ms;
            currentProject.timedomain.ir_stop_ms = ds.ds_stop_ms;
            currentProject.timedomain.ir_filter = 0;
            const TimeCurves t = timeDomain(1);
            ASSERT_GT(t.points, 100);
            float peak = 0.0f;
            for (int i = 0; i < t.points; ++i)
                peak = std::max(peak, std::fabs(t.curves[0][i]));
            const float zero = ds.max_dB - ds.range_dB / 10.0f;
            float reach = 0.0f;
            // Curve 1 is the impulse response. With R = 60 and y = 6 a largest sample of 1 would
            // reach 6 x 0.501 = 3.0 dB from the zero line.
            for (int b = 0; b < s.points[1]; ++b)
                reach = std::max(reach, std::fabs(s.curves[1][b] - zero));
            EXPECT_NEAR(reach, ds.range_dB / 10.0f * std::pow(10.0f, -ds.ds_y_range_dB / 20.0f) * peak,
                        1e-4f * reach);
        }
    }
    // One harmonic gives no total.
    currentProject.distortion.n_harmonics = 1;
    currentProject.distortion.type = 1;
    EXPECT_EQ(distortion().nameList(), (Names {"Harmonic Distortion 2", "Noise"}));
}

TEST(AudibilityThresholdTest, EndPointsAndShape)
{
    EXPECT_EQ(AudibilityThreshold::frequencyHz(0), 20.0f);
    EXPECT_EQ(AudibilityThreshold::frequencyHz(100), 12000.0f);
    // The 101 points are spaced geometrically and rounded to whole hertz. The middle one is the
    // geometric mean of 20 and 12000, 489.9 and so 490.
    EXPECT_EQ(AudibilityThreshold::frequencyHz(50), std::round(20.0f * std::sqrt(600.0f)));
    EXPECT_NEAR(AudibilityThreshold::levelDb(2, 0), -1.9f, 1e-5f);
    EXPECT_NEAR(AudibilityThreshold::levelDb(2, 100), -17.2f, 1e-5f);
    EXPECT_NEAR(AudibilityThreshold::levelDb(7, 0), -10.0f, 1e-5f);
    EXPECT_NEAR(AudibilityThreshold::levelDb(7, 100), -48.2f, 1e-5f);
    // The threshold has to fall strictly with frequency and with the order of the harmonic,
    // without a flat or crossing stretch.
    for (int h = 2; h <= 7; ++h)
        for (int i = 0; i < 100; ++i) {
            EXPECT_LT(AudibilityThreshold::levelDb(h, i + 1), AudibilityThreshold::levelDb(h, i));
            if (h < 7)
                EXPECT_LT(AudibilityThreshold::levelDb(h + 1, i), AudibilityThreshold::levelDb(h, i));
        }
    // Frequencies outside the table take the value of its nearest end.
    EXPECT_EQ(AudibilityThreshold::levelAtDb(3, 5.0f), AudibilityThreshold::levelDb(3, 0));
    EXPECT_EQ(AudibilityThreshold::levelAtDb(3, 30000.0f), AudibilityThreshold::levelDb(3, 100));
    // Neighbouring points are about 6.6 % apart, so a frequency 1 % above point 40 still belongs
    // to that point.
    EXPECT_EQ(AudibilityThreshold::levelAtDb(3, AudibilityThreshold::frequencyHz(40) * 1.01f),
              AudibilityThreshold::levelDb(3, 40));
}

// ---- Clarity ----

TEST_F(CurvesTest, ClarityFitFindsADesignedDecay)
{
    measure(plainRoom(1));
    const float fs = mezState.fs;
    const float levelDb = -8.0f, rt60Ms = 600.0f;
    const int band = 2;
    // A 1500 Hz tone (16 periods per block) whose block energies in the band
    // are 1, A r, A r^2, ...: the model's decay for these parameters. The
    // direct block's extra energy sits in its first half, raised until the
    // band-limited blocks 0 and 1 stand at A r.
    const double a = std::pow(10.0, levelDb / 10.0);
    // The reverberation time is the time for a fall of 60 dB, a factor of 10^-6 in energy. At 48
    // kHz 600 ms are 28800 samples, so a block of 512 samples loses about 1.07 dB.
    const double perSample = std::pow(10.0, -6.0 / (fs * rt60Ms / 1000.0)); // energy ratio per sample
    const double perBlock = std::pow(perSample, ROOMFIT_BLOCK);
    const int length = (int)(0.6f * fs);
    // The decay is an energy ratio, so the amplitude follows its square root.
    auto tone = [&](int i) { return std::sqrt(std::pow(perSample, i)) * std::sin(2.0 * M_PI * 1500.0 * i / fs); };
    const int half = ROOMFIT_BLOCK / 2;
    std::vector<float> designed(length);
    // A first guess only. Just half of the block is raised and the band filter spreads the energy,
    // so the loop corrects the factor from measured band energies.
    double boost = 1.0 / std::sqrt(a);
    for (int round = 0; round < 8; ++round) {
        for (int i = 0; i < length; ++i)
            designed[i] = (float)(tone(i) * (i < half ? boost : 1.0));
        // Measured on a copy, so the designed samples stay as they are whatever the call does with
        // its buffer.
        std::vector<float> banded = designed;
        float energies[4];
        roomfit_band_energy(fs, banded.data(), length, band, energies, 4);
        // The wanted ratio of block 1 to block 0 is A r. A larger ratio means the direct block is
        // too weak, so the factor grows; the square root turns the energy error into an amplitude
        // factor.
        boost *= std::sqrt(energies[1] / energies[0] / (a * perBlock));
        // Blocks 2 and 3 lie beyond the raised part and have to show the plain decay from one
        // block to the next.
        ASSERT_NEAR(energies[3] / energies[2], perBlock, 1e-3 * perBlock);
    }
    // The designed decay replaces the measured response in the library's own memory. It starts at
    // the onset, and the loop stops at the end of the buffer.
    float* response = mezMeasurement.resp[0][0];
    const int n = mezState.fft_buf.fft_size;
    std::fill(response, response + n, 0.0f);
    for (int i = 0; i < length && mezState.onset_pos + i < n; ++i)
        response[mezState.onset_pos + i] = designed[i];

    ClaritySettings& cl = delegate.project.clarity;
    cl.spk_include = 1;
    cl.mic = 0;
    cl.band = band;
    cl.ir_stop_ms = 600.0f;
    cl.sort = 1;
    // Start values well away from the design, -3 dB against -8 and 1500 ms against 600, so a fit
    // that does nothing cannot pass.
    currentMixer.er_ms[band] = 20.0f;
    currentMixer.r_gain_dB[band] = -3.0f;
    currentMixer.r_rt60_ms[band] = 1500.0f;
    // The second argument requests the fit, which the producer carries out on its next call and
    // then takes back.
    delegate.setClarityView(cl, true);

    const float* curves[8] {};
    const char* names[8] {};
    int count = 0, points = 0;
    delegate.getClarityCurves(curves, count, points, names);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(points, (int)(0.6f * fs) / ROOMFIT_BLOCK);
    const Names expected = {"Room Response", "Schroeder Integral", "Room Model", "Room Response with Clarity",
                            "Negative Room Response with Clarity"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(names[c], expected[c]);

    EXPECT_NEAR(currentMixer.r_gain_dB[band], levelDb, 0.1f);
    EXPECT_NEAR(currentMixer.r_rt60_ms[band], rt60Ms, 50.0f);
    EXPECT_FALSE(delegate.clarityFitRequested);
    // The fitted values go both to the applied mixer and to the delegate's project, which have to
    // agree.
    EXPECT_EQ(delegate.project.mixer.r_gain_dB[band], currentMixer.r_gain_dB[band]);
    EXPECT_EQ(delegate.project.mixer.r_rt60_ms[band], currentMixer.r_rt60_ms[band]);

    // The band levels follow the fitted model: 10 log10 of its 14 blocks.
    for (int b = 0; b < kClarityBands; ++b) {
        // The level of each band is worked out again from its present settings, the fitted band
        // and the untouched ones alike.
        float model[ROOMFIT_MODEL_LEN];
        roomfit_model_curve(currentProject.measurement.sfreq_Hz, ROOMFIT_BLOCK, currentMixer.er_ms[b],
                            currentMixer.r_gain_dB[b], currentMixer.r_rt60_ms[b], model);
        double sum = 0.0;
        for (float v : model)
            sum += v;
        EXPECT_NEAR(delegate.clarityBandLevels[b], 10.0 * std::log10(sum), 1e-3) << b;
    }

    EXPECT_FLOAT_EQ(curves[0][0], 0.0f);  // normalised to its largest block
    EXPECT_FLOAT_EQ(curves[1][0], 0.0f);  // the integral from its first block
    // Block 1 stands at A r against the direct block: -8 dB less one block's decay, about -9.07
    // dB.
    EXPECT_NEAR(curves[0][1], levelDb + 10.0f * std::log10((float)perBlock), 0.02f);
    // The negated response with clarity: wherever that response is positive
    // its negation is below the floor; the direct block is.
    EXPECT_GT(curves[3][0], -1.0f);
    for (int b = 0; b < points; ++b)
        if (curves[3][b] > -200.0f)
            ASSERT_EQ(curves[4][b], -200.0f) << b;

    // A second call without a change computes nothing.
    delegate.getClarityCurves(curves, count, points, names);
    EXPECT_EQ(count, 0);
}

TEST_F(CurvesTest, SubOverheadCorrectsOnlyBetweenTwoChosenOverheads)
{
    // Loudspeaker 1 is a subwoofer; gains, delays and polarity apply.
    measure(plainRoom(2, 0b10));
    currentMixer.apply_trim = 1;
    currentProject.display.spk_include = 0b11;

    // Returns copies of both curves for one pair of overheads. Nothing is pushed to the library in
    // between, so the overview itself has to take up the changed values.
    auto levels = [&](float measured_dB, float mixer_dB) {
        currentProject.measurement.sub_overhead_dB = measured_dB;
        currentMixer.sub_overhead_dB = mixer_dB;
        const Spectra s = overview();
        EXPECT_EQ(s.nameList(), (Names {"S1", "S2"}));
        return std::make_pair(std::vector<float>(s.curves[0], s.curves[0] + s.points[0]),
                              std::vector<float>(s.curves[1], s.curves[1] + s.points[1]));
    };
    // Equal overheads need no correction, which makes this the level the cases are measured
    // against.
    const auto reference = levels(0.0f, 0.0f);

    struct Case
    {
        const char* what;
        float measured_dB, mixer_dB;
        // The subwoofer moves by the measured overhead less the mixer's, -3 - 0 = -3 dB, but only
        // when neither is 1000. The main loudspeaker never moves.
        float sub_dB; // the subwoofer's level against the reference
    };
    // 1000 stands for "none" in both records.
    const Case cases[] = {
        {"measured without a sub overhead", 1000.0f, 0.0f, 0.0f},
        {"mixer without a sub overhead", 0.0f, 1000.0f, 0.0f},
        {"neither has one", 1000.0f, 1000.0f, 0.0f},
        {"3 dB more overhead than measured with", -3.0f, 0.0f, -3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = levels(c.measured_dB, c.mixer_dB);
        ASSERT_EQ(got.first.size(), reference.first.size());
        ASSERT_EQ(got.second.size(), reference.second.size());
        for (size_t b = 0; b < got.first.size(); ++b)
            ASSERT_NEAR(got.first[b], reference.first[b], 1e-3) << "main loudspeaker, band " << b;
        for (size_t b = 0; b < got.second.size(); ++b)
            ASSERT_NEAR(got.second[b] - reference.second[b], c.sub_dB, 1e-3) << "subwoofer, band " << b;
    }
}

// ---- Verification ----

TEST_F(CurvesTest, VerificationCurvesAreReturnedWhileShown)
{
    measure(plainRoom(3, 0b100));
    // The verification result is written by hand in place of a measured one, so the test covers
    // only how it is displayed.
    delegate.verificationChannelCount = 3;
    delegate.verificationBassManaged = true;
    delegate.verificationLevelOffset = 2.5f;
    delegate.verificationTimePoints = 640;
    for (int i = 0; i < 3; ++i) {
        delegate.verificationNames[i] = currentProject.measurement.names_spk[i];
        delegate.verificationKinds[i] = MEZDelegate::CurveMeasured;
        delegate.verificationPoints[i] = mezState.num_bands;
        // The first value marks the curve: i in the spectrum and -i in the time curve, which shows
        // later that each name goes with its own data.
        MEZDelegate::verificationSpectrum(i)[0] = (float)i;
        MEZDelegate::verificationTimeCurve(i)[0] = (float)-i;
    }
    currentProject.display.spk_include = 0b111;
    currentProject.display.max_dB = 4.0f;
    currentProject.timedomain.ir_y_range_dB = -1.0f;
    delegate.setShowVerification(true);

    // No flag is set between the two calls. Verification curves are handed out on each call while
    // they are shown, unlike the measurement's curves, which come once per change.
    for (int call = 0; call < 2; ++call) {
        Spectra s;
        const float* second = nullptr;
        delegate.getOverviewCurves(s.axis, second, s.curves, s.count, s.points, s.kinds, s.names, s.maxDb);
        // All three loudspeakers are included, but S3 is the subwoofer and is hidden because the
        // verification was bass-managed.
        EXPECT_EQ(s.nameList(), (Names {"S1", "S2"}));
        EXPECT_EQ(s.curves[1][0], 1.0f);
        EXPECT_EQ(s.points[0], mezState.num_bands);
        // The level offset is taken off the display's maximum, 4.0 - 2.5 = 1.5, and in the same
        // way off the time curves' range, -1.0 - 2.5 = -3.5.
        EXPECT_FLOAT_EQ(s.maxDb, 1.5f);
        TimeCurves t;
        delegate.getTimeDomainCurves(t.curves, t.count, t.points, t.names, 0, t.yRangeDb);
        EXPECT_EQ(t.nameList(), (Names {"S1", "S2"}));
        EXPECT_EQ(t.curves[1][0], -1.0f);
        EXPECT_EQ(t.points, 640);
        EXPECT_FLOAT_EQ(t.yRangeDb, -3.5f);
    }
    // Measured without bass management: the subwoofer is shown too.
    delegate.verificationBassManaged = false;
    EXPECT_EQ(overview().nameList(), (Names {"S1", "S2", "S3"}));
    // Hidden: the measurement's own curves again.
    delegate.setShowVerification(false);
    // Only S1 is left, so the list of names shows that the curves follow the display's selection
    // again.
    currentProject.display.spk_include = 0b1;
    EXPECT_EQ(overview().nameList(), (Names {"S1"}));
}

// ---- Whatever was computed before ----

// Loudspeaker 0's trims.
struct Trims
{
    // The defaults stand for an untrimmed loudspeaker, so empty braces mean a plain project.
    float gainDb = 0.0f;
    float delayMs = 0.0f;
    bool inverted = false;
};

// Projects opened and their curves computed in every order: a producer
// computes from the applied mixer, never from what the one before it, or the
// open, left in the calibration library.
class CurveOrderTest : public ProjectsTest
{
protected:
    // makeProject's measurement saved as `name` with loudspeaker 0 trimmed,
    // and the Distortion view on it: type 0, two harmonics, the window from
    // startMs for 3 ms.
    juce::File saveProject(const char* name, const Trims& trims, float startMs = 0.0f)
    {
        makeProject();
        currentMixer.apply_trim = 1; // the headphone curves take the trims too
        trim(currentMixer, trims);
        DistortionSettings& ds = currentProject.distortion;
        ds.spk = 0;
        ds.mic = 0;
        ds.type = 0;
        ds.n_harmonics = 2;
        ds.ds_start_ms = startMs;
        ds.ds_stop_ms = startMs + 3.0f;
        // Gives the delegate's record the settings just written to the global one, so the two
        // agree when the project is saved.
        delegate.project = currentProject;
        // Expected rather than asserted, because a fatal assertion cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(saveAs(file(name)));
        return file(name);
    }

    // Touches loudspeaker 0 only, and works both on the applied mixer and on a copy that is handed
    // to the delegate later.
    static void trim(MixerState& m, const Trims& trims)
    {
        m.gain_trim[0] = trims.gainDb;
        m.delay_trim[0] = trims.delayMs;
        m.polarity[0] = trims.inverted ? 1 : 0;
    }

    // As a new process opens it.
    void openFresh(const juce::File& project) { ASSERT_TRUE(loadFresh(project)); }
};

void expectSameCurves(const std::vector<std::vector<float>>& got, const std::vector<std::vector<float>>& expected)
{
    // The sizes are checked before the values, since the loops index both sides by the first one's
    // length.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t c = 0; c < got.size(); ++c) {
        ASSERT_EQ(got[c].size(), expected[c].size()) << "curve " << c;
        for (size_t i = 0; i < got[c].size(); ++i)
            ASSERT_NEAR(got[c][i], expected[c][i], 1e-4f) << "curve " << c << ", point " << i;
    }
}

TEST_F(CurveOrderTest, CurvesAreTheSameWhateverWasComputedBefore)
{
    // All three trims differ from their defaults, so a producer that misses any one of them gives
    // different curves.
    const Trims trims {7.0f, 0.5f, true};
    const juce::File trimmed = saveProject("t.zeqc", trims);
    const juce::File plain = saveProject("u.zeqc", {});

    // The Distortion view, and the headphone simulation's time curves.
    const struct
    {
        const char* name;
        // Returns copied values, because the expected curves have to survive the many computations
        // that follow.
        std::function<std::vector<std::vector<float>>()> curves;
    } producers[] = {
        {"Distortion", [&] { return distortionOf(delegate).values(); }},
        {"headphone time curves", [&] { return timeDomainOf(delegate, 2).values(); }},
    };
    const struct
    {
        const char* name;
        // Each entry brings the delegate to the trimmed state by its own route. They all begin
        // with a fresh open, so none inherits what the entry before it left behind.
        std::function<void()> before;
    } orders[] = {
        {"first after an open", [&] { openFresh(trimmed); }},
        {"after the Overview", [&] { openFresh(trimmed); overviewOf(delegate); }},
        {"after the Detail", [&] { openFresh(trimmed); detailOf(delegate); }},
        {"after the Decay", [&] { openFresh(trimmed); waterfallOf(delegate); }},
        {"after the Time Domain", [&] { openFresh(trimmed); timeDomainOf(delegate, 0); }},
        {"after the Clarity", [&] { openFresh(trimmed); clarityCountOf(delegate); }},
        {"after the Distortion", [&] { openFresh(trimmed); distortionOf(delegate); }},
        {"after a mixer change",
         [&] {
             // Starts from the untrimmed project and computes a view, then brings the trims in
             // through the mixer. The result has to equal that of a project saved with them.
             openFresh(plain);
             overviewOf(delegate);
             MixerState m = currentMixer;
             trim(m, trims);
             delegate.setMixerState(m, true);
         }},
        {"after a second open",
         [&] {
             // The second open happens in the running state, after a computation, and not as a new
             // process would do it.
             openFresh(trimmed);
             overviewOf(delegate);
             ASSERT_TRUE(delegate.loadMeasurement(trimmed.getFullPathName()));
         }},
    };
    for (const auto& producer : producers) {
        SCOPED_TRACE(producer.name);
        // With every loudspeaker's processing in the library.
        openFresh(trimmed);
        delegate.updateCalibrationParams(false);
        const auto expected = producer.curves();
        ASSERT_FALSE(expected.empty());
        for (const auto& order : orders) {
            SCOPED_TRACE(order.name);
            order.before();
            expectSameCurves(producer.curves(), expected);
        }
    }
}

// The trims act on the Distortion view as a gain, a delay and a polarity do,
// whatever was computed before: the fundamental G dB higher, what the window
// sees moved later by the delay, the impulse response turned over.
TEST_F(CurveOrderTest, DistortionFollowsTheLoudspeakersTrimsAsGainDelayAndPolarityDo)
{
    // First the gain alone, then all three together, so a failure of only the second case points
    // to the delay or the polarity.
    const Trims cases[] = {{7.0f, 0.0f, false}, {7.0f, 1.0f, true}};
    for (const Trims& trims : cases) {
        SCOPED_TRACE(testing::Message() << trims.gainDb << " dB, " << trims.delayMs << " ms, inverted "
                                        << trims.inverted);
        // The untrimmed project's window starts earlier by the delay.
        const juce::File plain = saveProject("u.zeqc", {}, -trims.delayMs);
        const juce::File trimmed = saveProject("t.zeqc", trims);
        openFresh(plain);
        // Copied out before the second project is opened and its curves computed.
        const auto untrimmed = distortionOf(delegate).values();
        openFresh(trimmed);
        const Spectra s = distortionOf(delegate);
        ASSERT_EQ(s.find("Fundamental"), 0);
        const auto got = s.values();
        ASSERT_EQ(got.size(), untrimmed.size());
        const int bands = (int)got[0].size();
        for (int b = 0; b < bands; ++b)
            ASSERT_NEAR(got[0][(size_t)b], untrimmed[0][(size_t)b] + trims.gainDb, 0.01f) << "band " << b;

        // The impulse response about its zero line, M - R/10.
        const DistortionSettings& ds = currentProject.distortion;
        const float zero = ds.max_dB - ds.range_dB / 10.0f;
        // A linear factor, because the impulse response is drawn as amplitude: 7 dB are about
        // 2.24, negative when the polarity is inverted.
        const float factor = (trims.inverted ? -1.0f : 1.0f) * std::pow(10.0f, trims.gainDb / 20.0f);
        float reach = 0.0f;
        for (int b = 0; b < bands; ++b)
            reach = std::max(reach, std::fabs(untrimmed[1][(size_t)b] - zero));
        // Makes sure the impulse response really leaves its zero line; with a flat curve the
        // comparison below would prove nothing.
        ASSERT_GT(reach, 0.01f);
        // The distances from the zero line are compared, not the plotted levels, since only those
        // scale with gain and polarity. The tolerance follows the size of the untrimmed curve.
        for (int b = 0; b < bands; ++b)
            ASSERT_NEAR(got[1][(size_t)b] - zero, factor * (untrimmed[1][(size_t)b] - zero), 1e-3f * reach)
                << "band " << b;
    }
}
} // namespace
