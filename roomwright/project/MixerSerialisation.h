// The mixer in INI text: the project file's sections `mixer` and `bmgt`, one
// section `preset_%d` per DSP preset, and the parameter-exchange section
// `dsp_params`. Writers and readers follow ProjectFile.h: writers append to a
// file the caller opened and return 0, 1 (an entry could not be added;
// nothing of theirs is written) or 5 (no dictionary); readers load the file
// themselves.
//
// Every value read from a file is brought into the range the program itself
// keeps it in (the page that edits it, the device, the calibration library),
// and each value replaced on the way is listed in the reader's report: slot
// types 0..36 (others become 0), slot frequencies 20..24000 Hz, gains
// -20..20 dB, Q 0.1..100, gain trims -12.1..12 dB (any trim below is off and
// reads as the strip's muted -120), delay trims -50..50 ms, switches 0 or 1
// (any other number is on), loudspeaker sizes and the limiter 0..2,
// crossover orders 0..5 at 20..24000 Hz, tone control
// 40..1000 Hz and 1000..20000 Hz at -12..12 dB, the EQ-on gain -6..6 dB, the
// bass trim -10..10 dB, the subsonic filter up to 100 Hz, the sub overhead
// -20..20 dB (above 96: none), the clarity bands as the device's bytes hold
// them, the upmix levels 0..1 and the Testing page's gains as it offers them
// (MixerValueRanges.h has the table). `neq` is read as 6 at least, and a
// file with more than 20 (what the calibration library takes) is refused.
//
// A value in the file is never taken for a missing key: -1000, which the
// readers return for one, is a value out of range like any other. So is a
// `bmgt` sub overhead of "none" above 100, what the load takes for a file
// without one: it reads as the none of 100, not listed.
#pragma once

#include <stdio.h>

#include <string>

#include <iniparser.h>

class IniSectionReader;
class IniSectionWriter;
struct MixerState;
struct ProjectState;
struct zeq_file_report;

// Writes `mixer` and `bmgt` from the project's mixer, for the project's
// loudspeakers and the mixer's slots. 0, 1 or 5.
int writeMixerSections(const ProjectState& project, FILE* file);

// Reads `mixer`, then, when it held every required key, `bmgt` into the
// project's mixer. 0, or 1 when a required key is missing or the file cannot
// be loaded (the file named on standard error).
int readMixerSections(ProjectState& project, const char* path);

// The same on a loaded file; on failure `problem` (when not null) says what
// was missing or refused, for the user. Values that were replaced (no
// number, or out of range) are added to `replaced` (when not null); a trim,
// slot or crossover frequency that is no number takes the value of its own
// (trims 0, slots off at 2000 Hz, 0 dB, Q 1, crossovers 80 and 100 Hz).
int readMixerSections(ProjectState& project, const dictionary* d, std::string* problem,
                      zeq_file_report* replaced = nullptr);

// Writes the ten preset sections "preset_1" .. "preset_10", each from its own
// dictionary; stops at and returns the first non-zero result, else 0.
int writePresetSections(const ProjectState& project, FILE* file);

// Writes one preset section from entry `index` (0..9) of dsp_presets, with
// the project's loudspeakers and the project mixer's slot count. 0, 1 or 5.
int writePresetSection(const ProjectState& project, int index, const char* section, FILE* file);

// Reads the ten preset sections; returns how many were read completely
// (0..10), stopping at the first that was not (a section missing, or a key
// of it). A file that cannot be loaded reads as one without presets (0).
int readPresetSections(ProjectState& project, const char* path);

// The same on a loaded file (null: every key absent); replaced values as for
// readMixerSections, except those of a preset not read completely, which is
// not used.
int readPresetSections(ProjectState& project, const dictionary* d, zeq_file_report* replaced = nullptr);

// Copies the project's mixer into dsp_presets entry `index` (0..9), then
// reads the section over it. `d` may be null (every key absent). 0 when the
// section held every required key, else non-zero. A value that is no number
// keeps the main mixer's value (the key's own for trims, slots and crossover
// frequencies), listed in `replaced`, as one out of range is brought into it.
int readPresetSection(ProjectState& project, int index, const char* section, const dictionary* d,
                      zeq_file_report* replaced = nullptr);

// Writes the mixer as the section `dsp_params`: all 16 channels and 22 slots,
// indexes counted from 0. 0, 1 or 5.
int writeDspParamsSection(const MixerState& mixer, FILE* file);

// ---- Key groups that the project sections share with the preset sections ----

// The upmix keys `apply_corvastic` .. `center_in_dmx` in writing order.
void putUpmixKeys(IniSectionWriter& w, const MixerState& mixer);

// Reads them. With `required` (presets) `apply_corvastic`, `center`,
// `depth`, `immersion`, `immersion_high`, `immersion_size` and `clarity` are
// required, and any key that is no number keeps the value `mixer` holds;
// without (the project) such a key has its start-up value. A key that is
// not required has its start-up value when missing.
void readUpmixKeys(IniSectionReader& r, MixerState& mixer, bool required);

// The clarity bands `er_ms_%d`, then `r_gain_dB_%d`, then `r_rt60_ms_%d`,
// indexes from `base`.
void putClarityBandKeys(IniSectionWriter& w, const MixerState& mixer, int base);

// Reads them (indexes from 1); `required` as above (a value that is no
// number keeps the one `mixer` holds), else the start-up values.
void readClarityBandKeys(IniSectionReader& r, MixerState& mixer, bool required);

// Reads the Testing page's keys `gain_dB` (required), `spk_gain_%d` for the
// first `spk` channels, `spk_L`, `spk_R` and `hp_immersive_on_gain`; with
// `required` (presets) all are required and one that is no number keeps the
// value `mixer` holds, else they have their start-up values (but `gain_dB`,
// which is refused). Their writers interleave them with the project's own keys.
void readTestingKeys(IniSectionReader& r, MixerState& mixer, int spk, bool required);
