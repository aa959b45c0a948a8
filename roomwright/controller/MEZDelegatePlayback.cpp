// File playback: the second stream, which plays one stereo pair of the road
// file through a binaural renderer with its subwoofer outputs and crossfades
// between pairs; and the transport of the test-signal stream's WAV file.
// Everything but the callback runs on the message thread.
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/controller/ErrorBox.h"

#include "common/playrec.h"
#include "roomwright/audio/AudioState.h"
#include "roomwright/audio/HeadphoneSettings.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/FatalExit.h"
#include "roomwright/audio/StreamOutput.h"
#include "roomwright/measurement/MeasurementComponent.h"
#include "ui/Dialogs.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr float kCrossfadeStep = 0.00002f; // per frame: about 50 000 frames
// The length and loop end that getPlaybackTimes reports while no file is loaded.
constexpr float kNoFileSeconds = 10.0f;
constexpr int kSubFlags = OV_HRTF_SUB1 | OV_HRTF_SUB_COMPRESSOR | OV_HRTF_SUB_LIMITER;

void refuse(const juce::String& message)
{
    showErrorBox(message);
}

const PaDeviceInfo* deviceInfo(int device)
{
    return device >= 0 && device < Pa_GetDeviceCount() ? Pa_GetDeviceInfo(device) : nullptr;
}

// The binaural subwoofers the auralization renderer was last configured with.
int binauralSubwoofers()
{
    // The second subwoofer counts only along with the first, so the result is 0, 1 or 2.
    // startPlayback adds it to the two ear channels.
    const int flags = auralizationRendererConfig.flags;
    if (!(flags & OV_HRTF_SUB1))
        return 0;
    return (flags & OV_HRTF_SUB2) ? 2 : 1;
}

void releasePlaybackRenderer()
{
    // The exchange makes a second call do nothing. It does not hold back a block already in
    // progress, because the callback tests the flag only on entry, so the stream has to be stopped
    // first.
    if (!playbackRendererReady.exchange(false))
        return;
    ov_hrtf_destroy(&playbackRenderer, &playbackRendererState);
    for (float*& buffer : playbackBuffers) {
        std::free(buffer);
        buffer = nullptr;
    }
}

void createPlaybackRenderer(const NoiseSettings& noise, float sampleRate)
{
    OvHrtfConfig& config = playbackRendererConfig;
    ov_hrtf_default_config(&config);
    applyBinauralSubs(noise, config);
    // Flags start from zero, which drops any left by the two calls above. With the first subwoofer
    // on and the second off, the result is kSubFlags alone, plus the headphone flag if that is
    // set.
    config.flags = 0;
    if (noise.binaural_sub_on)
        config.flags = kSubFlags | (noise.binaural_sub2_on ? OV_HRTF_SUB2 : 0);
    if (noise.hp_eq)
        config.flags |= OV_HRTF_HEADPHONE_EQ;
    applyHeadphoneEq(noise, config);
    config.sample_rate = sampleRate;
    config.block_size = kPlaybackBlock;
    if (ov_hrtf_create(&playbackRenderer, &playbackRendererState, &config) != 0) {
        std::fprintf(stderr, "%s: Error in ov_hrtf_create!\n", "");
        fatalExit(-1);
    }
    for (float*& buffer : playbackBuffers)
        buffer = static_cast<float*>(std::calloc(kPlaybackBlock, sizeof(float)));
    // Stored last: a callback that sees true through its acquire load also sees the finished
    // renderer and buffers.
    playbackRendererReady.store(true);
}

// Adds pair k of the road file, from position pos on, scaled by gain times
// a level that moves by step per frame within 0..1; returns the position
// after the block.
int32_t addPair(const float* road, int32_t channels, int32_t length, int k, int32_t pos, float gain,
                std::atomic<float>& level, float step, float* left, float* right, int n)
{
    // The level is worked on in a local copy and stored once per block, so the next block goes on
    // from where this ramp ended.
    float l = level.load(std::memory_order_relaxed);
    // A position left over from a longer file restarts at the beginning instead of reading past
    // the end.
    if (pos < 0 || pos >= length)
        pos = 0;
    for (int i = 0; i < n; ++i) {
        // The product is formed in size_t because frames times channels can exceed 32 bits: 100
        // million frames of 24 channels make 2.4 billion samples.
        const float* frame = road + (size_t)pos * (size_t)channels;
        // Pairs count from 1: k = 1 reads channels 0 and 1, k = 3 reads channels 4 and 5.
        left[i] += gain * l * frame[2 * k - 2];
        right[i] += gain * l * frame[2 * k - 1];
        if (++pos >= length)
            pos = 0;
        // The clamp lets a finished ramp rest at exactly 0 or 1 while the step is still being
        // applied.
        l = std::min(1.0f, std::max(0.0f, l + step));
    }
    level.store(l, std::memory_order_relaxed);
    return pos;
}

bool pairInFile(int k, int32_t channels)
{
    // Pair 0 means no pair. In a file with an odd channel count the last channel belongs to none:
    // 5 channels give pairs 1 and 2.
    return k >= 1 && 2 * k <= channels;
}

// The road file's pairs into the source buffers.
void readRoad(float* left, float* right, int n)
{
    // Raised before the pointer is loaded and lowered after the last read. Code that swaps the
    // pointer first and then waits for the flag to drop thus knows that no block still reads the
    // old buffer.
    roadReading.store(true);
    const float* road = roadBuffer.load();
    const int32_t length = roadLength.load(), channels = roadChannels.load();
    if (road != nullptr && length > 0) {
        const float gain = roadGain.load(std::memory_order_relaxed);
        const int32_t start = roadPosition.load(std::memory_order_relaxed);
        // The end is worked out here so that the position advances even when no valid pair is
        // chosen. The loop serves files shorter than a block: length 1000, start 900 and 2048
        // frames give 2948, then 1948, then 948.
        int32_t end = start + n;
        while (end >= length)
            end -= length;
        const int k = roadSource.load(std::memory_order_relaxed);
        if (pairInFile(k, channels))
            end = addPair(road, channels, length, k, start, gain, roadSourceLevel, kCrossfadeStep, left, right, n);
        const int previous = roadPreviousSource.load(std::memory_order_relaxed);
        // The outgoing pair is read from the same start as the incoming one, so the two stay
        // aligned in time. Its end position is ignored, or the file would advance twice.
        if (pairInFile(previous, channels))
            addPair(road, channels, length, previous, start, gain, roadPreviousLevel, -kCrossfadeStep, left, right, n);
        roadPosition.store(end, std::memory_order_relaxed);
    }
    roadReading.store(false);
}
} // namespace

// Runs on the audio thread. The road pair goes into the source buffers, their mono mix feeds the
// subwoofers, the renderer works on those, and the sources are added to the ears; swap, fade and
// channel offset follow. Returning 0 tells PortAudio to continue.
int MEZDelegate::playbackStreamCallback(const void*, void* outputBuffer, unsigned long frameCount,
                                        const PaStreamCallbackTimeInfo*, unsigned long, void* userData)
{
    juce::ScopedNoDenormals noDenormals;
    const playrec_context& ctx = *static_cast<const playrec_context*>(userData);
    float* output = static_cast<float*>(outputBuffer);
    const int c = std::max(0, ctx.output_channels);
    const int offset = std::max(0, ctx.first_output_channel);
    const int n = (int)frameCount;
    if (output == nullptr)
        return 0;
    // The buffers hold kPlaybackBlock frames, so a longer block gets silence, as does one without
    // a renderer. The device frame is c + offset channels wide, and all of it has to be cleared.
    if (n > kPlaybackBlock || !playbackRendererReady.load(std::memory_order_acquire)) {
        std::memset(output, 0, sizeof(float) * (size_t)n * (size_t)(c + offset));
        return 0;
    }
    float* const* b = playbackBuffers;
    // addPair adds to what the buffers hold, so leftovers of the previous block would be heard
    // again.
    for (float* buffer : playbackBuffers)
        std::memset(buffer, 0, sizeof(float) * (size_t)n);

    readRoad(b[PlaybackSourceLeft], b[PlaybackSourceRight], n);
    // Half the sum keeps the mono mix within the range of its sources: 1.0 on both sides gives
    // 1.0, not 2.0.
    if (c > 2)
        for (int i = 0; i < n; ++i)
            b[PlaybackSub1][i] = (b[PlaybackSourceLeft][i] + b[PlaybackSourceRight][i]) * 0.5f;
    if (c > 3)
        std::memcpy(b[PlaybackSub2], b[PlaybackSub1], sizeof(float) * (size_t)n);
    // The renderer takes whole blocks only. In a block of another length the subwoofer channels
    // carry the plain mono mix.
    if (c > 2 && n == playbackRenderer.block_size) {
        float* outputs[4] = {b[PlaybackLeft], b[PlaybackRight], b[PlaybackSub1], b[PlaybackSub2]};
        ov_hrtf_process(&playbackRenderer, &playbackRendererState, nullptr, outputs);
    }
    // The source pair is added after the renderer has run, so it reaches the ears directly and at
    // unit gain.
    for (int i = 0; i < n; ++i) {
        b[PlaybackLeft][i] += b[PlaybackSourceLeft][i];
        b[PlaybackRight][i] += b[PlaybackSourceRight][i];
    }

    NoiseStreamParams params;
    const bool haveParams = loadNoiseStreamParams(params);
    const NoiseSettings& noise = params.noise;
    // The clamp keeps the index in range even if no settings were loaded; in that case the swap
    // stays off.
    const int preset = std::clamp((int)noise.auralization_select, 0, kAuralizationPresets - 1);
    const bool swap = haveParams && noise.bin_LR_swap[preset] != 0;
    const float* left = swap ? b[PlaybackRight] : b[PlaybackLeft];
    const float* right = swap ? b[PlaybackLeft] : b[PlaybackRight];
    // Frames are packed c channels wide at this point, ears first, then subwoofers, with any
    // channel beyond the fourth silent. The swap affects the ears only.
    for (int i = 0; i < n; ++i) {
        float* frame = output + (size_t)i * (size_t)c;
        for (int k = 0; k < c; ++k)
            frame[k] = k == 0 ? left[i] : k == 1 ? right[i] : k == 2 ? b[PlaybackSub1][i]
                       : k == 3 ? b[PlaybackSub2][i] : 0.0f;
    }
    // The fade works on the packed frames, so it has to come before the offset spreads them out to
    // the device's width.
    applyFade(playbackFade, output, c, n);
    if (offset > 0)
        applyChannelOffset(output, c, offset, n);
    return 0;
}

bool MEZDelegate::startPlayback()
{
    if (playbackRunning)
        return true;
    getAudioDeviceNames(project.device_names);
    if (measurementComponent != nullptr)
        measurementComponent->refresh();

    const NoiseSettings& noise = currentProject.noise;
    const MeasurementSettings& m = currentProject.measurement;
    const bool headphoneDevice = noise.mode == 1 || (noise.mode == 2 && noise.save_binaural);
    const int device = headphoneDevice ? m.hp_output_device_id : m.output_device_id;
    const PaDeviceInfo* info = deviceInfo(device);
    if (info == nullptr) {
        refuse("Audio output device error - Please choose another one.");
        return false;
    }
    const int channels = 2 + binauralSubwoofers();
    if (info->maxOutputChannels < channels) {
        refuse("Soundcard does not support the required outputs.");
        return false;
    }

    // The recording set-up is tried only if the playback set-up succeeded, so err holds the first
    // failure.
    int err = playrec_setup_playback_from_buffer(&playbackContext, nullptr, 1, channels, m.sfreq_Hz, 0.0f);
    if (err == 0)
        err = playrec_setup_recording(&playbackContext, 0, channels, 0, 0, m.sfreq_Hz);
    if (err != 0) {
        std::fprintf(stderr, "%s: Error in playrec_setup_playback_from_buffer (err = %d)!\n", "", err);
        fatalExit(err);
    }
    playrec_set_callback(&playbackContext, &MEZDelegate::playbackStreamCallback);
    // No input stream opens without recording; the engine still wants a device that exists.
    playrec_set_devices(&playbackContext, device, device);

    // The renderer and the published settings must exist before the stream starts, because the
    // first block may follow at once. Its block size matches the one passed to playrec_start,
    // which lets full blocks through the renderer.
    createPlaybackRenderer(noise, m.sfreq_Hz);
    publishNoiseStreamParams();
    err = playrec_start(&playbackContext, kPlaybackBlock, 0);
    if (err != 0) {
        refuse(juce::String("Failed to start soundcard:\n\n") + playrec_error_text(err));
        // Frees what was created just above, so the next attempt builds on nothing left over.
        releasePlaybackRenderer();
        return false;
    }
    playbackRunning = true;
    return true;
}

void MEZDelegate::stopPlayback()
{
    if (playbackRunning) {
        playbackRunning = false;
        // The stream ends before the renderer is freed below. That release stands outside the test
        // because it does nothing when no renderer exists.
        playrec_stop(&playbackContext);
    }
    releasePlaybackRenderer();
}

void MEZDelegate::fadeOutPlayback()
{
    fadeOutAndWait(playbackFade);
}

void MEZDelegate::startPlaybackFadeIn()
{
    playbackFade.step.store(kFadeStep);
    playbackFade.gain.store(kFadeStep);
}

void MEZDelegate::setPlaybackSource(int pair, float level_dB)
{
    // The new pair starts silent. The old one must be saved as the previous source before
    // roadSource is overwritten. When playback is idle there is nothing to fade out, so previous
    // becomes 0, which pairInFile rejects.
    roadSourceLevel.store(0.0f);
    if (playbackRunning) {
        roadPreviousSource.store(roadSource.load());
        roadPreviousLevel.store(1.0f);
    } else {
        roadPreviousSource.store(0);
        roadPreviousLevel.store(0.0f);
    }
    roadSource.store(pair);
    // Decibels to amplitude: 0 dB gives 1.0, -20 dB gives 0.1.
    roadGain.store(std::pow(10.0f, level_dB / 20.0f));
}

void MEZDelegate::setPlaybackRange(float position_s, float loopStart_s, float loopEnd_s)
{
    const float fs = currentProject.measurement.sfreq_Hz;
    const int32_t length = playbackLength.load();
    // Seconds become whole frames: 2.5 s at 48000 Hz is 120000. Infinite or undefined input counts
    // as 0, and the limit of 1e12 keeps the conversion to an integer defined before the callers
    // clamp to the file.
    auto frames = [fs](float seconds) {
        const double f = std::round((double)fs * (double)seconds);
        return std::isfinite(f) ? (int64_t)std::clamp(f, -1e12, 1e12) : (int64_t)0;
    };
    if (length <= 0) {
        loopStart = loopEnd = playbackPosition = 0;
        return;
    }
    // The loop keeps at least one frame inside the file.
    const int32_t first = (int32_t)std::clamp<int64_t>(frames(loopStart_s), 0, length - 1);
    // The end is exclusive. With 1000 frames and a loop start beyond the file, first is 999 and
    // the end 1000.
    const int32_t end = (int32_t)std::clamp<int64_t>(frames(loopEnd_s), first + 1, length);
    const bool moved = first != loopStart.load() || end != loopEnd.load();
    loopStart = first;
    loopEnd = end;
    const int32_t position = playbackPosition.load();
    // The requested position counts only when the loop is unchanged. When the loop moves, playback
    // goes on where it is unless that now lies outside: at frame 700, a loop shortened to 0..500
    // jumps to 0.
    if (!moved)
        playbackPosition = (int32_t)std::clamp<int64_t>(frames(position_s), first, end - 1);
    else if (position < first || position >= end)
        playbackPosition = first;
}

// Any of the pointers may be null. The time remaining runs to the loop end, not the file end:
// position 3 s with a loop end of 8 s gives 5 s. Without a file, or with a sample rate of zero,
// which could not be divided by, it is the full 10 s.
void MEZDelegate::getPlaybackTimes(float* length, float* position, float* loopStart_s, float* loopEnd_s,
                                   float* remaining) const
{
    const float fs = currentProject.measurement.sfreq_Hz;
    const int32_t frames = playbackLength.load();
    const bool file = frames > 0 && fs > 0.0f;
    const float l = file ? (float)frames / fs : kNoFileSeconds;
    const float p = file ? (float)playbackPosition.load() / fs : 0.0f;
    const float s = file ? (float)loopStart.load() / fs : 0.0f;
    const float e = file ? (float)loopEnd.load() / fs : kNoFileSeconds;
    if (length != nullptr)
        *length = l;
    if (position != nullptr)
        *position = p;
    if (loopStart_s != nullptr)
        *loopStart_s = s;
    if (loopEnd_s != nullptr)
        *loopEnd_s = e;
    if (remaining != nullptr)
        *remaining = e - p;
}

bool MEZDelegate::isWavLoaded() const
{
    return playbackLength.load() > 0;
}

void MEZDelegate::setNoiseVolume(const NoiseSettings& noise)
{
    // Takes the volume alone and ignores the other fields of the argument; no preset choice,
    // device routing or filter update follows from it.
    currentProject.noise.volume_dB = noise.volume_dB;
}
