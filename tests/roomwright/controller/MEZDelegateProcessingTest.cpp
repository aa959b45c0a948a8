// Processing of a synthetic measurement: the recordings against scipy's
// convolution, delays and gains against the paths, low-cut reference, room
// masks, discard, re-initialisation and the gain and delay estimate.
#include "roomwright/controller/MEZDelegate.h"

#include "common/calib_api.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "support/AppServices.h"
#include "support/FatalExitTrap.h"
#include "support/InlineTaskRunner.h"
#include "support/PythonOracle.h"
#include "support/ScriptedDialogs.h"
#include "support/SyntheticMeasurement.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kProcessingOracle = "tests/roomwright/controller/measurement_oracle.py";

class ProcessingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        modelCode = 4096;
        initProjectState(currentProject, 16000);
        // The delegate is built before SetUp runs, so its copy of the project has to be brought
        // level with the freshly initialised one here.
        std::memcpy(&delegate.project, &currentProject, sizeof currentProject);
    }

    // Members are built in this order and destroyed in reverse, so the services and the task
    // runner exist before the delegate and outlive it.
    AppServices services;
    InlineTaskRunner runner;
    MEZDelegate delegate;
};

void writeFloats(const juce::File& file, const float* data, int count)
{
    file.replaceWithData(data, (size_t)count * sizeof(float));
}

// Delays in samples, gains and polarities of four loudspeakers at three
// positions; loudspeaker 3 has a bell and is left out of the gain check.
SyntheticPath pathFor(int position, int speaker)
{
    // One row per position, one column per loudspeaker. The earliest loudspeaker changes from row
    // to row (1 with 180 samples, then 0 and 2 with 240, then 3 with 200), so no fixed loudspeaker
    // can serve as the delay reference.
    static const int delays[3][4] = { { 300, 180, 420, 250 }, { 240, 400, 240, 310 }, { 500, 260, 330, 200 } };
    static const float gains[4] = { 1.0f, 0.5f, 1.6f, 0.8f };
    SyntheticPath path;
    path.delay = delays[position][speaker];
    // Position 1 is quieter by the same factor for all loudspeakers, which leaves the ratios to
    // loudspeaker 0, and so the expected gains, unchanged.
    path.gain = gains[speaker] * (position == 1 ? 0.7f : 1.0f);
    path.inverted = speaker == 2;
    if (speaker == 3) {
        path.bell_Hz = 1000.0f;
        path.bell_dB = 6.0f;
        path.bell_Q = 2.0f;
    }
    return path;
}

SyntheticRoom fourByThree()
{
    SyntheticRoom room;
    room.speakers = 4;
    room.positions = 3;
    room.path = pathFor;
    return room;
}

// Library delays and gains of each position against the paths.
void expectDelaysAndGains(const SyntheticRoom& room, bool checkGains = true)
{
    for (int p = 0; p < room.positions; ++p) {
        int minTrue = INT_MAX, minLib = INT_MAX;
        for (int i = 0; i < room.speakers; ++i) {
            // Both sides are measured from their own earliest loudspeaker, so a shift common to a
            // position drops out. At position 0 the smallest path delay is 180, and loudspeaker 2
            // with 420 must come out 240 samples later, give or take one.
            minTrue = std::min(minTrue, synthetic::pathOf(room, p, i).delay);
            minLib = std::min(minLib, mezMeasurement.delay[p][i]);
        }
        for (int i = 0; i < room.speakers; ++i) {
            const SyntheticPath path = synthetic::pathOf(room, p, i);
            EXPECT_NEAR(mezMeasurement.delay[p][i] - minLib, path.delay - minTrue, 1) << p << " " << i;
            if (!checkGains || path.bell_Hz > 0.0f)
                continue;
            // Gains are expected relative to loudspeaker 0 of the same position, which itself must
            // read 0 dB; loudspeaker 1 with 0.5 must read about -6.02 dB and loudspeaker 2 with
            // 1.6 about 4.08 dB. Polarity plays no part here.
            const float want_dB = 20.0f * std::log10(path.gain / synthetic::pathOf(room, p, 0).gain);
            EXPECT_NEAR(20.0f * std::log10(mezMeasurement.gain[p][i]), want_dB, 0.1f) << p << " " << i;
        }
    }
}
} // namespace

TEST_F(ProcessingTest, RecordingsAreTheExcitationConvolvedWithThePaths)
{
    SyntheticRoom room = fourByThree();
    room.low_cut_Hz[1] = 80.0f;
    synthetic::makeMeasurement(delegate, room);
    ASSERT_NE(measurementRecording, nullptr);
    const int length = mezState.buf_len;
    EXPECT_EQ(length, 36000);

    const juce::File dir = juce::File::createTempFile("synthetic");
    dir.createDirectory();
    for (auto [p, i] : { std::pair { 0, 0 }, std::pair { 1, 1 }, std::pair { 2, 2 }, std::pair { 0, 3 } }) {
        SCOPED_TRACE(juce::String(p) + " " + juce::String(i));
        const std::vector<float> played = synthetic::played(i);
        const std::vector<float> ir = synthetic::impulseResponse(pathFor(p, i), room.fs, 16384);
        const juce::File x = dir.getChildFile("x"), h = dir.getChildFile("h"), r = dir.getChildFile("r");
        writeFloats(x, played.data(), length);
        writeFloats(h, ir.data(), (int)ir.size());
        // The store holds one block per loudspeaker within each position. Position 2, loudspeaker
        // 2 is block 2 * 4 + 2 = 10, which starts at sample 360000.
        writeFloats(r, measurementRecording + ((size_t)p * room.speakers + i) * length, length);
        const auto out = oracleNumbers(runPythonOracle(
            kProcessingOracle, "convolve " + x.getFullPathName().toStdString() + " " + h.getFullPathName().toStdString() + " "
                         + r.getFullPathName().toStdString()));
        ASSERT_EQ(out.size(), 2u);
        // The first number is held to a hundred-thousandth of the second, so the limit follows the
        // level; the floor of 0.05 makes sure there is a signal to compare.
        EXPECT_GT(out[1], 0.05);
        EXPECT_LT(out[0], 1e-5 * out[1]);
    }
    dir.deleteRecursively();
}

TEST_F(ProcessingTest, DelaysAndGainsOfTheKnownPaths)
{
    const SyntheticRoom room = fourByThree();
    synthetic::makeMeasurement(delegate, room);
    expectDelaysAndGains(room);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(mezMeasurement.polarity[p][2], 1) << p;
    EXPECT_EQ(mezMeasurement.polarity[0][1], 0);
    EXPECT_EQ(mezMeasurement.calibrated, 1);
    // The cast cuts toward zero: an onset at sample 500 would give about -10.4 ms and be stored as
    // -10.
    EXPECT_EQ(currentProject.irStartMin, (int32_t)(-1000.0f * mezState.onset_pos / 48000.0f));
    EXPECT_EQ(delegate.project.irStartMin, currentProject.irStartMin);
    EXPECT_LT(currentProject.irStartMin, 0);
}

TEST_F(ProcessingTest, LowCutLoudspeakersAreProcessedAgainstTheirFilteredReference)
{
    SyntheticRoom room = fourByThree();
    room.low_cut_Hz[0] = 60.0f;
    room.low_cut_Hz[1] = 120.0f;
    synthetic::makeMeasurement(delegate, room);
    // The expected figures are the same as without low cuts: a loudspeaker judged against its own
    // filtered excitation shows only its path.
    expectDelaysAndGains(room);
    // The excitation is restored after each filtered submission.
    EXPECT_EQ(std::memcmp(measurementExcitation, mezMeasurement.excitation, (size_t)mezState.buf_len * sizeof(float)),
              0);
}

TEST_F(ProcessingTest, RoomMasksAreTruncatedOneByOne)
{
    SyntheticRoom room = fourByThree();
    room.positions = 1;
    // The second room lies 1000 samples later than the first.
    room.path = [](int, int speaker) {
        SyntheticPath path;
        path.delay = (speaker < 2 ? 200 : 1200) + 40 * (speaker % 2);
        return path;
    };
    synthetic::makeMeasurement(delegate, room);
    EXPECT_NEAR(mezMeasurement.delay[0][1], 40, 1);
    EXPECT_NEAR(mezMeasurement.delay[0][2], 1000, 1) << "one mask: one common shift";

    currentProject.measurement.nrooms = 2;
    // Bits 0 and 1 put loudspeakers 0 and 1 in the first room, bits 2 and 3 the other two in the
    // second. With each room's earliest arrival at zero, the delays 200, 240, 1200 and 1240 become
    // 0, 40, 0 and 40.
    currentProject.measurement.rooms[0] = 0x3;
    currentProject.measurement.rooms[1] = 0xC;
    delegate.resubmitMeasurement();
    // Each room's onset is moved on its own; within a room the distance stays.
    EXPECT_NEAR(mezMeasurement.delay[0][1], 40, 1);
    EXPECT_NEAR(mezMeasurement.delay[0][2], 0, 1);
    EXPECT_NEAR(mezMeasurement.delay[0][3], 40, 1);
}

TEST_F(ProcessingTest, ADiscardLeavesTheExcitationsOwnResponses)
{
    synthetic::makeMeasurement(delegate, fourByThree());
    const uint32_t generation = measurementGeneration;
    delegate.project.measurement.sweep_len_s = 0.75f;
    // A recording made with another sweep length no longer fits, so the new settings drop it and
    // the block grows from 36000 to 48000 samples. The generation moves by exactly one.
    delegate.setMeasurementSettings(delegate.project.measurement);
    EXPECT_EQ(measurementRecording, nullptr);
    EXPECT_EQ(measurementLoaded, 0);
    EXPECT_EQ(measurementGeneration, generation + 1);
    EXPECT_EQ(mezState.buf_len, 48000);
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < 4; ++i) {
            // With no recording the excitation serves as the response, so each path reads as no
            // delay and unit gain.
            EXPECT_EQ(mezMeasurement.delay[p][i], 0) << p << " " << i;
            EXPECT_NEAR(mezMeasurement.gain[p][i], 1.0f, 1e-3f) << p << " " << i;
        }
}

TEST_F(ProcessingTest, ReinitialisingWithTheSameExcitationLeaksNothing)
{
    synthetic::makeMeasurement(delegate, fourByThree());
    const float* excitation = measurementExcitation;
    for (int k = 0; k < 10; ++k)
        delegate.initCalibrationLibrary(measurementExcitation, mezState.buf_len, false);
    EXPECT_EQ(measurementExcitation, excitation);
    EXPECT_NE(measurementRecording, nullptr);
    expectDelaysAndGains(fourByThree());
    // The leak check at the end of the process sees every earlier buffer.
}

TEST_F(ProcessingTest, ImpulseLengthIsHeldToTheBlock)
{
    FatalExitTrap trap;
    // At 48 kHz this asks for 240000 samples, while a block has 36000; the trap would turn a fatal
    // exit into an exception that the next check reports.
    currentProject.display.ir_len_max_ms = 5000.0f; // the block is 750 ms
    EXPECT_NO_THROW(synthetic::makeMeasurement(delegate, fourByThree()));
    EXPECT_LE(mezState.ir_len, mezState.buf_len);
}

TEST_F(ProcessingTest, AnExcitationWithTheDiscardFlagEndsTheProgram)
{
    FatalExitTrap trap;
    const float excitation[4] {};
    try {
        // An excitation together with the discard flag is refused. The trap turns the exit into an
        // exception, so the test can read the status, and reaching the next line means that no
        // exit came.
        delegate.initCalibrationLibrary(excitation, 4, true);
        FAIL() << "no exit";
    } catch (const FatalExitCalled& exit) {
        EXPECT_EQ(exit.status, -1);
    }
}

// ---- Gain and delay estimate ----

namespace
{
void choosePosition(const ScriptedDialogs::Request& request, int position)
{
    ASSERT_NE(request.custom, nullptr);
    juce::ComboBox* combo = nullptr;
    for (auto* child : request.custom->getChildren())
        if (child->getName() == "Measurement")
            combo = dynamic_cast<juce::ComboBox*>(child);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->getNumItems(), 4);
    EXPECT_EQ(combo->getSelectedItemIndex(), 0);
    EXPECT_EQ(combo->getItemText(3), "M4");
    combo->setSelectedItemIndex(position);
}
} // namespace

TEST_F(ProcessingTest, EstimateWritesTrimsOfTheChosenPosition)
{
    SyntheticRoom room = fourByThree();
    room.positions = 4;
    room.speakers = 5;
    room.subs = 0x10;
    room.path = [](int, int) { return SyntheticPath {}; };
    synthetic::makeMeasurement(delegate, room);
    // Start values other than zero show which trims are written: loudspeakers 3 and 4 must keep
    // 1.5 and -2.0, while the others get new values that replace them instead of adding to them.
    for (int i = 0; i < 5; ++i) {
        currentMixer.delay_trim[i] = 1.5f;
        currentMixer.gain_trim[i] = -2.0f;
    }
    // The results are set by hand. At 48 kHz, 480 samples early is 10 ms, so the delay trim
    // becomes 10.0; a gain of 0.1 is -20 dB and would need 20 dB, but the trim stops at 12.0.
    mezMeasurement.delay[3][1] = -480;
    mezMeasurement.gain[3][1] = 0.1f;
    mezMeasurement.delay[3][2] = 96;      // 2 ms later: -2.0 ms
    mezMeasurement.gain[3][2] = 1.4125f;  // 3 dB louder: -3.0 dB
    mezMeasurement.delay[3][3] = INT32_MIN; // no result
    mezMeasurement.gain[3][3] = NAN;
    mezMeasurement.delay[3][4] = -480;    // a subwoofer
    mezMeasurement.gain[3][4] = 0.1f;

    ScriptedDialogs dialogs;
    dialogs.expectAlert("Gain/Delay", 1, [](const ScriptedDialogs::Request& r) { choosePosition(r, 3); });
    delegate.estimateGainDelay();

    const auto request = dialogs.requests().at(0);
    EXPECT_EQ(request.message, "");
    ASSERT_EQ(request.buttons.size(), 2u);
    EXPECT_EQ(request.buttons[0].text, "Continue");
    EXPECT_EQ(request.buttons[1].text, "Cancel");
    EXPECT_EQ(request.buttons[1].key, juce::KeyPress(juce::KeyPress::escapeKey));

    const float delays[5] = { 0.0f, 10.0f, -2.0f, 1.5f, 1.5f };
    const float gains[5] = { 0.0f, 12.0f, -3.0f, -2.0f, -2.0f };
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(currentMixer.delay_trim[i], delays[i], 1e-5f) << i;
        EXPECT_NEAR(currentMixer.gain_trim[i], gains[i], 1e-5f) << i;
    }
    EXPECT_EQ(std::memcmp(&delegate.project.mixer, &currentMixer, sizeof currentMixer), 0);
    EXPECT_TRUE(delegate.recomputeOverview);
}

TEST_F(ProcessingTest, EstimateDoesNothingWhenLockedOrCancelled)
{
    SyntheticRoom room = fourByThree();
    room.positions = 4;
    room.path = [](int, int) { return SyntheticPath {}; };
    synthetic::makeMeasurement(delegate, room);
    // Gives position 0, the one selected at first, a non-zero estimate, so that a run which was
    // not stopped would alter the mixer.
    mezMeasurement.delay[0][1] = -480;
    const MixerState before = currentMixer;

    ScriptedDialogs dialogs; // any box would fail the test
    delegate.mixerLocked = true;
    delegate.estimateGainDelay();
    // The lock is checked before the box is shown.
    EXPECT_EQ(dialogs.requests().size(), 0u);

    delegate.mixerLocked = false;
    dialogs.expectAlert("Gain/Delay", 0);
    delegate.estimateGainDelay();
    EXPECT_EQ(std::memcmp(&before, &currentMixer, sizeof before), 0);
}
