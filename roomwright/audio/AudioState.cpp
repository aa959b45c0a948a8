/*
 * Holds the state that the message thread and the audio callbacks share, and the hand-overs that
 * keep them from disturbing each other. Whole records go through sequence boxes: one side
 * publishes a complete copy, the other loads it once per block or poll. The large filter tables
 * are guarded by an ownership flag on which only the message thread waits, and file buffers are
 * withdrawn before they are freed. The convolvers and the tracker's renderer are built before a
 * stream starts and released after it stops, each behind its ready flag.
 */
#include "roomwright/audio/AudioState.h"

#include "roomwright/controller/FatalExit.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include <chrono>
#include <thread>

FadeRamp noiseFade;
FadeRamp playbackFade;

std::atomic<float*> wavBuffer { nullptr };
std::atomic<int32_t> wavChannels { 0 };
std::atomic<int32_t> playbackLength { 0 };
std::atomic<bool> wavReading { false };
std::atomic<int32_t> playbackPosition { 0 };
std::atomic<int32_t> loopStart { 0 };
std::atomic<int32_t> loopEnd { 0 };

std::atomic<float*> roadBuffer { nullptr };
std::atomic<int32_t> roadChannels { 0 };
std::atomic<int32_t> roadLength { 0 };
std::atomic<int32_t> roadPosition { 0 };
std::atomic<bool> roadReading { false };
std::atomic<int32_t> roadSource { 0 };
std::atomic<float> roadSourceLevel { 0.0f };
std::atomic<int32_t> roadPreviousSource { 0 };
std::atomic<float> roadPreviousLevel { 0.0f };
std::atomic<float> roadGain { 1.0f };

OvHrtf playbackRenderer;
OvHrtfState playbackRendererState;
OvHrtfConfig playbackRendererConfig;
float* playbackBuffers[kPlaybackBuffers] {};
std::atomic<bool> playbackRendererReady { false };

float liveFilters[kAuralizationFilters][kAuralizationFilterLength];
float auralizationFilters[kAuralizationFilters][kAuralizationFilterLength];
std::atomic<int> filterBusy { FilterFree };

AuralizationConvolver auralizationConvolvers[kAuralizationFilters];
bool auralizationConvolversReady = false;

OvHrtf trackerRenderer;
OvHrtfState trackerRendererState;
OvHrtfConfig trackerRendererConfig;
bool trackerRendererReady = false;

ImuConnectParams trackerConnectParams {};
ImuTrackerSettings trackerSettings {};

namespace
{
// A configuration with the number that tells it from the one before.
struct PublishedConfig
{
    OvHrtfConfig config;
    uint32_t generation;
    uint32_t unused;
};
HtSeqBox<PublishedConfig> auralizationConfigBox {};
uint32_t auralizationConfigGeneration = 0; // message thread

struct MeterValues
{
    float values[kAuralizationMeterValues];
};
// The floor ov_complim3 meters give for silence, in dB.
constexpr float kMeterRest_dB = -200.0f;
// Two groups of five: two peaks in dB, then three values that are 0 at rest.
constexpr MeterValues kRestMeters {{kMeterRest_dB, kMeterRest_dB, 0.0f, 0.0f, 0.0f,
                                    kMeterRest_dB, kMeterRest_dB, 0.0f, 0.0f, 0.0f}};
HtSeqBox<MeterValues> meterBox {};
// Publishes the rest values during static initialisation; a meter read before the first block
// would otherwise find the zeroed box and show peaks of 0 dB.
const bool meterBoxAtRest = (ht_box_publish(&meterBox, kRestMeters), true);

HtSeqBox<HeadOrientation> headOrientationBox {};

std::atomic<int> faultKind { NoFault };
std::atomic<int> faultCode { 0 };

HtSeqBox<NoiseStreamParams> noiseStreamParams {};
// The message thread's copy of the last published record, so each publish
// replaces only its own part.
NoiseStreamParams publishedParams {};
} // namespace

// A failed exchange writes the value it found into expected, so the loop sets it back to
// FilterFree before each retry. Taking the flag does not nest: a second call without
// endFilterRewrite between them would wait for its own hold.
void beginFilterRewrite()
{
    // A glide lasts one block at most.
    for (int expected = FilterFree; !filterBusy.compare_exchange_weak(expected, FilterRewriting,
                                                                       std::memory_order_acquire);
         expected = FilterFree)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void endFilterRewrite()
{
    filterBusy.store(FilterFree, std::memory_order_release);
}

bool tryBeginFilterGlide()
{
    int expected = FilterFree;
    // The strong form, as there is just one attempt: a spurious failure would put the glide off
    // although the filters are free.
    return filterBusy.compare_exchange_strong(expected, FilterGliding, std::memory_order_acquire);
}

void endFilterGlide()
{
    filterBusy.store(FilterFree, std::memory_order_release);
}

void publishNoiseStreamParams()
{
    // Everything but the upmix part is read afresh from the project and the mixer; the upmix part
    // stays as publishUpmixParams left it.
    publishedParams.noise = currentProject.noise;
    publishedParams.gain_dB = currentMixer.gain_dB;
    publishedParams.apply_corvastic = currentMixer.apply_corvastic;
    publishedParams.spk_L = currentMixer.spk_L;
    publishedParams.spk_R = currentMixer.spk_R;
    std::copy(std::begin(currentMixer.spk_gain), std::end(currentMixer.spk_gain), publishedParams.spk_gain);
    ht_box_publish(&noiseStreamParams, publishedParams);
}

void publishUpmixParams(const m2n_params& params)
{
    publishedParams.upmix = params;
    // Counts up even when the parameters are equal, so the callback can tell a new record without
    // comparing it.
    ++publishedParams.upmix_generation;
    publishNoiseStreamParams();
}

bool loadNoiseStreamParams(NoiseStreamParams& out)
{
    return ht_box_load(&noiseStreamParams, &out) != 0;
}

void publishAuralizationConfig()
{
    PublishedConfig p {};
    p.config = auralizationRendererConfig;
    // Numbers start at 1, so a reader that begins with generation 0 takes the first configuration,
    // and takes nothing from the still zeroed box.
    p.generation = ++auralizationConfigGeneration;
    ht_box_publish(&auralizationConfigBox, p);
}

bool takeAuralizationConfig(OvHrtfConfig& out, uint32_t& generation)
{
    // The box is too large for the stack of an audio thread.
    static PublishedConfig p;
    // Only the newest configuration counts: a reader at 4 that finds 7 takes 7 and never sees 5
    // and 6. As p is static, just one thread at a time may call this.
    if (!ht_box_load(&auralizationConfigBox, &p) || p.generation == generation)
        return false;
    out = p.config;
    generation = p.generation;
    return true;
}

void publishAuralizationMeters(const float* values)
{
    MeterValues m;
    std::copy(values, values + kAuralizationMeterValues, m.values);
    ht_box_publish(&meterBox, m);
}

void restAuralizationMeters()
{
    ht_box_publish(&meterBox, kRestMeters);
}

void loadAuralizationMeters(float* values)
{
    // Starting from the rest values gives the caller something valid to show even when the load
    // fails, since its result is not checked.
    MeterValues m = kRestMeters;
    ht_box_load(&meterBox, &m);
    std::copy(m.values, m.values + kAuralizationMeterValues, values);
}

void storeHeadOrientation(const HeadOrientation& orientation)
{
    // The message thread and the MIDI thread both write this box, which is filled by ht_box_store
    // and not by ht_box_publish as the others are.
    ht_box_store(&headOrientationBox, orientation);
}

HeadOrientation loadHeadOrientation()
{
    HeadOrientation o {};
    ht_box_load(&headOrientationBox, &o);
    return o;
}

void recordNoiseStreamFault(int fault, int code)
{
    if (faultKind.load(std::memory_order_acquire) != NoFault)
        return;
    // The code goes in before the kind: the release store of the kind makes the code visible to
    // takeNoiseStreamFault, whose exchange acquires it.
    faultCode.store(code, std::memory_order_relaxed);
    faultKind.store(fault, std::memory_order_release);
}

int takeNoiseStreamFault(int& code)
{
    const int fault = faultKind.exchange(NoFault, std::memory_order_acq_rel);
    code = faultCode.load(std::memory_order_relaxed);
    return fault;
}

float* withdrawBuffer(std::atomic<float*>& buffer, const std::atomic<bool>& reading)
{
    // Sequentially consistent on both sides: a read that marked itself
    // after this exchange finds no buffer; one that marked itself before is
    // waited for. A read lasts one block.
    float* old = buffer.exchange(nullptr);
    while (reading.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return old;
}

bool createAuralizationConvolvers(float sampleRate)
{
    // The filter tables hold no more than kAuralizationFilterLength samples. At that length a
    // convolver has ceil(192000 / 2048) = 94 partitions.
    const int length = std::clamp((int)mezState.ir_len, 0, kAuralizationFilterLength);
    for (AuralizationConvolver& c : auralizationConvolvers) {
        // Clearing a record drops its buffer pointers, so an existing set must be released before
        // this is called.
        c = AuralizationConvolver {};
        // A changeover of 0 turns the convolver's own smoothing off; gliding is done on
        // liveFilters instead.
        if (ov_rir_create(&c.rir, &c.state, &c.work, kNoiseStreamBlockMax, sampleRate, length, 0.0f) != 0) {
            // Runs over all eight: the records not reached yet hold null pointers, for which the
            // destroy does nothing.
            for (AuralizationConvolver& made : auralizationConvolvers)
                ov_rir_destroy(&made.rir, &made.state, &made.work);
            return false;
        }
    }
    auralizationConvolversReady = true;
    return true;
}

void releaseAuralizationConvolvers()
{
    if (!auralizationConvolversReady)
        return;
    for (AuralizationConvolver& c : auralizationConvolvers)
        ov_rir_destroy(&c.rir, &c.state, &c.work);
    auralizationConvolversReady = false;
}

void createTrackerRenderer(float sampleRate)
{
    constexpr float kSourceBehind_deg = 180.0f;
    ov_hrtf_default_config(&trackerRendererConfig);
    trackerRendererConfig.num_sources = 2;
    trackerRendererConfig.sample_rate = sampleRate;
    trackerRendererConfig.block_size = kNoiseStreamBlockMax;
    trackerRendererConfig.azimuth[1] = kSourceBehind_deg;
    if (ov_hrtf_create(&trackerRenderer, &trackerRendererState, &trackerRendererConfig) != 0) {
        std::fprintf(stderr, "%s: Error in ov_hrtf_create!\n", "");
        fatalExit(-1);
    }
    // Set only after a successful create, so releaseTrackerRenderer never destroys a renderer that
    // was not built.
    trackerRendererReady = true;
}

void releaseTrackerRenderer()
{
    if (!trackerRendererReady)
        return;
    ov_hrtf_destroy(&trackerRenderer, &trackerRendererState);
    trackerRendererReady = false;
}

// Each release checks its own ready flag, so this may be called when only one of the two exists,
// or neither.
void releaseHeadphonePath()
{
    releaseAuralizationConvolvers();
    releaseTrackerRenderer();
}

void fadeOutAndWait(FadeRamp& ramp)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kPoll = std::chrono::milliseconds(10);
    constexpr auto kStall = std::chrono::milliseconds(1000);
    constexpr auto kTail = std::chrono::milliseconds(400);
    // Only the step is set, so the fade runs on from the present gain. From 1 it takes 1 / 0.00002
    // = 50000 frames, a little over a second at 48 kHz.
    ramp.step.store(-kFadeStep);
    auto moved = Clock::now();
    float last = ramp.gain.load();
    while (last > 0.0f) {
        std::this_thread::sleep_for(kPoll);
        const float gain = ramp.gain.load();
        const auto now = Clock::now();
        // Any change restarts the stall clock. A stream that no longer calls back leaves the gain
        // as it is, and after a second the wait ends without the tail.
        if (gain != last)
            moved = now;
        else if (now - moved >= kStall)
            return;
        last = gain;
    }
    // Also waited for when the gain was 0 from the start.
    std::this_thread::sleep_for(kTail);
}
