// The .zeq settings file: savers, section writers, loaders and the newest
// section readers.
//
// A settings file is INI text with the sections version, control, setup,
// inputs, presets and calibration. Savers write one section into a file the
// caller has opened (always file format 4); loaders read one section from a
// file given by its path, whatever its format (0..4; the older readers are in
// zeq_file_legacy.h). Measurement files hold the same sections and use the
// same functions. zeq_settings_file_save writes a whole settings file safely.
//
// Every section but version is written as its comment block, an empty line,
// "[section]", one "%-30s = %s" line per key (case as written) and two empty
// lines. Readers match keys without regard to case.
#pragma once

#include <stdio.h>

#include <iniparser.h>

#include "device/zeq_settings.h"

enum {
    ZEQ_FILE_FORMAT = 4, // the format generation the savers write
    ZEQ_MODEL_NAME_MAX = 31 // characters of the version section's model
};

// ---- Savers (one section into an open text file; 0 on success) ----

// The version section: the model identifier and file_format 4.
int zeq_version_save(FILE* file, int model);

// The other savers validate a copy of the record (inputs against 5 presets,
// setup for the model) and write the copy; the caller's record is not
// changed. A section that cannot be built writes nothing and returns 1; no
// dictionary returns 5; a stream error after writing returns 1.
int zeq_control_save(const zeq_control* control, FILE* file);
int zeq_setup_save(const zeq_setup* setup, FILE* file, int model);
int zeq_inputs_save(const zeq_inputs* inputs, FILE* file, int model); // model not used
int zeq_presets_save(const zeq_presets* presets, FILE* file);
int zeq_calibration_save(const zeq_calibration* calibration, FILE* file);

// ---- Section writers (the record as it is, no validation) ----
// Same results as the savers. Names are written with the characters outside
// the device character set blanked, so a value never holds ";", "#" or a
// trailing backslash that would break the line on reading.

int zeq_control_write(const zeq_control* control, FILE* file);
int zeq_setup_write(const zeq_setup* setup, FILE* file);
int zeq_inputs_write(const zeq_inputs* inputs, FILE* file);
int zeq_presets_write(const zeq_presets* presets, FILE* file);
int zeq_calibration_write(const zeq_calibration* calibration, FILE* file);

// ---- Whole file ----

// Writes version (with the model), control, setup, inputs, presets and, when
// calibration is not null, calibration into a temporary file beside `path`
// and renames it over `path` only when every section was written. On failure
// the file at `path` is untouched and the result is nonzero: the first
// saver's result, or ZEQ_ERR_FILE when the file could not be written.
int zeq_settings_file_save(const char* path, int model, const zeq_control* control,
                           const zeq_setup* setup, const zeq_inputs* inputs,
                           const zeq_presets* presets, const zeq_calibration* calibration);

// ---- Loaders (one section from the file at `path`; 0 success, 1 failure) ----

// Reads file_format (0 when absent) and the model code: "ZEQ02A" 577,
// "ZEQ04A" 1089, "ZEQ08A" 2113, "ZEQ" 4096 (case ignored); an empty model
// gives 4096 in a file of format 0. An unknown model returns 1 with the file
// format set and the model code as it was; a file that cannot be loaded
// returns 1 and leaves both as they were.
int zeq_read_file_version(int* file_format, int* model, const char* path);

// Files beyond the limits of zeq_ini_load are not parsed and fail. Each
// loader reads the version, sets the record's defaults, reads the section
// with the reader of the file's format (below 0 or above 4: failure) and
// validates it in place, printing the section's warning when values were
// replaced. Calibration, inputs and setup need model 4096 both in the file and
// from the caller; otherwise, or when the version cannot be read, 1 is
// returned with the record untouched. A failing reader returns 1 unvalidated.
int zeq_control_load(zeq_control* control, const char* path);
int zeq_setup_load(zeq_setup* setup, const char* path, int model);
int zeq_inputs_load(zeq_inputs* inputs, const char* path, int model);
int zeq_presets_load(zeq_presets* presets, const char* path);
int zeq_calibration_load(zeq_calibration* calibration, const char* path, int model);

// The same loaders on a file already loaded (zeq_ini_load), so that a file
// of several sections is parsed once.
int zeq_control_load_ini(zeq_control* control, const dictionary* d);
int zeq_setup_load_ini(zeq_setup* setup, const dictionary* d, int model);
int zeq_inputs_load_ini(zeq_inputs* inputs, const dictionary* d, int model);
int zeq_presets_load_ini(zeq_presets* presets, const dictionary* d);
int zeq_calibration_load_ini(zeq_calibration* calibration, const dictionary* d, int model);

// ---- Readers of file format 4 (fill the record in place; 0 success, 1 failure) ----
// Absent keys read as values outside every range (-1, -96 or -120), which the
// loader's validation replaces; a number key whose text holds no number
// ("abc") reads as NaN, which it replaces by the field's default. Each loads
// the file by itself. (zeq_file_report.h: the loaders with a report of why a
// load failed and what was replaced.)

int zeq_control_read_v4(zeq_control* control, const char* path);
int zeq_setup_read_v4(zeq_setup* setup, const char* path);
int zeq_inputs_read_v4(zeq_inputs* inputs, const char* path);
int zeq_presets_read_v4(zeq_presets* presets, const char* path);
int zeq_calibration_read_v4(zeq_calibration* calibration, const char* path);
