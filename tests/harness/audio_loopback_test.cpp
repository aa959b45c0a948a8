// Proves the audio harness: a PortAudio full-duplex stream on the private
// JACK server, its outputs patched to its inputs, records exactly what it
// played, shifted by the latency the test measures.
#include <gtest/gtest.h>
#include <portaudio.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "jack_loopback.h"

namespace {

struct Loop
{
    std::vector<float> played;    // mono noise, sent to every output
    std::vector<float> recorded;  // input channel 0
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
    long pos = 0;
    int outChannels = 0;
    int inChannels = 0;
};

int callback(const void* in, void* out, unsigned long frames,
             const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user)
{
    auto* l = static_cast<Loop*>(user);
    auto* o = static_cast<float*>(out);
    const auto* i = static_cast<const float*>(in);
    for (unsigned long f = 0; f < frames; ++f) {
        float s = 0.0f;
        if (l->go && l->pos < long(l->recorded.size())) {
            s = l->pos < long(l->played.size()) ? l->played[size_t(l->pos)] : 0.0f;
            l->recorded[size_t(l->pos)] = i[f * size_t(l->inChannels)];
            ++l->pos;
        }
        for (int c = 0; c < l->outChannels; ++c)
            o[f * size_t(l->outChannels) + size_t(c)] = s;
    }
    if (l->go && l->pos >= long(l->recorded.size()))
        l->done = true;
    return paContinue;
}

int findJackDevice()
{
    for (int d = 0; d < Pa_GetDeviceCount(); ++d) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(d);
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        if (api->type == paJACK && info->maxInputChannels > 0 && info->maxOutputChannels > 0)
            return d;
    }
    return -1;
}

} // namespace

TEST(AudioHarness, JackLoopbackRecordsWhatItPlays)
{
    zeqtest::JackLoopback patch;
    ASSERT_TRUE(patch.ok()) << patch.error();

    ASSERT_EQ(Pa_Initialize(), paNoError);
    const int device = findJackDevice();
    ASSERT_GE(device, 0) << "PortAudio reports no JACK device";

    Loop loop;
    loop.outChannels = 2;
    loop.inChannels = 2;
    const double rate = patch.sampleRate();
    loop.played.resize(size_t(rate / 4));
    loop.recorded.resize(loop.played.size() + 8 * patch.bufferSize());
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (float& s : loop.played)
        s = noise(rng);

    PaStreamParameters inp{device, loop.inChannels, paFloat32,
                           Pa_GetDeviceInfo(device)->defaultLowInputLatency, nullptr};
    PaStreamParameters outp{device, loop.outChannels, paFloat32,
                            Pa_GetDeviceInfo(device)->defaultLowOutputLatency, nullptr};
    PaStream* stream = nullptr;
    ASSERT_EQ(Pa_OpenStream(&stream, &inp, &outp, rate, patch.bufferSize(), paNoFlag,
                            callback, &loop), paNoError);
    ASSERT_EQ(Pa_StartStream(stream), paNoError);

    // PortAudio connects to the system ports on start; replace that by the loop.
    ASSERT_TRUE(patch.disconnectFromSystem(zeqtest::kPortAudioClient));
    ASSERT_EQ(patch.loopClient(zeqtest::kPortAudioClient), 2);
    loop.go = true;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!loop.done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Pa_StopStream(stream);
    Pa_CloseStream(stream);
    Pa_Terminate();
    ASSERT_TRUE(loop.done) << "the stream did not run to the end";

    const long lag = zeqtest::findLag(loop.played.data(), long(loop.played.size()),
                                      loop.recorded.data(), long(loop.recorded.size()),
                                      long(4 * patch.bufferSize()));
    ASSERT_GE(lag, 0);
    for (long i = 0; i < long(loop.played.size()); ++i)
        ASSERT_EQ(loop.recorded[size_t(i + lag)], loop.played[size_t(i)]) << "at sample " << i;
    for (long i = 0; i < lag; ++i)
        ASSERT_EQ(loop.recorded[size_t(i)], 0.0f) << "before the latency, at sample " << i;
}
