// Reading and sending whole settings records.
//
// Every reader clears its record, then fills it field by field with the
// getters of zeq_commands.h in a fixed order; every sender walks its record
// in a fixed order with the setters. Both stop at the first step that gives
// non-zero and return that code (1 a failed read, 4 an argument out of
// range, a negative link code a failed write); fields read before it keep
// their values, fields after it stay cleared. Steps the firmware does not
// support print their warning and count as done. Best-effort steps, whose
// failures neither stop nor fail the exchange, are named below.
//
// A full calibration read of 16 channels with 6 cells costs 171 requests.
#pragma once

#include "device/zeq_device.h"
#include "device/zeq_settings.h"

// ---- Readers ----

// Balance, subwoofer gain, centre gain (0 with warnings below firmware 9.02).
int zeq_read_adhoc(zeq_device *device, zeq_adhoc *adhoc);

// Active input, volume, mute.
int zeq_read_control(zeq_device *device, zeq_control *control);

// One input i 0..15: name, delay, gain, hide, HDMI output, physical input,
// preset.
int zeq_read_input(zeq_device *device, zeq_input *input, unsigned i);

// The input count (a count above 16 gives 1 with num_inputs 0), then each
// input.
int zeq_read_inputs(zeq_device *device, zeq_inputs *inputs);

// One preset p 0..4. On firmware 10.00 a preset with the wide-stereo flag set
// reads with width = the centre level and center = 1.0.
int zeq_read_preset(zeq_device *device, zeq_preset *preset, unsigned p);

// The preset count (above 5 gives 1 with num_presets 0), then each preset.
int zeq_read_presets(zeq_device *device, zeq_presets *presets);

// Format and flags, then the maps of FL, FR, FC, RL, RR and SUB.
int zeq_read_speaker_config(zeq_device *device, zeq_speaker_config *config);

// Display, lock, save-off, standby LED, remote, measurement routing,
// loudspeaker configuration; best effort: the on-screen-display flag, the
// clarity tuning switch and, when everything before succeeded, the clarity
// tables (a failed entry stays 0).
int zeq_read_setup(zeq_device *device, zeq_setup *setup);

// num_channels = the device's num_outputs; the cell count (above 6, or more
// than 16 channels, gives 1 with both counts 0), limiter, subsonic filter,
// gain, delay and polarity of every channel, loudspeaker sizes, both
// crossovers, sub overhead, LFE gain, bass trim, EQ-on gain (from firmware
// 8.04; 0 unasked before) and every cell in use.
int zeq_read_calibration(zeq_device *device, zeq_calibration *calibration);

// ---- Senders ----

// Balance, subwoofer gain, centre gain (skipped with warnings below 9.02).
int zeq_send_adhoc(zeq_device *device, const zeq_adhoc *adhoc);

// Active input, volume, mute.
int zeq_send_control(zeq_device *device, const zeq_control *control);

// One input i 0..15; its name is cut in place to the firmware's length.
// The input is checked first (zeq_check_input): a value that would be
// refused gives its code with nothing sent.
int zeq_send_input(zeq_device *device, zeq_input *input, unsigned i);

// Inputs 0 .. num_inputs - 1 (a count above 16 gives 1, 0 sends nothing).
// Every input is checked before the first request: one bad value gives its
// code with nothing sent.
int zeq_send_inputs(zeq_device *device, zeq_inputs *inputs);

// Presets 0 .. num_presets - 1 (a count above 5 gives 1), each ending with
// zeq_apply_preset_if_active. Every preset is checked before the first
// request (zeq_check_preset): one bad value gives its code with nothing sent.
int zeq_send_presets(zeq_device *device, const zeq_presets *presets);

// Format and flags (a format outside 0..83 gives 4), then the low 16 bits of
// the FL, FR, FC, RL, RR and SUB maps.
int zeq_set_speaker_config(zeq_device *device, const zeq_speaker_config *config);

// Display, lock, standby LED, remote, measurement routing, loudspeaker
// configuration, clarity tuning and tables (best effort, like the
// on-screen-display flag), and last save-off, whose result is the result.
int zeq_send_setup(zeq_device *device, const zeq_setup *setup);

// Limiter, subsonic filter, sub overhead (below 9.00 no lower than -10 dB),
// LFE gain (-96 = OFF), bass trim. Values that cannot be sent give 4 before
// anything is sent.
int zeq_send_bass_levels(zeq_device *device, int limiter, float subsonic_freq_Hz, float sub_overhead_dB,
                         float lfe_gain_dB, float bass_trim_dB);

// The whole calibration: gain, delay and polarity per channel, bass levels,
// loudspeaker sizes (SUB forced LARGE), both crossovers (OFF as code 0),
// EQ-on gain (warned about below 8.04) and every cell in use. The record is
// checked first: more channels than the device has, more than 6 cells, or
// any value a setter would refuse gives 4 with nothing sent.
int zeq_send_calibration(zeq_device *device, const zeq_calibration *calibration);
