// The headphone simulation's filters, rendered from the measured room, the
// upmix and auralization renderers of the test-signal stream, the head
// tracker's settings and orientation, and the small queries the
// auralization panel makes. Message thread only.
#include "roomwright/controller/MEZDelegate.h"

#include "render/head_tracker.h"
#include "roomwright/audio/AudioState.h"
#include "roomwright/audio/AuralizationSources.h"
#include "roomwright/controller/FatalExit.h"
#include "roomwright/audio/HeadphoneSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr int kUpmixBlock = 2048;   // four upmix frames per headphone block
// Block size given to the auralization renderer, and the length of each scratch output and
// loudspeaker buffer allocated for it, so the three change together.
constexpr int kRendererBlock = 2048;
constexpr float kSet2Warp = 0.5f;   // set 2: the lateral and shadow azimuth warps
constexpr int kSpeakerSizeLarge = 0;

// Presets index fixed-size per-preset arrays throughout, so the selection is clamped first: a
// stored -1 gives 0, and anything past the end gives the last preset.
int currentPreset(const NoiseSettings& noise)
{
    return std::clamp((int)noise.auralization_select, 0, kAuralizationPresets - 1);
}

// Bit i of the mask stands for loudspeaker i, counted from 0: mask 5 contains 0 and 2. The shift
// is only defined for i from 0 to 63, so callers rule out negative indices first.
bool contains(uint64_t mask, int i)
{
    return ((mask >> i) & 1ULL) != 0;
}

// The headphone-EQ values and the ear distance of preset p.
void fillEarSettings(const NoiseSettings& noise, int p, OvHrtfConfig& config)
{
    // The distance becomes 0 only when the two ears have different microphones and the preset's
    // brir flag is set. With microphones 1 and 2 but brir off, or with the same microphone twice,
    // the preset's own mic_LR_dist is used.
    config.reference_ear_distance = noise.mic_L[p] != noise.mic_R[p] && noise.brir[p] ? 0.0f : noise.mic_LR_dist[p];
    applyHeadphoneEq(noise, config);
}

// Renders one input's sources (their responses as the renderer's input)
// into its two ear filters, adding to them.
void renderSources(const NoiseSettings& noise, const MixerState& mixer, const AuralizationSource* sources, int count,
                   const float** curves, int curveCount, int points, int set, AuralizationPass pass, float* leftEar,
                   float* rightEar)
{
    // Curves longer than a filter are cut off at the filter's length. With no sources or no points
    // the function returns and both ear filters stay as they were.
    const int length = std::min(points, kAuralizationFilterLength);
    if (count < 1 || length < 1)
        return;
    const int p = currentPreset(noise);
    OvHrtfConfig config;
    ov_hrtf_default_config(&config);
    config.flags = auralizationFilterFlags(noise, p, pass);
    config.sample_rate = mezState.fs;
    // One block spans the whole response, so the single process call below yields the complete
    // filter and the renderer can be destroyed straight afterwards.
    config.block_size = length;
    config.num_sources = count;
    fillEarSettings(noise, p, config);
    if (set == 2)
        config.lateral_azimuth_warp = config.shadow_azimuth_warp = kSet2Warp;

    // The renderer changes its inputs in place: it works on copies, which
    // also carry each loudspeaker's gain (the bypass's pan law has none).
    std::vector<std::vector<float>> inputs((size_t)count, std::vector<float>((size_t)length, 0.0f));
    // One slot per renderer source: count must not exceed OV_HRTF_MAX_SOURCES, as the loop below
    // does not check it.
    float* inputList[OV_HRTF_MAX_SOURCES] {};
    for (int i = 0; i < count; ++i) {
        const AuralizationSource& s = sources[i];
        config.azimuth[i] = noise.spk_azi[s.speaker][p];
        config.elevation[i] = noise.spk_ele[s.speaker][p];
        // The loudspeaker's gain is already multiplied into its input copy, so the renderer's own
        // gain stays at 0 dB; setting it here too would count it twice.
        config.gain_db[i] = 0.0f;
        // From decibels to a linear factor: 0 dB gives 1, -6 dB about 0.5, +20 dB gives 10. A
        // source without a curve keeps its zero-filled input and adds silence.
        const float gain = std::pow(10.0f, mixer.spk_gain[s.speaker] / 20.0f);
        if (s.curve < curveCount && curves[s.curve] != nullptr)
            for (int k = 0; k < length; ++k)
                inputs[(size_t)i][(size_t)k] = gain * curves[s.curve][k];
        inputList[i] = inputs[(size_t)i].data();
    }

    OvHrtf renderer {};
    OvHrtfState state {};
    if (ov_hrtf_create(&renderer, &state, &config) != 0) {
        std::fprintf(stderr, "%s: Error in ov_hrtf_create!\n", "");
        fatalExit(-1);
    }
    float* outputs[2] = {leftEar, rightEar};
    ov_hrtf_process(&renderer, &state, inputList, outputs);
    ov_hrtf_destroy(&renderer, &state);
}
} // namespace

// Rebuilds the four filters of one set, which is 1 or 2; in a mode other than 1 nothing is
// touched. The left and right input lists are rendered in turn, each into its own pair of ear
// filters, with one pass for a shared microphone or two when each ear has its own.
void MEZDelegate::computeAuralizationFilter(int set)
{
    const NoiseSettings& noise = currentProject.noise;
    if (noise.mode != 1 || (set != 1 && set != 2))
        return;
    const int p = currentPreset(noise);
    const DisplayState& d = currentProject.display;
    const AuralizationLists lists = auralizationLists(currentProject.measurement, currentMixer, d.spk_include);

    beginFilterRewrite();
    // Clears the set's four filters in one go, which relies on them lying next to each other in
    // memory. Starting from zero matters because the passes add to the filters rather than
    // overwrite them.
    float* filters = auralizationFilters[4 * (set - 1)];
    std::memset(filters, 0, sizeof(float) * 4 * (size_t)kAuralizationFilterLength);
    const bool separateEars = noise.mic_L[p] != noise.mic_R[p];
    for (int input = 0; input < 2; ++input) {
        const AuralizationSource* sources = input == 0 ? lists.left : lists.right;
        const int count = input == 0 ? lists.leftCount : lists.rightCount;
        // Filter index is 4 * (set - 1) + 2 * input + ear. For set 2, right input, right ear that
        // is 4 + 2 + 1 = 7.
        float* leftEar = auralizationFilters[4 * (set - 1) + 2 * input];
        float* rightEar = auralizationFilters[4 * (set - 1) + 2 * input + 1];
        const int passes = separateEars ? 2 : 1;
        // An input without sources gets no pass, so its two filters remain zero.
        for (int pass = 0; pass < passes && count > 0; ++pass) {
            const float* curves[kMaxTimeDomainCurves] {};
            const char* names[kMaxTimeDomainCurves] {};
            int curveCount = 0, points = 0;
            float range = 0.0f;
            // Curve kind 2 serves the first pass, for the left ear or for both; kind 3 serves the
            // second, for the right ear. The curves are fetched anew for each pass.
            getTimeDomainCurves(curves, curveCount, points, names, pass == 0 ? 2 : 3, range);
            const AuralizationPass which = !separateEars ? PassBothEars : pass == 0 ? PassLeftEar : PassRightEar;
            renderSources(noise, currentMixer, sources, count, curves, curveCount, points, set, which, leftEar,
                          rightEar);
        }
    }
    // Whatever the curve calls left in these three fields of the working copy is replaced by the
    // values held in project.
    currentProject.display.spk_include = project.display.spk_include;
    currentProject.timedomain.ir_start_ms = project.timedomain.ir_start_ms;
    currentProject.timedomain.ir_stop_ms = project.timedomain.ir_stop_ms;
    endFilterRewrite();
}

// Computes both sets and, with tracking off, folds set 2 into set 1 sample by sample.
void MEZDelegate::updateAuralizationFilters()
{
    computeAuralizationFilter(1);
    computeAuralizationFilter(2);
    if (currentProject.noise.tracking)
        return;
    // Without tracking set 1 carries the whole response.
    beginFilterRewrite();
    // Samples of 0.3 in set 1 and 0.2 in set 2 become 0.5 and 0. Clearing set 2 keeps its share
    // from being present in both sets, and makes a second fold without a recomputation in between
    // add nothing.
    for (int k = 0; k < 4; ++k) {
        float* one = auralizationFilters[k];
        float* two = auralizationFilters[4 + k];
        for (int s = 0; s < kAuralizationFilterLength; ++s)
            one[s] += two[s];
        std::memset(two, 0, sizeof(float) * (size_t)kAuralizationFilterLength);
    }
    endFilterRewrite();
}

// Mode 1 creates the upmix renderer, mode 2 the auralization renderer if save_binaural is on, and
// other modes do nothing. In both modes the mixer state is applied last, once the renderers are in
// place. A failed creation or an unexpected format ends the program.
void MEZDelegate::initUpmixRenderer()
{
    const NoiseSettings& noise = currentProject.noise;
    if (noise.mode == 1) {
        m2n_config config;
        m2n_params params;
        m2n_default_params(&config, &params);
        config.sample_rate = currentProject.measurement.sfreq_Hz;
        config.in_layout = 0;
        config.out_layout = 0;
        M2nHandle* handle = nullptr;
        if (m2n_create(&handle, &config, &params) != 0 || handle == nullptr) {
            std::fprintf(stderr, "Depth immersion init issue...\n");
            fatalExit(-1);
        }
        // The upmix must work in frames of a quarter block: 4 * 512 = 2048. Changing kUpmixBlock
        // alone would therefore stop the program here.
        if (4 * config.frame_length != kUpmixBlock) {
            std::fprintf(stderr, "%s: Error at %s: %d (depth immersion framesize does not match)\n", "", __FILE__,
                         __LINE__);
            fatalExit(-1);
        }
        if (config.n_out != 2) {
            std::fprintf(stderr, "%s: Error at %s: %d (depth immersion no. of output channels does not match)\n", "",
                         __FILE__, __LINE__);
            fatalExit(-1);
        }
        // The stream is stopped here: a renderer left from before can go.
        if (M2nHandle* old = m2nRenderer.exchange(handle))
            m2n_destroy(old);
        applyMixerState(currentMixer, false);
    } else if (noise.mode == 2) {
        if (noise.save_binaural)
            initAuralizationRenderer();
        applyMixerState(currentMixer, false);
    }
}

// Gathers a left and a right room response for every loudspeaker, fills the member configuration
// from the current preset, then creates, rebuilds or updates the renderer with it. The buffers and
// the ready flag are only set up when a renderer was newly created.
void MEZDelegate::initAuralizationRenderer()
{
    const NoiseSettings& noise = currentProject.noise;
    if (!noise.save_binaural || noise.mode != 2)
        return;
    const int speakers = std::clamp((int)currentProject.measurement.nchan_spk, 0, kMaxSpeakers);
    const int p = currentPreset(noise);

    // Every loudspeaker its own response: all selected, no bass management.
    const uint64_t keptInclude = currentProject.display.spk_include;
    const int32_t keptBassManagement = currentMixer.apply_bm;
    // These two overrides are temporary and steer what the curve calls below return. Any new way
    // out between here and the restoring lines must put the kept values back.
    currentProject.display.spk_include = firstBits(speakers);
    currentMixer.apply_bm = 0;

    const float* curves[kMaxTimeDomainCurves] {};
    const char* names[kMaxTimeDomainCurves] {};
    int count = 0, points = 0;
    float range = 0.0f;
    getTimeDomainCurves(curves, count, points, names, 4, range);
    // Only the loudspeakers' own curves, not a sum of subwoofers after them.
    count = std::min(count, speakers);
    points = std::min(points, kAuralizationFilterLength);
    std::vector<float> responses;
    // It is all or nothing: with fewer curves than loudspeakers, responses stays empty and no
    // renderer is built.
    if (count == speakers && speakers > 0 && points > 0) {
        // Layout is left then right for each loudspeaker, each points samples long. With 4096
        // points, loudspeaker 3 has its left response at 6 * 4096 = 24576 and its right one at
        // 28672.
        responses.assign((size_t)speakers * 2 * (size_t)points, 0.0f);
        for (int i = 0; i < speakers; ++i) {
            std::memcpy(&responses[(size_t)(2 * i) * (size_t)points], curves[i], sizeof(float) * (size_t)points);
            std::memcpy(&responses[(size_t)(2 * i + 1) * (size_t)points], curves[i], sizeof(float) * (size_t)points);
        }
        // Until here both ears hold the same curve. With separate microphones the right halves are
        // overwritten by curve kind 5; loudspeakers beyond rightCount keep the copy.
        if (noise.mic_L[p] != noise.mic_R[p]) {
            int rightCount = 0, rightPoints = 0;
            getTimeDomainCurves(curves, rightCount, rightPoints, names, 5, range);
            rightPoints = std::min(rightPoints, points);
            for (int i = 0; i < std::min(rightCount, speakers); ++i)
                std::memcpy(&responses[(size_t)(2 * i + 1) * (size_t)points], curves[i],
                            sizeof(float) * (size_t)rightPoints);
        }
    }
    // Restored before the check for empty responses, so that the early return also leaves the
    // selection and the bass management as they were.
    currentMixer.apply_bm = keptBassManagement;
    currentProject.display.spk_include = keptInclude;
    if (responses.empty()) {
        // No measurement: nothing to render with.
        std::fprintf(stderr, "%s: no room responses for the auralization renderer\n", "");
        return;
    }

    // A reference to the member, not a copy: every field set below is the shared configuration
    // that is published later. The defaults come first so that nothing from an earlier call
    // lingers.
    OvHrtfConfig& config = auralizationRendererConfig;
    ov_hrtf_default_config(&config);
    const AuralizationPass pass = noise.mic_L[p] != noise.mic_R[p] ? PassRightEar : PassBothEars;
    // One renderer produces both ears here, so the flags that would silence one of them are
    // removed again, whichever pass they were made for.
    config.flags = (auralizationFilterFlags(noise, p, pass) & ~(OV_HRTF_NO_LEFT | OV_HRTF_NO_RIGHT)) | OV_HRTF_ROOM;
    // Unlike the filter rendering above, the block is the stream's block and the response length
    // is passed separately.
    config.block_size = kRendererBlock;
    config.num_sources = speakers;
    config.response_length = points;
    config.sample_rate = mezState.fs;
    fillEarSettings(noise, p, config);
    for (int i = 0; i < speakers; ++i) {
        config.azimuth[i] = noise.spk_azi[i][p];
        config.elevation[i] = noise.spk_ele[i][p];
        config.response_left[i] = &responses[(size_t)(2 * i) * (size_t)points];
        config.response_right[i] = &responses[(size_t)(2 * i + 1) * (size_t)points];
    }
    applyBinauralSettings();

    // What is fixed at creation (the subwoofer outputs, the sources, the
    // responses' length) is built anew while nothing renders; otherwise the
    // renderer keeps its state and takes the new geometry and responses.
    bool existing = binauralRendererReady.load();
    // The second subwoofer flag counts only together with the first, giving 0, 1 or 2 to compare
    // with the renderer's room_mode.
    const int subwoofers = (config.flags & OV_HRTF_SUB1) ? ((config.flags & OV_HRTF_SUB2) ? 2 : 1) : 0;
    if (existing && !noiseRunning
        && (auralizationRenderer.room_mode != subwoofers || auralizationRenderer.num_sources != speakers
            || auralizationRenderer.response_length != points)) {
        releaseAuralizationRenderer();
        existing = false;
    }
    if (existing) {
        // While the noise runs, an existing renderer is left alone, even if its loudspeaker count
        // or response length differs; only the configuration is published.
        if (!noiseRunning) {
            ov_hrtf_set_geometry(&config, &auralizationRenderer);
            ov_hrtf_load_responses(&config, &auralizationRenderer, &auralizationRendererState);
        }
    } else if (ov_hrtf_create(&auralizationRenderer, &auralizationRendererState, &config) != 0) {
        std::fprintf(stderr, "%s: Error in ov_hrtf_create!\n", "");
        fatalExit(-1);
    }
    // The responses are this call's: the renderer holds its own copies.
    for (int i = 0; i < speakers; ++i)
        config.response_left[i] = config.response_right[i] = nullptr;
    // Published after the response pointers are cleared, so the published configuration never
    // points into the local vector, which is freed on return.
    publishAuralizationConfig();
    if (existing)
        return;
    // The renderer's outputs, and each loudspeaker's source.
    restAuralizationMeters();
    renderScratch = static_cast<float*>(std::calloc((size_t)kRenderOutputs * kRendererBlock, sizeof(float)));
    for (int i = 0; i < speakers; ++i)
        renderSpeakerBuffers[i] = static_cast<float*>(std::calloc(kRendererBlock, sizeof(float)));
    // Set last: a thread that sees the flag finds the renderer, the scratch and the loudspeaker
    // buffers already in place.
    binauralRendererReady.store(true);
}

// Copies the preset's range and yaw inversion into trackerSettings and passes them on only if one
// of them differs, the noise is running and a tracker is connected. Otherwise the new values
// simply stay in trackerSettings.
void MEZDelegate::updateHeadTrackerSettings()
{
    const NoiseSettings& noise = currentProject.noise;
    const int p = currentPreset(noise);
    // The port belongs to the connection parameters, so a new port alone does not count as a
    // change and sends nothing to a connected tracker.
    trackerConnectParams.port = noise.tracker_com_port;
    bool changed = false;
    if (trackerSettings.max_angle != noise.tracking_range_deg[p]) {
        trackerSettings.max_angle = noise.tracking_range_deg[p];
        changed = true;
    }
    if (trackerSettings.invert_yaw != noise.bin_LR_swap[p]) {
        trackerSettings.invert_yaw = noise.bin_LR_swap[p];
        changed = true;
    }
    ImuTrackerState* tracker = serialHeadTracker.load();
    if (!changed || !noiseRunning || tracker == nullptr)
        return;
    // The rate stays the one the tracker was connected with; the tracker
    // sends a changed one to the IMU itself.
    ht_apply_settings(tracker, &trackerSettings);
}

// The same three angles go to the separate values, to the combined record and to the tracker
// library; a change to one of these must be made to all, or their readers will disagree.
void MEZDelegate::setHeadOrientation(float yaw, float pitch, float roll)
{
    headYaw.store(yaw);
    headPitch.store(pitch);
    headRoll.store(roll);
    storeHeadOrientation({yaw, pitch, roll});
    ht_set_orientation(yaw, pitch, roll);
}

void MEZDelegate::getHeadTrackerOrientation(HeadTrackerOrientation& out) const
{
    // The four values are handed to the struct in the library's order, so the order of
    // HeadTrackerOrientation's members must match it.
    float values[4] {};
    ht_get_orientation(values);
    out = {values[0], values[1], values[2], values[3]};
}

// Ties the struct's array to the meter count: changing either one alone fails to compile.
static_assert(sizeof(MEZDelegate::AuralizationMeters::values) == kAuralizationMeterValues * sizeof(float),
              "one meter record");

// Leaves out untouched while no renderer is ready, so the caller should initialise it.
void MEZDelegate::getAuralizationMeters(AuralizationMeters& out) const
{
    // The renderer's own meters belong to the thread that renders, which
    // publishes them after every block.
    if (binauralRendererReady.load())
        loadAuralizationMeters(out.values);
}

// Returns the source of the first copy group that contains the loudspeaker. One in no group, or a
// negative index, is returned unchanged as its own source.
int MEZDelegate::channelCopySource(int speaker) const
{
    const MeasurementSettings& m = currentProject.measurement;
    for (int k = 0; k < kCopyGroups; ++k)
        if (speaker >= 0 && contains(m.ch_cp[k], speaker))
            return m.ch_cp_src[k];
    return speaker;
}

// Returns 0 for a loudspeaker in no group, 1 for a copy and 2 for the source of its group. With a
// group of 2, 3 and 4 whose source is 2, loudspeaker 2 gives 2 and loudspeaker 3 gives 1. As
// above, the first matching group decides.
int MEZDelegate::channelCopyRole(int speaker) const
{
    const MeasurementSettings& m = currentProject.measurement;
    for (int k = 0; k < kCopyGroups; ++k)
        if (speaker >= 0 && contains(m.ch_cp[k], speaker))
            return m.ch_cp_src[k] == speaker ? 2 : 1;
    return 0;
}

// Adds to the four counters without resetting them, so the caller must start them at 0.
void MEZDelegate::countLoudspeakerKinds(int& large, int& small, int& subwoofers, int& frontLarge) const
{
    const MeasurementSettings& m = currentProject.measurement;
    const int count = std::clamp((int)m.nchan_spk, 0, kMaxSpeakers);
    for (int j = 0; j < count; ++j) {
        // Copies are skipped, so a copy group counts once, through its source.
        if (channelCopyRole(j) == 1)
            continue;
        // The subwoofer mask is tested before the size, so a subwoofer never counts as large or
        // small.
        if (contains(m.subs, j)) {
            ++subwoofers;
        } else if (currentMixer.spk_size[j] == kSpeakerSizeLarge) {
            ++large;
            // Loudspeakers 0 and 1 are the front pair; a large one counts in both large and
            // frontLarge.
            if (j < 2)
                ++frontLarge;
        } else {
            ++small;
        }
    }
}
