// The test-signal stream's callback: one block of a generated, file or
// sound-card signal, conditioned, then played through one loudspeaker of the
// device or rendered for headphones through the measured room. The WAV export
// calls it directly while the stream is stopped. Real-time path: it
// allocates nothing, takes no lock and never prints; a block it cannot make
// is silent, and the fault ends the stream for the message thread to report.
#include "roomwright/controller/MEZDelegate.h"

#include "common/calib_signals.h"
#include "common/ov_iir.h"
#include "common/playrec.h"
#include "render/head_tracker.h"
#include "roomwright/audio/AudioState.h"
#include "roomwright/audio/BinauralPlayback.h"
#include "roomwright/audio/HeadDirections.h"
#include "roomwright/audio/StreamOutput.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Signal types of NoiseSettings::type.
enum SignalType
{
    PinkNoise = 0,
    WhiteNoise = 1,
    FilteredNoiseFirst = 2,  // 2..6: generator types of the same number
    FilteredNoiseLast = 6,
    PulseFirst = 7,          // 7..10: pulse types 1..4
    PulseLast = 10,
    Tone = 11,
    ToneBurst = 12,
    WavFile = 13,            // 13..16 plain, low, high, band pass
    WavFileLast = 16,
    Soundcard = 17,          // 17..20 the same
    SoundcardLast = 20
};

enum GeneratorType
{
    GeneratorWhite = 0,
    GeneratorPink = 1,
    GeneratorTone = 7,
    PulseFirstType = 1,
    PulseToneBurst = 5
};

enum BlockFilterType { BlockLowPass = 1, BlockHighPass = 2, BlockBandPass = 3 };

constexpr int kMaxFrames = kNoiseBlockSamples / 2;
// Two channels and a silent one fit the signal block.
static_assert(3 * kMaxFrames <= MEZ_MAX_SPKS * MEZ_SIGNAL_BLOCK_MAX, "noiseBlock too small");
constexpr float kBalanceDeadZone_dB = 0.2f;
constexpr float kHeadWidthDefault = 140.0f;
constexpr float kEarDistanceDefault = 240.0f;
constexpr int kTrackerSources = 2;

// The callback's own state: one caller at a time (the stream's thread, or
// the export while the stream is stopped).
NoiseStreamParams params {};
uint32_t upmixGenerationTaken = 0;
ov_biquad_state mode0HighPass {};
float earLeft[kNoiseStreamBlockMax];
float earRight[kNoiseStreamBlockMax];
float setBuffers[4][kNoiseStreamBlockMax]; // set-1 left, set-1 right, set-2 left, set-2 right
float upmixIn[M2N_OUTPUTS_MAX][M2N_FRAME_MAX];
float upmixSpare[M2N_OUTPUTS_MAX][M2N_FRAME_MAX];
// Live filters that moved since their convolver last took them; a convolver
// transforms its filter only then (each once after a stream's start).
bool liveFilterMoved[kAuralizationFilters];

// The generator's status: 0, or its error code.
int generate(const NoiseSettings& noise, int n)
{
    const int type = noise.type;
    int err = 0;
    if (type == PinkNoise)
        err = mez_noise_generator(noise.freq_Hz, noise.time_ms, noise.bandwidth_oct, GeneratorPink, n);
    else if (type == WhiteNoise)
        err = mez_noise_generator(noise.freq_Hz, noise.time_ms, noise.bandwidth_oct, GeneratorWhite, n);
    else if (type >= FilteredNoiseFirst && type <= FilteredNoiseLast)
        err = mez_noise_generator(noise.freq_Hz, noise.time_ms, noise.bandwidth_oct, type, n);
    else if (type == Tone)
        err = mez_noise_generator(noise.freq_Hz, noise.time_ms, noise.bandwidth_oct, GeneratorTone, n);
    else if ((type >= PulseFirst && type <= PulseLast) || type == ToneBurst) {
        const int pulse = type == ToneBurst ? PulseToneBurst : PulseFirstType + type - PulseFirst;
        err = mez_pulse_generator(noise.freq_Hz, noise.time_ms, noise.bandwidth_oct, pulse, n);
    }
    return err;
}

// The frame after pos: wraps at the file's end and keeps to the loop.
int32_t nextFrame(int32_t pos, int32_t length, int32_t first, int32_t end)
{
    int32_t next = pos + 1;
    if (next >= length)
        next = 0;
    if (next >= end || next < first)
        next = first;
    return next >= 0 && next < length ? next : 0;
}

// File types: the file's channels (a mono file feeds both), or their mean in mode 0.
void readWavFrames(const float* samples, bool mode0, float* c0, float* c1, int n)
{
    const int32_t length = playbackLength.load();
    const int32_t stride = wavChannels.load();
    if (length <= 0 || stride < 1)
        return;
    const int32_t first = loopStart.load(std::memory_order_relaxed);
    const int32_t end = loopEnd.load(std::memory_order_relaxed);
    int32_t pos = playbackPosition.load(std::memory_order_relaxed);
    if (pos < 0 || pos >= length)
        pos = 0;
    for (int i = 0; i < n; ++i) {
        const float* frame = samples + (size_t)pos * (size_t)stride;
        const float left = frame[0];
        const float right = stride > 1 ? frame[1] : frame[0];
        if (mode0) {
            c0[i] = (left + right) * 0.5f;
        } else {
            c0[i] = left;
            c1[i] = right;
        }
        pos = nextFrame(pos, length, first, end);
    }
    playbackPosition.store(pos, std::memory_order_relaxed);
}

// A load may replace the file meanwhile: the read is marked before the
// buffer is taken, so the loader waits for it before freeing.
void readWav(bool mode0, float* c0, float* c1, int n)
{
    wavReading.store(true);
    if (const float* samples = wavBuffer.load())
        readWavFrames(samples, mode0, c0, c1, n);
    wavReading.store(false);
}

// Sound-card types: the recorded channels of the stream's input.
void readInput(const playrec_context& ctx, const float* input, bool mode0, float* c0, float* c1, int n)
{
    if (input == nullptr || ctx.input_channels < 1)
        return;
    const int stride = ctx.first_input_channel + ctx.input_channels;
    const float* src = input + ctx.first_input_channel;
    const int second = !mode0 && ctx.input_channels > 1 ? 1 : 0;
    for (int i = 0; i < n; ++i, src += stride) {
        c0[i] = src[0];
        if (!mode0)
            c1[i] = src[second];
    }
}

// The filter's status: 0, or the block filter's error code.
int filterBlock(const NoiseSettings& noise, bool mode0, float* c0, float* c1, int n)
{
    const int offset = noise.type >= Soundcard ? noise.type - Soundcard : noise.type - WavFile;
    if (offset < BlockLowPass || offset > BlockBandPass)
        return 0;
    if (mode0 && offset == BlockHighPass) {
        ov_biquad section;
        ov_iir_highpassf(&section, noise.freq_Hz, mezState.fs);
        ov_iir_biquadf(&section, &mode0HighPass, c0, c0, n);
        return 0;
    }
    float* channels[2] = {c0, c1};
    for (int c = 0; c < (mode0 ? 1 : 2); ++c) {
        const int err = mez_filter_block(noise.freq_Hz, noise.bandwidth_oct, channels[c], offset, n, c);
        if (err != 0)
            return err;
    }
    return 0;
}

void condition(const NoiseSettings& noise, float* c0, float* c1, int n)
{
    if (noise.type < WavFile) {
        std::memcpy(c1, c0, sizeof(float) * (size_t)n);
    } else if (noise.make_mono) {
        for (int i = 0; i < n; ++i)
            c0[i] = c1[i] = (c0[i] + c1[i]) * 0.5f;
    }
    if (std::fabs(noise.balance_dB) > kBalanceDeadZone_dB) {
        // Equal power; a positive balance raises the right channel.
        const float r = std::pow(10.0f, noise.balance_dB / 10.0f);
        const float left = std::sqrt(2.0f) / std::sqrt(r + 1.0f);
        const float right = std::sqrt(2.0f * r) / std::sqrt(r + 1.0f);
        for (int i = 0; i < n; ++i) {
            c0[i] *= left;
            c1[i] *= right;
        }
    }
}

// Moves the live filters a fifth of the way to the computed ones, unless
// they are being rewritten.
void glideFilters()
{
    if (!tryBeginFilterGlide())
        return;
    for (int k = 0; k < kAuralizationFilters; ++k) {
        float* live = liveFilters[k];
        const float* target = auralizationFilters[k];
        bool moved = false;
        for (int s = 0; s < kAuralizationFilterLength; ++s) {
            const float next = 0.8f * live[s] + 0.2f * target[s];
            moved |= next != live[s];
            live[s] = next;
        }
        liveFilterMoved[k] |= moved;
    }
    endFilterGlide();
}

// The upmix renderer over channel 0, frame by frame, into both channels.
void upmix(M2nHandle* renderer, float* c0, float* c1, int n)
{
    const int frame = renderer->frame_length;
    if (frame < 1 || frame > M2N_FRAME_MAX || n % frame != 0 || renderer->n_in > M2N_OUTPUTS_MAX
        || renderer->n_out < 2 || renderer->n_out > M2N_OUTPUTS_MAX)
        return;
    float* in[M2N_OUTPUTS_MAX];
    float* out[M2N_OUTPUTS_MAX];
    for (int k = 0; k < M2N_OUTPUTS_MAX; ++k) {
        in[k] = upmixIn[k];
        out[k] = upmixSpare[k];
    }
    for (int start = 0; start < n; start += frame) {
        for (int k = 0; k < renderer->n_in; ++k) {
            if (k < 2)
                std::memcpy(upmixIn[k], c0 + start, sizeof(float) * (size_t)frame);
            else
                std::memset(upmixIn[k], 0, sizeof(float) * (size_t)frame);
        }
        out[0] = c0 + start;
        out[1] = c1 + start;
        m2n_process(renderer, in, out);
    }
}

// Set s (0, 1) of the room filters over both input channels into one ear
// pair: left = c0 * f0 + c1 * f2, right = c0 * f1 + c1 * f3. Each input is
// transformed once, into the delay line of the first convolver of its pair,
// which the second one reads; each ear's two products are summed before its
// one inverse transform; a filter is transformed again only after the glide
// moved it.
void convolveSet(int set, const float* c0, const float* c1, float* left, float* right)
{
    AuralizationConvolver* conv = auralizationConvolvers + 4 * set;
    for (int k = 0; k < 4; ++k) {
        bool& moved = liveFilterMoved[4 * set + k];
        if (moved)
            ov_rir_load(&conv[k].rir, &conv[k].state, &conv[k].work, liveFilters[4 * set + k]);
        moved = false;
    }
    ov_rir_push(&conv[0].rir, &conv[0].state, &conv[0].work, c0);
    ov_rir_push(&conv[2].rir, &conv[2].state, &conv[2].work, c1);
    float* ears[2] = {left, right};
    for (int ear = 0; ear < 2; ++ear) {
        OvRirWork* sum = &conv[ear].work;
        ov_rir_sum_clear(&conv[ear].rir, sum);
        ov_rir_sum_add(&conv[ear].rir, &conv[ear].state, &conv[0].state, sum);
        ov_rir_sum_add(&conv[ear].rir, &conv[2 + ear].state, &conv[2].state, sum);
        ov_rir_sum_output(&conv[ear].rir, sum, ears[ear], 0);
    }
}

// The head-tracked path: both sets, then the two-source renderer turns the
// front source with the head.
void renderTracked(const NoiseSettings& noise, int preset, const float* c0, const float* c1, int n)
{
    convolveSet(0, c0, c1, setBuffers[0], setBuffers[1]);
    convolveSet(1, c0, c1, setBuffers[2], setBuffers[3]);
    std::memset(earLeft, 0, sizeof(float) * (size_t)n);
    std::memset(earRight, 0, sizeof(float) * (size_t)n);

    OvHrtfConfig& config = trackerRendererConfig;
    float azimuth[kTrackerSources], elevation[kTrackerSources];
    if (turnByHead(noise, config.azimuth, config.elevation, kTrackerSources, azimuth, elevation)) {
        // Only the front source follows the head.
        azimuth[1] = config.azimuth[1];
        elevation[1] = config.elevation[1];
        config.head_width = noise.tracking_tuning[preset] * kHeadWidthDefault;
        config.ear_distance = noise.tracking_tuning[preset] * kEarDistanceDefault;
        if (noise.hrtf_eq)
            config.flags &= ~OV_HRTF_NO_COLOURATION;
        else
            config.flags |= OV_HRTF_NO_COLOURATION;
        ov_hrtf_update_sources(&config, azimuth, elevation, &trackerRenderer);
    } else {
        trackerRenderer.flags |= OV_HRTF_BYPASS;
        if (ImuTrackerState* tracker = serialHeadTracker.load(std::memory_order_acquire))
            ht_reset(tracker);
    }
    float* inputs[4] = {setBuffers[0], setBuffers[1], setBuffers[2], setBuffers[3]};
    float* outputs[2] = {earLeft, earRight};
    ov_hrtf_process_block(&trackerRenderer, inputs, outputs);
}

// Hands upmix parameters published since the last block to the renderer,
// between its frames.
void takeUpmixParams(M2nHandle* renderer)
{
    if (renderer != nullptr && params.upmix_generation != 0 && params.upmix_generation != upmixGenerationTaken) {
        m2n_set_params(renderer, &params.upmix);
        upmixGenerationTaken = params.upmix_generation;
    }
}

// The headphone path into the ear buffers; false when it cannot run for this
// block (no convolvers, or a block that is not theirs).
bool renderHeadphones(const NoiseSettings& noise, int preset, float* c0, float* c1, int n)
{
    if (!auralizationConvolversReady || n != auralizationConvolvers[0].rir.block_size)
        return false;
    glideFilters();
    M2nHandle* renderer = m2nRenderer.load(std::memory_order_acquire);
    takeUpmixParams(renderer);
    if (!noise.reference && renderer != nullptr && params.apply_corvastic)
        upmix(renderer, c0, c1, n);
    if (!headTurnsSources(noise)) {
        convolveSet(0, c0, c1, earLeft, earRight);
    } else {
        if (!trackerRendererReady || trackerRenderer.block_size != n)
            return false;
        renderTracked(noise, preset, c0, c1, n);
    }
    return true;
}

// A block that cannot be made: silence, the fault kept for the message
// thread, and the stream ends.
int failBlock(float* output, int frames, int stride, int fault, int code)
{
    if (output != nullptr)
        std::memset(output, 0, sizeof(float) * (size_t)frames * (size_t)stride);
    recordNoiseStreamFault(fault, code);
    return paAbort;
}

} // namespace

int MEZDelegate::noiseStreamCallback(const void* inputBuffer, void* outputBuffer, unsigned long frameCount,
                                     const PaStreamCallbackTimeInfo*, unsigned long, void* userData)
{
    juce::ScopedNoDenormals noDenormals;
    const playrec_context& ctx = *static_cast<const playrec_context*>(userData);
    float* output = static_cast<float*>(outputBuffer);
    const int channels = std::max(0, ctx.output_channels);
    const int offset = std::max(0, ctx.first_output_channel);
    const int n = (int)frameCount;
    if (frameCount > (unsigned long)kMaxFrames) {
        // No block of ours is this long: silence rather than a read past a buffer.
        if (output != nullptr)
            std::memset(output, 0, sizeof(float) * frameCount * (size_t)(channels + offset));
        return 0;
    }

    loadNoiseStreamParams(params);
    const NoiseSettings& noise = params.noise;
    const int preset = std::clamp((int)noise.auralization_select, 0, kAuralizationPresets - 1);
    const bool swap = noise.bin_LR_swap[preset] != 0;
    const bool mode0 = noise.mode == 0;
    if (mode0 && ctx.output_channels != 1)
        // One loudspeaker plays on exactly one channel of the device.
        return failBlock(output, n, channels + offset, FaultChannels, ctx.output_channels);

    float* c0 = noiseBlock;
    float* c1 = noiseBlock + n;
    std::memset(noiseBlock, 0, sizeof(float) * 2 * (size_t)n);

    int err = 0;
    if (noise.type >= WavFile && noise.type <= WavFileLast)
        readWav(mode0, c0, c1, n);
    else if (noise.type >= Soundcard && noise.type <= SoundcardLast)
        readInput(ctx, static_cast<const float*>(inputBuffer), mode0, c0, c1, n);
    else
        err = generate(noise, n);
    if (err == 0)
        err = filterBlock(noise, mode0, c0, c1, n);
    if (err != 0)
        return failBlock(output, n, channels + offset, FaultGenerator, err);

    if (!mode0)
        condition(noise, c0, c1, n);

    int written = 1;
    if (mode0) {
        const float g = std::pow(10.0f, params.gain_dB / 20.0f);
        if (output != nullptr)
            for (int i = 0; i < n; ++i)
                output[i] = g * c0[i];
    } else {
        if (noise.mode == 2 && swap)
            std::swap_ranges(c0, c0 + n, c1);
        float g = std::pow(10.0f, params.gain_dB / 20.0f);
        // What each output channel plays: the ears, then the binaural subwoofers.
        const float* sources[kRenderOutputs] = {c0, c1, nullptr, nullptr};
        if (noise.mode == 2) {
            if (noise.save_binaural) {
                for (int i = 0; i < 2 * n; ++i)
                    noiseBlock[i] *= g;
                g = 1.0f;
                // Without a renderer for the block the pair plays as it is.
                if (renderBinauralPair(params, c0, c1, n))
                    for (int k = 0; k < kRenderOutputs; ++k)
                        sources[k] = renderScratch + (size_t)k * (size_t)n;
            }
        } else {
            if (renderHeadphones(noise, preset, c0, c1, n)) {
                sources[0] = earLeft;
                sources[1] = earRight;
            } else {
                // Nothing to render with: silence, past the two channels.
                float* silent = noiseBlock + 2 * n;
                std::memset(silent, 0, sizeof(float) * (size_t)n);
                sources[0] = sources[1] = silent;
            }
            if (noise.reference) {
                g = std::pow(10.0f, (params.gain_dB + noise.reference_gain_dB) / 20.0f);
                sources[0] = c0;
                sources[1] = c1;
            }
            if (swap)
                std::swap(sources[0], sources[1]);
        }
        written = std::max(1, channels);
        if (output != nullptr) {
            for (int i = 0; i < n; ++i) {
                float* frame = output + (size_t)i * (size_t)written;
                for (int c = 0; c < written; ++c)
                    frame[c] = c < kRenderOutputs && sources[c] != nullptr ? g * sources[c][i] : 0.0f;
            }
        }
    }

    if (output != nullptr) {
        applyFade(noiseFade, output, written, n);
        if (offset > 0)
            applyChannelOffset(output, written, offset, n);
    }
    return 0;
}

void MEZDelegate::resetNoiseStream()
{
    mez_reset_audio_state(&mezState, &mezMeasurement);
    // The convolvers may be new: each takes its filter with the first block.
    std::fill(std::begin(liveFilterMoved), std::end(liveFilterMoved), true);
    resetBinauralPair();
    mode0HighPass = {};
    // The last published upmix record reaches the renderer with the first block.
    upmixGenerationTaken = 0;
}
