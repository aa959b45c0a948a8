// The test-signal callback driven directly with a context of its own: levels,
// the pink slope, balance, files, fades (and a stop during one), channel
// offset, the headphone routing, stereo playback through the auralization
// renderer against a renderer of the test's own, blocks it cannot make, and
// that no call allocates.
#include "roomwright/controller/MEZDelegate.h"

#include "common/calib_signals.h"
#include "common/playrec.h"
#include "render/head_tracker.h"
#include "roomwright/audio/AudioState.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "support/FatalExitTrap.h"
#include "support/PythonOracle.h"
#include "support/alloc_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;

// Calls the stream callback on the test's own thread. The callback takes its input from globals:
// settings go in through publishNoiseStreamParams, while the fade and the file position are
// written directly between calls. SetUp therefore puts them back to known values before each test.
class NoiseCallback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initProjectState(currentProject, 16000);
        currentMixer.gain_dB = 0.0f;
        NoiseSettings& noise = currentProject.noise;
        noise.make_mono = 0;
        noise.balance_dB = 0.0f;
        noise.reference = 0;
        for (int32_t& swap : noise.bin_LR_swap)
            swap = 0;
        mezState.fs = kRate;
        // A gain of 1 with no step means full level and no fade, so samples pass unscaled unless a
        // test starts a fade.
        noiseFade.step = 0.0f;
        noiseFade.gain = 1.0f;
        wavBuffer = nullptr;
        wavChannels = 0;
        playbackLength = 0;
        setMode(0, 1);
    }

    void TearDown() override
    {
        // The buffer belonged to a vector local to the test, which is gone by now; the pointer
        // must not survive into the next test.
        wavBuffer = nullptr;
        playbackLength = 0;
        // This runs after every test, also those that never created a convolver, so ov_rir_destroy
        // has to accept a zeroed one.
        for (AuralizationConvolver& c : auralizationConvolvers)
            ov_rir_destroy(&c.rir, &c.state, &c.work);
        auralizationConvolversReady = false;
    }

    // Starts from a fresh context, so input_channels is back at its default and a test that needs
    // input sets it afterwards. The settings are published before the stream is reset. The file
    // position survives: FilesWrapInsideOneCall sets 55 first and still starts there.
    void setMode(int mode, int channels, int offset = 0)
    {
        currentProject.noise.mode = mode;
        context = playrec_context {};
        context.output_channels = channels;
        context.first_output_channel = offset;
        publishNoiseStreamParams();
        MEZDelegate::resetNoiseStream();
    }

    // Publishes without a reset, and with it whatever else a test has just changed in
    // currentProject, such as the balance.
    void setType(int type)
    {
        currentProject.noise.type = type;
        publishNoiseStreamParams();
    }

    // One call of n frames into out (resized to fit); the callback's result.
    int run(std::vector<float>& out, int n, const float* input = nullptr)
    {
        // A frame holds the offset channels followed by the output channels. The 7.0 fill is a
        // value the signals here do not produce by intent, so a sample the callback leaves
        // unwritten is noticed.
        out.assign((size_t)n * (size_t)(context.output_channels + context.first_output_channel), 7.0f);
        return MEZDelegate::noiseStreamCallback(input, out.data(), (unsigned long)n, nullptr, 0, &context);
    }

    // Keeps a pointer, not a copy: the vector must outlive the calls and must not grow meanwhile.
    // Lengths count frames, so four stereo samples make a length of 2, and the loop spans the
    // whole file. Tests wanting another loop or start position set them after this.
    void loadFile(std::vector<float>& samples, int channels)
    {
        wavBuffer = samples.data();
        wavChannels = channels;
        playbackLength = (int32_t)(samples.size() / (size_t)channels);
        playbackPosition = 0;
        loopStart = 0;
        loopEnd = playbackLength.load();
    }

    playrec_context context {};
};

double rmsDb(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double)v * v;
    return 10.0 * std::log10(sum / (double)x.size());
}
} // namespace

TEST_F(NoiseCallback, WhiteNoiseIsMinusTwentyDbfsRms)
{
    setType(1);
    std::vector<float> all, block;
    // 400 blocks give 204 800 samples. For independent uniform samples the measured level then
    // scatters by about 0.01 dB, far inside the 0.2 dB allowed.
    for (int b = 0; b < 400; ++b) {
        run(block, 512);
        all.insert(all.end(), block.begin(), block.end());
    }
    EXPECT_NEAR(rmsDb(all), -20.0, 0.2); // (r / 32768 - 0.5) x sqrt(12) has unit RMS
}

TEST_F(NoiseCallback, PinkNoiseFallsThreeDbPerOctaveAsItsSections)
{
    setType(0);
    std::vector<float> all, block;
    // About a million samples, or 22 seconds at 48 kHz, to steady the estimate in the lowest
    // bands.
    for (int b = 0; b < 2048; ++b) {
        run(block, 512);
        all.insert(all.end(), block.begin(), block.end());
    }
    const std::string path = ::testing::TempDir() + "noise_callback_pink.f32";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(all.data(), sizeof(float), all.size(), f);
    // Closing flushes the buffered samples, so this has to come before the oracle opens the file.
    // The rate passed to it must agree with kRate.
    std::fclose(f);
    const std::vector<double> v =
        oracleNumbers(runPythonOracle("tests/roomwright/audio/noise_stream_oracle.py", path + " 48000"));
    std::remove(path.c_str());
    // Seven groups of three numbers and then the slope at index 21. The size is asserted because
    // the checks below index without a test of their own.
    ASSERT_EQ(v.size(), 7u * 3u + 1u);
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(v[3 * k]);
        EXPECT_NEAR(v[3 * k + 1], v[3 * k + 2], 0.5); // measured against sosfreqz
    }
    EXPECT_NEAR(v[21], -3.0, 0.3); // the sections' own slope per octave
}

TEST_F(NoiseCallback, BalanceIsEqualPowerBeyondPointTwoDb)
{
    std::vector<float> file(64, 0.5f);
    loadFile(file, 1);
    setMode(2, 2);
    struct Row
    {
        float balance_dB;
        float left, right; // gains; expected from r = 10^(b/10): sqrt(2/(r+1)), sqrt(2r/(r+1))
    } rows[] = {
        {0.2f, 1.0f, 1.0f},
        {-0.2f, 1.0f, 1.0f},
        {6.0f, 0.633656f, 1.264310f},
        {-6.0f, 1.264310f, 0.633656f},
    };
    // For 6 dB, r = 10^0.6 = 3.981, so the gains are sqrt(2 / 4.981) = 0.6337 and sqrt(7.962 /
    // 4.981) = 1.2643. A positive balance thus favours the right. The rows at exactly 0.2 dB pin
    // the edge where both gains are still 1.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.balance_dB);
        currentProject.noise.balance_dB = row.balance_dB;
        setType(13);
        std::vector<float> out;
        run(out, 16);
        EXPECT_NEAR(out[0], 0.5f * row.left, 1e-4f);
        EXPECT_NEAR(out[1], 0.5f * row.right, 1e-4f);
        // The two squared gains add up to 2 in every row, so the power stays at twice 0.5 squared:
        // for 6 dB, 0.3168^2 + 0.6322^2 = 0.5.
        EXPECT_NEAR(out[0] * out[0] + out[1] * out[1], 2.0f * 0.25f, 1e-4f); // power kept
    }
}

TEST_F(NoiseCallback, ChannelOffsetLeadsEachFrameWithSilence)
{
    std::vector<float> file = {0.1f, 0.3f, 0.5f, 0.7f}; // two stereo frames
    loadFile(file, 2);
    // One output channel behind an offset of two makes three samples a frame. The two file frames
    // repeat to fill four output frames, with averages 0.2 and 0.6.
    setMode(0, 1, 2);
    setType(13);
    std::vector<float> out;
    run(out, 4);
    const float expected[] = {0, 0, 0.2f, 0, 0, 0.6f, 0, 0, 0.2f, 0, 0, 0.6f}; // (l + r) / 2
    ASSERT_EQ(out.size(), 12u);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-6f) << i;
}

TEST_F(NoiseCallback, FadesReachTheirEndAndStay)
{
    // The file is a constant 1, so each output sample is the fade gain itself.
    std::vector<float> file(8, 1.0f);
    loadFile(file, 1);
    setType(13);

    noiseFade.step = -0.00002f;
    noiseFade.gain = 0.99998f;
    std::vector<float> out;
    int frames = 0, silentAt = -1;
    // 120 blocks are 61 440 frames, enough for the roughly 50 000 the fade takes; if silence never
    // comes, silentAt stays -1 and the first check fails.
    for (int b = 0; b < 120 && silentAt < 0; ++b) {
        run(out, 512);
        for (int i = 0; i < 512 && silentAt < 0; ++i)
            if (out[i] == 0.0f)
                silentAt = frames + i;
        frames += 512;
    }
    // 0.99998 / 0.00002 = 49 999 steps; single precision lands a little early.
    EXPECT_GT(silentAt, 49000);
    EXPECT_LE(silentAt, 50000);
    // Two more blocks with the step still negative: the gain must stop at zero, since going on
    // below it would bring the signal back inverted.
    run(out, 512);
    run(out, 512);
    EXPECT_EQ(noiseFade.gain.load(), 0.0f);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);

    noiseFade.step = 0.00002f;
    noiseFade.gain = 0.00002f;
    // 110 blocks are 56 320 frames, more than the 49 999 steps up to full level, so the gain must
    // also be held at exactly 1 for the rest.
    for (int b = 0; b < 110; ++b)
        run(out, 512);
    EXPECT_EQ(noiseFade.gain.load(), 1.0f);
    EXPECT_EQ(out.back(), 1.0f);
}

// A stop while the stream plays at some gain, a fade-in under way or at full
// level: the fade-out goes down from that gain, never up, to silence.
TEST_F(NoiseCallback, AFadeOutStartsFromTheGainPlaying)
{
    std::vector<float> file(8, 1.0f);
    loadFile(file, 1);
    setType(13);
    for (const float playing : {0.3f, 1.0f}) {
        SCOPED_TRACE(playing);
        // The first case has a fade-in under way at 0.3, the second sits at full level with no
        // step.
        noiseFade.step = playing < 1.0f ? 0.00002f : 0.0f;
        noiseFade.gain = playing;
        std::atomic<bool> faded {false};
        // The stop waits for the fade to finish, and the fade advances only while the callback
        // runs. It therefore needs a thread of its own, with this one playing the sound card.
        std::thread stop([&] {
            fadeOutAndWait(noiseFade);
            faded = true;
        });
        // The stop takes its step before the next block.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<float> out;
        float loudest = 0.0f;
        // From full level the fade takes about 98 blocks of 512 frames, so 2000 leaves ample room
        // for slow scheduling.
        for (int b = 0; b < 2000 && !faded; ++b) {
            run(out, 512);
            loudest = std::max(loudest, *std::max_element(out.begin(), out.end()));
            // Gives the stopping thread time to see the gain at zero and return before many more
            // blocks go by.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        stop.join();
        EXPECT_TRUE(faded);
        // At most one block's rise where the stop came late.
        EXPECT_LE(loudest, playing + 512 * 0.00002f);
        EXPECT_EQ(noiseFade.gain.load(), 0.0f);
        EXPECT_EQ(out.back(), 0.0f);
    }
}

TEST_F(NoiseCallback, FilesWrapInsideOneCall)
{
    // Frame i holds i (mono) or (i, 1000 + i) (stereo); loop 10..59 of 100 frames.
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        std::vector<float> file;
        for (int i = 0; i < 100; ++i) {
            file.push_back((float)i);
            if (channels == 2)
                file.push_back(1000.0f + (float)i);
        }
        loadFile(file, channels);
        // Set after loadFile, which would otherwise put the loop back to the whole file. The end
        // is exclusive: frame 59 is the last one played.
        loopStart = 10;
        loopEnd = 60;
        playbackPosition = 55;
        setMode(2, 2);
        setType(13);
        std::vector<float> out;
        run(out, 512);
        for (int k = 0; k < 512; ++k) {
            // Starting at 55, k = 0 gives 10 + 45 = 55, k = 4 gives 59 and k = 5 wraps to 10. The
            // values are whole numbers that float holds exactly, so the comparison can be exact.
            const float frame = (float)(10 + (45 + k) % 50);
            ASSERT_EQ(out[2 * k], frame) << k;
            ASSERT_EQ(out[2 * k + 1], channels == 2 ? 1000.0f + frame : frame) << k;
        }
        // The position is left at the next frame due: (45 + 512) % 50 = 7, so 17.
        EXPECT_EQ(playbackPosition.load(), 10 + (45 + 512) % 50);
    }
}

TEST_F(NoiseCallback, AboveTwentyIsSilenceThroughFadeAndOffset)
{
    setMode(0, 1, 2);
    setType(21);
    noiseFade.step = -0.00002f;
    noiseFade.gain = 0.5f;
    std::vector<float> out;
    run(out, 512);
    for (float v : out)
        EXPECT_EQ(v, 0.0f); // offset channels written too, over the 7.0 fill
    // The fade moves on although nothing is heard: 512 steps take the gain from 0.5 to 0.48976.
    EXPECT_NEAR(noiseFade.gain.load(), 0.5f - 512 * 0.00002f, 1e-5f);
}

TEST_F(NoiseCallback, ABlockItCannotMakeIsSilentAndEndsTheStreamWithoutExiting)
{
    struct Row
    {
        const char* what;
        int mode, channels, offset, type;
        float rate;
        int fault, code;
    } rows[] = {
        {"one loudspeaker on two channels", 0, 2, 1, 1, kRate, FaultChannels, 2},
        {"pink noise at a rate without its filters", 0, 1, 0, 0, 22050.0f, FaultGenerator, -3},
        {"a pulse at a rate without its filters", 2, 2, 0, 8, 32000.0f, FaultGenerator, -3},
    };
    FatalExitTrap trap; // an exit would throw out of the test
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        int code = 0;
        // Takes and drops any fault left from before, so the one read below comes from this row's
        // call.
        takeNoiseStreamFault(code);
        // The rate goes in before setMode, whose publish and reset then already see it.
        mezState.fs = r.rate;
        setMode(r.mode, r.channels, r.offset);
        setType(r.type);
        std::vector<float> out;
        // paAbort is PortAudio's result for ending a stream at once, so the callback can give up
        // without leaving the process.
        EXPECT_EQ(run(out, 512), paAbort);
        for (float v : out)
            ASSERT_EQ(v, 0.0f); // the offset channels too, over the 7.0 fill
        EXPECT_EQ(takeNoiseStreamFault(code), r.fault);
        EXPECT_EQ(code, r.code);
        EXPECT_EQ(takeNoiseStreamFault(code), NoFault); // taken once
    }
    // The next stream, with what it can make, runs on.
    mezState.fs = kRate;
    setMode(0, 1);
    setType(1);
    std::vector<float> out;
    EXPECT_EQ(run(out, 512), 0);
    int code = 0;
    EXPECT_EQ(takeNoiseStreamFault(code), NoFault);
}

// Stereo playback through the auralization renderer: two loudspeakers at
// +-30 degrees, each fed by one channel at its own gain, one binaural
// subwoofer on the third channel. A renderer of the test's own, set up from
// the same configuration and fed as the routing says, must give the same
// samples, also once "Rotation" turns the head.
TEST_F(NoiseCallback, StereoPlaybackRendersThePairThroughTheAuralizationRenderer)
{
    // The callback must be called with this many frames, the block size both renderers are created
    // with.
    constexpr int kBlock = 2048;
    constexpr int kSources = 2;
    OvHrtfConfig& config = auralizationRendererConfig;
    ov_hrtf_default_config(&config);
    config.sample_rate = kRate;
    config.block_size = kBlock;
    config.num_sources = kSources;
    config.azimuth[0] = 30.0f;
    config.azimuth[1] = -30.0f;
    config.flags = OV_HRTF_SUB1 | OV_HRTF_SUB_COMPRESSOR | OV_HRTF_SUB_LIMITER;
    ASSERT_EQ(ov_hrtf_create(&auralizationRenderer, &auralizationRendererState, &config), 0);
    // Zeroed with calloc because the test gives these buffers back with free at its end; the
    // fixture's TearDown does not touch them.
    renderScratch = static_cast<float*>(std::calloc(4 * kBlock, sizeof(float)));
    for (int i = 0; i < kSources; ++i)
        renderSpeakerBuffers[i] = static_cast<float*>(std::calloc(kBlock, sizeof(float)));
    // Raised once the renderer and its buffers exist, and lowered again below before the renderer
    // is destroyed, so the callback never finds the flag set without them.
    binauralRendererReady = true;
    publishAuralizationConfig();

    // The renderer keeps state from block to block, so the reference has a state of its own and
    // must be fed the same blocks in the same order.
    OvHrtf own {};
    OvHrtfState ownState {};
    ASSERT_EQ(ov_hrtf_create(&own, &ownState, &config), 0);

    std::vector<float> file;
    for (int i = 0; i < 4 * kBlock; ++i) {
        file.push_back(0.3f * std::sin(0.013f * (float)i));
        file.push_back(0.2f * std::sin(0.0021f * (float)i + 1.0f));
    }
    loadFile(file, 2);
    currentMixer.gain_dB = -3.0f;
    // Bit i of a mask sends that channel to loudspeaker i: the left to the first, the right to the
    // second. Distinct speaker gains make a swap audible in the samples.
    currentMixer.spk_L = 0b01;
    currentMixer.spk_R = 0b10;
    currentMixer.spk_gain[0] = 0.0f;
    currentMixer.spk_gain[1] = -6.0f;
    currentProject.noise.save_binaural = 1;
    currentProject.noise.rotation = 0;
    currentProject.noise.tracking = 0;
    // Three outputs: the two ears and the one subwoofer that OV_HRTF_SUB1 asks for.
    setMode(2, 3);
    setType(13);

    // The mixer gain applies to both channels and the speaker gain on top: -3 dB is 0.708, and the
    // second loudspeaker gets 0.708 * 0.501 = 0.355.
    const float g = std::pow(10.0f, -3.0f / 20.0f), g1 = std::pow(10.0f, -6.0f / 20.0f);
    std::vector<float> left(kBlock), right(kBlock), ears[4];
    for (auto& e : ears)
        e.assign(kBlock, 0.0f);
    float peak = 0.0f;
    for (int b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        // The turn comes between blocks, after two rendered straight ahead, so both renderers
        // change at the same frame with the same history behind them.
        if (b == 2) {
            // "Rotation" with the head turned right by 90 degrees: the sources
            // move left by as much.
            storeHeadOrientation({90.0f, 0.0f, 0.0f});
            currentProject.noise.rotation = 1;
            publishNoiseStreamParams();
            // A copy, so the global configuration keeps its angles of 30 and -30 and the callback
            // has to work out the turned ones, 120 and 60, itself.
            OvHrtfConfig turned = config;
            turned.azimuth[0] = 120.0f;
            turned.azimuth[1] = 60.0f;
            ov_hrtf_set_geometry(&turned, &own);
        }
        std::vector<float> out((size_t)kBlock * 3, 7.0f);
        // The count brackets the callback alone, since the test allocates its own output just
        // above.
        const size_t before = alloc_count();
        ASSERT_EQ(MEZDelegate::noiseStreamCallback(nullptr, out.data(), kBlock, nullptr, 0, &context), 0);
        EXPECT_EQ(alloc_count(), before);
        for (int k = 0; k < kBlock; ++k) {
            const int frame = (b * kBlock + k) % (4 * kBlock);
            left[(size_t)k] = g * file[2 * (size_t)frame];
            right[(size_t)k] = g1 * (g * file[2 * (size_t)frame + 1]);
        }
        float* inputs[kSources] = {left.data(), right.data()};
        // Cleared so that an output the renderer leaves alone compares as silence, not as the
        // previous block.
        for (auto& e : ears)
            std::fill(e.begin(), e.end(), 0.0f);
        float* outputs[4] = {ears[0].data(), ears[1].data(), ears[2].data(), ears[3].data()};
        ov_hrtf_process(&own, &ownState, inputs, outputs);
        for (int k = 0; k < kBlock; ++k)
            for (int c = 0; c < 3; ++c) {
                ASSERT_NEAR(out[3 * (size_t)k + (size_t)c], ears[c][(size_t)k], 1e-5f) << "frame " << k << " channel " << c;
                peak = std::max(peak, std::fabs(ears[c][(size_t)k]));
            }
    }
    // Without this, two silent renderers would agree and the test would pass.
    EXPECT_GT(peak, 0.05f);
    float meters[kAuralizationMeterValues];
    loadAuralizationMeters(meters);
    EXPECT_GT(meters[0], -60.0f); // the first subwoofer's peak moved off the floor

    ov_hrtf_destroy(&own, &ownState);
    binauralRendererReady = false;
    ov_hrtf_destroy(&auralizationRenderer, &auralizationRendererState);
    std::free(renderScratch);
    renderScratch = nullptr;
    for (int i = 0; i < kSources; ++i) {
        std::free(renderSpeakerBuffers[i]);
        renderSpeakerBuffers[i] = nullptr;
    }
}

TEST(HeadTurn, ASliderYawTurnsSourcesAsATrackerSetToItWould)
{
    // A yaw of the rotation controls turns the sources around the head the
    // way ht_set_orientation's tracker does: positive yaw moves them left.
    struct Row { float yaw, pitch, azimuth, elevation, wantAzimuth, wantElevation; } rows[] = {
        {90.0f, 0.0f, 30.0f, 0.0f, 120.0f, 0.0f},
        {-90.0f, 0.0f, 30.0f, 0.0f, -60.0f, 0.0f},
        {180.0f, 0.0f, 30.0f, 0.0f, -150.0f, 0.0f},
        {0.0f, 0.0f, -30.0f, 10.0f, -30.0f, 10.0f},
    };
    ImuConnectParams params;
    ImuTrackerSettings settings;
    ht_default_settings(&params, &settings);
    params.external = 1;
    ASSERT_EQ(ht_connect(&params, &settings), 0);
    // Turned azimuths wrap at 180 degrees: 30 + 180 = 210 comes out as -150. The last row has no
    // turn and must return its direction unchanged, elevation included.
    for (const Row& r : rows) {
        float az = 0.0f, el = 0.0f;
        ht_turn_directions(r.yaw, r.pitch, 0.0f, &r.azimuth, &r.elevation, 1, &az, &el);
        EXPECT_NEAR(az, r.wantAzimuth, 1e-3f) << r.yaw;
        EXPECT_NEAR(el, r.wantElevation, 1e-3f) << r.yaw;
        // The same turn again through the tracker: set, update, then rotate, checked against the
        // direct result and not only against the table.
        ht_set_orientation(r.yaw, r.pitch, 0.0f);
        ht_update();
        float trackedAz = 0.0f, trackedEl = 0.0f;
        ht_rotate_directions(&r.azimuth, &r.elevation, 1, &trackedAz, &trackedEl);
        EXPECT_NEAR(trackedAz, az, 1e-3f) << r.yaw;
        EXPECT_NEAR(trackedEl, el, 1e-3f) << r.yaw;
    }
    ht_close();
    serialHeadTracker = nullptr;
}

TEST_F(NoiseCallback, HeadphonePathRoutesThroughTheLiveFilters)
{
    constexpr int kBlock = 2048;
    constexpr int kLength = 64;
    // TearDown destroys these, also when an ASSERT leaves the test early.
    for (AuralizationConvolver& c : auralizationConvolvers)
        ASSERT_EQ(ov_rir_create(&c.rir, &c.state, &c.work, kBlock, kRate, kLength, 0.0f), 0);
    auralizationConvolversReady = true;

    std::vector<float> file;
    // The right channel is silent, so a filter fed by it must yield nothing. In the third row,
    // sound at either ear would mean the left input had reached the wrong filter.
    for (int i = 0; i < 4096; ++i) {
        file.push_back(std::sin(0.01f * (float)i));
        file.push_back(0.0f);
    }
    struct Row
    {
        const char* what;
        int filter;       // the one filter of set 1 that holds a unit impulse
        bool leftHears, rightHears; // the left input reaches that ear
    } rows[] = {
        {"left to left", 0, true, false},
        {"left to right", 1, false, true},
        {"right to left", 2, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::memset(liveFilters, 0, sizeof liveFilters);
        std::memset(auralizationFilters, 0, sizeof auralizationFilters);
        // The live filters glide towards the computed ones at each block. With the same impulse in
        // both sets, 0.8 * 1 + 0.2 * 1 stays 1 and the filter does not move during the test.
        liveFilters[row.filter][0] = auralizationFilters[row.filter][0] = 1.0f;
        loadFile(file, 2);
        playbackPosition = 0;
        loopStart = 0;
        loopEnd = 4096;
        setMode(1, 2);
        setType(13);
        std::vector<float> out;
        run(out, kBlock);
        double leftEnergy = 0.0, rightEnergy = 0.0, error = 0.0;
        for (int i = 0; i < kBlock; ++i) {
            leftEnergy += out[2 * i] * out[2 * i];
            rightEnergy += out[2 * i + 1] * out[2 * i + 1];
            const float heard = row.leftHears ? out[2 * i] : row.rightHears ? out[2 * i + 1] : 0.0f;
            // A unit impulse returns its input, so the ear must match the file sample for sample,
            // which also shows that the path adds no delay.
            if (row.leftHears || row.rightHears)
                error = std::max(error, (double)std::fabs(heard - file[2 * i]));
        }
        // Over one block the sine's energy is about 1000, so a threshold of 1 separates sound from
        // silence clearly.
        EXPECT_EQ(leftEnergy > 1.0, row.leftHears);
        EXPECT_EQ(rightEnergy > 1.0, row.rightHears);
        EXPECT_LT(error, 1e-4);
    }
}

// While the live filters glide towards the computed ones (a fifth of the way
// each block) and after they settle, both ears are the file's channels
// convolved with that block's live filters: left = L * f0 + R * f2,
// right = L * f1 + R * f3, summed directly in double precision.
TEST_F(NoiseCallback, HeadphonePathFollowsTheGlideAndTheSettledFilters)
{
    // Each block leaves 0.8 of the distance to the target. After 130 blocks that is about 2.5e-13
    // of the start, below float precision, so the run covers the glide and the settled state.
    constexpr int kBlock = 2048, kLength = 64, kBlocks = 130;
    for (AuralizationConvolver& c : auralizationConvolvers)
        ASSERT_EQ(ov_rir_create(&c.rir, &c.state, &c.work, kBlock, kRate, kLength, 0.0f), 0);
    auralizationConvolversReady = true;
    std::memset(liveFilters, 0, sizeof liveFilters);
    std::memset(auralizationFilters, 0, sizeof auralizationFilters);
    for (int k = 0; k < 4; ++k)
        for (int s = 0; s < kLength; ++s) {
            // All eight filters differ, so filters exchanged between ears or channels cannot give
            // the expected sum.
            liveFilters[k][s] = std::cos(0.3f * (float)(s * (k + 1))) * std::exp(-(float)s / 9.0f);
            auralizationFilters[k][s] = std::sin(0.2f * (float)(s + 3 * k)) * std::exp(-(float)s / 15.0f);
        }
    std::vector<float> file;
    // 5000 frames are no multiple of 2048, so the file wraps in the middle of blocks.
    for (int i = 0; i < 5000; ++i) {
        file.push_back(0.5f * std::sin(0.013f * (float)i));
        file.push_back(0.4f * std::cos(0.031f * (float)i + 1.0f));
    }
    loadFile(file, 2);
    setMode(1, 2);
    setType(13);

    // Copied before the first call, because the callback changes liveFilters in place.
    float live[4][kLength];
    for (int k = 0; k < 4; ++k)
        std::copy(liveFilters[k], liveFilters[k] + kLength, live[k]);
    std::vector<double> channel[2];
    double worst = 0.0, peak = 0.0;
    size_t pos = 0;
    for (int b = 0; b < kBlocks; ++b) {
        // The glide comes before the block is rendered, so the first block already uses filters
        // one step on. The expression must stay in single precision and in this form, since the
        // result is compared bit for bit at the end.
        for (int k = 0; k < 4; ++k)
            for (int s = 0; s < kLength; ++s)
                live[k][s] = 0.8f * live[k][s] + 0.2f * auralizationFilters[k][s];
        std::vector<float> out;
        run(out, kBlock);
        // Follows the callback's looping and collects all input so far, because the first 63
        // samples of a block still need the end of the block before.
        for (int i = 0; i < kBlock; ++i, pos = (pos + 1) % 5000) {
            channel[0].push_back(file[2 * pos]);
            channel[1].push_back(file[2 * pos + 1]);
        }
        const size_t at = (size_t)b * kBlock;
        for (int i = 0; i < kBlock; ++i)
            for (int ear = 0; ear < 2; ++ear) {
                double y = 0.0;
                // The sum stops at the first sample ever played, with silence before it. Earlier
                // input is weighted with this block's filters too, so a change of filters applies
                // to the history as well, not just to new samples.
                for (int s = 0; s < kLength && (size_t)s <= at + (size_t)i; ++s)
                    y += (double)live[ear][s] * channel[0][at + (size_t)i - (size_t)s] +
                         (double)live[2 + ear][s] * channel[1][at + (size_t)i - (size_t)s];
                worst = std::max(worst, std::fabs(y - (double)out[2 * (size_t)i + (size_t)ear]));
                peak = std::max(peak, std::fabs(y));
            }
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(std::memcmp(live[k], liveFilters[k], sizeof live[k]), 0) << "the glide is the callback's, " << k;
    // The error bound below is relative to this peak, so a near-silent reference would make it
    // meaningless.
    EXPECT_GT(peak, 0.5);
    EXPECT_LT(worst, 1e-5 * peak);
}

TEST_F(NoiseCallback, NoCallAllocates)
{
    std::vector<float> file(2 * 300, 0.25f);
    loadFile(file, 2);
    loopEnd = 300;
    // Room for four samples a frame, where the largest case needs three: two channels behind an
    // offset of one. Both buffers are made here, outside the counted calls.
    std::vector<float> out(2 * 512 * 4), input(2 * 512, 0.1f);
    for (int mode : {0, 2}) {
        const int channels = mode == 0 ? 1 : 2;
        setMode(mode, channels, 1);
        for (int type = 0; type <= 21; ++type) {
            setType(type);
            // setMode has replaced the context, so the input channels are filled in after it.
            context.input_channels = channels;
            const size_t before = alloc_count();
            // The file has 300 frames and a block 512, so file playback also has to wrap within
            // the counted calls.
            for (int b = 0; b < 3; ++b)
                MEZDelegate::noiseStreamCallback(input.data(), out.data(), 512, nullptr, 0, &context);
            EXPECT_EQ(alloc_count(), before) << "mode " << mode << " type " << type;
        }
    }
}
