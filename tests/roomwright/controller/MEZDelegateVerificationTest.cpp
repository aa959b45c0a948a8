// Test sweeps and verification measurements end to end: the controller online
// against the simulated device, PortAudio on the test JACK server with the
// simulated room as its sound card. The room follows the device's routing and
// applies its output processing, so a tuning can be verified. Truths: the
// room's numpy twin, its bells, and the simulator's request log.
#include "room_support.h"

#include "roomwright/controller/CurveShaping.h"
#include "roomwright/tuning/VerificationMeasurementDialog.h"
#include "support/OwnJackServer.h"

#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>

namespace
{
using namespace roomtest;

const char* const kTwin = "tests/peers/sim_room/sim_room_model.py";
constexpr int kBell = 5;    // the calibration library's "Bell"
constexpr int kMeasure = 1; // "Measure" in the verification box
// Level that testSweep hands back when it measured nothing: after a cancel, a lost sound server or
// with no device online. A real sweep reads below 0 dB here, so 100 cannot be mistaken for a
// result.
constexpr float kNothing_dB = 100.0f;

// Fixture for measurements against the simulated room. A verification test first calls
// measureRoom(), then queues the answer of the box with expectVerificationBox(), then runs
// verify(). The results are read afterwards from the delegate, through overview() or from the
// played buffer.
class VerificationTest : public RoomControllerTest
{
protected:
    // Loudspeakers on these outputs measured at one position (microphone 0),
    // with the mixer's processing switches off.
    void measureRoom(const std::vector<int>& outputs,
                     const std::function<void(MeasurementSettings&)>& tweak = {})
    {
        // The order matters: configure() sets up the project, the tweak then edits its measurement
        // settings, and the measurement that follows runs with both.
        configure(outputs, 1);
        if (tweak)
            tweak(delegate->project.measurement);
        // The switches are cleared in the live mixer and in the project's copy alike, so the
        // measurement runs without processing whichever of the two is read.
        for (MixerState* mixer : {&currentMixer, &delegate->project.mixer})
            mixer->apply_trim = mixer->apply_eq = mixer->apply_bm = mixer->apply_tc = 0;
        // Queued before the command is performed, because the box opens while the command runs.
        // Its callback puts the microphones at position 0 before the measuring goes on.
        dialogs.expectAlert("Measuring", kContinue, [this](const ScriptedDialogs::Request&) { room->setMicOffset(0); });
        delegate->perform(juce::ApplicationCommandTarget::InvocationInfo(CommandIDs::measure));
        ASSERT_TRUE(delegate->hasMeasurement());
        // The log starts anew here, so that modeWrites() and writes() later show just what the
        // step under test sent and nothing of this measurement.
        sim.clearLog();
    }

    // The verification box answered with these switches at position 0.
    void expectVerificationBox(bool gainDelay, bool eqs, bool bass, int answer = kMeasure)
    {
        // The callback runs while the box is open and sets the switches before the scripted button
        // is returned. It must be queued ahead of verify(), which opens the box.
        dialogs.expectAlert("Verification Measurement", answer,
                            [this, gainDelay, eqs, bass](const ScriptedDialogs::Request& r) {
                                ASSERT_NE(r.custom, nullptr);
                                // Tone Control is switched off explicitly, so the outcome does not
                                // depend on how the box presets its four switches.
                                const std::pair<const char*, bool> toggles[] = {
                                    {"Gains / Delays", gainDelay},
                                    {"Equalizer", eqs},
                                    {"Bass Management & Crossovers", bass},
                                    {"Tone Control", false}};
                                for (auto [name, on] : toggles) {
                                    // A missing child gives a null pointer, and the cast of a
                                    // child that is no toggle button gives null as well, so the
                                    // one assertion below covers both.
                                    auto* t = dynamic_cast<juce::ToggleButton*>(findChild(*r.custom, name));
                                    ASSERT_NE(t, nullptr) << name;
                                    t->setToggleState(on, juce::dontSendNotification);
                                }
                                room->setMicOffset(0);
                            });
    }

    // Searches the direct children only, by component name, and returns the first match or null. A
    // switch nested deeper in the box would not be found.
    static juce::Component* findChild(juce::Component& parent, const juce::String& name)
    {
        for (juce::Component* c : parent.getChildren())
            if (c->getName() == name)
                return c;
        return nullptr;
    }

    bool verify() { return delegate->testMeasurement(); }

    // The verification overview: per curve, its levels at the band centres (kHz).
    std::vector<std::vector<std::pair<float, float>>> overview()
    {
        // These are out-parameters. The delegate fills the pointers with arrays of its own, so the
        // values are copied into vectors before the function returns.
        const float* axis = nullptr;
        const float* second = nullptr;
        const float* curves[MEZDelegate::kMaxOverviewCurves] {};
        const char* names[MEZDelegate::kMaxOverviewCurves] {};
        const int* points = nullptr;
        const int* kinds = nullptr;
        int count = 0;
        float maxDb = 0;
        // The overview shown before puts the library's band grid on the display's smoothing.
        delegate->showVerification = false;
        // Forces the first call to compute the ordinary overview afresh. The second call then asks
        // for the verification curves with the library already on the display's grid, the
        // situation a user is in after switching views.
        delegate->recomputeOverview = true;
        delegate->getOverviewCurves(axis, second, curves, count, points, kinds, names, maxDb);
        delegate->showVerification = true;
        delegate->getOverviewCurves(axis, second, curves, count, points, kinds, names, maxDb);
        std::vector<std::vector<std::pair<float, float>>> out((size_t)count);
        // One axis serves all curves: band b of every curve is paired with axis[b], in kHz, and
        // points[c] says how many bands curve c has.
        for (int c = 0; c < count; ++c)
            for (int b = 0; b < points[c]; ++b)
                out[(size_t)c].emplace_back(axis[b], curves[c][b]);
        return out;
    }

    // The room's twin's microphone signal on port 0 for the played buffer,
    // with loudspeaker `live` sounding.
    std::vector<float> twin(const std::vector<float>& played, int live)
    {
        // createTempFile() only picks an unused name and creates nothing, so the directory has to
        // be made under that name before files can go into it.
        const juce::File dir = juce::File::createTempFile("twin");
        dir.createDirectory();
        const juce::File desc = dir.getChildFile("room"), feeds = dir.getChildFile("feeds"),
                         mics = dir.getChildFile("mics");
        // Swaps the sounding loudspeaker in the room's description: with live = 2, a line "live 0"
        // or "live -1" becomes "live 2". The pattern needs a line break on both sides, and a text
        // without such a line passes through unchanged.
        const std::string text
            = std::regex_replace(room->describe(), std::regex("\nlive -?[0-9]+\n"), "\nlive " + std::to_string(live) + "\n");
        desc.replaceWithText(text);
        // The samples go over as raw 32-bit floats without a header, and the microphone signals
        // come back the same way.
        feeds.replaceWithData(played.data(), played.size() * sizeof(float));
        runPythonOracle(kTwin, desc.getFullPathName().toStdString() + " " + feeds.getFullPathName().toStdString()
                                   + " 1 " + mics.getFullPathName().toStdString());
        juce::MemoryBlock block;
        mics.loadFileAsData(block);
        // The results are in memory by now, so the directory with the three exchange files can go.
        dir.deleteRecursively();
        const float* m = static_cast<const float*>(block.getData());
        const size_t ports = (size_t)kRoomMics;
        std::vector<float> port0;
        // The microphone signals are interleaved, one float per port, and the first of each frame
        // is port 0. An incomplete frame at the end is dropped: with 4 ports and 10 floats, frames
        // at 0 and 4 are read and the last two floats ignored.
        for (size_t f = 0; f + ports <= block.getSize() / sizeof(float); f += ports)
            port0.push_back(m[f]);
        return port0;
    }

    std::vector<float> played() const
    {
        // Copies the engine's play buffer, frames times output channels, so the samples can be
        // examined whatever the engine does with its buffer next. One factor is widened before the
        // product, which could otherwise overflow an int.
        return std::vector<float>(noiseContext.play_buffer,
                                  noiseContext.play_buffer + (size_t)noiseContext.play_frames * noiseContext.output_channels);
    }

    // Slot of loudspeaker c holding a Bell.
    int bellSlot(int c) const
    {
        // The first matching slot wins, and -1 means the loudspeaker has no such filter. Callers
        // must check for -1 before using the result as a slot index.
        for (int s = 0; s < kMixerEqSlots; ++s)
            if (currentMixer.eq[c][s].type == kBell)
                return s;
        return -1;
    }
};

// A test sweep (-1) or a microphone calibration (a microphone's index), and
// what its box says was stopped when its sound server goes.
struct LostRun
{
    int microphone;
    const char* stopped;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LostRun. Failure messages then name what was stopped instead of dumping the bytes of the struct.
void PrintTo(const LostRun& run, std::ostream* os)
{
    *os << run.stopped;
}

// The room and the engine on a JACK server of the test's own, which the test
// can take away.
class OwnServerVerificationTest : public VerificationTest, public ::testing::WithParamInterface<LostRun>
{
protected:
    // The server must be up before SetUp() of the base class runs. A fatal assertion cannot be
    // used in a constructor, so the outcome is kept and asserted in SetUp().
    OwnServerVerificationTest() { serverStarted = server.start((int)kFs); }
    void SetUp() override
    {
        ASSERT_TRUE(serverStarted) << "the test's own JACK server did not start";
        VerificationTest::SetUp();
    }

    // The process id in the name keeps test processes that run side by side from sharing a server,
    // as killing it would then disturb another test.
    zeqtest::OwnJackServer server { "zeq-test-gone-" + std::to_string(getpid()) };
    bool serverStarted = false;
};

// Largest magnitude of the samples, and 0 for an empty vector.
float peakOf(const std::vector<float>& v)
{
    float p = 0.0f;
    for (float x : v)
        p = std::max(p, std::fabs(x));
    return p;
}

// The measured level must match the peak of what the twin computes from the very samples the
// engine played. The log is checked too: the switches go off first and are restored last, with the
// loudspeaker's measurement mode in between.
TEST_F(VerificationTest, TestSweepLevelIsThePeakOfTheRoomsTwin)
{
    configure({0, 1, 2, 5}, 1);
    MeasurementSettings& w = delegate->project.measurement;
    // This is an index into the configured outputs. Index 2 is output 2 here, which the device is
    // told as mode 2 + 2 = 4, and mode 0 ends the measurement.
    w.spk_test_sweep = 2;
    w.wait_test_sweep = 0.2f;
    delegate->setMeasurementSettings(w);
    for (MixerState* mixer : {&currentMixer, &delegate->project.mixer})
        mixer->apply_trim = mixer->apply_eq = mixer->apply_bm = mixer->apply_tc = 0;
    room->setMicOffset(0);
    sim.clearLog();

    const float level = delegate->testSweep(-1);
    ASSERT_LT(level, 0.0f);
    EXPECT_EQ(tasks.runs().back().title, "Test Sweep...");
    EXPECT_EQ(modeWrites(), (std::vector<bytes> {modeWrite(2 + 2), modeWrite(0)}));
    EXPECT_EQ(writes().front(), switchesWrite(0));
    EXPECT_EQ(writes().back(), switchesWrite(restoredSwitches()));

    const std::vector<float> sweep = played();
    // The sweep is played without its pad, so that many frames are missing from the buffer length.
    // A pad of 0.1 s at 48 kHz, for example, would take off 4800 frames.
    const int expectedFrames = mezState.buf_len - (int)std::lround(w.sweep_pad_s * w.sfreq_Hz);
    ASSERT_EQ((int)sweep.size(), expectedFrames);
    // The peak is converted to decibels by 20 log10, so a peak of 0.5 would read about -6.02 dB.
    // The engine and the twin may differ by 0.2 dB.
    const float want = 20.0f * std::log10(peakOf(twin(sweep, 2)));
    EXPECT_NEAR(level, want, 0.2f);

    // A microphone calibration plays silence: only the room's noise is heard.
    const float quiet = delegate->testSweep(1);
    EXPECT_EQ(tasks.runs().back().title, "Microphone Calibration...");
    EXPECT_EQ(peakOf(played()), 0.0f);
    // The noise amplitude bounds the level from above, with 0.1 dB to spare. The lower bound rules
    // out a recording of pure zeros, whose logarithm would be minus infinity.
    EXPECT_LE(quiet, 20.0f * std::log10((float)room->noiseAmplitude()) + 0.1f);
    EXPECT_GT(quiet, -200.0f);
}

TEST_F(VerificationTest, CancelledTestSweepReturnsNothingAndRestoresTheDevice)
{
    // Loudspeaker 1 sits on output 3, hence the mode write of 3 + 2 = 5 expected below.
    configure({0, 3}, 1);
    MeasurementSettings& w = delegate->project.measurement;
    w.spk_test_sweep = 1;
    w.wait_test_sweep = 0.5f;
    delegate->setMeasurementSettings(w);
    sim.clearLog();
    // The runner reports a cancel after five polls of the task. The sweep must then return the
    // value for nothing measured and still take the device out of measurement mode and put its
    // switches back.
    tasks.cancelAfterPolls(5);
    EXPECT_EQ(delegate->testSweep(-1), kNothing_dB);
    EXPECT_EQ(modeWrites(), (std::vector<bytes> {modeWrite(3 + 2), modeWrite(0)}));
    EXPECT_EQ(writes().back(), switchesWrite(restoredSwitches()));
    EXPECT_EQ(sim.device().measurement_mode, 0);
}

// testSweep() blocks this thread, so a second one kills the server meanwhile. The sweep has to
// notice by itself, show one box and lead the device back to mode 0, which does not depend on the
// sound server.
TEST_P(OwnServerVerificationTest, ATestSweepWhoseServerDiesStopsWithABoxAndRestoresTheDevice)
{
    const LostRun run = GetParam();
    configure({0, 3}, 1);
    MeasurementSettings& w = delegate->project.measurement;
    w.spk_test_sweep = 1;
    w.wait_test_sweep = 3.0f; // the server dies in the pre-roll
    delegate->setMeasurementSettings(w);
    sim.clearLog();
    dialogs.expectAlert("ERROR!", 1);
    // The server dies once the stream runs (its task has begun), however
    // long the start took.
    const size_t tasksBefore = tasks.runs().size();
    std::thread death([this, tasksBefore] {
        // The deadline keeps the helper thread from waiting forever when no task begins. After 60
        // seconds the server is killed all the same, so the join below can finish.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (tasks.runs().size() == tasksBefore && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        server.end(SIGKILL);
    });
    const float level = delegate->testSweep(run.microphone);
    // Joined before any assertion: a fatal one returns from the test, and destroying a thread that
    // is still joinable would terminate the whole program.
    death.join();
    EXPECT_EQ(level, kNothing_dB);
    // Fatal, because the next check reads the last box, which says something about this run only
    // if the expected box really came.
    ASSERT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(dialogs.last().message, juce::String("The audio device went away: the ") + run.stopped
                                          + " was stopped.\n\n"
                                            "Choose the audio devices again once the sound server runs.");
    EXPECT_EQ(modeWrites(), (std::vector<bytes> {modeWrite(3 + 2), modeWrite(0)}));
    EXPECT_EQ(sim.device().measurement_mode, 0);
}

// Test names may hold only letters, digits and underscores. The texts of the parameters contain
// spaces, so the last argument maps them to names of their own.
INSTANTIATE_TEST_SUITE_P(SweepAndCalibration, OwnServerVerificationTest,
                         ::testing::Values(LostRun {-1, "test sweep"}, LostRun {0, "microphone calibration"}),
                         [](const ::testing::TestParamInfo<LostRun>& info) {
                             return info.param.microphone < 0 ? std::string("test_sweep")
                                                              : std::string("microphone_calibration");
                         });

TEST_F(VerificationTest, OfflineBothOnlyShowTheAlert)
{
    // A measurement is made while still online, so that the alerts below come from the missing
    // device and not from a missing measurement.
    measureRoom({1});
    closeConnectedDevice();
    sim.clearLog();
    dialogs.expectAlert("Alert", 1);
    EXPECT_EQ(delegate->testSweep(-1), kNothing_dB);
    dialogs.expectAlert("Alert", 1);
    EXPECT_FALSE(verify());
    EXPECT_EQ(dialogs.pending(), 0);
    // The first 30 characters end with the space after "restart"; the rest of the message is left
    // open.
    EXPECT_EQ(dialogs.requests().back().message.substring(0, 30), "To make measurements, restart ");
    // Neither call may have sent the device a single request.
    EXPECT_TRUE(requests().empty());
}

// The room lifts 1 kHz by 6 dB and the tuning lowers it by 6 dB. With the equalisers on, the two
// cancel and the curve is flat; with them off, the room's own 6 dB must show.
TEST_F(VerificationTest, TunedBellsVerifyFlatAndShowTheRoomWithoutEqualisers)
{
    measureRoom({1, 4});
    // The tuning: a -6 dB, Q 2 Bell at 1 kHz on every loudspeaker against the room's +6 dB.
    for (int c = 0; c < 2; ++c) {
        delegate->addEQ(c, kBell, 1.0f);
        const int s = bellSlot(c);
        ASSERT_GE(s, 0);
        delegate->setEQFreqGain(c, 1000.0f, -6.0f, s, true);
        delegate->setEQQ(c, 2.0f, s, true);
    }
    ASSERT_NE(connectedDevice, nullptr);
    // The window deliberately has fractional ends, 0.4 and 500.7 ms. The number of time points
    // expected below is still the round 1000.
    currentProject.timedomain.ir_start_ms = 0.4f;
    currentProject.timedomain.ir_stop_ms = 500.7f;

    struct Case
    {
        bool eqs;
        float bell_dB; // level at 1 kHz above the level an octave and a half away
    };
    for (const Case& c : {Case {true, 0.0f}, Case {false, 6.0f}}) {
        SCOPED_TRACE(c.eqs ? "equalisers on" : "equalisers off");
        sim.clearLog();
        expectVerificationBox(false, c.eqs, false);
        ASSERT_TRUE(verify());
        EXPECT_EQ(currentMixer.apply_eq, c.eqs ? 1 : 0);
        // Outputs 1 and 4 are selected in turn, then output 1 once more, and mode 0 ends the run:
        // the values are 3, 6, 3, 0.
        EXPECT_EQ(modeWrites(), (std::vector<bytes> {modeWrite(1 + 2), modeWrite(4 + 2), modeWrite(1 + 2), modeWrite(0)}));
        EXPECT_EQ(delegate->verificationChannelCount, 2);
        // 500 ms at 48 kHz: 24000 samples, kept one in 24.
        EXPECT_EQ(delegate->verificationTimePoints, 1000);

        const auto curves = overview();
        ASSERT_EQ(curves.size(), 2u);
        for (const auto& curve : curves) {
            float at1k = 0, lo = 1e9f, hi = -1e9f, ref = 0;
            int refCount = 0;
            float best = 1e9f;
            for (auto [kHz, dB] : curve) {
                // |log2(kHz)| is the distance from 1 kHz in octaves, so 0.5 and 2 kHz both count
                // as 1. The band with the smallest distance supplies the level at 1 kHz, as the
                // grid need not hold that frequency exactly.
                if (std::fabs(std::log2(kHz)) < best) {
                    best = std::fabs(std::log2(kHz));
                    at1k = dB;
                }
                if (kHz >= 0.5f && kHz <= 2.0f) {
                    lo = std::min(lo, dB);
                    hi = std::max(hi, dB);
                }
                // The reference is the mean of the bands near 0.33 and 3 kHz, about 1.6 octaves to
                // either side, where little of the bell is left. Comparing against it makes the
                // absolute level of the curve irrelevant.
                if ((kHz > 0.3f && kHz < 0.36f) || (kHz > 2.8f && kHz < 3.3f)) {
                    ref += dB;
                    ++refCount;
                }
            }
            // Without a band in the reference ranges the mean below would divide by zero.
            ASSERT_GT(refCount, 0);
            ref /= (float)refCount;
            // Flatness from 0.5 to 2 kHz is demanded only with the equalisers on; with them off,
            // just the height at 1 kHz is checked, 5 to 7 dB.
            if (c.eqs) {
                EXPECT_LE(hi - ref, 1.5f);
                EXPECT_GE(lo - ref, -1.5f);
            }
            EXPECT_NEAR(at1k - ref, c.bell_dB, 1.0f);
        }
    }
}

TEST_F(VerificationTest, BassManagementSilencesSubwoofersAndCopyTargets)
{
    // Loudspeaker 2 is a subwoofer, loudspeaker 1 copies loudspeaker 0.
    measureRoom({0, 1, 2}, [](MeasurementSettings& w) {
        w.subs = 1u << 2;
        w.ch_cp[0] = (1u << 0) | (1u << 1);
        w.ch_cp_src[0] = 0;
    });
    // Makes sure the tweak has reached the live project; otherwise no loudspeaker would count as a
    // subwoofer and the silence below would be expected in vain.
    ASSERT_EQ(currentProject.measurement.subs, 1u << 2);
    currentProject.display.smoothing = 5;

    for (bool bass : {true, false}) {
        SCOPED_TRACE(bass ? "bass management on" : "off");
        expectVerificationBox(false, false, bass);
        ASSERT_TRUE(verify());
        // The buffer holds one block of buf_len samples for each of the three loudspeakers, in
        // order. A silenced loudspeaker keeps its block, filled with zeros, so the total length is
        // the same with bass management on and off.
        const std::vector<float> buffer = played();
        const size_t length = (size_t)mezState.buf_len;
        ASSERT_EQ(buffer.size(), 3 * length);
        for (int j = 0; j < 3; ++j) {
            const float p = peakOf(std::vector<float>(buffer.begin() + (long)(j * length),
                                                      buffer.begin() + (long)((j + 1) * length)));
            // With bass management on, just block 0 sounds: block 1 belongs to the copy and block
            // 2 to the subwoofer. Exact zero is expected, not merely a low level.
            if (bass && j > 0)
                EXPECT_EQ(p, 0.0f) << "block " << j;
            else
                EXPECT_GT(p, 0.01f) << "block " << j;
        }
        EXPECT_EQ(delegate->verificationBassManaged, bass);
    }

    // Smoothing 5 is the grid of width 100 and resolution 200.
    mez_state grid = mezState;
    ASSERT_EQ(mez_updateoctavesmoothing(&grid, 100.0f, 200.0f, currentProject.display.f_min_Hz,
                                        currentProject.display.f_max_Hz),
              0);
    EXPECT_EQ(delegate->verificationPoints[0], grid.num_bands);
    // Shows that the check above means something: the library's live grid has another number of
    // bands, so the matching count can only come from the display's smoothing.
    EXPECT_NE(grid.num_bands, mezState.num_bands);
}

TEST_F(VerificationTest, VerificationCurvesKeepTheBandsTheyWereMeasuredOn)
{
    measureRoom({0, 3});
    currentProject.display.smoothing = 1; // "1/3 Oct": width 3, 12 bands per octave
    expectVerificationBox(false, false, false);
    ASSERT_TRUE(verify());
    // The grid of that smoothing, as the library builds it.
    mez_state grid = mezState;
    ASSERT_EQ(mez_updateoctavesmoothing(&grid, 3.0f, 12.0f, currentProject.display.f_min_Hz,
                                        currentProject.display.f_max_Hz),
              0);
    // Taken from a copy of the library's state and kept in a vector, in Hz, so that moving the
    // live grid below cannot change the truth.
    const std::vector<float> measuredOn(grid.band_freq, grid.band_freq + grid.num_bands);

    // A view with another smoothing moves the library to its own grid.
    currentProject.display.smoothing = 5;
    // Forces the detail view to be rebuilt, which is what moves the library to the grid of the new
    // smoothing.
    delegate->recomputeDetail = true;
    const float* axis = nullptr;
    const float* curves[MEZDelegate::kMaxDetailCurves] {};
    const char* names[MEZDelegate::kMaxDetailCurves] {};
    const int* points = nullptr;
    const int* kinds = nullptr;
    int count = 0;
    float rangeDb = 0, maxDb = 0;
    delegate->getDetailCurves(axis, curves, count, points, kinds, names, rangeDb, maxDb);
    // A precondition of the test: had the live grid not moved, the curves would match their old
    // bands trivially.
    ASSERT_NE(mezState.num_bands, grid.num_bands);

    delegate->showVerification = true;
    const float* second = nullptr;
    delegate->getOverviewCurves(axis, second, curves, count, points, kinds, names, maxDb);
    ASSERT_EQ(count, 2);
    for (int c = 0; c < count; ++c) {
        ASSERT_EQ(points[c], (int)measuredOn.size());
        // The axis is in kHz and the library's bands in Hz, hence the factor of 0.001. The count
        // was asserted just before, so the index stays inside the vector.
        for (int b = 0; b < points[c]; ++b)
            ASSERT_FLOAT_EQ(axis[b], measuredOn[(size_t)b] * 0.001f) << "curve " << c << " band " << b;
    }
}

TEST_F(VerificationTest, NoPositionOrCancelMeasuresNothingAndLeavesMeasurementMode)
{
    measureRoom({2});
    struct Case
    {
        const char* what;
        int answer;
        bool emptyFirstName;
    };
    // The only position unnamed: the box lists none and reports -1.
    for (const Case& c : {Case {"Cancel", 0, false}, Case {"no position", kMeasure, true}}) {
        SCOPED_TRACE(c.what);
        if (c.emptyFirstName)
            for (MeasurementSettings* m : {&currentProject.measurement, &delegate->project.measurement})
                m->names_mic[0][0] = 0;
        sim.clearLog();
        // 99 is neither of the expected answers, so a callback that never ran is noticed.
        int reported = 99;
        dialogs.expectAlert("Verification Measurement", c.answer, [&](const ScriptedDialogs::Request& r) {
            // "Measure" without a key, "Cancel" on Escape.
            ASSERT_EQ(r.buttons.size(), 2u);
            EXPECT_TRUE(r.buttons[0].text == "Measure" && !r.buttons[0].key.isValid());
            EXPECT_EQ(r.buttons[1].key, juce::KeyPress(juce::KeyPress::escapeKey));
            VerificationMeasurementOptions options;
            reported = static_cast<VerificationMeasurementDialog*>(r.custom)->getOptions(options);
        });
        EXPECT_FALSE(verify());
        // The box reports its selected position whichever button is pressed, so Cancel still gives
        // 0. That verify() fails there is due to the button, not to the position.
        EXPECT_EQ(reported, c.emptyFirstName ? -1 : 0);
        // Leaving measurement mode is the single write, even though no loudspeaker was ever
        // selected.
        EXPECT_EQ(writes(), (std::vector<bytes> {modeWrite(0)}));
        EXPECT_EQ(delegate->verificationChannelCount, 0);
    }
}

TEST_F(VerificationTest, FailingEngineSetUpShowsTheErrorAndReturnsFalse)
{
    measureRoom({3});
    // While the box is open a stream of the same context starts: the engine
    // then refuses the verification's set-up.
    dialogs.expectAlert("Verification Measurement", kMeasure, [](const ScriptedDialogs::Request&) {
        // Static, so that the sample outlives this callback: the stream started here is still
        // running when the callback has returned.
        static float one = 0.0f;
        ASSERT_EQ(playrec_setup_playback_from_buffer(&noiseContext, &one, 1, 1, (float)kFs, 0.0f), 0);
        ASSERT_EQ(playrec_setup_recording(&noiseContext, 0, 1, 0, 0, (float)kFs), 0);
        playrec_set_callback(&noiseContext, nullptr);
        ASSERT_EQ(playrec_start(&noiseContext, 0, 0), 0);
    });
    dialogs.expectAlert("ERROR!", 1);
    EXPECT_FALSE(verify());
    // The stream belongs to the test, not to the verification, so the test has to stop it before
    // the fixture is torn down.
    playrec_stop(&noiseContext);
    EXPECT_EQ(dialogs.requests().back().message, "playrec_setup_playback_from_buffer()");
    // The set-up fails after output 3 has been selected, so the device must be brought back to
    // mode 0 on this path as well.
    EXPECT_EQ(modeWrites(), (std::vector<bytes> {modeWrite(3 + 2), modeWrite(0)}));
    EXPECT_EQ(delegate->verificationChannelCount, 0);
}
} // namespace
