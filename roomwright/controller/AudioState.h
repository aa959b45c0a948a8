// What the message thread, the background tasks and the audio callbacks
// share. Whatever one thread writes while another reads is an atomic or goes
// through a hand-over named here; everything else is set up before a stream
// starts and released after it stopped. The contexts, the signal block and
// the renderers of the mixer application live in ControllerGlobals.h.
#pragma once

#include "render/head_tracker.h"
#include "render/ht_handover.h"
#include "render/m2n_api.h"
#include "render/ov_hrtf.h"
#include "render/ov_rir.h"
#include "roomwright/controller/ControllerGlobals.h"

#include <atomic>
#include <cstdint>

constexpr int kAuralizationFilters = 8;             // set 1: LL, LR, RL, RR; set 2 the same
constexpr int kAuralizationFilterLength = 192000;   // samples of one filter
constexpr int kNoiseStreamBlockMax = 2048;          // frames of the headphone path per call
constexpr int kNoiseBlockSamples = 12288;           // of noiseBlock the callback uses
constexpr float kFadeStep = 0.00002f;               // gain change per frame of a fade

// A fade ramp: the message thread stores a step and a start gain, the
// callback moves the gain by the step once per frame, clamped to 0..1, and
// stores it after every frame.
struct FadeRamp
{
    std::atomic<float> step { 0.0f };
    std::atomic<float> gain { 1.0f };
};

extern FadeRamp noiseFade;    // the test-signal stream
extern FadeRamp playbackFade; // the file-playback stream

// The loaded WAV file: wavChannels x playbackLength interleaved samples, or
// null. Replaced only while no stream reads it.
extern float* wavBuffer;
extern int32_t wavChannels;
extern int32_t playbackLength; // frames; 0 without a file
// Frames within wavBuffer: the callbacks advance the position, the Testing
// page's transport reads it and sets the loop.
extern std::atomic<int32_t> playbackPosition;
extern std::atomic<int32_t> loopStart;
extern std::atomic<int32_t> loopEnd;

// Headphone-simulation filters: the ones the callback convolves with, and the
// ones last computed, which the callback glides the live ones towards.
extern float liveFilters[kAuralizationFilters][kAuralizationFilterLength];
extern float auralizationFilters[kAuralizationFilters][kAuralizationFilterLength];

// Who works on auralizationFilters: nobody, the message thread rewriting
// them, or the callback gliding the live ones towards them.
enum FilterUse { FilterFree = 0, FilterRewriting = 1, FilterGliding = 2 };
extern std::atomic<int> filterBusy;

// Message thread: waits until the callback has finished a glide, then keeps
// it off auralizationFilters until endFilterRewrite.
void beginFilterRewrite();
void endFilterRewrite();
// Audio thread: takes auralizationFilters for one glide when nobody holds
// them; never waits. endFilterGlide after a successful take.
bool tryBeginFilterGlide();
void endFilterGlide();

// One block convolver of the headphone simulation with its records.
struct AuralizationConvolver
{
    OvRir rir;
    OvRirState state;
    OvRirWork work;
};
// Exist from the start of a headphone stream until its stop.
extern AuralizationConvolver auralizationConvolvers[kAuralizationFilters];
extern bool auralizationConvolversReady;

// Two-source binaural renderer used while the serial head tracker is
// connected: source 0 ahead, source 1 behind. The callback updates its
// directions; it exists while trackerRendererReady is set.
extern OvHrtf trackerRenderer;
extern OvHrtfState trackerRendererState;
extern OvHrtfConfig trackerRendererConfig;
extern bool trackerRendererReady;

// The serial head tracker's records: filled for a connection, then kept in
// step with the current auralization preset. Message thread only.
extern ImuConnectParams trackerConnectParams;
extern ImuTrackerSettings trackerSettings;

// ---- The applied values the test-signal callback reads ----

// A whole record, published by the message thread and taken by the callback
// once per block, so no block runs on a half-written record.
struct NoiseStreamParams
{
    NoiseSettings noise;
    float gain_dB;              // the mixer's test-signal gain
    int32_t apply_corvastic;    // the mixer's upmix switch
    uint32_t upmix_generation;  // changes with every published upmix record
    m2n_params upmix;           // the upmix renderer's parameters
};

// Message thread: publishes the applied noise settings and mixer values
// (currentProject) with the upmix parameters last published.
void publishNoiseStreamParams();
// Message thread: publishes upmix parameters for the callback, which hands
// them to the renderer between its frames.
void publishUpmixParams(const m2n_params& params);
// Any thread: the last whole record; false (out unchanged) when a write kept
// overlapping.
bool loadNoiseStreamParams(NoiseStreamParams& out);
