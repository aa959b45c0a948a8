// Settings records of the ZEQ device and their defaults.
//
// Every setting lives in one of six caller-owned records: zeq_setup,
// zeq_calibration, zeq_inputs, zeq_presets, zeq_control and zeq_adhoc. The
// functions here fill them with defaults and hold the small name tables and
// name rules (model identifiers, physical inputs, default input names, the
// device character set). Nothing here allocates. Ranges given per field are
// those the validators (zeq_validate.h) enforce; every range end is inclusive.
#pragma once

#include <stdint.h>

// Model codes: which device variant a record describes. A device read always
// gives ZEQ_MODEL_4096; the others only come from settings files.
enum {
    ZEQ_MODEL_577 = 577,   // "ZEQ02A", 2 outputs
    ZEQ_MODEL_1089 = 1089, // "ZEQ04A", 4 outputs
    ZEQ_MODEL_2113 = 2113, // "ZEQ08A", 8 outputs
    ZEQ_MODEL_4096 = 4096  // "ZEQ", 16 outputs
};

enum {
    ZEQ_NUM_CHANNELS = 16,        // output channel records in zeq_calibration
    ZEQ_NUM_EQ = 6,               // equaliser cells per channel
    ZEQ_NUM_XOVER = 2,            // crossovers
    ZEQ_NUM_INPUTS = 16,          // input records in zeq_inputs
    ZEQ_NUM_PRESETS = 5,          // preset records in zeq_presets
    ZEQ_NUM_PHYSICAL_INPUTS = 24, // physical input indices 0..23
    ZEQ_NUM_CLARITY_BANDS = 4,    // clarity tuning bands
    ZEQ_NAME_SIZE = 16,           // bytes of an input or preset name, terminator included
    ZEQ_INPUT_NAME_MAX = 14,      // characters of an input name
    ZEQ_PRESET_NAME_MAX = 12      // characters of a preset name
};

// One equaliser cell.
typedef struct zeq_eq_cell {
    int32_t type;     // device equaliser type 0..32, 0 = OFF
    float freq_Hz;    // 20..20000 Hz
    float gain_dB;    // -18..+6 dB
    float Q;          // 0.2..20
} zeq_eq_cell;

// One crossover.
typedef struct zeq_xover {
    int32_t order;     // 0 OFF, 1 ORDER 2, 2 ORDER 3, 3 ORDER 4, 4 ORDER 2 ALT, 5 ORDER 4 ALT
    float cutoff_Hz;   // 20..250 Hz
    int32_t lp_inv;    // flag: low-pass side inverted
    int32_t f_overlap; // flag: frequency overlap
    int32_t lp_off;    // flag: low-pass side off
    int32_t hp_off;    // flag: high-pass side off
} zeq_xover;

// The processing of one output channel.
typedef struct zeq_channel {
    float gain_dB;               // -12.1..+12 dB; -12.1 is the bottom (stored in files as -120)
    float delay_ms;              // -50..+50 ms
    int32_t polarity;            // 0 NORMAL, 1 INVERTED
    int32_t spk_size;            // 0 LARGE, 1 SMALL 1, 2 SMALL 2; the SUB output of 16 is LARGE
    zeq_eq_cell eq[ZEQ_NUM_EQ];  // only the first num_eq cells are in use
} zeq_channel;

// The output processing.
typedef struct zeq_calibration {
    uint32_t num_channels;                 // output channels in use, 2..16
    uint32_t num_eq;                       // equaliser cells in use per channel, 1..6
    int32_t limiter;                       // 0 OFF, 1 SUB ONLY, 2 ALL
    float eq_on_gain_dB;                   // -6..+6 dB while the equalisers are on
    zeq_channel channel[ZEQ_NUM_CHANNELS]; // in output order; 15 is SUB on the 16-output model
    zeq_xover xover[ZEQ_NUM_XOVER];        // first and second crossover
    float subsonic_freq_Hz;                // 0 = OFF, or 20..100 Hz
    float sub_overhead_dB;                 // -20..+20 dB
    float lfe_gain_dB;                     // -96 = OFF, or -10..0 dB
    float bass_trim_dB;                    // -10..+10 dB
} zeq_calibration;

typedef struct zeq_control {
    int32_t input;    // active input 0..15 (files count from 1)
    float volume_dB;  // -80..+10 dB
    int32_t mute;     // flag
} zeq_control;

// One selectable input.
typedef struct zeq_input {
    char name[ZEQ_NAME_SIZE]; // terminated, at most 14 characters of the device character set
    int32_t physical;         // physical input 0..23
    int32_t hide;             // flag: hidden from the device's selection
    int32_t preset;           // sound preset 0..4 (below the number of presets)
    float delay_ms;           // 0..250 ms
    float gain_dB;            // -10..+20 dB
    int32_t hdmi_show;        // 0 OFF, 1..4 = HDMI 1..HDMI 4
} zeq_input;

typedef struct zeq_inputs {
    uint32_t num_inputs;              // 1..16
    zeq_input input[ZEQ_NUM_INPUTS];
} zeq_inputs;

// One sound preset. The six levels center..dynamic_range travel in 26ths.
typedef struct zeq_preset {
    int32_t bmgt;            // flag: bass management on
    int32_t eq;              // flag: equalisers on
    int32_t trim;            // flag: trim on
    int32_t immersive_audio; // flag: upmix processing on
    int32_t tone_control;    // flag: tone control on
    int32_t hide;            // flag: hidden from the device's selection
    float center;            // 0..1
    float width;             // 0..1
    float depth_3d;          // 0..1
    float immersion_gain;    // 0..1
    float clarity;           // 0..1
    float dynamic_range;     // 0..1
    float lowcut_Hz;         // 0 = OFF, or 20..100 Hz
    float center_dB;         // -10..+10 dB
    int32_t broadcast;       // flag: broadcast upmix on
    float gain_dB;           // -10..+10 dB
    float bass_gain_dB;      // -12..+12 dB
    float bass_freq_Hz;      // 40..1000 Hz
    float treble_gain_dB;    // -12..+12 dB
    float treble_freq_Hz;    // 1000..20000 Hz
    int32_t mode;            // orientation 0..4; 5..255 are kept, the device setter treats them
    char name[ZEQ_NAME_SIZE];// terminated, at most 12 characters of the device character set
} zeq_preset;

typedef struct zeq_presets {
    uint32_t num_presets;               // 1..5
    zeq_preset preset[ZEQ_NUM_PRESETS];
} zeq_presets;

// The loudspeaker configuration (meaning in zeq_formats.h). Bit n of a map is
// connector n, which carries that signal; 16 bits are used.
typedef struct zeq_speaker_config {
    int32_t speaker_fmt; // loudspeaker format 0..83
    int32_t sub;         // flag: a subwoofer is used
    int32_t multi_room;  // flag: outputs split into multi-room zones
    int32_t fl_map;
    int32_t fr_map;
    int32_t fc_map;
    int32_t rl_map;
    int32_t rr_map;
    int32_t sub_map;
} zeq_speaker_config;

typedef struct zeq_setup {
    float display_brightness;   // 0..1
    int32_t display_sleep;      // flag
    int32_t display_osd;        // flag
    int32_t lock_settings;      // flag
    int32_t save_off;           // flag
    float standby_led;          // 0.025..1
    int32_t remote_pairing;     // flag
    uint8_t remote_id;          // 0..255
    int32_t measurement_mode;   // measurement routing 0..17; never stored in files
    int32_t measurement_on;     // flag, paired with measurement_mode; never stored in files
    zeq_speaker_config speaker; // normalised for the model
    int32_t clarity_tuning;     // flag: the clarity tables are in use
    float clarity_er_ms[ZEQ_NUM_CLARITY_BANDS];     // 10..100 ms in 5 ms steps
    float clarity_r_gain_dB[ZEQ_NUM_CLARITY_BANDS]; // -20..0 dB in 0.1 dB steps
    float clarity_rt60_ms[ZEQ_NUM_CLARITY_BANDS];   // 100..2000 ms in 50 ms steps
} zeq_setup;

// Live values, set and read on the device only; never initialised,
// validated or stored by this library.
typedef struct zeq_adhoc {
    float balance;        // device steps
    float sub_gain_dB;    // dB
    float center_gain_dB; // dB
} zeq_adhoc;

// ---- Models ----

// Output channels of a model: 2, 4, 8, 16, or 0 for an unknown code.
int zeq_model_channels(int model);

// Connectors a model has, one bit each: 0x0003, 0x000F, 0x00FF, 0xFFFF, and
// 0x0003 for an unknown code.
unsigned zeq_model_connectors(int model);

// Copies the model identifier ("ZEQ02A", "ZEQ04A", "ZEQ08A", "ZEQ" or
// "UNKNOWN") into dest of `capacity` bytes, cut to capacity - 1 characters and
// always terminated (nothing is written when capacity < 1). Returns dest.
char* zeq_model_name(char* dest, int capacity, int model);

// ---- Initialisers (defaults) ----

// One equaliser cell: OFF, 150 Hz, 0 dB, Q 1.0.
void zeq_eq_cell_init(zeq_eq_cell* cell);

// Crossover `index` (0 or 1): ORDER 2 at 80 Hz (first) or 100 Hz (second), flags 0.
void zeq_xover_init(zeq_xover* xover, int index);

// One channel: 0 dB, 0 ms, NORMAL, LARGE, every cell as zeq_eq_cell_init.
void zeq_channel_init(zeq_channel* channel);

// Every field for the model: channels 2/4/8/16 (0 for an unknown code), 6
// cells, limiter ALL, all sixteen channels and both crossovers at their
// defaults, bass levels 0, EQ-on gain 0 dB.
void zeq_calibration_init(zeq_calibration* calibration, int model);

// Input 12, volume -40 dB, not muted.
void zeq_control_init(zeq_control* control);

// Input `index` 0..15: its default name and physical input (HDMI in mode
// "8 Channel (Auto)" for 12..15), hidden for 5, 6 and 7, everything else 0.
void zeq_input_init(zeq_input* input, int index);

// The sixteen default inputs; the model code is not used.
void zeq_inputs_init(zeq_inputs* inputs, int model);

// Preset `index` 0..4 from its template: "STRAIGHT", "CLARITY", "IMMERSIVE",
// "NIGHT", "PRESET 5" (any other index gets the last template).
void zeq_preset_init(zeq_preset* preset, int index);

// The five default presets.
void zeq_presets_init(zeq_presets* presets);

// The setup defaults with an all-zero loudspeaker configuration, not yet
// normalised for a model: brightness 1.0, standby LED 0.5, flags and remote 0,
// clarity tables 20 ms, -3/-4/-5/-6 dB, 800/600/400/300 ms, tuning off.
void zeq_setup_defaults(zeq_setup* setup);

// zeq_setup_defaults, then zeq_setup_validate (zeq_validate.h) for the model,
// which gives format 0 its FL and FR maps. Returns the validator's result.
int zeq_setup_init(zeq_setup* setup, int model);

// ---- Names ----

// Name of physical input 0..23 ("ANALOG XLR" .. "HDMI 4 - 8 Channel (3D 6/8)");
// "" for any other index.
const char* zeq_physical_input_name(int index);

// Default name of input 0..15: the physical names for 0..11, then "HDMI 1" ..
// "HDMI 4"; "" for any other index.
const char* zeq_input_default_name(int index);

// Connector of a physical input: below 12 the index itself (not HDMI, mode 0);
// 12..23 HDMI connector 12 + (index - 12) / 3 in mode (index - 12) % 3; 24 and
// above connector 12, HDMI, mode 0. Null out-pointers are skipped.
int zeq_physical_input_split(int index, int* is_hdmi, int* hdmi_mode);

// Physical input of a connector: below 12 the connector itself; 12..15
// 3 * connector - 24 + hdmi_mode; 16 and above 12.
int zeq_physical_input_index(int connector, int hdmi_mode);

// ---- Device character set ----
// Blank ! & * + - . / 0..9 : ? A..Z |

// Rewrites the terminated name in place: lower-case letters become capitals,
// characters of the set stay, every other byte becomes a blank. The length
// never changes.
void zeq_sanitize_name(char* name);

// ZEQ_OK when every character is in the set (an empty name included), else
// ZEQ_ERR_ARGUMENT (also for a null name).
int zeq_check_name_chars(const char* name);
