// Measurements end to end: the controller online against the simulated device
// through the stand-in driver, PortAudio on the test JACK server with the
// simulated room as its sound card, the room following the device's routing.
// The truths are the room's own delays and gains and the simulator's log.
#include "transfer_support.h"

#include "common/calib_api.h"
#include "common/playrec.h"
#include "roomwright/controller/CommandIDs.h"
#include "sim_room.h"
#include "sim_room_bridge.h"
#include "support/PythonOracle.h"

#include <climits>
#include <cmath>

using namespace transfertest;

namespace
{
constexpr int kRoomSpeakers = 16;
constexpr int kRoomMics = 4;
constexpr double kFs = 48000.0;
// Microphones 0 and 1 are the positions; 2 is too loud and 3 too quiet.
constexpr double kMicGain[kRoomMics] = {1.0, 0.7, 8.0, 0.002};
constexpr double kBellHz[kRoomMics] = {1000.0, 2500.0, 1000.0, 1000.0};
constexpr double kBellDb = 6.0;
constexpr double kBellQ = 2.0;
constexpr double kSpeakerGain[8] = {0.25, 0.18, 0.3, 0.12, 0.22, 0.15, 0.2, 0.1};
const char* const kOracle = "tests/roomwright/controller/measurement_oracle.py";
const juce::String kPositionPrompt = "Measuring";
constexpr int kContinue = 1;
constexpr int kRepeat = 2;
constexpr int kCancel = 0;
constexpr int kGoOffline = 0;

// The room's delay from device output o to microphone m, in samples.
int roomDelay(int output, int mic)
{
    return 180 + 97 * output + 53 * mic;
}

bytes modeWrite(int mode)
{
    return {0x40, 4, (uint8_t)mode, 0};
}

bytes switchesWrite(int bits)
{
    return {0x42, 10, 0, (uint8_t)bits};
}

class MeasurementRunTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        if (HasFatalFailure())
            return;
        // A store left by an earlier test would count as a measurement.
        std::free(measurementRecording);
        measurementRecording = nullptr;
        measurementLoaded = 0;

        room = std::make_unique<zeqtest::SimRoom>(kRoomSpeakers, kRoomMics, "zeq-measure-room");
        ASSERT_TRUE(room->ok()) << room->error();
        for (int o = 0; o < 8; ++o)
            for (int m = 0; m < kRoomMics; ++m)
                ASSERT_TRUE(room->setPath(o, m,
                                          zeqtest::bellPath(roomDelay(o, m), kSpeakerGain[o] * kMicGain[m], kBellHz[m],
                                                            kBellDb, kBellQ, kFs)));
        room->setNoise(1e-5);
        zeqtest::followMeasurementMode(sim, *room);
        ASSERT_TRUE(room->start()) << room->error();

        if (!playrec_initialized)
            ASSERT_EQ(playrec_init(&noiseContext), 0);
        goOnline();
        chooseRoomAsSoundCard();
    }

    void TearDown() override
    {
        sim.setWriteObserver({});
        ControllerTest::TearDown();
        room.reset();
    }

    void chooseRoomAsSoundCard()
    {
        DeviceNameLists& names = delegate->project.device_names;
        delegate->getAudioDeviceNames(names);
        int in = -1, out = -1;
        for (int i = 0; i < names.input_count; ++i)
            if (room->clientName() == names.input_names[i])
                in = i;
        for (int i = 0; i < names.output_count; ++i)
            if (room->clientName() == names.output_names[i])
                out = i;
        ASSERT_GE(in, 0);
        ASSERT_GE(out, 0);
        MeasurementSettings& w = delegate->project.measurement;
        w.input_device_index = in;
        w.output_device_index = out;
        w.hp_output_device_index = out;
        delegate->setAudioDevices(w);
    }

    // The loudspeakers on these device outputs, measured at `positions` positions.
    void configure(const std::vector<int>& outputs, int positions)
    {
        MeasurementSettings& w = delegate->project.measurement;
        w.mic_pos_preset = 0;
        w.nchan_mic = positions;
        w.nchan_spk = (int)outputs.size();
        for (size_t j = 0; j < outputs.size(); ++j)
            w.chmap_spk[j] = outputs[j];
        w.subs = 0;
        w.sfreq_Hz = (float)kFs;
        w.sweep_len_s = 1.0f;
        w.sweep_pad_s = 0.6f;
        w.wait = 0.2f;
        w.input_offset = 0;
        w.nrooms = 1;
        w.room = 0;
        w.rooms[0] = kAllBits;
        for (int k = 0; k < positions; ++k)
            std::snprintf(w.names_mic[k], kNameSize, "P%d", k + 1);
    }

    void measure() { delegate->perform(juce::ApplicationCommandTarget::InvocationInfo(CommandIDs::measure)); }

    // The prompt of a position, answered, with the room's microphone set first.
    void expectPrompt(int answer, int mic)
    {
        dialogs.expectAlert(kPositionPrompt, answer, [this, mic](const ScriptedDialogs::Request&) {
            room->setMicOffset(mic);
        });
    }

    // The cross-correlation peak of every block of the store with the excitation.
    std::vector<int> storeLags()
    {
        const int length = mezState.buf_len;
        const int blocks = mezState.num_mics * mezState.num_spks;
        const juce::File dir = juce::File::createTempFile("measure");
        dir.createDirectory();
        const juce::File x = dir.getChildFile("x"), store = dir.getChildFile("store");
        x.replaceWithData(measurementExcitation, (size_t)length * sizeof(float));
        store.replaceWithData(measurementRecording, (size_t)blocks * length * sizeof(float));
        std::vector<int> lags;
        for (double v : oracleNumbers(runPythonOracle(kOracle, "lags " + x.getFullPathName().toStdString() + " "
                                                                   + store.getFullPathName().toStdString() + " "
                                                                   + std::to_string(length))))
            lags.push_back((int)v);
        dir.deleteRecursively();
        EXPECT_EQ((int)lags.size(), blocks);
        return lags;
    }

    // Each listed row holds its path at the one latency of the loop.
    void expectRows(const std::vector<int>& lags, const std::vector<std::tuple<int, int, int>>& rows)
    {
        ASSERT_FALSE(rows.empty());
        const int speakers = mezState.num_spks;
        int latency = INT_MIN;
        for (auto [position, speaker, mic] : rows) {
            const int output = currentProject.measurement.chmap_spk[speaker];
            const int got = lags.at((size_t)(position * speakers + speaker)) - roomDelay(output, mic);
            if (latency == INT_MIN)
                latency = got;
            EXPECT_NEAR(got, latency, 1) << "position " << position << " loudspeaker " << speaker;
        }
        EXPECT_GE(latency, 0);
    }

    // Library delays relative to the smallest, and gains against loudspeaker 0.
    void expectResults(int position, int mic)
    {
        const MeasurementSettings& m = currentProject.measurement;
        int minLib = INT_MAX, minRoom = INT_MAX;
        for (int j = 0; j < m.nchan_spk; ++j) {
            minLib = std::min(minLib, mezMeasurement.delay[position][j]);
            minRoom = std::min(minRoom, roomDelay(m.chmap_spk[j], mic));
        }
        for (int j = 0; j < m.nchan_spk; ++j) {
            EXPECT_NEAR(mezMeasurement.delay[position][j] - minLib, roomDelay(m.chmap_spk[j], mic) - minRoom, 1)
                << position << " " << j;
            const double want = 20.0 * std::log10(kSpeakerGain[m.chmap_spk[j]] / kSpeakerGain[m.chmap_spk[0]]);
            EXPECT_NEAR(20.0 * std::log10(mezMeasurement.gain[position][j]), want, 0.2) << position << " " << j;
        }
    }

    int restoredSwitches() const
    {
        return (currentMixer.apply_bm != 0 ? 1 : 0) | (currentMixer.apply_eq != 0 ? 2 : 0)
             | (currentMixer.apply_trim != 0 ? 4 : 0) | (currentMixer.apply_corvastic != 0 ? 8 : 0)
             | (currentMixer.apply_tc != 0 ? 16 : 0);
    }

    std::vector<bytes> modeWrites() const
    {
        std::vector<bytes> out;
        for (const bytes& b : writes())
            if (b.size() >= 2 && b[0] == 0x40 && b[1] == 4)
                out.push_back(b);
        return out;
    }

    std::unique_ptr<zeqtest::SimRoom> room;
};
} // namespace

TEST_F(MeasurementRunTest, ThreeLoudspeakersTwoPositionsGiveTheRoomsDelaysAndGains)
{
    configure({1, 4, 6}, 2);
    // A high pass in a device slot, above the device's range.
    currentMixer.eq[1][2] = {2, 22000.0f, 0.0f, 0.71f};
    expectPrompt(kContinue, 0);
    expectPrompt(kContinue, 1);
    dialogs.expectAlert("Measuring", kContinue); // "All measurements done."
    const uint32_t generation = measurementGeneration;
    measure();

    ASSERT_TRUE(delegate->hasMeasurement());
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(dialogs.requests().back().message, "All measurements done.");
    EXPECT_EQ(dialogs.requests()[0].message, "Get ready to measure microphone position: 1 (P1)");
    EXPECT_GT(measurementGeneration, generation);

    const int offCell = 0, passType = 5; // a high pass is device type 5
    const std::vector<bytes> perPosition = {modeWrite(4 + 2), modeWrite(6 + 2), modeWrite(1 + 2)};
    std::vector<bytes> expected = {switchesWrite(0), cellWrite(4, 2, 20000, 71, 0.0f, offCell), modeWrite(1 + 2)};
    for (int p = 0; p < 2; ++p)
        expected.insert(expected.end(), perPosition.begin(), perPosition.end());
    expected.push_back(modeWrite(0));
    expected.push_back(switchesWrite(restoredSwitches()));
    expected.push_back(cellWrite(4, 2, 20000, 71, 0.0f, passType));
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
    dialogs.expectAlert("Measuring", kContinue); // overwrite the measurement
    expectPrompt(kCancel, 0);
    measure();
    ASSERT_TRUE(delegate->hasMeasurement());
    EXPECT_EQ(measurementGeneration, before);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), measurementRecording));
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
    configure({2}, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        expectPrompt(kContinue, c.mic);
        dialogs.expectAlert("Attention", 1);
        measure();
        EXPECT_EQ(dialogs.requests().back().message, c.message);
        EXPECT_FALSE(delegate->hasMeasurement()) << "the partial measurement is discarded";
        EXPECT_EQ(modeWrites().back(), modeWrite(0));
    }
}

TEST_F(MeasurementRunTest, RepeatPreviousMeasuresTheEarlierPositionAgain)
{
    configure({5}, 2);
    expectPrompt(kContinue, 0);
    expectPrompt(kRepeat, 1); // position 1 again, with the microphone of the other position
    expectPrompt(kContinue, 0);
    dialogs.expectAlert("Measuring", kContinue);
    measure();
    ASSERT_TRUE(delegate->hasMeasurement());
    EXPECT_EQ(dialogs.pending(), 0);
    const std::vector<ScriptedDialogs::Request> asked = dialogs.requests();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[1].message, "Get ready to measure microphone position: 2 (P2)");
    EXPECT_EQ(asked[2].message, "Get ready to measure microphone position: 2 (P2)");
    ASSERT_EQ(asked[1].buttons.size(), 3u);
    EXPECT_EQ(asked[1].buttons[1].text, "Repeat Previous Measurement");
    // Position 1 now holds microphone 1's paths, position 2 microphone 0's.
    expectRows(storeLags(), {{0, 0, 1}, {1, 0, 0}});
    EXPECT_EQ(modeWrites().size(), 1u + 3u + 1u);
}

TEST_F(MeasurementRunTest, RoomModeFillsOnlyTheRoomsRows)
{
    configure({0, 1, 2, 3, 4, 5}, 1);
    MeasurementSettings& w = delegate->project.measurement;
    w.nrooms = 2;
    w.room = 0;
    w.rooms[0] = (1u << 2) | (1u << 5);
    w.rooms[1] = ~w.rooms[0] & 0x3F;
    expectPrompt(kContinue, 0);
    measure();
    ASSERT_TRUE(delegate->hasMeasurement());
    EXPECT_EQ(noiseContext.play_frames, 2 * mezState.buf_len);
    EXPECT_EQ(modeWrites(), (std::vector<bytes> {modeWrite(2 + 2), modeWrite(5 + 2), modeWrite(2 + 2), modeWrite(0)}));

    const std::vector<int> lags = storeLags();
    expectRows(lags, {{0, 2, 0}, {0, 5, 0}});
    const int length = mezState.buf_len;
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
        out = {(uint8_t)(rq[0] | 0x80), rq[1]};
        return true;
    });
    room->setLive(3); // where the device's routing was left
    dialogs.expectAlert(kCommError, kGoOffline);
    expectPrompt(kContinue, 0);
    measure();
    EXPECT_EQ(connectedDevice, nullptr);
    ASSERT_TRUE(delegate->hasMeasurement());
    EXPECT_TRUE(modeWrites().empty());
    EXPECT_EQ(dialogs.pending(), 0);
}
