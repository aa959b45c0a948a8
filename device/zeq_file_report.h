// What the settings-file loaders found wrong in a file, for the user: why a
// load failed (the line and key at fault), and which values the validation
// replaced (key, the file's text, the value kept).
//
// The loaders here are those of zeq_file.h with a report: the same results
// and records, and the report filled on the way. A null report makes them
// the plain loaders. One report may gather several loads of one file (the
// five sections, say): the first failure is kept, replacements add up.
#pragma once

#include <stddef.h>

#include <iniparser.h>

#include "device/zeq_settings.h"

enum {
    ZEQ_FILE_KEY_SIZE = 64,      // bytes of a "section:key", terminator included
    ZEQ_FILE_VALUE_SIZE = 48,    // bytes of a value text, terminator included (longer ones are cut, "...")
    ZEQ_FILE_REASON_SIZE = 160,  // bytes of a reason, terminator included
    ZEQ_FILE_REPLACED_MAX = 32   // replacements a report keeps
};

// One value the loader's validation replaced.
typedef struct zeq_file_replacement {
    char key[ZEQ_FILE_KEY_SIZE];           // "section:key" as the file names it
    char file_value[ZEQ_FILE_VALUE_SIZE];  // the file's text; "" when the file lacks the key
    char used_value[ZEQ_FILE_VALUE_SIZE];  // the value kept, as a saved file would hold it
    int line;                              // the key's line in the file (from 1); 0 when not known
    int in_file;                           // 1 when the file has the key (its text may be empty)
} zeq_file_replacement;

typedef struct zeq_file_report {
    int failed;                        // 1 once a load failed; line, key and reason tell the first failure
    int line;                          // its line in the file (from 1); 0 when it has none
    char key[ZEQ_FILE_KEY_SIZE];       // its "section:key"; "" when it concerns no key
    char reason[ZEQ_FILE_REASON_SIZE]; // what is wrong, one line
    int replaced_total;                // replacements found
    int replaced_count;                // of them kept below (the first ZEQ_FILE_REPLACED_MAX)
    zeq_file_replacement replaced[ZEQ_FILE_REPLACED_MAX];
} zeq_file_report;

// An empty report: nothing failed, nothing replaced.
void zeq_file_report_init(zeq_file_report* report);

// The failure as one text for a box, e.g. `Line 12, inputs:input_1_gain_dB:
// "1 2" is not a valid value.`, into text (size bytes, terminated, cut to
// fit). Returns 0, or 1 when nothing failed (text "").
int zeq_file_report_describe(const zeq_file_report* report, char* text, size_t size);

// Adds one replacement (a key, its text in the file, the value used) unless
// the report lists the key already; reports of other files (the measurement
// project's values) gather theirs this way. file_value is null when the
// file lacks the key ("" is a key whose value is empty); the line is not
// known.
void zeq_file_report_add_replaced(zeq_file_report* report, const char* key, const char* file_value,
                                  const char* used_value);

// For every key that both list, the used value of `later` (a later read of
// the same file, whose values are the ones kept) replaces the report's.
void zeq_file_report_update_used(zeq_file_report* report, const zeq_file_report* later);

// The same for a key of the INI file at `path`, whose line is looked up
// there (the last "key =" inside its "[section]"); file_value is null when
// the file lacks the key.
void zeq_file_report_add_replaced_at(zeq_file_report* report, const char* path, const char* key,
                                     const char* file_value, const char* used_value);

// The values a load's reports list as replaced, as the text of the box that
// asks before they are used: an introduction, one line per value ("Line 12,
// key: "text in the file" -> value used", without "Line" when the line is
// not known, "(missing)" for a key the file lacks),
// "... and N more" for those beyond the kept ones, and what Cancel does; into
// text (size bytes, terminated, cut to fit). Returns the number of values
// replaced over all reports (0: nothing to ask; text "").
int zeq_file_report_list_replaced(const zeq_file_report* const* reports, int count, char* text, size_t size);

// Loads the file at `path` (zeq_ini_load) once for the loaders below. When it
// cannot be loaded returns null with the report's failure telling why: the
// parser's complaint with its line, a NUL byte with its line, a file far too
// large, or one that cannot be opened.
dictionary* zeq_file_load_report(const char* path, zeq_file_report* report);

// Prints "Error: could not load config file "<path>"." on standard error,
// the path's control bytes written as \xNN so that it stays one line.
void zeq_file_print_load_error(const char* path);

// ---- Loaders with a report (same results as in zeq_file.h) ----

int zeq_read_file_version_report(int* file_format, int* model, const char* path, zeq_file_report* report);
int zeq_control_load_report(zeq_control* control, const char* path, zeq_file_report* report);
int zeq_setup_load_report(zeq_setup* setup, const char* path, int model, zeq_file_report* report);
int zeq_inputs_load_report(zeq_inputs* inputs, const char* path, int model, zeq_file_report* report);
int zeq_presets_load_report(zeq_presets* presets, const char* path, zeq_file_report* report);
int zeq_calibration_load_report(zeq_calibration* calibration, const char* path, int model,
                                zeq_file_report* report);

// The same on a file already loaded (zeq_ini_load), parsed once for all its
// sections; `path` gives the report the lines of keys (null: no lines).
int zeq_read_file_version_ini_report(int* file_format, int* model, const dictionary* d, const char* path,
                                     zeq_file_report* report);
int zeq_control_load_ini_report(zeq_control* control, const dictionary* d, const char* path,
                                zeq_file_report* report);
int zeq_setup_load_ini_report(zeq_setup* setup, const dictionary* d, const char* path, int model,
                              zeq_file_report* report);
int zeq_inputs_load_ini_report(zeq_inputs* inputs, const dictionary* d, const char* path, int model,
                               zeq_file_report* report);
int zeq_presets_load_ini_report(zeq_presets* presets, const dictionary* d, const char* path,
                                zeq_file_report* report);
int zeq_calibration_load_ini_report(zeq_calibration* calibration, const dictionary* d, const char* path, int model,
                                    zeq_file_report* report);
