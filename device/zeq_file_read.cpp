// Version read, loaders and the section readers of file formats 2 to 4.
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "device/zeq_file.h"
#include "device/zeq_file_legacy.h"
#include "device/zeq_file_report.h"
#include "device/zeq_file_sections.h"
#include "device/zeq_formats.h"
#include "device/zeq_ini.h"
#include "device/zeq_validate.h"

// Values that mark an absent key; a key holding exactly one counts as absent.
static const int kAbsentInt = -1;
// Also used in front of fields such as brightness, centre, delay and frequency, where a real value
// of -1 is not expected.
static const double kAbsent = -1.0;
// Levels in dB can really be -1, so they need a marker far below the usual range.
static const double kAbsentLevel = -96.0;
// The LFE gain has a marker of its own, so a file that holds -96 for it still counts as having the
// key.
static const double kAbsentLfe = -120.0;


// Owns the dictionary for the length of one call: it is freed before the return, so `read` must
// copy whatever string it wants to keep. `record` passes through untyped, so the caller must pair
// each reader with the record type it casts to. The result is 1 when the file does not load,
// otherwise whatever `read` returned.
int zeq_with_dictionary(const char* path, int (*read)(const dictionary* d, void* record, int format),
                        void* record, int format)
{
    dictionary* d = zeq_file_load_dictionary(path);
    if (d == NULL) {
        // A report being gathered tells the caller why, with the file's line.
        if (!zeq_file_report_gathering())
            zeq_file_print_load_error(path);
        return 1;
    }
    int rc = read(d, record, format);
    iniparser_freedict(d);
    return rc;
}

uint8_t zeq_remote_id_of(int value)
{
    // An absent identifier would otherwise become 255 and be sent as such.
    if (value == kAbsentInt)
        return 0;
    // Keeps the low byte only. Going through unsigned first makes negative values wrap in a
    // defined way: 300 becomes 44 and -2 becomes 254.
    return (uint8_t)((unsigned)value & 0xFFu);
}

// `dest` must have room for ZEQ_NAME_SIZE bytes, whatever `max` says, because all of them are
// cleared first. For the same reason `src` must not point into `dest`.
void zeq_copy_name(char* dest, const char* src, size_t max)
{
    memset(dest, 0, ZEQ_NAME_SIZE);
    // strncpy adds no terminator when it cuts a long name. Copying at most ZEQ_NAME_SIZE - 1 bytes
    // into the cleared buffer leaves the last byte zero, so the name ends in every case.
    strncpy(dest, src, max < ZEQ_NAME_SIZE - 1 ? max : ZEQ_NAME_SIZE - 1);
}

// Narrows without undefined behaviour: converting a double beyond the float range is not defined
// by the language, so 1e39 becomes infinity and -1e39 minus infinity. NaN fails both comparisons
// and reaches the plain cast, which keeps it NaN.
float zeq_float_of(double value)
{
    if (value > FLT_MAX)
        return HUGE_VALF;
    if (value < -FLT_MAX)
        return -HUGE_VALF;
    return (float)value;
}

// A key's number, `absent` when the key is missing. A value that is not
// wholly a number ("abc", "0,8") reads as NaN, which the validation replaces
// by the field's default and the report lists, never as 0.
static double read_double(const dictionary* d, const char* key, double absent)
{
    return zeq_ini_get_double(d, key, absent);
}

// Writes `dest` in both cases: when the key is missing it receives the marker, and 1 is returned.
// Callers that treat the key as optional pass the wanted default as `absent` and ignore the
// result.
int zeq_read_number(const dictionary* d, const char* key, float* dest, double absent)
{
    double v = read_double(d, key, absent);
    *dest = zeq_float_of(v);
    // Compared as double, before the narrowing to float could blur the marker. NaN equals nothing,
    // so text that is no number counts as present here and returns 0.
    return v == absent ? 1 : 0;
}

// For keys whose absence is no failure. The caller gets `absent` itself and is not told that the
// key was missing.
static float get_f(const dictionary* d, const char* key, double absent)
{
    return zeq_float_of(read_double(d, key, absent));
}

// A count key: negative values count as absent (-1).
static int get_count(const dictionary* d, const char* key)
{
    int v = zeq_ini_get_int(d, key, kAbsentInt);
    // Folds every negative count into one value, so callers need a single test: -5 in the file
    // gives -1. There is no upper limit here; callers must bound the count before they index an
    // array with it.
    return v < 0 ? kAbsentInt : v;
}

// "<section>:<item>_<n>_<field>" into key.
static const char* item_key(char* key, size_t size, const char* section, const char* item, int n,
                            const char* field)
{
    // Input 3 with field gain_dB gives "inputs:input_3_gain_dB". The buffer is returned so that
    // the call can stand inside a lookup, and it still holds the key afterwards for a fault
    // message. The next call overwrites it.
    snprintf(key, size, "%s:%s_%d_%s", section, item, n, field);
    return key;
}

// For optional switches. A missing key and an unknown word both give 0, but only the word is noted
// as replaced, since a file without the key has nothing to replace.
int32_t zeq_read_switch_or_off(const dictionary* d, const char* key)
{
    const char* text = zeq_ini_get_string(d, key, NULL);
    const int on = zeq_ini_word_index(text, zeq_words_off_on, 2);
    if (text != NULL && on < 0)
        zeq_file_note_replaced(d, key, zeq_words_off_on[0]);
    return on < 0 ? 0 : on;
}

// ---- Version ----

// The file format and model code of a loaded file; 1 for an unknown model
// (the format still set) or a format that is no whole number (format -1).
static int read_version(const dictionary* d, int* format, int* model)
{
    *format = zeq_ini_file_format(d);
    int ignored = 0;
    // This query is only made for its status; the number itself was already taken above. The
    // format is set before this return, so callers can show it even when the function fails.
    if (zeq_ini_query_int(d, "version:file_format", &ignored) == ZEQ_INI_NOT_NUMBER)
        return zeq_file_fault(d, "version:file_format");
    const char* name = zeq_ini_get_string(d, "version:model", "");
    // Names are compared whole and without regard to case, so "ZEQ" does not catch "ZEQ02A" and
    // the order of the rows does not matter.
    static const struct { const char* name; int model; } models[] = {
        { "ZEQ02A", ZEQ_MODEL_577 }, { "ZEQ04A", ZEQ_MODEL_1089 },
        { "ZEQ08A", ZEQ_MODEL_2113 }, { "ZEQ", ZEQ_MODEL_4096 },
    };
    for (const auto& m : models) {
        if (strcasecmp(name, m.name) == 0) {
            *model = m.model;
            return 0;
        }
    }
    // Only format 0 may leave the model out. A format 1 file without a model name falls through to
    // the fault below, as does a format 0 file with a name that is not in the table.
    if (name[0] == '\0' && *format == 0) {
        *model = ZEQ_MODEL_4096;
        return 0;
    }
    return zeq_file_fault(d, "version:model");
}

// Either output pointer may be null. When the file does not load, neither is written; when only
// the version is refused, the format is written and the model is not.
int zeq_read_file_version(int* file_format, int* model, const char* path)
{
    // `loaded` tells a file that did not parse from one whose version was refused; the return code
    // is nonzero for both.
    struct Out { int loaded, format, model; } out = { 0, 0, 0 };
    // A lambda without captures converts to the plain function pointer that zeq_with_dictionary
    // takes, so the results have to travel through the void pointer.
    int rc = zeq_with_dictionary(path, [](const dictionary* d, void* o, int) {
        Out* r = (Out*)o;
        r->loaded = 1;
        return read_version(d, &r->format, &r->model);
    }, &out, 0);
    // A loaded file gives its format even when its model is refused.
    if (out.loaded && file_format != NULL)
        *file_format = out.format;
    if (rc != 0)
        return 1;
    if (model != NULL)
        *model = out.model;
    return 0;
}

// ---- Control (every format) ----

int zeq_control_read_ini(const dictionary* d, void* record, int format)
{
    zeq_control* c = (zeq_control*)record;
    int rc = 0;
    // Faults are joined with |= so that a bad volume does not hide a bad mute switch; both get
    // reported in one pass.
    rc |= zeq_read_needed(d, "control:volume_dB", &c->volume_dB, kAbsentLevel);
    c->mute = zeq_ini_get_word(d, "control:mute", zeq_words_off_on, 2, NULL);
    if (c->mute < 0)
        rc |= zeq_file_fault(d, "control:mute");
    if (format <= 1) {
        // The oldest files name one of the default inputs.
        int i = zeq_ini_name_index(zeq_ini_get_string(d, "control:input", NULL), zeq_input_default_name,
                                   0, ZEQ_NUM_INPUTS);
        if (i < 0)
            return zeq_file_fault(d, "control:input");
        c->input = i;
    } else {
        // The file counts inputs from 1 and the record from 0, so 3 is stored as 2. The test below
        // refuses 0, negative numbers and a missing key alike. No upper limit is applied in this
        // reader.
        int input = zeq_ini_get_int(d, "control:input", kAbsentInt);
        if (input < 1)
            return zeq_file_fault(d, "control:input");
        c->input = input - 1;
    }
    return rc;
}

// ---- Setup (formats 3 and 4) ----

// One value per band; a list the file holds with another count gives way to
// the fallback, which the report lists.
static void read_clarity_list(const dictionary* d, const char* key, float* dest, const float* fallback)
{
    // Read into a local array first, so a list that breaks off halfway never leaves a mix of file
    // values and fallback values in `dest`.
    float v[ZEQ_NUM_CLARITY_BANDS];
    const bool whole = zeq_ini_get_floats(d, key, v, ZEQ_NUM_CLARITY_BANDS) == ZEQ_NUM_CLARITY_BANDS;
    // A missing key takes the fallback silently; only a list that is there but unusable is noted.
    if (!whole && zeq_ini_get_string(d, key, NULL) != NULL)
        zeq_file_note_replaced(d, key, NULL);
    memcpy(dest, whole ? v : fallback, sizeof v);
}

// Only multi_room and the speaker maps can make this reader fail. The other words leave a negative
// index in the record when they are missing or unknown, and the numbers leave their marker, so the
// record must go through validation before use, as load_from does.
int zeq_setup_read_ini(const dictionary* d, void* record, int format)
{
    zeq_setup* s = (zeq_setup*)record;
    zeq_speaker_config& sp = s->speaker;
    const char* const* w = zeq_words_off_on;
    s->display_brightness = get_f(d, "setup:display_brightness", kAbsent);
    s->display_sleep = zeq_ini_get_word(d, "setup:display_sleep", w, 2, NULL);
    s->display_osd = zeq_read_switch_or_off(d, "setup:display_osd");
    s->lock_settings = zeq_ini_get_word(d, "setup:lock_settings", w, 2, NULL);
    // For format 3 the field is not touched and keeps what the record held before the call.
    if (format >= 4)
        s->save_off = zeq_read_switch_or_off(d, "setup:save_off");
    s->standby_led = get_f(d, "setup:standby_led", kAbsent);
    s->remote_pairing = zeq_ini_get_word(d, "setup:remote_pairing", w, 2, NULL);
    int remote_id = kAbsentInt;
    const int id_read = zeq_ini_query_int(d, "setup:remote_id", &remote_id);
    // An absent identifier becomes 0 without a note. A file value of 300 is stored as 44 and noted
    // with "44", so the user sees what is really in use.
    s->remote_id = zeq_remote_id_of(remote_id);
    // An identifier that is no number, or none a byte holds, is listed.
    if (id_read == ZEQ_INI_NOT_NUMBER || (id_read == ZEQ_INI_NUMBER && (remote_id < 0 || remote_id > 255))) {
        char used[8];
        snprintf(used, sizeof used, "%d", (int)s->remote_id);
        zeq_file_note_replaced(d, "setup:remote_id", used);
    }
    // These two are not taken from the file: loading a setup leaves measurement off, whatever the
    // record held.
    s->measurement_mode = 0;
    s->measurement_on = 0;

    int rc = 0;
    sp.speaker_fmt = zeq_ini_name_index(zeq_ini_get_string(d, "setup:speaker_fmt", NULL), zeq_speaker_fmt_name,
                                        0, ZEQ_NUM_SPEAKER_FMTS);
    sp.sub = zeq_ini_get_word(d, "setup:sub", w, 2, NULL);
    // With "OFF" as the default a missing key is accepted, so a negative result here means that
    // the key holds an unknown word.
    sp.multi_room = zeq_ini_get_word(d, "setup:multi_room", w, 2, "OFF");
    if (sp.multi_room < 0)
        rc |= zeq_file_fault(d, "setup:multi_room");
    // Pairs each key with its field so that all six maps share one rule: the field is set to the
    // marker before the query, and whatever is still negative afterwards is a fault. Every map is
    // tried, so one bad map does not hide another.
    const struct { const char* key; int32_t* map; } maps[] = {
        { "setup:fl_map", &sp.fl_map }, { "setup:fr_map", &sp.fr_map }, { "setup:fc_map", &sp.fc_map },
        { "setup:rl_map", &sp.rl_map }, { "setup:rr_map", &sp.rr_map }, { "setup:sub_map", &sp.sub_map },
    };
    for (const auto& m : maps) {
        *m.map = kAbsentInt;
        zeq_ini_query_bit_field(d, m.key, m.map);
        if (*m.map < 0)
            rc |= zeq_file_fault(d, m.key);
    }
    // Format 3 ends here and leaves the clarity fields as they were. A fault also ends the
    // reading, since the clarity keys below can not fail and would add nothing.
    if (rc != 0 || format < 4)
        return rc;

    s->clarity_tuning = zeq_read_switch_or_off(d, "setup:clarity_tuning");
    // One value per band, in the order of the file's lists. A list that can not be used takes its
    // whole row from here, not single bands.
    static const float kEr[ZEQ_NUM_CLARITY_BANDS] = { 60, 40, 30, 20 };
    static const float kRGain[ZEQ_NUM_CLARITY_BANDS] = { -3, -3, -3, -3 };
    static const float kRt60[ZEQ_NUM_CLARITY_BANDS] = { 600, 400, 300, 200 };
    read_clarity_list(d, "setup:clarity_er_ms", s->clarity_er_ms, kEr);
    read_clarity_list(d, "setup:clarity_r_gain_dB", s->clarity_r_gain_dB, kRGain);
    read_clarity_list(d, "setup:clarity_rt60_ms", s->clarity_rt60_ms, kRt60);
    return 0;
}

// ---- Inputs (formats 2 to 4) ----

int zeq_inputs_read_ini(const dictionary* d, void* record, int format)
{
    zeq_inputs* in = (zeq_inputs*)record;
    int count = ZEQ_NUM_INPUTS;
    // Format 2 has no count, so the full number of inputs is expected there.
    if (format >= 3) {
        count = get_count(d, "inputs:num_inputs");
        if (count < 0)
            return zeq_file_fault(d, "inputs:num_inputs");
    }
    // The count is stored as the file gives it, even when it is too large, so that validation can
    // see it. Only the loop bound below is cut to the array: a count of 20 is stored as 20 while
    // 16 inputs are read.
    in->num_inputs = (uint32_t)count;
    int n = count < ZEQ_NUM_INPUTS ? count : ZEQ_NUM_INPUTS;
    int ok = 1;
    // A count of 0 skips the loop and succeeds. Inputs read before a failing one stay filled in,
    // so a caller that reads directly into its own record can be left with a partial result.
    for (int i = 0; i < n && ok; i++) {
        zeq_input& x = in->input[i];
        char key[ZEQ_INI_KEY_SIZE];
        // Each field in turn; the first that fails ends the input and the reading.
        auto K = [&](const char* field) { return item_key(key, sizeof key, "inputs", "input", i + 1, field); };
        // Blames whatever key K built last. Each `need` must therefore directly follow the lookup
        // it judges, with no other K call in between. The fault's nonzero result turns `ok` to 0,
        // which makes the function return 1.
        auto need = [&](bool good) {
            if (!good)
                ok = !zeq_file_fault(d, key);
            return good;
        };
        const char* name = zeq_ini_get_string(d, K("name"), NULL);
        if (!need(name != NULL))
            break;
        zeq_copy_name(x.name, name, ZEQ_INPUT_NAME_MAX);
        int physical = zeq_ini_name_index(zeq_ini_get_string(d, K("physical"), NULL), zeq_physical_input_name, 0,
                                          ZEQ_NUM_PHYSICAL_INPUTS);
        if (!need(physical >= 0))
            break;
        x.physical = physical;
        int hide = zeq_ini_get_word(d, K("hide"), zeq_words_off_on, 2, NULL);
        if (!need(hide >= 0))
            break;
        x.hide = hide;
        int preset = zeq_ini_get_word(d, K("preset"), zeq_words_preset, 5, NULL);
        if (!need(preset >= 0))
            break;
        x.preset = preset;
        // Both numbers are read whatever the other gives.
        const bool gain = need(zeq_read_number(d, K("gain_dB"), &x.gain_dB, kAbsentLevel) == 0);
        const bool delay = need(zeq_read_number(d, K("delay_ms"), &x.delay_ms, kAbsent) == 0);
        if (!gain || !delay)
            break;
        int hdmi = zeq_ini_get_word(d, K("hdmi_show"), zeq_words_hdmi, 5, NULL);
        if (!need(hdmi >= 0))
            break;
        x.hdmi_show = hdmi;
    }
    return ok ? 0 : 1;
}

// ---- Presets (formats 2 to 4) ----

// Reads preset number k (from 1) into p; 1 when something failed.
static int read_preset(const dictionary* d, zeq_preset* p, int k, int format)
{
    char key[ZEQ_INI_KEY_SIZE];
    auto K = [&](const char* field) { return item_key(key, sizeof key, "presets", "preset", k, field); };
    int rc = 0;
    // Unlike the inputs reader, this one carries on after a fault, so all bad keys of a preset are
    // reported in one pass.
    const char* name = zeq_ini_get_string(d, K("name"), NULL);
    if (name != NULL)
        zeq_copy_name(p->name, name, ZEQ_PRESET_NAME_MAX);
    else
        rc = zeq_file_fault(d, key);
    const struct { const char* field; int32_t* v; } flags[] = {
        { "hide", &p->hide }, { "bmgt", &p->bmgt }, { "eq", &p->eq }, { "trim", &p->trim },
        { "immersive_audio", &p->immersive_audio }, { "tone_control", &p->tone_control },
    };
    for (const auto& f : flags) {
        // Format 2 has no hide key, so every preset is shown. Comparing the field's address picks
        // out this one row of the table.
        if (format == 2 && f.v == &p->hide) {
            p->hide = 0;
            continue;
        }
        *f.v = zeq_ini_get_word(d, K(f.field), zeq_words_off_on, 2, NULL);
        // These switches are required: a missing key is a fault here, unlike those read through
        // zeq_read_switch_or_off.
        if (*f.v < 0)
            rc |= zeq_file_fault(d, key);
    }
    rc |= zeq_read_needed(d, K("center"), &p->center, kAbsent);
    if (format >= 4) {
        // Files carry the width itself; only files without it get their
        // width from the centre value through the old stereo switch.
        const char* width = zeq_ini_get_string(d, K("width"), NULL);
        // Tests for the key, not for a usable number: a width that is no number stays NaN for
        // validation and is not derived from the centre.
        if (width != NULL) {
            p->width = get_f(d, K("width"), 0.0);
        } else if (zeq_read_switch_or_off(d, K("wide_stereo")) == 1) {
            // The centre must have been read before this point. With wide_stereo on and a centre
            // of 0.4, the width becomes 0.4 and the centre 1; with the switch off or missing, the
            // width is 0 and the centre stays 0.4.
            p->width = p->center;
            p->center = 1.0f;
        } else {
            p->width = 0.0f;
        }
        // `absent` has two meanings here. For required rows it marks a missing key and causes a
        // fault; for the others it is the default that ends up in the record, such as 1 for
        // dynamic_range.
        const struct { const char* field; float* v; double absent; int required; } levels[] = {
            { "depth_3d", &p->depth_3d, kAbsent, 1 },
            { "immersion_gain", &p->immersion_gain, kAbsent, 1 },
            { "clarity", &p->clarity, 0.0, 0 },
            { "dynamic_range", &p->dynamic_range, 1.0, 0 },
            { "lowcut_Hz", &p->lowcut_Hz, 0.0, 0 },
            { "center_dB", &p->center_dB, 0.0, 0 },
        };
        for (const auto& l : levels) {
            if (l.required)
                rc |= zeq_read_needed(d, K(l.field), l.v, l.absent);
            else
                zeq_read_number(d, K(l.field), l.v, l.absent);
        }
        p->broadcast = zeq_read_switch_or_off(d, K("broadcast"));
        p->gain_dB = get_f(d, K("gain_dB"), 0.0);
    }
    const struct { const char* field; float* v; double absent; } tone[] = {
        { "bass_gain_dB", &p->bass_gain_dB, kAbsentLevel },
        { "treble_gain_dB", &p->treble_gain_dB, kAbsentLevel },
        { "bass_freq_Hz", &p->bass_freq_Hz, kAbsent },
        { "treble_freq_Hz", &p->treble_freq_Hz, kAbsent },
    };
    for (const auto& t : tone)
        rc |= zeq_read_needed(d, K(t.field), t.v, t.absent);
    if (format >= 4) {
        // `mode` wins over the older `orientation`, which is only looked at when mode is missing
        // or negative. A mode of -2 with orientation 3 gives 3, and the mode key is noted as
        // replaced by "3". An orientation of 7 gives 0 and is noted too.
        int mode = kAbsentInt;
        const int modeRead = zeq_ini_query_int(d, K("mode"), &mode);
        const bool modeBad = modeRead == ZEQ_INI_NOT_NUMBER || (modeRead == ZEQ_INI_NUMBER && mode < 0);
        bool orientationBad = false;
        if (mode < 0) {
            // Reset to 0 so that a preset with neither key ends up with mode 0 and without a note.
            mode = 0;
            const int orientationRead = zeq_ini_query_int(d, K("orientation"), &mode);
            orientationBad = orientationRead == ZEQ_INI_NOT_NUMBER || mode < 0 || mode > 4;
            if (mode < 0 || mode > 4)
                mode = 0;
        }
        p->mode = mode;
        // A value that is no number, a negative mode or an orientation out of
        // range: the mode used instead is listed.
        char used[16];
        // Formatted only after the mode is settled, so both notes name the value that was finally
        // stored.
        snprintf(used, sizeof used, "%d", mode);
        if (modeBad)
            zeq_file_note_replaced(d, K("mode"), used);
        if (orientationBad)
            zeq_file_note_replaced(d, K("orientation"), used);
    }
    return rc;
}

int zeq_presets_read_ini(const dictionary* d, void* record, int format)
{
    zeq_presets* ps = (zeq_presets*)record;
    int count = ZEQ_NUM_PRESETS;
    if (format >= 3) {
        count = get_count(d, "presets:num_presets");
        if (count < 0)
            return zeq_file_fault(d, "presets:num_presets");
    }
    ps->num_presets = (uint32_t)count;
    // Same rule as for the inputs: the stored count stays as the file has it, and only the reading
    // is kept within the array. Keys count from 1, the array from 0.
    int n = count < ZEQ_NUM_PRESETS ? count : ZEQ_NUM_PRESETS;
    int rc = 0;
    for (int i = 0; i < n; i++)
        rc |= read_preset(d, &ps->preset[i], i + 1, format);
    return rc;
}

// ---- Calibration (formats 3 and 4) ----

// Reads exactly `count` values (at most 16) of a per-channel list; 1 otherwise.
static int read_channel_floats(const dictionary* d, const char* key, float* dest, int count)
{
    // `dest` must hold ZEQ_NUM_CHANNELS values, whatever `count` is. The full capacity is passed
    // instead of `count` so that a list that is too long shows up: with 8 channels, 10 values do
    // not match and are refused. The copy loops in zeq_calibration_read_ini index by channel count
    // without a bound of their own and rely on this check.
    return zeq_ini_get_floats(d, key, dest, ZEQ_NUM_CHANNELS) == count ? 0 : 1;
}

static int read_channel_words(const dictionary* d, const char* key, const char* const* words, int length,
                              int32_t* dest, int count)
{
    return zeq_ini_get_words(d, key, words, length, dest, ZEQ_NUM_CHANNELS) == count ? 0 : 1;
}

// Reads as much as it can before it returns. When a count is missing, the channel lists and EQ
// cells are skipped, since their lengths can not be checked, but limiter, crossovers and levels
// are still read so that their faults show up as well.
int zeq_calibration_read_ini(const dictionary* d, void* record, int format)
{
    zeq_calibration* c = (zeq_calibration*)record;
    int rc = 0;
    int channels = get_count(d, "calibration:num_channels");
    int num_eq = get_count(d, "calibration:num_eq");
    int counts_ok = channels >= 0 && num_eq >= 0;
    if (counts_ok) {
        c->num_channels = (uint32_t)channels;
        c->num_eq = (uint32_t)num_eq;
    } else {
        // When both counts are missing, only num_channels is named.
        rc = zeq_file_fault(d, channels < 0 ? "calibration:num_channels" : "calibration:num_eq");
    }
    c->limiter = zeq_ini_get_word(d, "calibration:limiter", zeq_words_limiter, 3, NULL);
    if (c->limiter < 0)
        rc |= zeq_file_fault(d, "calibration:limiter");
    if (format >= 4)
        c->eq_on_gain_dB = get_f(d, "calibration:eq_on_gain_dB", 0.0);

    if (counts_ok) {
        // Both arrays are reused from list to list, so each list has to be copied into the
        // channels before the next is read.
        float v[ZEQ_NUM_CHANNELS];
        int32_t w[ZEQ_NUM_CHANNELS];
        if (read_channel_floats(d, "calibration:gain_dB", v, channels) == 0) {
            zeq_file_note_not_finite(d, "calibration:gain_dB", v, channels);
            // From format 4 on, a gain of -20 is stored as -12.1; format 3 keeps -20. NaN is not
            // less than anything, so it passes through unchanged.
            for (int ch = 0; ch < channels; ch++)
                c->channel[ch].gain_dB = (format >= 4 && v[ch] < -12.1f) ? -12.1f : v[ch];
        } else {
            rc |= zeq_file_fault(d, "calibration:gain_dB");
        }
        if (read_channel_floats(d, "calibration:delay_ms", v, channels) == 0) {
            for (int ch = 0; ch < channels; ch++)
                c->channel[ch].delay_ms = v[ch];
        } else {
            rc |= zeq_file_fault(d, "calibration:delay_ms");
        }
        if (read_channel_words(d, "calibration:polarity", zeq_words_polarity, 2, w, channels) == 0) {
            for (int ch = 0; ch < channels; ch++)
                c->channel[ch].polarity = w[ch];
        } else {
            rc |= zeq_file_fault(d, "calibration:polarity");
        }
        if (read_channel_words(d, "calibration:spk_size", zeq_words_spk_size, 3, w, channels) == 0) {
            // Runs over all channels, not just those in the file: channels past the count get size
            // 0, while the other lists leave them alone. The test on `ch` also keeps entries of
            // `w` that were never filled from being read.
            for (int ch = 0; ch < ZEQ_NUM_CHANNELS; ch++)
                c->channel[ch].spk_size = ch < channels ? w[ch] : 0;
        } else {
            rc |= zeq_file_fault(d, "calibration:spk_size");
        }
    }

    for (int x = 0; x < ZEQ_NUM_XOVER; x++) {
        zeq_xover& xo = c->xover[x];
        char key[ZEQ_INI_KEY_SIZE];
        // OFF is a valid order: the writer writes it and the validator keeps it.
        xo.order = zeq_ini_get_word(d, item_key(key, sizeof key, "calibration", "xover", x + 1, "order"),
                                    zeq_words_xover, 6, NULL);
        // `key` still holds the order key from the lookup above; the later item_key calls for this
        // crossover overwrite it.
        if (xo.order < 0)
            rc |= zeq_file_fault(d, key);
        if (format >= 4) {
            const struct { const char* field; int32_t* v; } flags[] = {
                { "lp_inv", &xo.lp_inv }, { "f_overlap", &xo.f_overlap },
                { "lp_off", &xo.lp_off }, { "hp_off", &xo.hp_off },
            };
            // A missing flag means OFF. An unknown word raises no fault here and leaves a negative
            // index for validation.
            for (const auto& f : flags)
                *f.v = zeq_ini_get_word(d, item_key(key, sizeof key, "calibration", "xover", x + 1, f.field),
                                        zeq_words_off_on, 2, "OFF");
        }
        rc |= zeq_read_needed(d, item_key(key, sizeof key, "calibration", "xover", x + 1, "cutoff_Hz"),
                              &xo.cutoff_Hz, kAbsent);
    }

    const struct { const char* key; float* v; double absent; } levels[] = {
        { "calibration:subsonic_freq_Hz", &c->subsonic_freq_Hz, kAbsent },
        { "calibration:sub_overhead_dB", &c->sub_overhead_dB, kAbsentLevel },
        { "calibration:bass_trim_dB", &c->bass_trim_dB, kAbsentLevel },
        { "calibration:lfe_gain_dB", &c->lfe_gain_dB, kAbsentLfe },
    };
    for (const auto& l : levels)
        rc |= zeq_read_needed(d, l.key, l.v, l.absent);

    if (counts_ok) {
        int n = channels < ZEQ_NUM_CHANNELS ? channels : ZEQ_NUM_CHANNELS;
        for (int ch = 0; ch < n; ch++) {
            char prefix[16];
            snprintf(prefix, sizeof prefix, "eq_%d", ch + 1);
            // The size test has to come first: it stops the read before more cells than the
            // channel's array holds could be written. Each channel is judged by itself, so several
            // bad EQ lists give several faults.
            if (num_eq > ZEQ_NUM_EQ || zeq_ini_get_eq_cells(d, "calibration", prefix, c->channel[ch].eq, num_eq) != num_eq)
                rc |= zeq_file_eq_cells_fault(d, "calibration", prefix, num_eq);
        }
    }
    return rc;
}

// ---- Readers of file format 4 ----

int zeq_control_read_v4(zeq_control* control, const char* path)
{
    return zeq_with_dictionary(path, zeq_control_read_ini, control, 4);
}

int zeq_setup_read_v4(zeq_setup* setup, const char* path)
{
    return zeq_with_dictionary(path, zeq_setup_read_ini, setup, 4);
}

int zeq_inputs_read_v4(zeq_inputs* inputs, const char* path)
{
    return zeq_with_dictionary(path, zeq_inputs_read_ini, inputs, 4);
}

int zeq_presets_read_v4(zeq_presets* presets, const char* path)
{
    return zeq_with_dictionary(path, zeq_presets_read_ini, presets, 4);
}

int zeq_calibration_read_v4(zeq_calibration* calibration, const char* path)
{
    return zeq_with_dictionary(path, zeq_calibration_read_ini, calibration, 4);
}

// ---- Loaders ----

namespace {

// A section reader of one file format, with the format it is told.
struct FormatReader {
    // Takes a void pointer so that readers of different records fit one table; each entry must
    // cast to the record type of its section.
    int (*read)(const dictionary* d, void* record, int format);
    // Can differ from the table index: format 0 files are read as format 1.
    int format;
};

// What a loader needs of its section.
template <typename Record>
struct Section {
    const char* name;                         // for the warning
    // When set, both the file's model and the caller's model must be ZEQ_MODEL_4096, or load_from
    // refuses the section.
    int needs_model_4096;                     // calibration, inputs, setup
    void (*init)(Record*, int model);
    int (*validate)(Record*, int quiet);      // 1 when values were replaced; quiet: nothing on stderr
    // Indexed directly by the file's format, so raising ZEQ_FILE_FORMAT also needs a longer array
    // and a new entry in every section.
    FormatReader read[5];                     // by file format 0..4
    int (*write)(const Record*, FILE* file);  // the section writer, for the report
};

// The section as its writer writes the record; "" when it cannot be written.
template <typename Record>
std::string written(const Record* record, int (*write)(const Record*, FILE*))
{
    char* text = NULL;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    if (f == NULL)
        return "";
    const int rc = write(record, f);
    // The stream must be closed before `text` and `size` are used, because only then are they
    // final. The buffer then belongs to this function, which copies it into the string and frees
    // it.
    fclose(f);
    std::string out = rc == 0 && text != NULL ? std::string(text, size) : std::string();
    free(text);
    return out;
}

// One section from a loaded file. The report (when not null) is being
// gathered; `path` only gives it the lines of keys.
template <typename Record>
int load_from(Record* record, const dictionary* d, const char* path, int model, const Section<Record>& s,
              zeq_file_report* report)
{
    char reason[ZEQ_FILE_REASON_SIZE];
    // Returns 1 so that a failure can be reported and returned in one statement. An empty key
    // means that no single key is to blame.
    auto fail = [&](const char* key, const char* why, const char* section = NULL) {
        zeq_file_report_fail(report, d, path, section, key, why);
        return 1;
    };
    int format = 0, file_model = 0;
    if (read_version(d, &format, &file_model) != 0)
        return fail("version:model", "The model is not known.");
    // The file's model is checked before the caller's, so a file from another model is explained
    // as such first.
    if (s.needs_model_4096 && file_model != ZEQ_MODEL_4096) {
        char name[ZEQ_MODEL_NAME_MAX + 1];
        zeq_model_name(name, sizeof name, file_model);
        snprintf(reason, sizeof reason, "The file is for the %s; its %s section does not fit.", name, s.name);
        return fail("version:model", reason);
    }
    if (s.needs_model_4096 && model != ZEQ_MODEL_4096) {
        snprintf(reason, sizeof reason, "The %s section does not fit this model.", s.name);
        return fail("", reason);
    }
    // The caller's record changes only when the whole section was read.
    Record scratch;
    // Clearing and copying by bytes requires Record to be a plain struct without owned memory.
    memset(&scratch, 0, sizeof scratch);
    // Defaults go in before the reader runs, because older formats lack some fields and their
    // readers leave those alone.
    s.init(&scratch, model);
    // Must stay ahead of the table access below, which uses the format as an index.
    if (format < 0 || format > ZEQ_FILE_FORMAT) {
        snprintf(reason, sizeof reason, "File format %d is not known.", format);
        return fail("version:file_format", reason);
    }
    if (s.read[format].read(d, &scratch, s.read[format].format) != 0) {
        snprintf(reason, sizeof reason, "The %s section can not be read.", s.name);
        // From format 2 on each section reads only its own keys.
        return fail("", reason, format >= 2 ? s.name : NULL);
    }
    // Validation works in place, so the values as read are kept here to be compared with the
    // corrected ones.
    Record raw;
    memcpy(&raw, &scratch, sizeof raw);
    // With a report the caller shows the user what was replaced, key by key;
    // standard error then stays quiet.
    const bool quiet = report != NULL;
    const int changed = s.validate(&scratch, quiet);
    if (changed == 1 && !quiet)
        zeq_warn_invalid_section(s.name);
    // The text of the values as read is passed only when something was replaced, otherwise null.
    // Both strings are temporaries that end with this statement, so pointers into them must not be
    // kept.
    if (report != NULL)
        zeq_file_report_replaced(report, d, path, format, changed == 1 ? written(&raw, s.write).c_str() : NULL,
                                 written(&scratch, s.write).c_str());
    // The only write to the caller's record. Every failure above returns before it, so a failed
    // load leaves the record as it was.
    memcpy(record, &scratch, sizeof scratch);
    return 0;
}

// The same on a dictionary loaded by the caller.
template <typename Record>
int load_ini(Record* record, const dictionary* d, const char* path, int model, const Section<Record>& s,
             zeq_file_report* report)
{
    // Nothing may return between begin and end, otherwise the gathering would stay switched on.
    // The dictionary still belongs to the caller afterwards.
    zeq_file_report_begin(report);
    const int rc = load_from(record, d, path, model, s, report);
    zeq_file_report_end();
    return rc;
}

// The same on the file at `path`, parsed here.
template <typename Record>
int load(Record* record, const char* path, int model, const Section<Record>& s, zeq_file_report* report)
{
    // Gathering starts before the file is parsed, so that zeq_with_dictionary does not print the
    // load error itself and the parser's fault can reach the report.
    zeq_file_report_begin(report);
    // Carries the arguments through the void pointer. Pointing at locals is fine because the call
    // is over before this function returns.
    struct Call {
        Record* record; const char* path; int model; const Section<Record>* s; zeq_file_report* report;
    } call = { record, path, model, &s, report };
    const int rc = zeq_with_dictionary(path, [](const dictionary* d, void* c, int) {
        const Call* k = (const Call*)c;
        return load_from(k->record, d, k->path, k->model, *k->s, k->report);
    }, &call, 0);
    // A file that does not load: the parser's fault, noted on the way, or this.
    if (rc != 0 && report != NULL && !report->failed)
        zeq_file_report_fail(report, NULL, path, NULL, "", "The file can not be read.");
    zeq_file_report_end();
    return rc;
}

// One reader serves every format and picks the form of the input key from the number it is told.
// The control section is accepted from a file of any known model.
const Section<zeq_control> kControl = {
    "control", 0,
    [](zeq_control* c, int) { zeq_control_init(c); },
    [](zeq_control* c, int) { return zeq_control_validate(c, c); },
    { { zeq_control_read_ini, 1 }, { zeq_control_read_ini, 1 }, { zeq_control_read_ini, 2 },
      { zeq_control_read_ini, 3 }, { zeq_control_read_ini, 4 } },
    zeq_control_write,
};

// Validating against ZEQ_MODEL_4096 is enough, because load_from has already refused every other
// model.
const Section<zeq_setup> kSetup = {
    "setup", 1,
    [](zeq_setup* r, int m) { zeq_setup_init(r, m); },
    [](zeq_setup* r, int) { return zeq_setup_validate(r, r, ZEQ_MODEL_4096); },
    { { zeq_setup_read_ini_v1, 1 }, { zeq_setup_read_ini_v1, 1 }, { zeq_setup_read_ini_v2, 2 },
      { zeq_setup_read_ini, 3 }, { zeq_setup_read_ini, 4 } },
    zeq_setup_write,
};

const Section<zeq_inputs> kInputs = {
    "inputs", 1,
    zeq_inputs_init,
    [](zeq_inputs* r, int) { return zeq_inputs_validate(r, r, ZEQ_NUM_PRESETS); },
    { { zeq_inputs_read_ini_v1, 1 }, { zeq_inputs_read_ini_v1, 1 }, { zeq_inputs_read_ini, 2 },
      { zeq_inputs_read_ini, 3 }, { zeq_inputs_read_ini, 4 } },
    zeq_inputs_write,
};

const Section<zeq_presets> kPresets = {
    "presets", 0,
    [](zeq_presets* r, int) { zeq_presets_init(r); },
    [](zeq_presets* r, int) { return zeq_presets_validate(r, r); },
    { { zeq_presets_read_ini_v1, 1 }, { zeq_presets_read_ini_v1, 1 }, { zeq_presets_read_ini, 2 },
      { zeq_presets_read_ini, 3 }, { zeq_presets_read_ini, 4 } },
    zeq_presets_write,
};

const Section<zeq_calibration> kCalibration = {
    "calibration", 1,
    zeq_calibration_init,
    [](zeq_calibration* r, int quiet) {
        // The only section here with a quiet validator; the other lambdas ignore the flag.
        return quiet ? zeq_calibration_validate_quiet(r, r) : zeq_calibration_validate(r, r);
    },
    { { zeq_calibration_read_ini_v1, 1 }, { zeq_calibration_read_ini_v1, 1 },
      { zeq_calibration_read_ini_v2, 2 }, { zeq_calibration_read_ini, 3 }, { zeq_calibration_read_ini, 4 } },
    zeq_calibration_write,
};

} // namespace

// The model handed on has no effect here: the control section does not require one and its init
// ignores it. The same holds for the presets.
int zeq_control_load(zeq_control* control, const char* path)
{
    return load(control, path, ZEQ_MODEL_4096, kControl, NULL);
}

// Any model other than ZEQ_MODEL_4096 makes this fail and leaves `setup` unchanged; inputs and
// calibration behave the same way.
int zeq_setup_load(zeq_setup* setup, const char* path, int model)
{
    return load(setup, path, model, kSetup, NULL);
}

int zeq_inputs_load(zeq_inputs* inputs, const char* path, int model)
{
    return load(inputs, path, model, kInputs, NULL);
}

int zeq_presets_load(zeq_presets* presets, const char* path)
{
    return load(presets, path, ZEQ_MODEL_4096, kPresets, NULL);
}

int zeq_calibration_load(zeq_calibration* calibration, const char* path, int model)
{
    return load(calibration, path, model, kCalibration, NULL);
}

// The _ini loaders work on a dictionary that the caller keeps and frees, so several sections can
// be loaded from one parse. The path is null because no report needs line numbers.
int zeq_control_load_ini(zeq_control* control, const dictionary* d)
{
    return load_ini(control, d, NULL, ZEQ_MODEL_4096, kControl, NULL);
}

int zeq_setup_load_ini(zeq_setup* setup, const dictionary* d, int model)
{
    return load_ini(setup, d, NULL, model, kSetup, NULL);
}

int zeq_inputs_load_ini(zeq_inputs* inputs, const dictionary* d, int model)
{
    return load_ini(inputs, d, NULL, model, kInputs, NULL);
}

int zeq_presets_load_ini(zeq_presets* presets, const dictionary* d)
{
    return load_ini(presets, d, NULL, ZEQ_MODEL_4096, kPresets, NULL);
}

int zeq_calibration_load_ini(zeq_calibration* calibration, const dictionary* d, int model)
{
    return load_ini(calibration, d, NULL, model, kCalibration, NULL);
}

// ---- Loaders with a report ----

int zeq_read_file_version_report(int* file_format, int* model, const char* path, zeq_file_report* report)
{
    // Opened before the read so that a file that does not load is described in the report and not
    // printed.
    zeq_file_report_begin(report);
    const int rc = zeq_read_file_version(file_format, model, path);
    if (rc != 0)
        zeq_file_report_fail(report, NULL, path, NULL, "", "The file can not be read.");
    zeq_file_report_end();
    return rc;
}

// Differs from the path version in that the format is written on every call, since the dictionary
// is already loaded. The model is written only when it was recognised.
int zeq_read_file_version_ini_report(int* file_format, int* model, const dictionary* d, const char* path,
                                     zeq_file_report* report)
{
    zeq_file_report_begin(report);
    int format = 0, code = 0;
    const int rc = read_version(d, &format, &code);
    if (file_format != NULL)
        *file_format = format;
    if (rc != 0)
        zeq_file_report_fail(report, d, path, NULL, "version:model", "The model is not known.");
    else if (model != NULL)
        *model = code;
    zeq_file_report_end();
    return rc != 0 ? 1 : 0;
}

// The _report loaders give the same record and result as the plain ones, but faults and replaced
// values go to `report`, and the warning about an invalid section is not printed.
int zeq_control_load_report(zeq_control* control, const char* path, zeq_file_report* report)
{
    return load(control, path, ZEQ_MODEL_4096, kControl, report);
}

int zeq_setup_load_report(zeq_setup* setup, const char* path, int model, zeq_file_report* report)
{
    return load(setup, path, model, kSetup, report);
}

int zeq_inputs_load_report(zeq_inputs* inputs, const char* path, int model, zeq_file_report* report)
{
    return load(inputs, path, model, kInputs, report);
}

int zeq_presets_load_report(zeq_presets* presets, const char* path, zeq_file_report* report)
{
    return load(presets, path, ZEQ_MODEL_4096, kPresets, report);
}

int zeq_calibration_load_report(zeq_calibration* calibration, const char* path, int model,
                                zeq_file_report* report)
{
    return load(calibration, path, model, kCalibration, report);
}

// `path` is not opened here; it should name the file that `d` was parsed from, since the report
// takes the lines of keys from it.
int zeq_control_load_ini_report(zeq_control* control, const dictionary* d, const char* path,
                                zeq_file_report* report)
{
    return load_ini(control, d, path, ZEQ_MODEL_4096, kControl, report);
}

int zeq_setup_load_ini_report(zeq_setup* setup, const dictionary* d, const char* path, int model,
                              zeq_file_report* report)
{
    return load_ini(setup, d, path, model, kSetup, report);
}

int zeq_inputs_load_ini_report(zeq_inputs* inputs, const dictionary* d, const char* path, int model,
                               zeq_file_report* report)
{
    return load_ini(inputs, d, path, model, kInputs, report);
}

int zeq_presets_load_ini_report(zeq_presets* presets, const dictionary* d, const char* path,
                                zeq_file_report* report)
{
    return load_ini(presets, d, path, ZEQ_MODEL_4096, kPresets, report);
}

// As with the plain loader, the calibration is changed only on success; on failure the report
// carries the reason.
int zeq_calibration_load_ini_report(zeq_calibration* calibration, const dictionary* d, const char* path, int model,
                                    zeq_file_report* report)
{
    return load_ini(calibration, d, path, model, kCalibration, report);
}
