// The device's first sound preset as Roomwright sets it. The device transfer
// writes the applied mixer's processing switches, tone control and upmix
// levels into that preset; an export writes the same values into the
// file's first preset, and a rebuild of the mixer from device records takes
// them back from there.
#pragma once

#include "device/zeq_settings.h"
#include "roomwright/controller/MixerState.h"

// The preset the transfer writes: the device's first.
constexpr unsigned kFirstPreset = 0;

// The device's tone-control ranges; values are brought into them before a
// write, since the device refuses what lies outside.
constexpr float kToneGainMaxDb = 12.0f;
constexpr float kBassFreqMinHz = 40.0f, kBassFreqMaxHz = 1000.0f;
constexpr float kTrebleFreqMinHz = 1000.0f, kTrebleFreqMaxHz = 20000.0f;

// Writes into `preset` every field the transfer sets from `mixer`, as the
// device receives it (in range, flags 0 or 1); the other fields (hide,
// width, low cut, gain, name, ...) keep their values.
void setFirstPresetFromMixer(zeq_preset& preset, const MixerState& mixer);

// The inverse: the mixer takes those fields from the device's first preset;
// every other mixer field keeps its value.
void setMixerFromFirstPreset(MixerState& mixer, const zeq_preset& preset);
