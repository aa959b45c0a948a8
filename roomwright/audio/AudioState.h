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

// Message thread: ramps a running stream to silence from the gain it plays
// at (a stop during a fade-in never jumps up to full level) and returns
// 400 ms after the callback brought the gain to 0, or once the gain stood
// still for a second (a stalled stream).
void fadeOutAndWait(FadeRamp& ramp);

// The loaded WAV file: wavChannels x playbackLength interleaved samples, or
// null. A load replaces it while the test-signal callback may read it: the
// callback marks its reads with wavReading and takes the pointer after the
// mark; the loader takes the pointer away (withdrawBuffer) and frees it only
// once no read holds it, then sets the counts and publishes the new one.
extern std::atomic<float*> wavBuffer;
extern std::atomic<int32_t> wavChannels;
extern std::atomic<int32_t> playbackLength; // frames; 0 without a file
extern std::atomic<bool> wavReading;
// Frames within wavBuffer: the callbacks advance the position, the Testing
// page's transport reads it and sets the loop.
extern std::atomic<int32_t> playbackPosition;
extern std::atomic<int32_t> loopStart;
extern std::atomic<int32_t> loopEnd;

// The file-playback stream's "road" file of stereo pairs: roadChannels x
// roadLength interleaved samples, or null; replaced as wavBuffer is, its
// reads marked with roadReading.
extern std::atomic<float*> roadBuffer;
extern std::atomic<int32_t> roadChannels;
extern std::atomic<int32_t> roadLength;
extern std::atomic<int32_t> roadPosition;
extern std::atomic<bool> roadReading;
// The pair that plays (1-based) and its crossfade level, the pair fading out
// (0 none) and its level, and the playback's linear gain.
extern std::atomic<int32_t> roadSource;
extern std::atomic<float> roadSourceLevel;
extern std::atomic<int32_t> roadPreviousSource;
extern std::atomic<float> roadPreviousLevel;
extern std::atomic<float> roadGain;

// Message thread: detaches a file buffer from its callback and returns it
// once no read of the callback holds it (the caller frees it).
float* withdrawBuffer(std::atomic<float*>& buffer, const std::atomic<bool>& reading);

// The file-playback stream's binaural renderer and its six block buffers
// (left, right, subwoofer 1 and 2, source left and right); they exist while
// playbackRendererReady is set.
constexpr int kPlaybackBlock = 2048;
enum PlaybackBuffer { PlaybackLeft, PlaybackRight, PlaybackSub1, PlaybackSub2, PlaybackSourceLeft,
                      PlaybackSourceRight, kPlaybackBuffers };
extern OvHrtf playbackRenderer;
extern OvHrtfState playbackRendererState;
extern OvHrtfConfig playbackRendererConfig;
extern float* playbackBuffers[kPlaybackBuffers];
extern std::atomic<bool> playbackRendererReady;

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
// Creates all eight for blocks of kNoiseStreamBlockMax frames with filters
// of the library's response length; false (none left) when one fails.
bool createAuralizationConvolvers(float sampleRate);
void releaseAuralizationConvolvers();

// Two-source binaural renderer used while the serial head tracker is
// connected: source 0 ahead, source 1 behind. The callback updates its
// directions; it exists while trackerRendererReady is set.
extern OvHrtf trackerRenderer;
extern OvHrtfState trackerRendererState;
extern OvHrtfConfig trackerRendererConfig;
extern bool trackerRendererReady;
// Ends the process when the renderer cannot be built.
void createTrackerRenderer(float sampleRate);
void releaseTrackerRenderer();
// Both of the above: what a headphone stream or an export builds.
void releaseHeadphonePath();

// The serial head tracker's records: filled for a connection, then kept in
// step with the current auralization preset. Message thread only.
extern ImuConnectParams trackerConnectParams;
extern ImuTrackerSettings trackerSettings;

// ---- The auralization renderer of stereo playback ----
// The message thread edits auralizationRendererConfig (ControllerGlobals.h)
// and publishes it; the callback takes each published configuration before
// its next block and sets its renderer's geometry from it, so only the
// thread that renders touches the renderer while a stream runs. The
// renderer's outputs live in renderScratch (ControllerGlobals.h).
constexpr int kRenderOutputs = 4; // left ear, right ear, first and second subwoofer

// Message thread: publishes auralizationRendererConfig.
void publishAuralizationConfig();
// The rendering thread: copies a configuration published since the one last
// taken (generation) into out and returns true; false leaves both alone.
bool takeAuralizationConfig(OvHrtfConfig& out, uint32_t& generation);

// The renderer's ten meter values (ov_hrtf_read_meters), published by the
// thread that rendered the block; rest values (peaks at the meters' floor,
// no gain reduction) until the first block and after a stop.
constexpr int kAuralizationMeterValues = 10;
void publishAuralizationMeters(const float* values);
void restAuralizationMeters();
void loadAuralizationMeters(float* values);

// The head orientation the rotation controls and the MIDI tracker set
// (degrees), which the callbacks turn the sources by while "Rotation" is on
// and no tracker drives them. Stored from the message or MIDI thread, read
// by the callback.
struct HeadOrientation
{
    float yaw, pitch, roll;
};
void storeHeadOrientation(const HeadOrientation& orientation);
HeadOrientation loadHeadOrientation();

// ---- Faults the test-signal callback meets ----
// The callback cannot go on with the block: it writes silence, records the
// fault here and ends the stream; the message thread reports it (the
// controller's watch while the stream runs, the export after each block).
enum NoiseStreamFault
{
    NoFault = 0,
    FaultGenerator = 1, // a generator or block filter returned an error (the code)
    FaultChannels = 2,  // one loudspeaker on a stream of another channel count (the count)
    FaultDeviceGone = 3 // the stream stopped by itself: its audio device went away (no code)
};
// Audio thread: records a fault with its code; the first one stands.
void recordNoiseStreamFault(int fault, int code);
// Any other thread: takes the recorded fault (NoFault when none) and its code.
int takeNoiseStreamFault(int& code);

// ---- The applied values the test-signal callback reads ----

// A whole record, published by the message thread and taken by the callback
// once per block, so no block runs on a half-written record.
struct NoiseStreamParams
{
    NoiseSettings noise;
    float gain_dB;              // the mixer's test-signal gain
    int32_t apply_corvastic;    // the mixer's upmix switch
    uint64_t spk_L, spk_R;      // the mixer's stereo routing (bit i: loudspeaker i)
    float spk_gain[kMixerChannels]; // the mixer's auralization gain per loudspeaker, dB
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
