/*
 * Defines the storage the threads share and the two hand-overs between them. The filters have one
 * holder at a time through filterBusy: a rewrite waits for its turn, while a glide tries once and
 * gives up. Stream parameters are merged into a message-thread copy, which is then published
 * whole.
 */
#include "roomwright/controller/AudioState.h"

#include <chrono>
#include <thread>

FadeRamp noiseFade;
FadeRamp playbackFade;

float* wavBuffer = nullptr;
int32_t wavChannels = 0;
int32_t playbackLength = 0;
std::atomic<int32_t> playbackPosition { 0 };
std::atomic<int32_t> loopStart { 0 };
std::atomic<int32_t> loopEnd { 0 };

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
HtSeqBox<NoiseStreamParams> noiseStreamParams {};
// The message thread's copy of the last published record, so each publish
// replaces only its own part.
NoiseStreamParams publishedParams {};
} // namespace

// Retries every millisecond, resetting expected because a failed exchange overwrites it. A second
// call before endFilterRewrite would wait for ever.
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
    // The release pairs with the acquire in tryBeginFilterGlide, so a callback that takes the flag
    // sees the filters completely written.
    filterBusy.store(FilterFree, std::memory_order_release);
}

bool tryBeginFilterGlide()
{
    int expected = FilterFree;
    return filterBusy.compare_exchange_strong(expected, FilterGliding, std::memory_order_acquire);
}

void endFilterGlide()
{
    filterBusy.store(FilterFree, std::memory_order_release);
}

void publishNoiseStreamParams()
{
    publishedParams.noise = currentProject.noise;
    publishedParams.gain_dB = currentMixer.gain_dB;
    publishedParams.apply_corvastic = currentMixer.apply_corvastic;
    ht_box_publish(&noiseStreamParams, publishedParams);
}

void publishUpmixParams(const m2n_params& params)
{
    publishedParams.upmix = params;
    // Raised before publishing, so new parameters and their new count arrive in one record;
    // publishing noise settings alone leaves the count as it was.
    ++publishedParams.upmix_generation;
    publishNoiseStreamParams();
}

bool loadNoiseStreamParams(NoiseStreamParams& out)
{
    return ht_box_load(&noiseStreamParams, &out) != 0;
}
