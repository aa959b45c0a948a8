// A whole settings file read once, with one verdict for every program that
// opens it: Setwright's Open, Roomwright's Import .zeq and the device
// sections of Roomwright's measurement files.
//
// The verdict: a file that cannot be parsed (a broken line, a NUL byte, far
// too large, not there), whose version section cannot be read or that is for
// another model is refused; so is a file with a section that is there but
// cannot be read (a word or count it needs is wrong or missing), since a
// damaged file is never applied in part. Sections the file does not have are
// absent, and the program takes what it holds. Values out of range, or not
// wholly numbers, are replaced by valid ones and listed in the reports, for
// the program to show before it uses them.
#pragma once

#include <iniparser.h>

#include "device/zeq_file_report.h"
#include "device/zeq_settings.h"

// The five sections, in the order they are read and the first damaged one is
// told.
enum zeq_section {
    ZEQ_SECTION_CONTROL,
    ZEQ_SECTION_SETUP,
    ZEQ_SECTION_INPUTS,
    ZEQ_SECTION_PRESETS,
    ZEQ_SECTION_CALIBRATION,
    ZEQ_SECTION_COUNT
};

enum zeq_section_state {
    ZEQ_SECTION_ABSENT = 0,  // the file has no such section (formats 2 to 4)
    ZEQ_SECTION_READ = 1,    // read and validated into its record
    ZEQ_SECTION_DAMAGED = 2  // there, but it cannot be read
};

typedef struct zeq_settings_read {
    int refused;                                 // 1: the file is not taken; `file` tells why
    int format;                                  // file_format; -1 when it is no whole number
    int model;                                   // the file's model code; 0 when not known
    int state[ZEQ_SECTION_COUNT];                // zeq_section_state of each section
    zeq_file_report file;                        // why the file is refused (line, key, reason)
    zeq_file_report section[ZEQ_SECTION_COUNT];  // why a section is absent or damaged; its replaced values
    zeq_control control;                         // the records: a section not read keeps
    zeq_setup setup;                             //   what the caller put in its record
    zeq_inputs inputs;
    zeq_presets presets;
    zeq_calibration calibration;
} zeq_settings_read;

// Reads the file at `path` for a program of model code `model` (setup,
// inputs and calibration need 4096) into `read`, whose records the caller
// has set to what a section not read should leave. Returns `read->refused`.
int zeq_settings_file_read(zeq_settings_read* read, const char* path, int model);

// The same on a file already loaded (zeq_ini_load); `path` (may be null)
// gives the reports the lines of keys.
int zeq_settings_read_ini(zeq_settings_read* read, const dictionary* d, const char* path, int model);

// The section's name as the file writes it ("control" .. "calibration").
const char* zeq_section_name(int section);
