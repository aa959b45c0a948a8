/*
 * Copies the processing switches, tone control and upmix levels between a mixer and a preset, in
 * both directions. The way out brings numbers into range; the way back takes the tone values as
 * they are and rounds the levels to the device's steps. The two setters mirror each other field
 * for field, so a field added to one needs its line in the other.
 */
#include "roomwright/controller/FirstPreset.h"

#include <algorithm>
#include <cmath>

namespace
{
float within(float value, float lo, float hi)
{
    return std::min(std::max(value, lo), hi);
}

int32_t flag(int32_t value)
{
    return value != 0 ? 1 : 0;
}

// The device takes an upmix level in 26 steps of 1/26.
constexpr float kLevelSteps = 26.0f;

float level(float value)
{
    return within(value, 0.0f, 1.0f);
}

// A level the file holds to two decimals goes back onto the device's steps.
float levelStep(float value)
{
    // A step of 9/26 is held in the file as 0.35; 0.35 * 26 is 9.1, which rounds to 9 and gives
    // 9/26 again.
    return std::round(level(value) * kLevelSteps) / kLevelSteps;
}
} // namespace

void setFirstPresetFromMixer(zeq_preset& preset, const MixerState& mixer)
{
    preset.bmgt = flag(mixer.apply_bm);
    preset.eq = flag(mixer.apply_eq);
    preset.trim = flag(mixer.apply_trim);
    preset.immersive_audio = flag(mixer.apply_corvastic);
    preset.tone_control = flag(mixer.apply_tc);
    // The gain range is symmetric: -15 dB goes out as -12.
    preset.bass_gain_dB = within(mixer.bass_gain, -kToneGainMaxDb, kToneGainMaxDb);
    preset.bass_freq_Hz = within(mixer.bass_freq, kBassFreqMinHz, kBassFreqMaxHz);
    preset.treble_gain_dB = within(mixer.treble_gain, -kToneGainMaxDb, kToneGainMaxDb);
    preset.treble_freq_Hz = within(mixer.treble_freq, kTrebleFreqMinHz, kTrebleFreqMaxHz);
    preset.center = level(mixer.center);
    preset.depth_3d = level(mixer.depth);
    preset.immersion_gain = level(mixer.immersion);
    preset.clarity = level(mixer.clarity);
    preset.broadcast = flag(mixer.broadcast_upmix);
}

void setMixerFromFirstPreset(MixerState& mixer, const zeq_preset& preset)
{
    mixer.apply_bm = flag(preset.bmgt);
    mixer.apply_eq = flag(preset.eq);
    mixer.apply_trim = flag(preset.trim);
    mixer.apply_corvastic = flag(preset.immersive_audio);
    mixer.apply_tc = flag(preset.tone_control);
    mixer.bass_gain = preset.bass_gain_dB;
    mixer.bass_freq = preset.bass_freq_Hz;
    mixer.treble_gain = preset.treble_gain_dB;
    mixer.treble_freq = preset.treble_freq_Hz;
    mixer.center = levelStep(preset.center);
    mixer.depth = levelStep(preset.depth_3d);
    mixer.immersion = levelStep(preset.immersion_gain);
    mixer.clarity = levelStep(preset.clarity);
    mixer.broadcast_upmix = flag(preset.broadcast);
}
