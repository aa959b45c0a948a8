// Measurements end to end: the controller online against the simulated device
// through the stand-in driver, PortAudio on the test JACK server with the
// simulated room as its sound card, the room following the device's routing.
// The truths are the room's own delays and gains and the simulator's log.
#include "room_support.h"

#include <functional>

namespace
{
using namespace roomtest;

// The helpers turn a finished run into numbers that can be checked against the room. storeLags()
// reduces each recorded block to one lag, expectRows() compares lags with the room's path delays,
// and expectResults() does the same for the delays and gains the library derived. They read the
// global measurement state, so call them after a run that left a measurement.
class MeasurementRunTest : public RoomControllerTest
{
protected:
    // The tests check results straight after this call, so they rely on the whole run, boxes
    // included, being over when perform() returns. The boxes must therefore be scripted
    // beforehand.
    void measure() { delegate->perform(juce::ApplicationCommandTarget::InvocationInfo(CommandIDs::measure)); }

    // The prompt of a position, answered, with the room's microphone set first.
    void expectPrompt(int answer, int mic)
    {
        // The lambda takes mic by value because it runs when the prompt appears, long after
        // expectPrompt() has returned. Moving the microphone there, and not while scripting, lets
        // several prompts be queued with different microphones.
        dialogs.expectAlert(kPositionPrompt, answer, [this, mic](const ScriptedDialogs::Request&) {
            room->setMicOffset(mic);
        });
    }

    // The cross-correlation peak of every block of the store with the excitation.
    std::vector<int> storeLags()
    {
        // The sizes come from the library state, not from what the test asked for, because they
        // describe the store as it was recorded.
        const int length = mezState.buf_len;
        const int blocks = mezState.num_mics * mezState.num_spks;
        // createTempFile() just picks an unused name, so the directory has to be created before
        // files are written into it.
        const juce::File dir = juce::File::createTempFile("measure");
        dir.createDirectory();
        const juce::File x = dir.getChildFile("x"), store = dir.getChildFile("store");
        // Both files are raw floats without a header. The oracle therefore gets the block length
        // as an argument, to know where one block of the store ends and the next begins.
        x.replaceWithData(measurementExcitation, (size_t)length * sizeof(float));
        store.replaceWithData(measurementRecording, (size_t)blocks * length * sizeof(float));
        std::vector<int> lags;
        for (double v : oracleNumbers(runPythonOracle(kOracle, "lags " + x.getFullPathName().toStdString() + " "
                                                                   + store.getFullPathName().toStdString() + " "
                                                                   + std::to_string(length))))
            lags.push_back((int)v);
        dir.deleteRecursively();
        // This can't be an ASSERT, because gtest's fatal checks need a function returning void.
        // After a short result the test goes on, and the at() in expectRows() throws instead of
        // reading past the end.
        EXPECT_EQ((int)lags.size(), blocks);
        return lags;
    }

    // Each listed row holds its path at the one latency of the loop.
    void expectRows(const std::vector<int>& lags, const std::vector<std::tuple<int, int, int>>& rows)
    {
        // Without rows the loop below would check nothing and the test would pass.
        ASSERT_FALSE(rows.empty());
        const int speakers = mezState.num_spks;
        // INT_MIN stands for "no row seen yet". The loop latency isn't known beforehand, so the
        // first row sets it and the later ones must agree: lags of 1000 and 1040 with room delays
        // of 100 and 140 both give 900.
        int latency = INT_MIN;
        for (auto [position, speaker, mic] : rows) {
            // The room knows device outputs, not loudspeaker numbers, hence the channel map. The
            // store is ordered by position, then loudspeaker: with three loudspeakers, position 1
            // and loudspeaker 2 are block 1 * 3 + 2 = 5.
            const int output = currentProject.measurement.chmap_spk[speaker];
            const int got = lags.at((size_t)(position * speakers + speaker)) - roomDelay(output, mic);
            if (latency == INT_MIN)
                latency = got;
            EXPECT_NEAR(got, latency, 1) << "position " << position << " loudspeaker " << speaker;
        }
        // A recording can't run ahead of its playback, so a negative latency means wrong lags,
        // even if the rows agree with one another.
        EXPECT_GE(latency, 0);
    }

    // Library delays relative to the smallest, and gains against loudspeaker 0.
    void expectResults(int position, int mic)
    {
        const MeasurementSettings& m = currentProject.measurement;
        // Subtracting the smallest delay on both sides removes a common offset such as the loop
        // latency. What remains is the difference between the loudspeakers, which must match to
        // one sample.
        int minLib = INT_MAX, minRoom = INT_MAX;
        for (int j = 0; j < m.nchan_spk; ++j) {
            minLib = std::min(minLib, mezMeasurement.delay[position][j]);
            minRoom = std::min(minRoom, roomDelay(m.chmap_spk[j], mic));
        }
        for (int j = 0; j < m.nchan_spk; ++j) {
            EXPECT_NEAR(mezMeasurement.delay[position][j] - minLib, roomDelay(m.chmap_spk[j], mic) - minRoom, 1)
                << position << " " << j;
            // The wanted value is 0 dB for loudspeaker 0, and the library's gain is compared as it
            // stands. The check therefore also requires that gain[position][0] is about 1.
            const double want = 20.0 * std::log10(kSpeakerGain[m.chmap_spk[j]] / kSpeakerGain[m.chmap_spk[0]]);
            EXPECT_NEAR(20.0 * std::log10(mezMeasurement.gain[position][j]), want, 0.2) << position << " " << j;
        }
    }
};
} // namespace

TEST_F(MeasurementRunTest, ThreeLoudspeakersTwoPositionsGiveTheRoomsDelaysAndGains)
{
    configure({1, 4, 6}, 2);
    // A high pass in a device slot, above the device's range.
    currentMixer.eq[1][2] = {2, 22000.0f, 0.0f, 0.71f};
    // The two positions get different microphones, so their lags differ and a mix-up of positions
    // in the store would show.
    expectPrompt(kContinue, 0);
    expectPrompt(kContinue, 1);
    dialogs.expectAlert("Measuring", kContinue); // "All measurements done."
    const uint32_t generation = measurementGeneration;
    measure();

    ASSERT_TRUE(delegate->hasMeasurement());
    // Nothing pending means that the run showed each scripted box.
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(dialogs.requests().back().message, "All measurements done.");
    EXPECT_EQ(dialogs.requests()[0].message, "Get ready to measure microphone position: 1 (P1)");
    EXPECT_GT(measurementGeneration, generation);

    const int offCell = 0, passType = 5; // a high pass is device type 5
    // Mode numbers are the output plus 2. The run writes the mode of the next loudspeaker after
    // measuring one, so a position starting on output 1 writes outputs 4 and 6 and then 1 again,
    // ready for the next position.
    const std::vector<bytes> perPosition = {modeWrite(4 + 2), modeWrite(6 + 2), modeWrite(1 + 2)};
    // Preparation comes first: switches to 0, the pass cell off, then the mode of the first
    // loudspeaker. The cell belongs to loudspeaker 1, which is output 4, in slot 2. Its 22000 Hz
    // goes out as 20000 and its Q of 0.71 as 71.
    std::vector<bytes> expected = {switchesWrite(0), cellWrite(4, 2, 20000, 71, 0.0f, offCell), modeWrite(1 + 2)};
    for (int p = 0; p < 2; ++p)
        expected.insert(expected.end(), perPosition.begin(), perPosition.end());
    // The device leaves measurement mode before its switches and the pass cell come back.
    expected.push_back(modeWrite(0));
    expected.push_back(switchesWrite(restoredSwitches()));
    expected.push_back(cellWrite(4, 2, 20000, 71, 0.0f, passType));
    // The whole log is compared, so an extra, missing or reordered write fails the test.
    EXPECT_EQ(writes(), expected);

    const std::vector<int> lags = storeLags();
    std::vector<std::tuple<int, int, int>> rows;
    for (int p = 0; p < 2; ++p)
        for (int j = 0; j < 3; ++j)
            rows.emplace_back(p, j, p);
    expectRows(lags, rows);
    expectResults(0, 0);
    expectResults(1, 1);

    // Measuring again, cancelled at the first prompt, keeps this measurement.
    const std::vector<float> kept(measurementRecording, measurementRecording + 2 * 3 * mezState.buf_len);
    const uint32_t before = measurementGeneration;
    // Continue here agrees to the overwriting, yet the old recording must survive until the run
    // really replaces it. The cancel comes one box later.
    dialogs.expectAlert("Measuring", kContinue); // overwrite the measurement
    expectPrompt(kCancel, 0);
    measure();
    ASSERT_TRUE(delegate->hasMeasurement());
    EXPECT_EQ(measurementGeneration, before);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), measurementRecording));
    // The prompt is still the last box, so cancelling brings up no further message.
    EXPECT_EQ(dialogs.requests().back().message, "Get ready to measure microphone position: 1 (P1)");
}

TEST_F(MeasurementRunTest, PeakLimitsEndTheRun)
{
    struct Case
    {
        int mic;
        const char* message;
    };
    const Case cases[] = {
        {2, "Microphone gain too high! Decrease microphone gain!"},
        {3, "Microphone gain too low! Increase microphone gain!"},
    };
    // One project serves both cases. The second needs no overwrite question because the first
    // leaves no measurement behind.
    configure({2}, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        expectPrompt(kContinue, c.mic);
        dialogs.expectAlert("Attention", 1);
        measure();
        EXPECT_EQ(dialogs.requests().back().message, c.message);
        EXPECT_FALSE(delegate->hasMeasurement()) << "the partial measurement is discarded";
        // A run that ends on a peak limit must still put the device back into mode 0.
        EXPECT_EQ(modeWrites().back(), modeWrite(0));
    }
}

TEST_F(MeasurementRunTest, RepeatPreviousMeasuresTheEarlierPositionAgain)
{
    configure({5}, 2);
    expectPrompt(kContinue, 0);
    // Repeat measures position 1 again without a new prompt for it, so the microphone set here is
    // the one it records.
    expectPrompt(kRepeat, 1); // position 1 again, with the microphone of the other position
    expectPrompt(kContinue, 0);
    dialogs.expectAlert("Measuring", kContinue);
    measure();
    ASSERT_TRUE(delegate->hasMeasurement());
    EXPECT_EQ(dialogs.pending(), 0);
    const std::vector<ScriptedDialogs::Request> asked = dialogs.requests();
    // Three prompts and the closing box. The ASSERT also protects the indexing below.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[1].message, "Get ready to measure microphone position: 2 (P2)");
    // The prompt for position 2 returns after the repeat, since that position hasn't been measured
    // yet.
    EXPECT_EQ(asked[2].message, "Get ready to measure microphone position: 2 (P2)");
    ASSERT_EQ(asked[1].buttons.size(), 3u);
    EXPECT_EQ(asked[1].buttons[1].text, "Repeat Previous Measurement");
    // Position 1 now holds microphone 1's paths, position 2 microphone 0's.
    expectRows(storeLags(), {{0, 0, 1}, {1, 0, 0}});
    // One mode write at the start, one after each of the three measurements, and the final return
    // to mode 0.
    EXPECT_EQ(modeWrites().size(), 1u + 3u + 1u);
}

TEST_F(MeasurementRunTest, RoomModeFillsOnlyTheRoomsRows)
{
    configure({0, 1, 2, 3, 4, 5}, 1);
    // These edits go into the working project alone; the run has to pick them up from there.
    MeasurementSettings& w = delegate->project.measurement;
    w.nrooms = 2;
    w.room = 0;
    // Bits 2 and 5 make 0x24, which leaves 0x1B for the other room: loudspeakers 0, 1, 3 and 4.
    w.rooms[0] = (1u << 2) | (1u << 5);
    w.rooms[1] = ~w.rooms[0] & 0x3F;
    expectPrompt(kContinue, 0);
    measure();
    ASSERT_TRUE(delegate->hasMeasurement());
    // Two loudspeakers are played, not six, so playback is two blocks long.
    EXPECT_EQ(noiseContext.play_frames, 2 * mezState.buf_len);
    EXPECT_EQ(modeWrites(), (std::vector<bytes> {modeWrite(2 + 2), modeWrite(5 + 2), modeWrite(2 + 2), modeWrite(0)}));

    const std::vector<int> lags = storeLags();
    // The measured rows stay at the loudspeakers' own indexes, 2 and 5, and aren't packed together
    // at the front.
    expectRows(lags, {{0, 2, 0}, {0, 5, 0}});
    const int length = mezState.buf_len;
    // Rows of the other room must be exactly zero; even a little recorded noise would fail.
    for (int j : {0, 1, 3, 4}) {
        const float* row = measurementRecording + (size_t)j * length;
        EXPECT_TRUE(std::all_of(row, row + length, [](float v) { return v == 0.0f; })) << "row " << j;
    }
}

TEST_F(MeasurementRunTest, GoingOfflineDuringPreparationLetsTheRunFinishWithoutModes)
{
    configure({3, 7}, 1);
    currentMixer.eq[0][0] = {1, 200.0f, 0.0f, 0.71f}; // a low pass: its OFF cell goes out first
    // The device refuses equaliser cells from now on.
    sim.onApplication(6, 0, [](zeqtest::ZeqSimDevice&, const std::vector<uint8_t>& rq, std::vector<uint8_t>& out) {
        // The refusal echoes the request with the top bit of its first byte set, so that 0x06
        // becomes 0x86.
        out = {(uint8_t)(rq[0] | 0x80), rq[1]};
        return true;
    });
    // No mode write reaches the device in this run, so nothing would switch the room to an output.
    // The test does it by hand.
    room->setLive(3); // where the device's routing was left
    // The refused cell brings up this box during preparation, before the position prompt.
    dialogs.expectAlert(kCommError, kGoOffline);
    expectPrompt(kContinue, 0);
    measure();
    EXPECT_EQ(connectedDevice, nullptr);
    ASSERT_TRUE(delegate->hasMeasurement());
    EXPECT_TRUE(modeWrites().empty());
    EXPECT_EQ(dialogs.pending(), 0);
}

namespace
{
// Everything a run that does not complete must leave as it found it.
struct ProjectSnapshot
{
    // Both projects are kept as raw bytes, so a change to a field is noticed without listing the
    // fields here.
    std::vector<uint8_t> applied, working;
    std::vector<float> store;
    bool measured = false;
    int32_t loaded = 0;
    uint32_t generation = 0;
    bool saved = false, recordingSaved = false;

    static ProjectSnapshot take(const MEZDelegate& delegate)
    {
        ProjectSnapshot s;
        const auto* a = reinterpret_cast<const uint8_t*>(&currentProject);
        const auto* w = reinterpret_cast<const uint8_t*>(&delegate.project);
        s.applied.assign(a, a + sizeof(ProjectState));
        s.working.assign(w, w + sizeof(ProjectState));
        s.measured = delegate.hasMeasurement();
        // The store is copied while a measurement exists; otherwise it stays empty, and two empty
        // stores compare equal.
        if (s.measured) {
            const size_t total = (size_t)mezState.num_mics * mezState.num_spks * mezState.buf_len;
            s.store.assign(measurementRecording, measurementRecording + total);
        }
        s.loaded = measurementLoaded;
        s.generation = measurementGeneration;
        s.saved = delegate.hasSavedProject;
        s.recordingSaved = delegate.recordingSaved;
        return s;
    }
};

void expectSame(const ProjectSnapshot& before, const ProjectSnapshot& after)
{
    // The vectors are compared inside EXPECT_TRUE so that a failure prints the short message and
    // not their contents.
    EXPECT_TRUE(before.applied == after.applied) << "the applied project changed";
    EXPECT_TRUE(before.working == after.working) << "the working project changed";
    EXPECT_EQ(before.measured, after.measured);
    EXPECT_TRUE(before.store == after.store) << "the recording store changed";
    EXPECT_EQ(before.loaded, after.loaded);
    EXPECT_EQ(before.generation, after.generation);
    EXPECT_EQ(before.saved, after.saved);
    EXPECT_EQ(before.recordingSaved, after.recordingSaved);
}
} // namespace

TEST_F(MeasurementRunTest, ARunThatDoesNotCompleteLeavesTheProjectAsItWas)
{
    // A second client on the server: recording from it and playing through
    // the room asks for time-drift correction.
    zeqtest::SimRoom other(1, 1, "zeq-measure-other");
    ASSERT_TRUE(other.ok()) << other.error();
    ASSERT_TRUE(other.start()) << other.error();

    struct Case
    {
        const char* name;
        std::function<void(MEZDelegate&)> setUp; // working settings of the run, applied by the case
        std::function<void()> script;           // the boxes the run shows
    };
    // The optional action runs when its box appears, which lets a case change something in the
    // middle of a run. It is captured by value because the box outlives this call.
    auto answer = [this](const juce::String& title, int result, std::function<void()> then = {}) {
        dialogs.expectAlert(title, result, [then](const ScriptedDialogs::Request&) {
            if (then)
                then();
        });
    };
    const Case cases[] = {
        {"Cancel at the first prompt", {}, [&] { answer(kPositionPrompt, kCancel); }},
        {"Cancel in the progress window, then at the prompt again", {},
         [&] {
             // The cancel is armed as the first prompt is answered, so it strikes in the progress
             // window that follows. The run then returns to the prompt, where -1 disarms it before
             // the next case.
             answer(kPositionPrompt, kContinue, [this] { tasks.cancelAfterPolls(3); });
             answer(kPositionPrompt, kCancel, [this] { tasks.cancelAfterPolls(-1); });
         }},
        {"a sound card that fails to start",
         [](MEZDelegate& d) {
             d.project.measurement.input_offset = 40; // beyond the room's microphones
             d.setMeasurementSettings(d.project.measurement);
         },
         [&] {
             answer(kPositionPrompt, kContinue);
             answer("ERROR!", 1);
         }},
        {"Cancel on the time-drift alert",
         [&](MEZDelegate& d) {
             DeviceNameLists& names = d.project.device_names;
             int in = -1, out = -1;
             // An ASSERT inside a lambda leaves just the lambda. The HasFatalFailure() check in
             // the loop below is what stops the test.
             ASSERT_TRUE(zeqtest::findRoomDevices(d, names, other.clientName(), in, out));
             // The input moves to the second client while the output stays on the room, so
             // recording and playback run on different cards.
             d.project.measurement.input_device_index = in;
             d.setAudioDevices(d.project.measurement);
         },
         [&] { answer("Alert", kCancel); }},
        {"no loudspeaker in the room measured",
         [](MEZDelegate& d) {
             MeasurementSettings& w = d.project.measurement;
             w.nrooms = 2;
             w.room = 1;
             w.rooms[0] = kAllBits;
             // The selected room has no loudspeakers, so the run must end without showing a box;
             // the case has no script.
             w.rooms[1] = 0;
             d.setMeasurementSettings(w);
         },
         {}},
    };

    for (bool measured : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (measured ? ", with a measurement" : ", on a fresh project"));
            // This and the next two calls undo the settings of the previous case, such as its
            // input offset or its rooms.
            chooseRoomAsSoundCard();
            configure({2, 5}, 1);
            delegate->setMeasurementSettings(delegate->project.measurement);
            if (measured) {
                // Whether the overwrite question comes depends on what the previous pass left
                // behind, so it is scripted on demand.
                if (delegate->hasMeasurement())
                    dialogs.expectAlert("Measuring", kContinue); // overwrite
                expectPrompt(kContinue, 0);
                delegate->newMeasurement();
                ASSERT_TRUE(delegate->hasMeasurement());
                // Both flags are raised by hand so that a run clearing them shows up in the
                // snapshot.
                delegate->hasSavedProject = true;
                delegate->recordingSaved = true;
            } else {
                // Starting the library afresh drops the measurement, as the next line confirms.
                delegate->initCalibrationLibrary(nullptr, 0, true);
                ASSERT_FALSE(delegate->hasMeasurement());
            }
            ASSERT_EQ(dialogs.pending(), 0);
            if (c.setUp)
                c.setUp(*delegate);
            if (HasFatalFailure())
                return;

            // The run lists the sound cards again first: the list as it is now.
            delegate->getAudioDeviceNames(delegate->project.device_names);
            // The snapshot comes after the settings and the device list are in place, so that
            // differences are due to the run alone.
            const ProjectSnapshot before = ProjectSnapshot::take(*delegate);
            // With one room the run first asks before overwriting the measurement.
            if (measured && delegate->project.measurement.nrooms <= 1)
                dialogs.expectAlert("Measuring", kContinue);
            // An empty std::function throws when called, so cases without a script are skipped
            // here.
            if (c.script)
                c.script();
            delegate->newMeasurement();
            EXPECT_EQ(dialogs.pending(), 0);
            expectSame(before, ProjectSnapshot::take(*delegate));
            // Starting from -1 keeps a lambda that never ran from passing as mode 0.
            int mode = -1;
            sim.withDevice([&mode](zeqtest::ZeqSimDevice& d) { mode = d.measurement_mode; });
            EXPECT_EQ(mode, 0) << "the device is back in normal processing";
        }
}
