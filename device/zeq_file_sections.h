// Section readers on a loaded dictionary, shared by the readers of every file
// format (zeq_file.h, zeq_file_legacy.h). Not part of the library's manual:
// callers use the path-based readers and the loaders.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <iniparser.h>

#include "device/zeq_settings.h"

// Loads the file at `path` (zeq_ini_load), runs read(d) and releases the
// dictionary. When the file cannot be loaded prints "Error: could not load
// config file." and returns 1.
int zeq_with_dictionary(const char* path, int (*read)(const dictionary* d, void* record, int format),
                        void* record, int format);

// Readers by file format; each returns 0 on success, 1 on failure.
int zeq_control_read_ini(const dictionary* d, void* control, int format);         // 0..4
int zeq_setup_read_ini(const dictionary* d, void* setup, int format);             // 3, 4
int zeq_inputs_read_ini(const dictionary* d, void* inputs, int format);           // 2..4
int zeq_presets_read_ini(const dictionary* d, void* presets, int format);         // 2..4
int zeq_calibration_read_ini(const dictionary* d, void* calibration, int format); // 3, 4

// The readers of the older formats (zeq_file_legacy.h); the format argument
// is not used.
int zeq_setup_read_ini_v1(const dictionary* d, void* setup, int format);             // 0, 1
int zeq_setup_read_ini_v2(const dictionary* d, void* setup, int format);             // 2
int zeq_inputs_read_ini_v1(const dictionary* d, void* inputs, int format);           // 0, 1
int zeq_presets_read_ini_v1(const dictionary* d, void* presets, int format);         // 0, 1
int zeq_calibration_read_ini_v1(const dictionary* d, void* calibration, int format); // 0, 1
int zeq_calibration_read_ini_v2(const dictionary* d, void* calibration, int format); // 2

// Copies a name of at most `max` characters into dest (ZEQ_NAME_SIZE bytes),
// zero-filled and terminated.
void zeq_copy_name(char* dest, const char* src, size_t max);

// A file's number as a float: beyond the float range it becomes an infinity
// (which the validators clamp) instead of an undefined conversion.
float zeq_float_of(double value);

// Reads the key's number into dest (stored even when absent); 1 when the key
// is absent or holds exactly the value `absent`, else 0.
int zeq_read_number(const dictionary* d, const char* key, float* dest, double absent);

// The stored remote identifier of a file's integer: its low byte; absent (-1)
// gives the default 0.
uint8_t zeq_remote_id_of(int value);

// ---- Faults and replacements for a load's report (zeq_file_report.h) ----

struct zeq_file_report;

// zeq_ini_load, whose refusals and the parser's complaints (a line it cannot
// read, a line too long, a file too large or that cannot be opened) become the
// fault of the report being gathered on this thread; without one the parser's
// go to stderr as iniparser prints them.
dictionary* zeq_file_load_dictionary(const char* path);

// Takes over iniparser's complaints (once): they become the fault of a report
// being gathered, and never show a line of the file. zeq_ini_load calls it.
void zeq_file_watch_parser(void);

// A reader that fails at a key notes it: the first note of a load is kept for
// the report being gathered on this thread, if any. Returns 1, so a reader
// can write `rc |= zeq_file_fault(d, key)`.
int zeq_file_fault(const dictionary* d, const char* key);

// A reader that uses another value for one the file holds (text that is not
// wholly a number, a word of no list, a number out of range) notes it: the
// key, and the value used as a saved file would hold it, or null for the
// value the validated section holds for that key. For the report being
// gathered on this thread, if any; zeq_file_report_replaced lists the notes.
void zeq_file_note_replaced(const dictionary* d, const char* key, const char* used);

// A list read into `count` floats that holds a value that is no finite
// number ("-inf", "-1e400") is noted as replaced: the record's conversions
// (a gain below the bottom is the bottom) would otherwise hide it.
void zeq_file_note_not_finite(const dictionary* d, const char* key, const float* values, int count);

// A reader of an older format that took the file's `file_key` for the newest
// format's `key` notes it, so that a value the validation replaces there is
// listed under the key the file has.
void zeq_file_note_alias(const char* file_key, const char* key);

// 1 while a report is being gathered on this thread: the report, not
// standard error, then tells what is wrong with the file.
int zeq_file_report_gathering(void);

// An OFF/ON switch whose key the file may lack: OFF then, and OFF for a
// word of no list, which is noted as replaced.
int32_t zeq_read_switch_or_off(const dictionary* d, const char* key);

// zeq_read_number for a key the section needs: a fault when it is absent.
int zeq_read_needed(const dictionary* d, const char* key, float* dest, double absent);

// The fault of the four cell lists of one channel ("<section>:<prefix>_type",
// "_freq_Hz", "_Q", "_gain_dB"): the first that does not hold `count`
// entries (the type list, when count is beyond 6). Returns 1.
int zeq_file_eq_cells_fault(const dictionary* d, const char* section, const char* prefix, int count);

// Gathering a report around one load on this thread: begin, then, when the
// load fails, fail (with the loaded file, null when it did not load, and its
// path for the lines of keys, may be null; with the section read, null before
// it was reached; a file without it says so; else the fault a reader noted;
// else key and reason), or, once the section was read and validated,
// replaced with the section as the writer writes it before (raw; null when
// the validation changed nothing) and after (used) the validation, which
// lists what the validation changed and what the readers noted; end.
void zeq_file_report_begin(struct zeq_file_report* report);
void zeq_file_report_fail(struct zeq_file_report* report, const dictionary* d, const char* path,
                          const char* section, const char* key, const char* reason);
void zeq_file_report_replaced(struct zeq_file_report* report, const dictionary* d, const char* path, int format,
                              const char* raw, const char* used);
void zeq_file_report_end(void);
