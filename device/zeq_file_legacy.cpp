// Readers of the settings-file formats 0 to 3.
#include "device/zeq_file_legacy.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "device/zeq_file_sections.h"
#include "device/zeq_formats.h"
#include "device/zeq_ini.h"

// The position of a word is its value and picks the row of kAnalogHidden, so the two must keep the
// same order.
const char* const zeq_words_analog_cfg[5] = { "STEREO", "5.1", "7.1", "3D 6", "3D 8" };
// The position indexes kPresetOfOld in the inputs reader, where BYPASS becomes a preset of its
// own.
const char* const zeq_words_old_preset[4] = { "BYPASS", "PRESET 1", "PRESET 2", "PRESET 3" };
// The position is added to an HDMI input's first physical number, so a reordered word would select
// a different physical input.
const char* const zeq_words_hdmi_format[3] = { "AUTO", "STEREO", "3D 6/8" };
// The position indexes kOldXoverOrder, which turns the old names into the present order numbers.
const char* const zeq_words_old_xover[4] = { "OFF", "ORDER 2", "ORDER 4", "ORDER 2 ALT" };

// Analog inputs an analog configuration hides, one bit per input 0..7.
static const unsigned kAnalogHidden[5] = {
    // STEREO: 4, 5, 6, 7
    0xF0,
    // 5.1: 1, 2, 3, 5, 6, 7
    0xEE,
    // 7.1: 0, 1, 2, 3, 4, 5, 7
    0xBF,
    // 3D 6: 1, 2, 3, 4, 6, 7
    0xDE,
    // 3D 8: 0, 1, 2, 3, 4, 5, 6
    0x7F,
};

// Old crossover word index -> order: "ORDER 2" was the ALT filter and back.
static const int32_t kOldXoverOrder[4] = { -1, 4, 5, 1 };

// Old files carry no channel count. Gains and delays must list exactly this many values; only the
// speaker sizes may be fewer.
static const int kOldChannels = 16;
static const int kOldCells = 5;
// Used where an old file says just ON for the subwoofer highpass and gives no frequency.
static const float kOldSubsonicOnHz = 35.0f;

static const char* const* kOffOn = zeq_words_off_on;

// ---- Setup (formats 0 to 2) ----

// Fields formats 0 to 2 share; 1 when one of them fails.
static int read_old_setup_common(const dictionary* d, zeq_setup* s)
{
    // Faults are collected, not returned at once, so one pass notes each bad key and still fills
    // the remaining fields.
    int rc = 0;
    rc |= zeq_read_needed(d, "setup:display_brightness", &s->display_brightness, -1.0);
    s->display_sleep = zeq_ini_get_word(d, "setup:display_sleep", kOffOn, 2, NULL);
    if (s->display_sleep < 0)
        rc |= zeq_file_fault(d, "setup:display_sleep");
    s->remote_pairing = zeq_ini_get_word(d, "setup:remote_pairing", kOffOn, 2, NULL);
    if (s->remote_pairing < 0)
        rc |= zeq_file_fault(d, "setup:remote_pairing");
    // These formats are not asked for the lock, the standby level or the measurement mode, so
    // fixed values are set.
    s->lock_settings = 0;
    s->standby_led = 0.5f;
    // -1 marks a missing id, so a file that really says -1 is refused as well.
    int id = zeq_ini_get_int(d, "setup:remote_id", -1);
    if (id == -1)
        rc |= zeq_file_fault(d, "setup:remote_id");
    s->remote_id = zeq_remote_id_of(id);
    s->measurement_mode = 0;
    s->measurement_on = 0;
    zeq_speaker_config& sp = s->speaker;
    // The file holds the format's name; its position among the names is the stored value, and a
    // negative position means no name matched.
    sp.speaker_fmt = zeq_ini_name_index(zeq_ini_get_string(d, "setup:speaker_fmt", NULL), zeq_speaker_fmt_name,
                                        0, ZEQ_NUM_SPEAKER_FMTS);
    if (sp.speaker_fmt < 0)
        rc |= zeq_file_fault(d, "setup:speaker_fmt");
    // Fixed maps; the loader's validation keeps the format's connectors.
    sp.fl_map = 0x0001;
    // Each map is a bit mask with one connector per bit: front left has bit 0, front right bit 1,
    // up to bit 4 for rear right. The sub map is not set here, because formats 1 and 2 derive it
    // from different keys.
    sp.fr_map = 0x0002;
    sp.fc_map = 0x0004;
    sp.rl_map = 0x0008;
    sp.rr_map = 0x0010;
    sp.multi_room = 0;
    return rc;
}

int zeq_setup_read_ini_v1(const dictionary* d, void* record, int)
{
    zeq_setup* s = (zeq_setup*)record;
    int rc = read_old_setup_common(d, s);
    s->display_osd = 0;
    // This format knows the subwoofer only as a switch, which has to supply both the sub field and
    // its connector map.
    int sub = zeq_ini_get_word(d, "setup:sub_enable", kOffOn, 2, NULL);
    if (sub < 0)
        return zeq_file_fault(d, "setup:sub_enable");
    s->speaker.sub = sub;
    // ON gives 0x8000, which is connector bit 15 alone; OFF gives an empty map.
    s->speaker.sub_map = sub ? 0x8000 : 0;
    return rc;
}

int zeq_setup_read_ini_v2(const dictionary* d, void* record, int)
{
    zeq_setup* s = (zeq_setup*)record;
    int rc = read_old_setup_common(d, s);
    // Yields no fault, so this key alone cannot fail the section.
    s->display_osd = zeq_read_switch_or_off(d, "setup:display_osd");
    // The subwoofer map lists outputs by the names that serve every format.
    char names[ZEQ_NUM_OUTPUTS][ZEQ_OUTPUT_NAME_SIZE];
    const char* words[ZEQ_NUM_OUTPUTS];
    zeq_speaker_config none;
    memset(&none, 0, sizeof none);
    for (int i = 0; i < ZEQ_NUM_OUTPUTS; i++) {
        zeq_output_name(names[i], &none, ZEQ_MODEL_4096, (unsigned)i, 0);
        // words only points into names, so names has to stay alive and unchanged until the list
        // has been parsed.
        words[i] = names[i];
    }
    int32_t outputs[ZEQ_NUM_OUTPUTS];
    // n is the number of outputs listed, and outputs[] receives their positions in words. A
    // negative n fails the section.
    int n = zeq_ini_get_words(d, "setup:sub_map", words, ZEQ_NUM_OUTPUTS, outputs, ZEQ_NUM_OUTPUTS);
    if (n < 0)
        return zeq_file_fault(d, "setup:sub_map");
    s->speaker.sub_map = 0;
    s->speaker.sub = 0;
    for (int i = 0; i < n; i++) {
        // Position k sets bit k: outputs 3 and 15 give 0x0008 | 0x8000 = 0x8008. An output listed
        // twice sets the same bit again and changes nothing.
        s->speaker.sub_map |= 1 << outputs[i];
        // Other outputs may stand in the list too; the sub field is switched on only by
        // ZEQ_OUT_SUB itself.
        if (outputs[i] == ZEQ_OUT_SUB)
            s->speaker.sub = 1;
    }
    return rc;
}

// ---- Inputs (formats 0 and 1) ----

int zeq_inputs_read_ini_v1(const dictionary* d, void* record, int)
{
    // Builds the inputs from the setup and control sections. One analog configuration, one preset
    // and one HDMI word serve for the whole list. Unlike the setup reader it stops at the first
    // fault, leaving the record partly filled; the loader does not validate it then.
    zeq_inputs* in = (zeq_inputs*)record;
    // Indexed by the old preset word: BYPASS becomes preset 3, PRESET 1 becomes 0, PRESET 2
    // becomes 1 and PRESET 3 becomes 2.
    static const int32_t kPresetOfOld[4] = { 3, 0, 1, 2 };
    int analog = zeq_ini_get_word(d, "setup:analog_cfg", zeq_words_analog_cfg, 5, NULL);
    if (analog < 0)
        return zeq_file_fault(d, "setup:analog_cfg");
    int old_preset = zeq_ini_get_word(d, "control:preset", zeq_words_old_preset, 4, NULL);
    if (old_preset < 0)
        return zeq_file_fault(d, "control:preset");
    // Not tested here: without a known word it is negative and goes into each input like that, for
    // the loader's validation to deal with.
    int hdmi_show = zeq_ini_get_word(d, "setup:default_hdmi", zeq_words_hdmi, 5, NULL);
    in->num_inputs = ZEQ_NUM_INPUTS;
    for (int i = 0; i < ZEQ_NUM_INPUTS; i++) {
        zeq_input& x = in->input[i];
        char key[ZEQ_INI_KEY_SIZE];
        // Keys count from 1 while the array counts from 0, so input[0] is read from
        // setup:input_1_name.
        snprintf(key, sizeof key, "setup:input_%d_name", i + 1);
        const char* name = zeq_ini_get_string(d, key, NULL);
        if (name == NULL)
            return zeq_file_fault(d, key);
        zeq_copy_name(x.name, name, ZEQ_INPUT_NAME_MAX);
        // The first twelve inputs are their own physical inputs; the later ones are HDMI, whose
        // physical number also depends on the format word.
        if (i < 12) {
            x.physical = i;
        } else {
            snprintf(key, sizeof key, "setup:hdmi_%d_format", i - 11);
            int mode = zeq_ini_get_word(d, key, zeq_words_hdmi_format, 3, NULL);
            if (mode < 0)
                return zeq_file_fault(d, key);
            // Each HDMI input owns three physical numbers in a row. Input 12 starts at 3 * 12 - 24
            // = 12 and covers 12 to 14; input 13 with "3D 6/8" gives 15 + 2 = 17.
            x.physical = 3 * i - 24 + mode;
        }
        snprintf(key, sizeof key, "setup:input_%d_hide", i + 1);
        int hide = zeq_ini_get_word(d, key, kOffOn, 2, NULL);
        if (hide < 0)
            return zeq_file_fault(d, key);
        // The mask can only hide, never show. For 5.1 the mask is 0xEE: input 1 has its bit set
        // and is hidden whatever the file says, while input 4 has bit 0 and keeps its own switch.
        // Inputs from 8 on have no bit. The key is required even where the mask decides.
        x.hide = (i < 8 && (kAnalogHidden[analog] >> i) & 1) ? 1 : hide;
        x.preset = kPresetOfOld[old_preset];
        // The inputs' numbers sit in the setup section of these formats.
        const struct { const char* field; float* v; double absent; } numbers[] = {
            { "gain_dB", &x.gain_dB, -96.0 }, { "delay_ms", &x.delay_ms, -1.0 },
        };
        // Both numbers are read before the result is judged, so a file lacking gain and delay has
        // both noted.
        int absent = 0;
        for (const auto& n : numbers) {
            char newest[ZEQ_INI_KEY_SIZE];
            snprintf(key, sizeof key, "setup:input_%d_%s", i + 1, n.field);
            // Pairs the old key with its newest name, for example setup:input_3_gain_dB with
            // inputs:input_3_gain_dB, before the value is read.
            snprintf(newest, sizeof newest, "inputs:input_%d_%s", i + 1, n.field);
            zeq_file_note_alias(key, newest);
            absent |= zeq_read_needed(d, key, n.v, n.absent);
        }
        if (absent)
            return 1;
        x.hdmi_show = hdmi_show;
    }
    return 0;
}

// ---- Presets (formats 0 and 1) ----

int zeq_presets_read_ini_v1(const dictionary* d, void* record, int)
{
    // The file describes three presets; the others are made up from the bypass switches. Whatever
    // is not set here, such as the names from the fourth preset on, keeps what the record held,
    // which the loader has filled with defaults.
    zeq_presets* ps = (zeq_presets*)record;
    // These switches sit in the calibration section and count for the presets in common, not for
    // one of them.
    int bmgt_bypass = zeq_ini_get_word(d, "calibration:bmgt_bypass", kOffOn, 2, NULL);
    int eq_bypass = zeq_ini_get_word(d, "calibration:eq_bypass", kOffOn, 2, NULL);
    int trim_bypass = zeq_ini_get_word(d, "calibration:trim_bypass", kOffOn, 2, NULL);
    if (bmgt_bypass < 0)
        return zeq_file_fault(d, "calibration:bmgt_bypass");
    if (eq_bypass < 0)
        return zeq_file_fault(d, "calibration:eq_bypass");
    if (trim_bypass < 0)
        return zeq_file_fault(d, "calibration:trim_bypass");
    ps->num_presets = ZEQ_NUM_PRESETS;
    for (int i = 0; i < ZEQ_NUM_PRESETS; i++) {
        zeq_preset& p = ps->preset[i];
        // Only the first three have keys of their own. A missing name or centre ends the reading
        // at once.
        if (i < 3) {
            char key[ZEQ_INI_KEY_SIZE];
            snprintf(key, sizeof key, "presets:preset_%d_name", i + 1);
            const char* name = zeq_ini_get_string(d, key, NULL);
            if (name == NULL)
                return zeq_file_fault(d, key);
            zeq_copy_name(p.name, name, ZEQ_PRESET_NAME_MAX);
            snprintf(key, sizeof key, "presets:preset_%d_center", i + 1);
            if (zeq_read_needed(d, key, &p.center, -1.0))
                return 1;
        }
        // Covers the three presets of the file and number 3, the one that the old BYPASS word is
        // mapped to. From number 4 on the three processing switches are off.
        int on = i < 4;
        // The file says what is bypassed, the record what is active, so the sense is reversed:
        // bmgt_bypass OFF gives bmgt 1 for presets 0 to 3.
        p.bmgt = on && !bmgt_bypass;
        p.eq = on && !eq_bypass;
        p.trim = on && !trim_bypass;
        p.immersive_audio = i < 3;
        p.tone_control = 0;
        // Only makes presets 0 to 3 visible; later ones keep the hide value already in the record.
        if (on)
            p.hide = 0;
    }
    return 0;
}

// ---- Calibration (formats 0 to 2) ----

static int read_old_calibration(const dictionary* d, zeq_calibration* c, int format)
{
    int rc = 0;
    c->num_channels = kOldChannels;
    c->num_eq = ZEQ_NUM_EQ;
    // Format 0 keeps the limiter in the setup section and may omit it, which reads as ALL. From
    // format 1 on the key is in the calibration section and required.
    const char* limiter = format == 0 ? "setup:limiter" : "calibration:limiter";
    c->limiter = zeq_ini_get_word(d, limiter, zeq_words_limiter, 3, format == 0 ? "ALL" : NULL);
    if (c->limiter < 0)
        rc |= zeq_file_fault(d, limiter);

    // Scratch space shared by the gains and the delays. Values are copied to the channels only
    // from a complete list, so a short one leaves the channels as they were and fails the section.
    float v[ZEQ_NUM_CHANNELS];
    if (zeq_ini_get_floats(d, "calibration:gain_dB", v, kOldChannels) == kOldChannels) {
        zeq_file_note_not_finite(d, "calibration:gain_dB", v, kOldChannels);
        for (int ch = 0; ch < kOldChannels; ch++)
            c->channel[ch].gain_dB = v[ch];
    } else {
        rc |= zeq_file_fault(d, "calibration:gain_dB");
    }
    if (zeq_ini_get_floats(d, "calibration:delay_ms", v, kOldChannels) == kOldChannels) {
        for (int ch = 0; ch < kOldChannels; ch++)
            c->channel[ch].delay_ms = v[ch];
    } else {
        rc |= zeq_file_fault(d, "calibration:delay_ms");
    }
    int32_t sizes[ZEQ_NUM_CHANNELS];
    int n = zeq_ini_get_words(d, "calibration:spk_size", zeq_words_spk_size, 3, sizes, kOldChannels);
    // A negative count has two causes: no key, which is accepted as an empty list, or a key whose
    // list does not fit, which is a fault. Asking for the text tells them apart.
    if (n < 0 && zeq_ini_get_string(d, "calibration:spk_size", NULL) != NULL) {
        rc |= zeq_file_fault(d, "calibration:spk_size"); // more than sixteen sizes
    } else {
        // Older files may list fewer sizes (or none): the rest are LARGE.
        if (n < 0)
            n = 0;
        // The notice is kept off stderr while a report is being gathered.
        if (n < kOldChannels && !zeq_file_report_gathering())
            fprintf(stderr, "Info: %d/%d outputs have a speaker size set, assuming the remaining are LARGE.\n",
                    n, kOldChannels);
        for (int ch = 0; ch < kOldChannels; ch++) {
            // With four sizes listed, channels 0 to 3 take them and 4 to 15 get 0, which is LARGE.
            c->channel[ch].spk_size = ch < n ? sizes[ch] : 0;
            c->channel[ch].polarity = 0;
        }
    }

    for (int x = 0; x < ZEQ_NUM_XOVER; x++) {
        zeq_xover& xo = c->xover[x];
        char key[ZEQ_INI_KEY_SIZE];
        snprintf(key, sizeof key, "calibration:xover_%d_order", x + 1);
        if (format <= 1) {
            // "ORDER 2" has position 1 and becomes order 4; "ORDER 2 ALT" has position 3 and
            // becomes order 1. "OFF" gives -1 and is then reported below like an unknown word.
            int old = zeq_ini_get_word(d, key, zeq_words_old_xover, 4, NULL);
            xo.order = old < 0 ? -1 : kOldXoverOrder[old];
        } else {
            // OFF is a valid order, as in the newer formats.
            xo.order = zeq_ini_get_word(d, key, zeq_words_xover, 6, NULL);
        }
        if (xo.order < 0)
            rc |= zeq_file_fault(d, key);
        // Taken from no key in these formats, so the four switches are cleared and leave a plain
        // crossover.
        xo.lp_inv = xo.f_overlap = xo.lp_off = xo.hp_off = 0;
        snprintf(key, sizeof key, "calibration:xover_%d_cutoff_Hz", x + 1);
        rc |= zeq_read_needed(d, key, &xo.cutoff_Hz, -1.0);
    }

    // The key holds a switch word or, in format 2 only, a frequency. ON gives 35 Hz and OFF gives
    // 0; "40" gives 40 Hz in format 2 but is a fault in formats 0 and 1. The word is tried first,
    // so the number is parsed only when no word matched.
    const char* highpass = zeq_ini_get_string(d, "calibration:sub_highpass", NULL);
    int hp = zeq_ini_word_index(highpass, kOffOn, 2);
    if (hp >= 0)
        c->subsonic_freq_Hz = hp ? kOldSubsonicOnHz : 0.0f;
    else if (format == 2 && highpass != NULL) {
        // A frequency that is no whole number reads as NaN: the validation
        // replaces it and the report lists it, as one out of range.
        zeq_file_note_alias("calibration:sub_highpass", "calibration:subsonic_freq_Hz");
        int hz = 0;
        c->subsonic_freq_Hz =
            zeq_ini_query_int(d, "calibration:sub_highpass", &hz) == ZEQ_INI_NUMBER ? (float)hz : NAN;
    } else
        rc |= zeq_file_fault(d, "calibration:sub_highpass");

    // The third column is stored when the key is absent. It lies outside the valid range, so it
    // cannot pass for a real level.
    const struct { const char* key; float* v; double absent; } levels[] = {
        { "calibration:sub_overhead_dB", &c->sub_overhead_dB, -96.0 },
        { "calibration:bass_trim_dB", &c->bass_trim_dB, -96.0 },
        { "calibration:lfe_gain_dB", &c->lfe_gain_dB, -120.0 },
    };
    for (const auto& l : levels)
        rc |= zeq_read_needed(d, l.key, l.v, l.absent);

    // Each channel has its own key prefix, eq_1 to eq_16, and must yield five cells; another count
    // is a fault, but the remaining channels are still read.
    for (int ch = 0; ch < kOldChannels; ch++) {
        char prefix[16];
        snprintf(prefix, sizeof prefix, "eq_%d", ch + 1);
        if (zeq_ini_get_eq_cells(d, "calibration", prefix, c->channel[ch].eq, kOldCells) != kOldCells)
            rc |= zeq_file_eq_cells_fault(d, "calibration", prefix, kOldCells);
    }
    return rc;
}

// The format is looked up in the file itself and the argument ignored, because the reader by path
// below passes 1 for both formats.
int zeq_calibration_read_ini_v1(const dictionary* d, void* record, int)
{
    // Format 0 and 1 share the reader; only the limiter's key differs.
    return read_old_calibration(d, (zeq_calibration*)record, zeq_ini_file_format(d) == 0 ? 0 : 1);
}

int zeq_calibration_read_ini_v2(const dictionary* d, void* record, int)
{
    return read_old_calibration(d, (zeq_calibration*)record, 2);
}

// ---- Readers by path ----

int zeq_control_read_v1(zeq_control* control, const char* path)
{
    // The control section is read by one function in formats 0 to 3; the number tells it which
    // format it is serving.
    return zeq_with_dictionary(path, zeq_control_read_ini, control, 1);
}
int zeq_setup_read_v1(zeq_setup* setup, const char* path)
{
    return zeq_with_dictionary(path, zeq_setup_read_ini_v1, setup, 1);
}
int zeq_inputs_read_v1(zeq_inputs* inputs, const char* path)
{
    return zeq_with_dictionary(path, zeq_inputs_read_ini_v1, inputs, 1);
}
int zeq_presets_read_v1(zeq_presets* presets, const char* path)
{
    return zeq_with_dictionary(path, zeq_presets_read_ini_v1, presets, 1);
}
int zeq_calibration_read_v1(zeq_calibration* calibration, const char* path)
{
    return zeq_with_dictionary(path, zeq_calibration_read_ini_v1, calibration, 1);
}

int zeq_control_read_v2(zeq_control* control, const char* path)
{
    // Format 2 needs old readers only for setup and calibration; its control, inputs and presets
    // go through the shared ones.
    return zeq_with_dictionary(path, zeq_control_read_ini, control, 2);
}
int zeq_setup_read_v2(zeq_setup* setup, const char* path)
{
    return zeq_with_dictionary(path, zeq_setup_read_ini_v2, setup, 2);
}
int zeq_inputs_read_v2(zeq_inputs* inputs, const char* path)
{
    return zeq_with_dictionary(path, zeq_inputs_read_ini, inputs, 2);
}
int zeq_presets_read_v2(zeq_presets* presets, const char* path)
{
    return zeq_with_dictionary(path, zeq_presets_read_ini, presets, 2);
}
int zeq_calibration_read_v2(zeq_calibration* calibration, const char* path)
{
    return zeq_with_dictionary(path, zeq_calibration_read_ini_v2, calibration, 2);
}

int zeq_control_read_v3(zeq_control* control, const char* path)
{
    // From here on the sections use the shared readers, and only the format number 3 sets these
    // calls apart.
    return zeq_with_dictionary(path, zeq_control_read_ini, control, 3);
}
int zeq_setup_read_v3(zeq_setup* setup, const char* path)
{
    return zeq_with_dictionary(path, zeq_setup_read_ini, setup, 3);
}
int zeq_inputs_read_v3(zeq_inputs* inputs, const char* path)
{
    return zeq_with_dictionary(path, zeq_inputs_read_ini, inputs, 3);
}
int zeq_presets_read_v3(zeq_presets* presets, const char* path)
{
    return zeq_with_dictionary(path, zeq_presets_read_ini, presets, 3);
}
int zeq_calibration_read_v3(zeq_calibration* calibration, const char* path)
{
    return zeq_with_dictionary(path, zeq_calibration_read_ini, calibration, 3);
}
