// Test-signal generators and the block filter.
#include "common/calib_signals.h"

#include "common/calib_internal.h"
#include "common/calib_model.h"

#include <math.h>

namespace {

// ---- Fixed filters, one set per rate (sections b0, b1, b2, a1, a2) ----

struct rate_filters {
    float fs;
    ov_iir_filter pink;    // -3 dB per octave, 0 dB at 100 Hz
    ov_iir_filter band;    // near 0 dB from 500 Hz to 1 kHz
    ov_iir_filter octave;  // Butterworth band pass, -3 dB at 500 and 2000 Hz
};

static const rate_filters kFilters[] = {
    {44100.0f,
     //               b0            b1             b2             a1           a2
     {4, {0, 0, 0}, {{0.2823274f,  -0.5328049f,   0.250757f,     -1.965464f,  0.9655543f},
                     {0.3964228f,  0.07812692f,   -0.05659526f,  -0.3248984f, -0.2571472f}}},
     {6, {0, 0, 0}, {{0.1423565f,  0.0f,          -0.1423565f,   -1.797973f,  0.8071396f},
                     {0.9724343f,  -1.930636f,    0.9582135f,    -1.926525f,  0.9268453f},
                     {0.1585976f,  -0.07886769f,  0.000737516f,  -1.262731f,  0.3431984f}}},
     {6, {0, 0, 0}, {{0.09687421f, 0.0f,          -0.09687421f,  -1.78788f,   0.8062516f},
                     {0.101412f,   0.0f,          -0.101412f,    -1.77995f,   0.846891f},
                     {0.101412f,   0.0f,          -0.101412f,    -1.948841f,  0.9543662f}}}},
    {48000.0f,
     {4, {0, 0, 0}, {{0.2813994f,  -0.5335223f,   0.2523592f,    -1.96824f,   0.9683157f},
                     {0.3733353f,  0.03807829f,   -0.05120669f,  -0.4479646f, -0.1918285f}}},
     {6, {0, 0, 0}, {{0.1318354f,  0.0f,          -0.1318354f,   -1.813579f,  0.8213781f},
                     {0.9744555f,  -1.935803f,    0.9613578f,    -1.932322f,  0.9325937f},
                     {0.1534507f,  -0.08077019f,  0.0008095141f, -1.279611f,  0.3531007f}}},
     {6, {0, 0, 0}, {{0.0896606f,  0.0f,          -0.0896606f,   -1.805052f,  0.8206788f},
                     {0.09356013f, 0.0f,          -0.09356013f,  -1.801391f,  0.8582862f},
                     {0.09356013f, 0.0f,          -0.09356013f,  -1.953339f,  0.958012f}}}},
    {96000.0f,
     {4, {0, 0, 0}, {{0.2761726f,  -0.5376612f,   0.2615482f,    -1.984027f,  0.9840459f},
                     {0.3025033f,  -0.1726091f,   0.0002957212f, -0.9987227f, 0.1289126f}}},
     {6, {0, 0, 0}, {{0.06899289f, 0.0f,          -0.06899289f,  -1.904401f,  0.9064428f},
                     {0.9865979f,  -1.966546f,    0.9799505f,    -1.965661f,  0.9657295f},
                     {0.1257429f,  -0.09186066f,  0.001397342f,  -1.380123f,  0.4154028f}}},
     {6, {0, 0, 0}, {{0.04682642f, 0.0f,          -0.04682642f,  -1.902262f,  0.9063472f},
                     {0.04790777f, 0.0f,          -0.04790777f,  -1.911395f,  0.9261822f},
                     {0.04790777f, 0.0f,          -0.04790777f,  -1.977635f,  0.9788162f}}}},
};

const rate_filters* filters_for(float fs)
{
    for (const rate_filters& f : kFilters)
        if (f.fs == fs) return &f;
    return nullptr;
}

// Levels (RMS before filtering) as powers of ten, by type.
static const float kNoiseLevelExp[7] = {-1.0f, -0.27f, 0.1125f, 0.115f, -0.27f, -0.27f, 0.115f};
static const float kPulseLevelExp[5] = {-1.0f, -0.27f, -0.1625f, -0.065f, -0.065f};
const float kToneAmplitude = 0.39810717f;  // 10^-0.4
const float kTwoPi = 6.28318531f;

// ---- Module-level oscillator state (not touched by the memory reset) ----

struct warble_osc {
    float d = 1000.0f;      // smoothed frequency, Hz
    int32_t last_type = 0;  // type of the last call that started it
    double m = 1.0;         // glide multiplier per sample
    double g = 1.0;         // glide factor
    float phase = 0.0f;
};

struct burst_osc {
    double g = 1.0;         // glide factor
    float upper = 2000.0f;  // upper frequency, Hz
    double m = 1.0;         // glide multiplier per sample
    float phase = 0.0f;
    float d = 1000.0f;      // smoothed frequency, Hz
};

warble_osc warble;
burst_osc burst;

// Uniform source of 15-bit values (a 64-bit LCG, top bits): real-time safe,
// unlike rand(), whose range also differs between platforms.
uint64_t noise_seed = 0x853c49e6748fea9bULL;

int32_t noise15()
{
    noise_seed = noise_seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (int32_t)(noise_seed >> 49);
}

// count samples of uniform noise of RMS level (u in [-0.5, 0.5) has variance 1/12).
void write_noise(float* out, int32_t count, float level)
{
    const float scale = level * 3.46410162f;  // sqrt(12)
    for (int32_t i = 0; i < count; ++i) out[i] = ((float)noise15() / 32768.0f - 0.5f) * scale;
}

// The memories of one user of the low, high and band passes.
struct pass_memories {
    ov_biquad_state* lp;
    ov_biquad_state* hp;
    ov_biquad_state* bp_lp;
    ov_biquad_state* bp_hp;
};

void run_pass(float* x, int32_t count, int32_t high, float f, float fs, ov_biquad_state* mem)
{
    ov_biquad section;
    mez_pass_section(&section, high, f, fs);
    ov_iir_biquadf(&section, mem, x, x, count);
}

// kind 1 low pass at f, 2 high pass at f, 3 low pass at f 2^(w/2) then high
// pass at f 2^(-w/2); anything else does nothing.
void shape(float* x, int32_t count, int32_t kind, float f, float w, float fs, const pass_memories& m)
{
    switch (kind) {
    case 1: run_pass(x, count, 0, f, fs, m.lp); break;
    case 2: run_pass(x, count, 1, f, fs, m.hp); break;
    case 3:
        run_pass(x, count, 0, f * powf(2.0f, w / 2.0f), fs, m.bp_lp);
        run_pass(x, count, 1, f * powf(2.0f, -w / 2.0f), fs, m.bp_hp);
        break;
    default: break;
    }
}

// The warble tone: a sine gliding geometrically between f 2^(-w/2) and
// min(f 2^(w/2), 0.45 fs), T ms each way, turning at block boundaries.
void warble_tone(float* out, int32_t count, float f, float t_ms, float w, float fs)
{
    warble_osc& o = warble;
    if (o.last_type != 7) {
        o.d = f;
        o.last_type = 7;
    }
    if (w < 0.02f) o.g = 1.0;
    const double lower = pow(2.0, -w / 2.0);
    const double upper = fmin((double)f * pow(2.0, w / 2.0), 0.45 * fs);
    const double top = upper / f;
    if (!((o.m > 1.0 && o.g < top) || (o.m < 1.0 && o.g > lower))) {
        const double ratio = o.m >= 1.0 ? f * lower / upper : upper / (f * lower);
        o.m = pow(ratio, 1.0 / (fs * 0.001 * t_ms));
    }
    const float c = 50.0f / fs;
    for (int32_t i = 0; i < count; ++i) {
        out[i] = kToneAmplitude * sinf(o.phase);
        o.d = c * f * (float)o.g + (1.0f - c) * o.d;
        o.phase += kTwoPi * o.d / fs;
        if (o.phase > kTwoPi) o.phase -= kTwoPi;
        o.g *= o.m;
        if (o.g > top) o.g = top;
    }
}

// Sine bursts gliding upward from f 2^(-w/2) to min(f 2^(w/2), 0.45 fs) in
// about T ms, each followed by 0.3 s of silence; a burst starts at phase 0.
void sine_bursts(float* out, int32_t count, float f, float t_ms, float w, float fs,
                 mez_audio_state* a)
{
    burst_osc& o = burst;
    if (w < 0.02f) o.g = 1.0;
    if (a->burst_restart) {
        o.g = pow(2.0, -w / 2.0);
        o.d = f * (float)o.g;
        o.upper = fminf(f * powf(2.0f, w / 2.0f), 0.45f * fs);
        o.m = pow((double)o.upper / o.d, 1.0 / (fs * 0.001 * t_ms));
        o.phase = 0.0f;
    }
    const float c = 50.0f / fs;
    const int32_t silence = mez_nint(0.3f * fs);
    for (int32_t i = 0; i < count; ++i) {
        a->gate_counter += 1;
        if (a->burst_restart && a->gate_counter > 0 && fabsf(sinf(o.phase)) < 0.1f)
            a->burst_restart = 0;
        if (a->burst_restart) {
            out[i] = 0.0f;
            continue;
        }
        out[i] = kToneAmplitude * sinf(o.phase);
        o.d = c * f * (float)o.g + (1.0f - c) * o.d;
        if (o.d >= o.upper) {
            a->gate_counter = -silence;
            a->burst_restart = 1;
        }
        o.phase += kTwoPi * o.d / fs;
        if (o.phase > kTwoPi) o.phase -= kTwoPi;
        o.g *= o.m;
    }
}

}  // namespace

int mez_pink_filters_available(float fs)
{
    return filters_for(fs) != nullptr ? 1 : 0;
}

int mez_noise_generator(float freq, float time_ms, float width_oct, int32_t type, int32_t count)
{
    if (type < 0 || type > 7) return MEZ_ERR_VALUE;
    if (count < 0 || count > MEZ_SIGNAL_BLOCK_MAX) return MEZ_ERR_BUFFER_SIZE;
    const float fs = mezState.fs;
    float* out = noiseBlock;
    if (type == 7) {
        warble_tone(out, count, freq, time_ms, width_oct, fs);
        return MEZ_OK;
    }
    write_noise(out, count, powf(10.0f, kNoiseLevelExp[type]));
    if (type == 0) return MEZ_OK;
    const rate_filters* filters = filters_for(fs);
    if (!filters) return MEZ_ERR_VALUE;
    mez_audio_state* a = &mezMeasurement.audio;
    ov_iir_filterNf(&filters->pink, &a->noise_pink, out, out, count);
    if (type == 2) ov_iir_filterNf(&filters->band, &a->noise_band, out, out, count);
    if (type == 3) ov_iir_filterNf(&filters->octave, &a->noise_octave, out, out, count);
    const pass_memories mem = {&a->noise_lp, &a->noise_hp, &a->noise_bp_lp, &a->noise_bp_hp};
    shape(out, count, type - 3, freq, width_oct, fs, mem);
    return MEZ_OK;
}

int mez_pulse_generator(float freq, float time_ms, float width_oct, int32_t type, int32_t count)
{
    if (type < 0 || type > 5) return MEZ_ERR_VALUE;
    if (count < 0 || count > MEZ_SIGNAL_BLOCK_MAX) return MEZ_ERR_BUFFER_SIZE;
    const float fs = mezState.fs;
    float* out = noiseBlock;
    mez_audio_state* a = &mezMeasurement.audio;
    if (type == 5) {
        sine_bursts(out, count, freq, time_ms, width_oct, fs, a);
        return MEZ_OK;
    }
    write_noise(out, count, powf(10.0f, kPulseLevelExp[type]));
    const int32_t on = mez_nint(time_ms * 0.001f * fs), off = mez_nint(0.3f * fs);
    for (int32_t i = 0; i < count; ++i) {
        a->gate_counter += 1;
        if (a->gate_counter > on) a->gate_counter = -off;
        if (a->gate_counter <= 0) out[i] = 0.0f;
    }
    const rate_filters* filters = filters_for(fs);
    if (!filters) return MEZ_ERR_VALUE;
    ov_iir_filterNf(&filters->pink, &a->pulse_pink, out, out, count);
    const pass_memories mem = {&a->pulse_lp, &a->pulse_hp, &a->pulse_bp_lp, &a->pulse_bp_hp};
    shape(out, count, type - 1, freq, width_oct, fs, mem);
    return MEZ_OK;
}

int mez_filter_block(float freq, float width_oct, float* block, int32_t type, int32_t count,
                     int32_t channel)
{
    if (type > 3) return MEZ_ERR_VALUE;
    if (type <= 0 || count <= 0) return MEZ_OK;
    if (channel < 0 || channel >= MEZ_MAX_SPKS) return MEZ_ERR_VALUE;
    mez_audio_state* a = &mezMeasurement.audio;
    const pass_memories mem = {&a->block_lp[channel], &a->block_hp[channel],
                               &a->block_bp_lp[channel], &a->block_bp_hp[channel]};
    shape(block, count, type, freq, width_oct, mezState.fs, mem);
    return MEZ_OK;
}

int mez_audiocalibrate_reset(const mez_state* state)
{
    if (state->fs > 48000.0f || state->num_spks < 0) return MEZ_ERR_VALUE;
    return MEZ_OK;
}
