// Validation of the settings records (zeq_settings.h).
//
// Every validator reads the source, writes a copy brought back into range to
// the destination and returns 1 when the copy differs byte for byte from the
// source, else 0. Destination and source may be the same record. A field out
// of range is clamped or replaced as its comment in zeq_settings.h says; a NaN
// counts as out of range and becomes the field's default. The validators
// keep no state and do not depend on the firmware version.
#pragma once

#include "device/zeq_settings.h"

// One equaliser cell: type above 32 (or negative) becomes 0, frequency
// 20..20000 Hz, gain -18..6 dB, Q 0.2..20.
int zeq_eq_cell_validate(zeq_eq_cell* dest, const zeq_eq_cell* src);

// One crossover: order above 5 (or negative) becomes 1, cutoff 20..250 Hz
// (NaN the first crossover's 80 Hz), the four flags 0..1.
int zeq_xover_validate(zeq_xover* dest, const zeq_xover* src);

// One channel with its first min(num_eq, 6) equaliser cells; the cells beyond
// keep what they hold.
int zeq_channel_validate(zeq_channel* dest, const zeq_channel* src, unsigned num_eq);

// Counts, limiter, EQ-on gain (-6..+6 dB), bass levels, crossovers and
// channels 0..num_channels-1 (the later channels keep what they hold). On a 16-channel record a SUB output
// (channel 15) that is not LARGE becomes LARGE and a warning goes to stderr.
int zeq_calibration_validate(zeq_calibration* dest, const zeq_calibration* src);

// The same without the SUB warning, for a caller that tells the user what
// was replaced itself (the settings-file loaders gathering a report).
int zeq_calibration_validate_quiet(zeq_calibration* dest, const zeq_calibration* src);

// An input outside 0..15 becomes 10.
int zeq_control_validate(zeq_control* dest, const zeq_control* src);

// Inputs 0..num_inputs-1; an input's preset must be below min(num_presets, 5)
// (every caller passes 5; a count below 1 leaves preset 0 only). Names longer
// than 14 characters are cut. The model code is not used; it defaults to 4096
// for callers that have none.
int zeq_inputs_validate(zeq_inputs* dest, const zeq_inputs* src, int num_presets,
                        int model = ZEQ_MODEL_4096);

// Presets 0..num_presets-1; a mode outside 0..255 becomes 0, any other is
// left alone. Names longer than 12 characters are cut. A NaN takes the value
// of that preset's template.
int zeq_presets_validate(zeq_presets* dest, const zeq_presets* src);

// Display, remote and measurement fields and the clarity tables (10..100 ms,
// -20..0 dB, 100..2000 ms); the loudspeaker configuration is normalised for
// the model by zeq_check_speaker_config (zeq_formats.h).
int zeq_setup_validate(zeq_setup* dest, const zeq_setup* src, int model);

// Prints, for a section ("control", "calibration", "presets", "inputs",
// "setup") whose validator returned 1, the warning that loaders give.
void zeq_warn_invalid_section(const char* section);
