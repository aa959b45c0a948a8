// Settings records: defaults, model table, name tables and the device
// character set.
#include "device/zeq_settings.h"

#include <string.h>

#include "device/zeq_status.h"
#include "device/zeq_validate.h"

// ---- Models ----

static const struct {
    // Rows are found by code, not by position, so they may stand in any order. In each row the
    // mask has as many low bits set as there are output channels, for example 4 channels and
    // 0x000F.
    int code;
    const char* identifier;
    int channels;
    unsigned connectors;
} kModels[] = {
    // model code  identifier  output channels  connector mask
    { ZEQ_MODEL_577,  "ZEQ02A",  2, 0x0003 },
    { ZEQ_MODEL_1089, "ZEQ04A",  4, 0x000F },
    { ZEQ_MODEL_2113, "ZEQ08A",  8, 0x00FF },
    { ZEQ_MODEL_4096, "ZEQ",    16, 0xFFFF },
};
static const char kUnknownModel[] = "UNKNOWN";
static const unsigned kUnknownConnectors = 0x0003;

// Searches kModels from the top and gives the row's index, or -1 when no row has the code. Callers
// must test for the negative result before indexing the table.
static int model_row(int model)
{
    for (int i = 0; i < (int)(sizeof kModels / sizeof kModels[0]); i++)
        if (kModels[i].code == model)
            return i;
    return -1;
}

int zeq_model_channels(int model)
{
    int row = model_row(model);
    return row < 0 ? 0 : kModels[row].channels;
}

// An unknown code still gets the two lowest connectors here, although zeq_model_channels gives 0
// for the same code.
unsigned zeq_model_connectors(int model)
{
    int row = model_row(model);
    return row < 0 ? kUnknownConnectors : kModels[row].connectors;
}

char* zeq_model_name(char* dest, int capacity, int model)
{
    if (dest == NULL || capacity < 1)
        return dest;
    int row = model_row(model);
    const char* id = row < 0 ? kUnknownModel : kModels[row].identifier;
    // Stops at capacity - 1 characters to keep a byte for the terminator: with capacity 4,
    // "ZEQ02A" becomes "ZEQ", and with capacity 1 the result is an empty string.
    size_t n = strnlen(id, (size_t)capacity - 1);
    memcpy(dest, id, n);
    dest[n] = '\0';
    return dest;
}

// ---- Initialisers ----

void zeq_eq_cell_init(zeq_eq_cell* cell)
{
    cell->type = 0;
    cell->freq_Hz = 150.0f;
    cell->gain_dB = 0.0f;
    cell->Q = 1.0f;
}

void zeq_xover_init(zeq_xover* xover, int index)
{
    xover->order = 1;
    // Any index other than 0 gets the second crossover's 100 Hz.
    xover->cutoff_Hz = index == 0 ? 80.0f : 100.0f;
    xover->lp_inv = 0;
    xover->f_overlap = 0;
    xover->lp_off = 0;
    xover->hp_off = 0;
}

void zeq_channel_init(zeq_channel* channel)
{
    channel->gain_dB = 0.0f;
    channel->delay_ms = 0.0f;
    channel->polarity = 0;
    channel->spk_size = 0;
    for (int e = 0; e < ZEQ_NUM_EQ; e++)
        zeq_eq_cell_init(&channel->eq[e]);
}

void zeq_calibration_init(zeq_calibration* calibration, int model)
{
    calibration->num_channels = (uint32_t)zeq_model_channels(model);
    calibration->num_eq = ZEQ_NUM_EQ;
    calibration->limiter = 2;
    // Readers give an absent EQ-on gain 0 dB; the initialiser agrees with them.
    calibration->eq_on_gain_dB = 0.0f;
    // Runs over all sixteen records, whatever num_channels says, so a model with 2 outputs leaves
    // no record unset.
    for (int c = 0; c < ZEQ_NUM_CHANNELS; c++)
        zeq_channel_init(&calibration->channel[c]);
    for (int x = 0; x < ZEQ_NUM_XOVER; x++)
        zeq_xover_init(&calibration->xover[x], x);
    calibration->subsonic_freq_Hz = 0.0f;
    calibration->sub_overhead_dB = 0.0f;
    calibration->lfe_gain_dB = 0.0f;
    calibration->bass_trim_dB = 0.0f;
}

void zeq_control_init(zeq_control* control)
{
    control->input = 12;
    control->volume_dB = -40.0f;
    control->mute = 0;
}

void zeq_input_init(zeq_input* input, int index)
{
    // The clearing supplies the terminator: strncpy adds none when the source fills its limit, and
    // the limit of 14 leaves at least the last two of the 16 bytes zero.
    memset(input->name, 0, sizeof input->name);
    strncpy(input->name, zeq_input_default_name(index), ZEQ_INPUT_NAME_MAX);
    // Inputs 12..15 are HDMI 1..4 in mode "8 Channel (Auto)".
    input->physical = index < 12 ? index : zeq_physical_input_index(index, 0);
    // These three are "ANALOG 3D 6", "ANALOG 7.1" and "ANALOG 3D 8" in kPhysicalInputNames.
    input->hide = (index >= 5 && index <= 7) ? 1 : 0;
    input->preset = 0;
    input->delay_ms = 0.0f;
    input->gain_dB = 0.0f;
    input->hdmi_show = 0;
}

void zeq_inputs_init(zeq_inputs* inputs, int model)
{
    (void)model;
    inputs->num_inputs = ZEQ_NUM_INPUTS;
    for (int i = 0; i < ZEQ_NUM_INPUTS; i++)
        zeq_input_init(&inputs->input[i], i);
}

// Preset templates; the six levels are in 26ths, as the device carries them.
static const struct {
    // Rows are filled by position, so a field added or moved here needs the same change in every
    // row of kPresetTemplates and a matching copy in zeq_preset_init.
    const char* name;
    int32_t bmgt, eq, trim, immersive_audio, tone_control, hide;
    // Kept as whole steps from 0 to 26 and scaled to 0..1 only when a preset is filled.
    int center, width, depth_3d, immersion_gain, clarity, dynamic_range; // 26ths
    float lowcut_Hz, center_dB;
    int32_t broadcast;
    float gain_dB, bass_gain_dB, bass_freq_Hz, treble_gain_dB, treble_freq_Hz;
    int32_t mode;
} kPresetTemplates[ZEQ_NUM_PRESETS] = {
    // name         bmgt eq trim imm tone hide  ctr wid dep imm clr dyn  lowcut ctr_dB bc gain  bass    treble    mode
    { "STRAIGHT",   0, 0, 0, 0, 0, 0,           23, 0, 13, 13, 10, 26,   0,     0,  0,  0,  0, 100,  0, 8000,  0 },
    { "CLARITY",    1, 1, 1, 1, 0, 0,            0, 0,  0,  0, 10, 26,   0,     0,  0,  0,  0, 100,  0, 8000,  0 },
    { "IMMERSIVE",  1, 1, 1, 1, 0, 0,           23, 0, 13, 13, 10, 26,   0,     0,  0,  0,  0, 100,  0, 8000,  0 },
    { "NIGHT",      1, 1, 1, 1, 0, 0,           23, 0,  0,  0, 10, 13, 100,     6,  0, -6,  0, 100,  0, 8000,  0 },
    { "PRESET 5",   0, 0, 0, 0, 0, 1,           23, 0, 13, 13, 10, 26,   0,     0,  0,  0,  0, 100,  0, 8000,  0 },
};

// The single-precision 1/26 the device's levels are scaled with.
static const float kLevelStep = 0.03846154f;

void zeq_preset_init(zeq_preset* preset, int index)
{
    // Redirecting a bad index to the last row keeps the table access below within bounds, negative
    // values included.
    if (index < 0 || index >= ZEQ_NUM_PRESETS)
        index = ZEQ_NUM_PRESETS - 1;
    const auto& t = kPresetTemplates[index];
    preset->bmgt = t.bmgt;
    preset->eq = t.eq;
    preset->trim = t.trim;
    preset->immersive_audio = t.immersive_audio;
    preset->tone_control = t.tone_control;
    preset->hide = t.hide;
    // A template level times kLevelStep gives the record's fraction: 23 becomes about 0.885, 13
    // about 0.5 and 26 about 1.
    preset->center = (float)t.center * kLevelStep;
    preset->width = (float)t.width * kLevelStep;
    preset->depth_3d = (float)t.depth_3d * kLevelStep;
    preset->immersion_gain = (float)t.immersion_gain * kLevelStep;
    preset->clarity = (float)t.clarity * kLevelStep;
    preset->dynamic_range = (float)t.dynamic_range * kLevelStep;
    preset->lowcut_Hz = t.lowcut_Hz;
    preset->center_dB = t.center_dB;
    preset->broadcast = t.broadcast;
    preset->gain_dB = t.gain_dB;
    preset->bass_gain_dB = t.bass_gain_dB;
    preset->bass_freq_Hz = t.bass_freq_Hz;
    preset->treble_gain_dB = t.treble_gain_dB;
    preset->treble_freq_Hz = t.treble_freq_Hz;
    preset->mode = t.mode;
    // As for input names, the zeroed tail terminates the name, since at most 12 of the 16 bytes
    // are copied.
    memset(preset->name, 0, sizeof preset->name);
    strncpy(preset->name, t.name, ZEQ_PRESET_NAME_MAX);
}

void zeq_presets_init(zeq_presets* presets)
{
    presets->num_presets = ZEQ_NUM_PRESETS;
    for (int p = 0; p < ZEQ_NUM_PRESETS; p++)
        zeq_preset_init(&presets->preset[p], p);
}

static const float kClarityErMs[ZEQ_NUM_CLARITY_BANDS] = { 20, 20, 20, 20 };
static const float kClarityRGainDb[ZEQ_NUM_CLARITY_BANDS] = { -3, -4, -5, -6 };
static const float kClarityRt60Ms[ZEQ_NUM_CLARITY_BANDS] = { 800, 600, 400, 300 };

void zeq_setup_defaults(zeq_setup* setup)
{
    // Cleared first so that the padding after remote_id compares equal too.
    memset(setup, 0, sizeof *setup);
    setup->display_brightness = 1.0f;
    setup->standby_led = 0.5f;
    // Each copy is sized by its source table. The tables and the record's arrays share
    // ZEQ_NUM_CLARITY_BANDS, so a change in the number of bands must also give every table its new
    // values.
    memcpy(setup->clarity_er_ms, kClarityErMs, sizeof kClarityErMs);
    memcpy(setup->clarity_r_gain_dB, kClarityRGainDb, sizeof kClarityRGainDb);
    memcpy(setup->clarity_rt60_ms, kClarityRt60Ms, sizeof kClarityRt60Ms);
}

int zeq_setup_init(zeq_setup* setup, int model)
{
    // The clarity tables are written before validating; the defaults are in
    // range, so the validator's result is the normaliser's.
    zeq_setup_defaults(setup);
    // The record is passed as both arguments, so the normalised settings end up in the record
    // itself.
    return zeq_setup_validate(setup, setup, model);
}

// ---- Names ----

static const char* const kPhysicalInputNames[ZEQ_NUM_PHYSICAL_INPUTS] = {
    "ANALOG XLR",  // 0
    "ANALOG 1",    // 1
    "ANALOG 2",    // 2
    "ANALOG 3",    // 3
    "ANALOG 5.1",  // 4
    "ANALOG 3D 6", // 5
    "ANALOG 7.1",  // 6
    "ANALOG 3D 8", // 7
    "OPTICAL 1",   // 8
    "OPTICAL 2",   // 9
    "COAX 1",      // 10
    "COAX 2",      // 11
    "HDMI 1 - 8 Channel (Auto)",   // 12
    "HDMI 1 - 2 Channel (Stereo)", // 13
    "HDMI 1 - 8 Channel (3D 6/8)", // 14
    "HDMI 2 - 8 Channel (Auto)",   // 15
    "HDMI 2 - 2 Channel (Stereo)", // 16
    "HDMI 2 - 8 Channel (3D 6/8)", // 17
    "HDMI 3 - 8 Channel (Auto)",   // 18
    "HDMI 3 - 2 Channel (Stereo)", // 19
    "HDMI 3 - 8 Channel (3D 6/8)", // 20
    "HDMI 4 - 8 Channel (Auto)",   // 21
    "HDMI 4 - 2 Channel (Stereo)", // 22
    "HDMI 4 - 8 Channel (3D 6/8)", // 23
};

static const char* const kHdmiInputNames[4] = { "HDMI 1", "HDMI 2", "HDMI 3", "HDMI 4" };

// The first physical index that is an HDMI connector, and the number of modes.
enum { FIRST_HDMI = 12, HDMI_MODES = 3, LAST_HDMI_CONNECTOR = 15 };

const char* zeq_physical_input_name(int index)
{
    if (index < 0 || index >= ZEQ_NUM_PHYSICAL_INPUTS)
        return "";
    return kPhysicalInputNames[index];
}

// The first twelve inputs share their names with the physical inputs. From 12 on the short
// connector names are used, because a physical name such as "HDMI 1 - 8 Channel (Auto)" has 25
// characters and an input name holds 14.
const char* zeq_input_default_name(int index)
{
    if (index < 0 || index >= ZEQ_NUM_INPUTS)
        return "";
    if (index < FIRST_HDMI)
        return kPhysicalInputNames[index];
    return kHdmiInputNames[index - FIRST_HDMI];
}

// Undoes zeq_physical_input_index for indices 12..23, which lie in groups of three modes per
// connector. Index 19 is 7 past the first HDMI index, so it gives connector 12 + 7 / 3 = 14 and
// mode 7 % 3 = 1.
int zeq_physical_input_split(int index, int* is_hdmi, int* hdmi_mode)
{
    int connector, hdmi, mode;
    // Negative indices take this branch too and come back unchanged.
    if (index < FIRST_HDMI) {
        connector = index;
        hdmi = 0;
        mode = 0;
    } else if (index < ZEQ_NUM_PHYSICAL_INPUTS) {
        connector = FIRST_HDMI + (index - FIRST_HDMI) / HDMI_MODES;
        hdmi = 1;
        mode = (index - FIRST_HDMI) % HDMI_MODES;
    } else {
        connector = FIRST_HDMI;
        hdmi = 1;
        mode = 0;
    }
    if (is_hdmi)
        *is_hdmi = hdmi;
    if (hdmi_mode)
        *hdmi_mode = mode;
    return connector;
}

// The mode is added unchecked and must be 0..2: connector 14 in mode 1 gives 12 + 3 * 2 + 1 = 19,
// while a mode of 3 would land on the next connector's first index.
int zeq_physical_input_index(int connector, int hdmi_mode)
{
    if (connector < FIRST_HDMI)
        return connector;
    if (connector <= LAST_HDMI_CONNECTOR)
        return FIRST_HDMI + HDMI_MODES * (connector - FIRST_HDMI) + hdmi_mode;
    // A connector above 15 falls back to HDMI 1 in mode 0, as zeq_physical_input_split does for an
    // index past the table.
    return FIRST_HDMI;
}

// ---- Device character set ----

static int in_device_charset(unsigned char c)
{
    // The test for zero is needed because strchr also finds the string's own terminator and would
    // count a zero byte as part of the set.
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c != '\0' && strchr(" !&*+-./:?|", c) != NULL);
}

// Works byte by byte, so a character of two bytes in UTF-8 turns into two blanks. The result
// always passes zeq_check_name_chars.
void zeq_sanitize_name(char* name)
{
    if (name == NULL)
        return;
    for (unsigned char* p = (unsigned char*)name; *p; p++) {
        // Lower-case letters are handled before the set is consulted, since the set has only
        // capitals and they would otherwise be blanked.
        if (*p >= 'a' && *p <= 'z')
            *p = (unsigned char)(*p - 'a' + 'A');
        else if (!in_device_charset(*p))
            *p = ' ';
    }
}

// Only checks and changes nothing, so a name with lower-case letters fails until zeq_sanitize_name
// has run on it. The length is not checked here.
int zeq_check_name_chars(const char* name)
{
    if (name == NULL)
        return ZEQ_ERR_ARGUMENT;
    for (const unsigned char* p = (const unsigned char*)name; *p; p++)
        if (!in_device_charset(*p))
            return ZEQ_ERR_ARGUMENT;
    return ZEQ_OK;
}
