// The binaural renderer's set-up and release: defaults, creation of its
// delay lines, sub part and convolvers, the room responses and the state
// without fades.
#include "render/ov_hrtf.h"

#include "common/ov_alloc.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const float kFractionalMaxMs = 1.0f;   // interaural delay lines
const float kVariableMaxMs = 2.0f;
// At 48 kHz such a line spans 19200 samples, and the sub part has three of them.
const float kOutputDelayMaxMs = 400.0f;  // ear and sub gain-and-delay lines
const float kSubHop = 128.0f;          // detector step of the sub compressor/limiters
const float kEnergyHighpassHz = 5000.0f;

// The compressor/limiter settings the sub part starts from, in record order.
const ov_complim3_params kSubStart = {0, 0.0f, 0.0f, 100.0f, 100.0f, 3.0f, 0.0f, 4.0f, -24.0f, 50.0f,
                                      200.0f, 6.0f, -12.0f, 5.0f, 40.0f, 10.0f, 40.0f, 6.0f, 0.0f};

// Needs num_sources already held to 0..32, which keeps path indices below OV_HRTF_MAX_PATHS.
int paths(const OvHrtf* hrtf) { return 2 * hrtf->num_sources; }

// Creates both kinds of interaural delay line for every path, whatever OV_HRTF_FRACTIONAL_DELAY
// says, because a geometry update can change the flags later and processing allocates nothing. The
// first error is returned as it came; lines made before it stay in the state for ov_hrtf_destroy.
int create_delays(OvHrtf* hrtf, OvHrtfState* state)
{
    const float fs = hrtf->sample_rate;
    const int b = hrtf->block_size;
    for (int p = 0; p < paths(hrtf); ++p) {
        int err = ov_fractdel_init(&hrtf->fractdel[p], &state->fractdel[p], 1.0f, 0.0f, 1.0f, 0.4f,
                                   kFractionalMaxMs, fs, b);
        if (err == 0)
            err = ov_vdelay_init(&hrtf->vdelay[p], &state->vdelay[p], 0.0f, kVariableMaxMs, fs, b, (b + 1) / 2);
        if (err != 0)
            return err;
    }
    return 0;
}

// Prepares both compressor/limiters even when only one sub output is on, then three delay lines,
// stopping at the first that fails. The settings here are only a start, as the geometry step
// recomputes the sub part from the configuration.
int create_sub_part(OvHrtf* hrtf, OvHrtfState* state)
{
    for (int k = 0; k < OV_HRTF_MAX_SUBS; ++k) {
        ov_complim3* c = &hrtf->sub_complim[k];
        c->channels = 1;
        c->block = hrtf->block_size;
        c->hop = int(kSubHop);
        c->fs = hrtf->sample_rate;
        ov_complim3_setparams(c, &kSubStart);
    }
    const float fs = hrtf->sample_rate;
    const int b = hrtf->block_size;
    // One parameter record serves both ear lines, so left and right share their delay and differ
    // only in memory.
    int err = ov_gd1_init(&hrtf->ear_delay, &state->ear_delay[0], 0.0f, 0.0f, kOutputDelayMaxMs, fs, b);
    if (err == 0)
        err = ov_gd1_init(&hrtf->ear_delay, &state->ear_delay[1], 0.0f, 0.0f, kOutputDelayMaxMs, fs, b);
    if (err == 0)
        err = ov_gd1_init(&hrtf->sub_delay, &state->sub_delay, 0.0f, 0.0f, kOutputDelayMaxMs, fs, b);
    return err;
}

// Convolver 0 builds the shared tables and scratch; the others borrow them.
int create_convolvers(OvHrtf* hrtf, OvHrtfState* state)
{
    for (int p = 0; p < paths(hrtf); ++p) {
        const int err = ov_rir_create(p == 0 ? &hrtf->rir : nullptr, &state->rir[p],
                                      p == 0 ? &state->rir_work : nullptr, hrtf->block_size,
                                      hrtf->sample_rate, hrtf->response_length, 0.0f);
        if (err != 0)
            return -1;
    }
    return 0;
}

// Fills the two banks of 13 sections set by set; the up set, for example, lands in 4..8. The
// designs depend on nothing but the sample rate, so one call at creation is enough.
void design_colouration_bank(OvHrtf* hrtf)
{
    for (int set = OV_HRTF_SET_BACK; set <= OV_HRTF_SET_DOWN; ++set) {
        const int first = ov_hrtf_set_first(set);
        ov_hrtf_design_colouration(set, 1.5f, hrtf->sample_rate, &hrtf->colouration_positive[first]);
        ov_hrtf_design_colouration(set, -1.5f, hrtf->sample_rate, &hrtf->colouration_negative[first]);
    }
}

// Energy of a response above 5 kHz, filtered from rest in pieces so that no
// buffer of the response's length is needed.
float high_energy(const float* response, int length, float sample_rate)
{
    if (!response)
        return 0.0f;
    ov_biquad hp;
    ov_biquad_highpass(&hp, kEnergyHighpassHz, sample_rate);
    // This memory carries over from piece to piece, so the cuts do not change the result: 600
    // samples run as 256, 256 and 88 and give the energy of a single pass.
    ov_biquad_state mem = {0.0f, 0.0f, 0.0f, 0.0f};
    float piece[256];
    double sum = 0.0;
    for (int at = 0; at < length; at += 256) {
        const int n = length - at < 256 ? length - at : 256;
        ov_biquad_process(&hp, &mem, response + at, piece, n);
        for (int i = 0; i < n; ++i)
            sum += double(piece[i]) * double(piece[i]);
    }
    return float(sum);
}

} // namespace

void ov_hrtf_default_config(OvHrtfConfig* config)
{
    // This also zeroes the sample rate and block size, which the caller must fill in before
    // ov_hrtf_create, and the flags, so the sub part is off until asked for.
    std::memset(config, 0, sizeof *config);
    config->num_sources = 2;
    config->colouration = 100.0f;
    config->head_width = 140.0f;
    config->ear_distance = 240.0f;
    config->lateral_azimuth_warp = 1.2f;
    config->lateral_elevation_warp = 1.0f;
    config->shadow_azimuth_warp = 1.0f;
    config->shadow_elevation_warp = 1.0f;
    config->delay_step = 4.0f;
    config->delay_max_step = 2.0f;
    config->delay_ramp = 10.0f;
    config->fractional_mode = 1;
    config->headphone_low_freq = 105.0f;
    config->headphone_low_gain = -4.0f;
    config->headphone_high_freq = 2500.0f;
    config->headphone_high_gain = 1.8f;
    for (int k = 0; k < OV_HRTF_MAX_SUBS; ++k) {
        config->sub_lowpass[k] = 70;
        config->sub_ratio[k] = 3.0f;
    }
}

// The steps build on each other: the held source count sets how many paths get delay lines and
// convolvers, room_mode decides on the sub part, and ov_hrtf_init_state comes last because it
// copies the targets that the geometry step has just computed.
int ov_hrtf_create(OvHrtf* hrtf, OvHrtfState* state, const OvHrtfConfig* config)
{
    // Every pointer starts null, so that destroy after a failure frees only what exists.
    std::memset(hrtf, 0, sizeof *hrtf);
    // Clearing also forgets the addresses of earlier buffers, so a renderer in use must go through
    // ov_hrtf_destroy before it is created again.
    std::memset(state, 0, sizeof *state);
    hrtf->state = state;

    state->work = ov_alloc_floats(config->block_size, __FILE__, __LINE__);
    if (!state->work)
        return -2;
    hrtf->sample_rate = config->sample_rate;
    hrtf->block_size = config->block_size;
    hrtf->num_sources = config->num_sources < 0 ? 0
                        : config->num_sources > OV_HRTF_MAX_SOURCES ? OV_HRTF_MAX_SOURCES
                                                                    : config->num_sources;
    // OV_HRTF_SUB2 without OV_HRTF_SUB1 leaves room_mode at 0, hence no sub part.
    if (config->flags & OV_HRTF_SUB1)
        hrtf->room_mode = (config->flags & OV_HRTF_SUB2) ? 2 : 1;

    int err = create_delays(hrtf, state);
    if (err == 0 && hrtf->room_mode != 0)
        err = create_sub_part(hrtf, state);
    if (err != 0)
        return err;

    hrtf->response_length = config->response_length > 0 ? config->response_length : 0;
    if (hrtf->response_length != 0) {
        if (create_convolvers(hrtf, state) != 0)
            return -1;
        ov_hrtf_load_responses(config, hrtf, state);
    }

    // At 48 kHz the time constant is 960 samples and fade comes to about 0.00104.
    hrtf->fade = float(1.0 - std::exp(-1.0 / (0.02 * double(hrtf->sample_rate))));
    design_colouration_bank(hrtf);
    ov_hrtf_set_geometry(config, hrtf);
    ov_hrtf_init_state(hrtf, state);
    return 0;
}

// Both records must have been through ov_hrtf_create, which at least zeroes them; otherwise the
// pointers freed here would be garbage.
void ov_hrtf_destroy(OvHrtf* hrtf, OvHrtfState* state)
{
    std::free(state->work);
    state->work = nullptr;
    // Covers all 64 paths instead of those in use, so it does not rely on num_sources, which is
    // still 0 if the working buffer could not be allocated.
    for (int p = 0; p < OV_HRTF_MAX_PATHS; ++p) {
        ov_fractdel_free(&hrtf->fractdel[p], &state->fractdel[p]);
        ov_vdelay_free(&hrtf->vdelay[p], &state->vdelay[p]);
        ov_rir_destroy(nullptr, &state->rir[p], nullptr);
    }
    ov_rir_destroy(&hrtf->rir, nullptr, &state->rir_work);
    ov_gd1_free(&hrtf->ear_delay, &state->ear_delay[0]);
    ov_gd1_free(&hrtf->ear_delay, &state->ear_delay[1]);
    ov_gd1_free(&hrtf->sub_delay, &state->sub_delay);
}

// Works with the length fixed at creation, so each non-null response must hold that many samples
// even if config->response_length has changed since. Source 3, for example, loads convolvers 6 and
// 7, one after the other through the shared scratch.
int ov_hrtf_load_responses(const OvHrtfConfig* config, OvHrtf* hrtf, OvHrtfState* state)
{
    if (hrtf->response_length == 0)
        return 0;
    for (int i = 0; i < hrtf->num_sources; ++i) {
        const float* left = config->response_left[i];
        const float* right = config->response_right[i];
        ov_rir_load(&hrtf->rir, &state->rir[2 * i], &state->rir_work, left);
        ov_rir_load(&hrtf->rir, &state->rir[2 * i + 1], &state->rir_work, right);
        hrtf->energy_left[i] = high_energy(left, hrtf->response_length, hrtf->sample_rate);
        hrtf->energy_right[i] = high_energy(right, hrtf->response_length, hrtf->sample_rate);
    }
    return 0;
}

void ov_hrtf_init_state(OvHrtf* hrtf, OvHrtfState* state)
{
    for (int p = 0; p < paths(hrtf); ++p) {
        ov_fractdel_reset(&hrtf->fractdel[p], &state->fractdel[p]);
        ov_vdelay_reset(&hrtf->vdelay[p], &state->vdelay[p]);
        // Starting on the target leaves nothing to glide to in the first block; the geometry must
        // therefore have been computed before this call.
        state->shadow[p] = hrtf->shadow[p];
        state->shadow_x1[p] = 0.0f;
        state->shadow_y1[p] = 0.0f;
        if (hrtf->response_length != 0)
            ov_rir_reset(&hrtf->rir, &state->rir[p]);
    }
    // Both arrays have the same 32 × 13 shape, so one size fits both, and unused sources are
    // copied too.
    std::memcpy(state->colouration_gain, hrtf->colouration_target, sizeof state->colouration_gain);
    std::memset(state->colouration_memory, 0, sizeof state->colouration_memory);
    std::memset(state->headphone, 0, sizeof state->headphone);
    std::memset(state->sub_lowpass, 0, sizeof state->sub_lowpass);
    // The meters read sensibly even on a renderer without sub part.
    for (int k = 0; k < OV_HRTF_MAX_SUBS; ++k)
        ov_complim3_reset_meters(&state->sub_complim[k]);
    // Without a sub part these delay lines were not initialised, so they are left alone.
    if (hrtf->room_mode != 0) {
        ov_gd1_reset(&hrtf->ear_delay, &state->ear_delay[0]);
        ov_gd1_reset(&hrtf->ear_delay, &state->ear_delay[1]);
        ov_gd1_reset(&hrtf->sub_delay, &state->sub_delay);
    }
}
