// The engine through real PortAudio on the harness's JACK server, its outputs
// patched back to its inputs: it records exactly what it played, shifted by
// the loop's latency, in every stream mode.
#include <gtest/gtest.h>

#include "common/playrec_drift.h"
#include "playrec_audio_support.h"

using namespace zeqtest;

namespace {

constexpr int kFrames = 12000;   // 0.25 s at 48 kHz
// 96000 frames are 2 s at 48 kHz. Ports exist only once a context has started, so the whole patch
// has to be made within this time, or expectStillInPreroll fails the test.
constexpr int kPreroll = 96000;  // time to patch the new ports, with room for a slowed, loaded build
// 4096 frames are about 85 ms. A loop within this bound still leaves at least 7904 of the 12000
// played frames inside a recording of the same length.
constexpr int kMaxLatency = 4 * 1024;

// The loop: every output port i to input port i.
void loop(JackLoopback& bay, const StreamPorts& p)
{
    // Ports without a partner on the other side stay unconnected.
    for (size_t i = 0; i < std::min(p.in.size(), p.out.size()); ++i)
        ASSERT_TRUE(bay.connect(p.out[i], p.in[i]));
}

// Runs the context once with its ports looped; returns the latency in frames.
long loopedRun(JackLoopback& bay, playrec_context& c, const std::vector<float>& played)
{
    // A failed ASSERT in one of these helpers only leaves that helper, and the steps after it
    // still run. Callers therefore wrap loopedRun in ASSERT_NO_FATAL_FAILURE.
    StreamPorts ports;
    startContext(bay, c, kPreroll, ports);
    loop(bay, ports);
    expectStillInPreroll(c);
    finish(c);
    const auto rec = channel(c.record_buffer, c.record_frames, c.input_channels, 0);
    // The burst starts with 0.5, so the first non-zero sample marks its arrival. On a silent
    // recording this is -1, which expectCopyAt rejects.
    const long lag = firstNonZero(rec);
    expectCopyAt(played, rec, lag, "looped run");
    return lag;
}

} // namespace

TEST(PlayrecAudio, DeviceListsShowTheJackDevice)
{
    Engine e;
    ASSERT_EQ(e.status, 0);
    EXPECT_EQ(e.c.input_device, -1);
    EXPECT_EQ(e.c.output_device, -1);
    EXPECT_EQ(e.c.callback, &playrec_duplex_callback);
    // The second pass repeats every check after playrec_reinit, so the lists must come out right
    // from a restarted PortAudio too.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            ASSERT_EQ(playrec_reinit(), 0);  // lists afresh
        EXPECT_EQ(playrec_initialized, 1);
        playrec_device_list in{}, out{};
        playrec_list_devices(&in, &out);
        int jack = -1;
        for (int i = 0; i < out.count; ++i)
            if (out.devices[i].host_api_type == paJACK)
                jack = out.devices[i].index;
        ASSERT_GE(jack, 0) << "no JACK output device listed";
        EXPECT_EQ(out.default_device, Pa_GetDefaultOutputDevice());
        EXPECT_EQ(in.default_device, Pa_GetDefaultInputDevice());
        // The lists start zeroed, where index 0 would look like a real device; the -1 has to be
        // written by playrec_list_devices.
        for (int i = out.count; i < PLAYREC_MAX_DEVICES; ++i)
            EXPECT_EQ(out.devices[i].index, -1);
        // The expected count looks at no more devices than a list can hold.
        const int n = std::min(Pa_GetDeviceCount(), PLAYREC_MAX_DEVICES);
        int inputs = 0;
        for (int d = 0; d < n; ++d)
            inputs += Pa_GetDeviceInfo(d)->maxInputChannels > 0 ? 1 : 0;
        EXPECT_EQ(in.count, inputs);
        EXPECT_STREQ(in.devices[0].info->name, Pa_GetDeviceInfo(in.devices[0].index)->name);
    }
}

TEST(PlayrecAudio, FullDuplexLoopRecordsWhatItPlays)
{
    // Two played channels, recorded from device input 2 on; device input 1,
    // fed with the second channel, must be skipped.
    JackLoopback bay;
    ASSERT_TRUE(bay.ok()) << bay.error();
    // Declared after bay and so destroyed before it: playrec_close runs while the harness object
    // still exists, also when an ASSERT ends the test early.
    Engine e;
    ASSERT_EQ(e.status, 0);
    std::vector<float> play(2 * kFrames);
    const auto a = burst(kFrames, 1), b = burst(kFrames, 2);
    // Interleaved stereo: frame f has a at index 2f and b at 2f + 1.
    for (int f = 0; f < kFrames; ++f) {
        play[size_t(2 * f)] = a[size_t(f)];
        play[size_t(2 * f + 1)] = b[size_t(f)];
    }
    ASSERT_EQ(playrec_setup_playback_from_buffer(&e.c, play.data(), kFrames, 2, 48000.0f, 0.0f), 0);
    // A length of -1 takes the recording length from the playback, which is why playback is set up
    // first. The 2 and 1 are two recorded channels after one skipped input.
    ASSERT_EQ(playrec_setup_recording(&e.c, -1, 2, 1, 0, 48000.0f), 0);

    StreamPorts ports;
    startContext(bay, e.c, kPreroll, ports);
    ASSERT_EQ(ports.out.size(), 2u);
    // One skipped input plus two recorded ones: the stream opens the device from its first channel
    // on.
    ASSERT_EQ(ports.in.size(), 3u);
    // If the skip were ignored, the first recorded channel would hold b instead of a and the
    // comparison below would fail.
    ASSERT_TRUE(bay.connect(ports.out[1], ports.in[0]));
    ASSERT_TRUE(bay.connect(ports.out[0], ports.in[1]));
    ASSERT_TRUE(bay.connect(ports.out[1], ports.in[2]));
    expectStillInPreroll(e.c);
    finish(e.c);

    const auto rec0 = channel(e.c.record_buffer, kFrames, 2, 0);
    const auto rec1 = channel(e.c.record_buffer, kFrames, 2, 1);
    // The lag of the first channel is used for both, so the channels must also line up with each
    // other to the sample.
    const long lag = firstNonZero(rec0);
    EXPECT_LE(lag, kMaxLatency);
    expectCopyAt(a, rec0, lag, "channel 1");
    expectCopyAt(b, rec1, lag, "channel 2");
    // Progress can end above 1, because the play position advances by whole blocks.
    EXPECT_GE(playrec_progress(&e.c), 1.0f);
}

TEST(PlayrecAudio, SeparateStreamsLineUpOnEveryRun)
{
    // The measurement of two sound cards: separate streams, the excitation
    // played twice; started twice on one set-up. Both runs have the same
    // latency: the handshake starts afresh each time.
    JackLoopback bay;
    ASSERT_TRUE(bay.ok()) << bay.error();
    Engine e;
    ASSERT_EQ(e.status, 0);
    const auto a = burst(kFrames, 3);
    ASSERT_EQ(playrec_setup_playback_from_buffer(&e.c, a.data(), kFrames, 1, 48000.0f, 0.0f), 0);
    ASSERT_EQ(playrec_setup_recording(&e.c, -1, 1, 0, PLAYREC_SEPARATE_STREAMS | PLAYREC_REPEAT_PLAYBACK,
                                      48000.0f), 0);
    ASSERT_EQ(e.c.record_frames, 2 * kFrames);
    // The expected signal is the burst twice with no gap, 24000 frames, so a dropped or added
    // frame at the wrap shows up as a mismatch.
    std::vector<float> twice(a);
    twice.insert(twice.end(), a.begin(), a.end());

    long lags[2] = {-1, -1};
    // Nothing is set up again between the runs; the second playrec_start has to reset positions
    // and handshake by itself.
    for (long& lag : lags) {
        ASSERT_NO_FATAL_FAILURE(lag = loopedRun(bay, e.c, twice));
        EXPECT_LE(lag, kMaxLatency);
        EXPECT_EQ(e.c.start_state, PLAYREC_START_PLAYING);
        // One clock: no drift between the two repetitions. The tail that the
        // latency pushed out of the recording is silence in both halves.
        testing::internal::CaptureStdout();
        // Preset to 1, so the zeros expected below must have been written by the call.
        float err = 1, drift = 1, lag_ms = 1;
        const int r = playrec_correct_drift(&e.c, kFrames, &err, &drift, &lag_ms);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, 0);
        EXPECT_EQ(drift, 0.0f);
        EXPECT_EQ(lag_ms, 0.0f);
    }
    EXPECT_EQ(lags[0], lags[1]);
}

TEST(PlayrecAudio, TwoContextsRunAtOnce)
{
    // Measurement and file playback side by side, each with its own streams:
    // the measurement records its own loop on input 1 and the file playback on input 2.
    JackLoopback bay;
    ASSERT_TRUE(bay.ok()) << bay.error();
    Engine meas, file;
    ASSERT_EQ(meas.status, 0);
    ASSERT_EQ(file.status, 0);
    const auto a = burst(kFrames, 4), b = burst(kFrames, 5);
    ASSERT_EQ(playrec_setup_playback_from_buffer(&file.c, b.data(), kFrames, 1, 48000.0f, 0.0f), 0);
    playrec_set_devices(&file.c, 0, -1);
    ASSERT_EQ(playrec_setup_playback_from_buffer(&meas.c, a.data(), kFrames, 1, 48000.0f, 0.0f), 0);
    // 72000 frames, 1.5 s. The file burst starts at most about 48000 frames in and lasts 12000,
    // which leaves room for latency.
    ASSERT_EQ(playrec_setup_recording(&meas.c, 6 * kFrames, 2, 0, 0, 48000.0f), 0);

    StreamPorts filePorts, measPorts;
    // startContext tells a context's ports by what was added since its call, so the contexts start
    // one after the other. The file's longer pre-roll makes up for its earlier start.
    startContext(bay, file.c, kPreroll + 48000, filePorts); // 1 s into the recording
    startContext(bay, meas.c, kPreroll, measPorts);
    ASSERT_EQ(filePorts.in.size(), 0u);
    ASSERT_EQ(filePorts.out.size(), 1u);
    ASSERT_EQ(measPorts.in.size(), 2u);
    ASSERT_TRUE(bay.connect(measPorts.out[0], measPorts.in[0]));
    ASSERT_TRUE(bay.connect(filePorts.out[0], measPorts.in[1]));
    expectStillInPreroll(file.c);
    expectStillInPreroll(meas.c);
    finish(meas.c);
    // A timeout of 0 only polls: the file's burst ends before the longer recording does, so it
    // must be done by now.
    EXPECT_EQ(playrec_wait(&file.c, 0), 1);
    ASSERT_EQ(playrec_stop(&file.c), 0);

    const auto own = channel(meas.c.record_buffer, 6 * kFrames, 2, 0);
    const auto other = channel(meas.c.record_buffer, 6 * kFrames, 2, 1);
    EXPECT_LE(firstNonZero(own), kMaxLatency);
    expectCopyAt(a, own, firstNonZero(own), "own loop");
    expectCopyAt(b, other, firstNonZero(other), "file playback");
    // expectCopyAt stops quietly where the recording ends, so this checks that the whole burst
    // fitted.
    EXPECT_LE(firstNonZero(other) + kFrames, 6 * kFrames) << "file playback not wholly recorded";
}

TEST(PlayrecAudio, FailedStartClosesWhatItOpenedAndTheNextRunWorks)
{
    JackLoopback bay;
    ASSERT_TRUE(bay.ok()) << bay.error();
    Engine e;
    ASSERT_EQ(e.status, 0);
    const auto a = burst(kFrames, 6);
    ASSERT_EQ(playrec_setup_playback_from_buffer(&e.c, a.data(), kFrames, 1, 48000.0f, 0.0f), 0);
    ASSERT_EQ(playrec_setup_recording(&e.c, -1, 1, 0, PLAYREC_SEPARATE_STREAMS, 48000.0f), 0);

    // The input stream opens, the output stream (no channels) does not.
    e.c.output_channels = 0;
    testing::internal::CaptureStderr();
    const int err = playrec_start(&e.c, 0, kPreroll);
    const std::string printed = testing::internal::GetCapturedStderr();
    // PortAudio's error codes lie between -10000 and -9000, so this shows that its own code is
    // passed on.
    EXPECT_LT(err, -9000);
    EXPECT_NE(printed.find("An error occurred while using the portaudio stream\nError number: " +
                           std::to_string(err) + "\n"), std::string::npos) << printed;
    EXPECT_EQ(e.c.input_stream, nullptr);
    EXPECT_EQ(e.c.output_stream, nullptr);
    EXPECT_EQ(e.c.stream, nullptr);
    // Cleared pointers alone would not prove a close; the input stream's ports must also be gone
    // from the JACK server.
    EXPECT_TRUE(portAudioPorts(bay).in.empty()) << "a stream of the failed start is still open";

    // Only the channel count is put back. The same set-up must then run, so a failed start may not
    // damage the context.
    e.c.output_channels = 1;
    ASSERT_NO_FATAL_FAILURE(loopedRun(bay, e.c, a));
}

TEST(PlayrecAudio, StartRefusesMissingDevicesAndChannels)
{
    Engine e;
    ASSERT_EQ(e.status, 0);
    const auto a = burst(100, 7);
    ASSERT_EQ(playrec_setup_playback_from_buffer(&e.c, a.data(), 100, 1, 48000.0f, 0.0f), 0);
    const int inputs = Pa_GetDeviceInfo(Pa_GetDefaultInputDevice())->maxInputChannels;
    const int outputs = Pa_GetDeviceInfo(Pa_GetDefaultOutputDevice())->maxOutputChannels;
    // The first two rows ask for exactly one channel too many: inputs - 1 skipped plus 2 recorded,
    // and outputs skipped plus 1 played. The last two use a device index beyond the count, which
    // is refused without a message.
    const struct { int in_dev, out_dev, first_in, in_ch, first_out; std::string message; } rows[] = {
        {-1, -1, inputs - 1, 2, 0,
         "Device does not support enough input channels!\n  (maxInputChannels = " + std::to_string(inputs) + ")\n"},
        {-1, -1, 0, 1, outputs,
         "Device does not support enough output channels!\n  (maxOutputChannels = " + std::to_string(outputs) + ")\n"},
        {Pa_GetDeviceCount() + 5, -1, 0, 1, 0, ""},
        {-1, Pa_GetDeviceCount() + 5, 0, 1, 0, ""},
    };
    for (const auto& r : rows) {
        // Each row sets channels, offsets and devices anew, so nothing carries over from the row
        // before.
        ASSERT_EQ(playrec_setup_recording(&e.c, -1, r.in_ch, r.first_in, 0, 48000.0f), 0);
        e.c.first_output_channel = r.first_out;
        playrec_set_devices(&e.c, r.in_dev, r.out_dev);
        testing::internal::CaptureStderr();
        EXPECT_EQ(playrec_start(&e.c, 0, 0), PLAYREC_ERR_STATE);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.message);
        EXPECT_EQ(e.c.stream, nullptr);
    }
}

TEST(PlayrecAudio, CloseWhileRunningEndsTheStreamsFirst)
{
    JackLoopback bay;
    ASSERT_TRUE(bay.ok()) << bay.error();
    // A bare context instead of an Engine, whose destructor would close it a second time.
    playrec_context c{};
    ASSERT_EQ(playrec_init(&c), 0);
    const auto a = burst(kFrames, 8);
    ASSERT_EQ(playrec_setup_playback_from_buffer(&c, a.data(), kFrames, 1, 48000.0f, 0.0f), 0);
    ASSERT_EQ(playrec_setup_recording(&c, -1, 1, 0, PLAYREC_SEPARATE_STREAMS, 48000.0f), 0);
    StreamPorts ports;
    // Without pre-roll the run is under way at once, and playrec_close follows with no wait or
    // stop before it.
    startContext(bay, c, 0, ports);
    ASSERT_EQ(playrec_close(&c), 0);
    EXPECT_EQ(playrec_initialized, 0);
    EXPECT_EQ(c.input_stream, nullptr);
    EXPECT_EQ(c.output_stream, nullptr);
    EXPECT_EQ(c.play_buffer, nullptr);
    EXPECT_EQ(c.record_buffer, nullptr);
    EXPECT_EQ(c.done, 1);
}
