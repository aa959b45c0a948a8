// Readers of the older settings-file formats (file_format 0 to 3; a file
// without the key is format 0). Nothing writes these formats any more; the
// loaders of zeq_file.h pick these readers by the file's format and validate
// the result as for format 4, so every older file loads into valid records and
// saves as format 4.
//
// Each reader loads the file at `path` by itself, fills the record in place
// (fields a format does not hold keep what the record held, normally the
// defaults the loader set) and returns 0 on success, 1 on failure.
#pragma once

#include "device/zeq_settings.h"

// Word lists only the older formats use (index order is the stored value).
extern const char* const zeq_words_analog_cfg[5];  // "STEREO", "5.1", "7.1", "3D 6", "3D 8"
extern const char* const zeq_words_old_preset[4];  // "BYPASS", "PRESET 1" .. "PRESET 3"
extern const char* const zeq_words_hdmi_format[3]; // "AUTO", "STEREO", "3D 6/8"
extern const char* const zeq_words_old_xover[4];   // "OFF", "ORDER 2", "ORDER 4", "ORDER 2 ALT"

// ---- Formats 0 and 1 ----
// Control names a default input; setup and inputs keep their keys in the
// setup section; presets take three switches from the calibration section;
// calibration has 16 channels of 5 cells and the old crossover words.

int zeq_control_read_v1(zeq_control* control, const char* path);
int zeq_setup_read_v1(zeq_setup* setup, const char* path);
int zeq_inputs_read_v1(zeq_inputs* inputs, const char* path);
int zeq_presets_read_v1(zeq_presets* presets, const char* path);
int zeq_calibration_read_v1(zeq_calibration* calibration, const char* path);

// ---- Format 2 ----
// No input or preset counts (16 and 5); the subwoofer map is a list of output
// names; calibration as formats 0 and 1 but with the current crossover words
// and a subsonic frequency.

int zeq_control_read_v2(zeq_control* control, const char* path);
int zeq_setup_read_v2(zeq_setup* setup, const char* path);
int zeq_inputs_read_v2(zeq_inputs* inputs, const char* path);
int zeq_presets_read_v2(zeq_presets* presets, const char* path);
int zeq_calibration_read_v2(zeq_calibration* calibration, const char* path);

// ---- Format 3 ----
// As format 4 but without save_off, clarity tables, EQ-on gain, crossover
// flags and the newer preset levels; gains are not raised to -12.1 dB.

int zeq_control_read_v3(zeq_control* control, const char* path);
int zeq_setup_read_v3(zeq_setup* setup, const char* path);
int zeq_inputs_read_v3(zeq_inputs* inputs, const char* path);
int zeq_presets_read_v3(zeq_presets* presets, const char* path);
int zeq_calibration_read_v3(zeq_calibration* calibration, const char* path);
