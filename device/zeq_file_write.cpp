// Savers and section writers of the settings file (file format 4).
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "device/zeq_file.h"
#include "device/zeq_formats.h"
#include "device/zeq_ini.h"
#include "device/zeq_number_text.h"
#include "device/zeq_safe_file.h"
#include "device/zeq_status.h"
#include "device/zeq_validate.h"

// ---- Comment blocks ----

namespace {

// Selects which fields of a CommentRow print_block reads, and whether text is literal output, a
// printf format or a prefix put before a list.
enum RowKind { TEXT, INT1, NUM2, WORDS, NAMES };

// One line of a comment block: plain text, a format with one int or two
// numbers, or a prefix followed by a word list or a range of names.
struct CommentRow {
    RowKind kind;
    // Used as a format for INT1 and NUM2, so its conversions must match the arguments print_block
    // passes: one int, or two doubles. For TEXT it is output as it stands.
    const char* text;
    // An INT1 row keeps its int in a as a double, and print_block casts it back before printing.
    double a, b;
    const char* const* words;
    int count;
    const char* (*name)(int);
    // The range of indexes handed to name for a NAMES row. Successive rows share a bound (0, 2
    // then 2, 4), so end is one past the last name of the row.
    int first, end;
};

// These builders set the fields their kind does not use to zero or null. Being constexpr, they let
// the tables below be built at compile time.
constexpr CommentRow text(const char* s) { return { TEXT, s, 0, 0, nullptr, 0, nullptr, 0, 0 }; }
constexpr CommentRow int1(const char* s, int a) { return { INT1, s, (double)a, 0, nullptr, 0, nullptr, 0, 0 }; }
constexpr CommentRow num2(const char* s, double a, double b) { return { NUM2, s, a, b, nullptr, 0, nullptr, 0, 0 }; }
// Takes the word count from the array's type, so a list that gains a word is printed in full
// without a change to the tables. It needs a real array: a plain pointer does not match.
template <int N>
constexpr CommentRow words(const char* s, const char* const (&w)[N]) { return { WORDS, s, 0, 0, w, N, nullptr, 0, 0 }; }
constexpr CommentRow names(const char* s, const char* (*f)(int), int first, int end)
{
    return { NAMES, s, 0, 0, nullptr, 0, f, first, end };
}

// Starts the continuation lines of a long name list, padded so that their names line up under
// those of the first line.
const char kCont[] = "#                              ";

// The ranges here are literals shown to whoever edits the file: 16 prints as "1 .. 16", -80 and 10
// as "-80.0 .. +10.0 dB". The table does not take them from the validation, so a limit changed
// there leaves this text as it was until it is edited too.
const CommentRow kControlBlock[] = {
    text("# control syntax:\n# ---------------\n"),
    int1("# input:                       1 .. %d\n", 16),
    num2("# volume_dB:                   %+.1f .. %+.1f dB, 0.5 dB steps\n", -80, 10),
    words("# mute:                        ", zeq_words_off_on),
};

// The speaker format names are spread over several rows to keep lines readable. The ranges must
// follow on from each other without gap or overlap, from 0 to 84. A format numbered 84 or higher
// would not be listed until a row covers it.
const CommentRow kSetupBlock[] = {
    text("# setup syntax:\n# -------------\n"),
    text("# display_brightness:          0.00 .. 1.00\n"),
    words("# display_sleep:               ", zeq_words_off_on),
    words("# display_osd:                 ", zeq_words_off_on),
    words("# lock_settings:               ", zeq_words_off_on),
    words("# save_off:                    ", zeq_words_off_on),
    text("# standby_led:                 0.025 .. 1.000\n"),
    words("# remote_pairing:              ", zeq_words_off_on),
    text("# remote_id:                   0 .. 255, remote identifier\n"),
    names("# speaker_fmt:                 ", zeq_speaker_fmt_name, 0, 2),
    names(kCont, zeq_speaker_fmt_name, 2, 4),
    names(kCont, zeq_speaker_fmt_name, 4, 8),
    names(kCont, zeq_speaker_fmt_name, 8, 11),
    names(kCont, zeq_speaker_fmt_name, 11, 15),
    names(kCont, zeq_speaker_fmt_name, 15, 18),
    names(kCont, zeq_speaker_fmt_name, 18, 24),
    names(kCont, zeq_speaker_fmt_name, 24, 30),
    names(kCont, zeq_speaker_fmt_name, 30, 36),
    names(kCont, zeq_speaker_fmt_name, 36, 42),
    names(kCont, zeq_speaker_fmt_name, 42, 48),
    names(kCont, zeq_speaker_fmt_name, 48, 54),
    names(kCont, zeq_speaker_fmt_name, 54, 64),
    names(kCont, zeq_speaker_fmt_name, 64, 70),
    names(kCont, zeq_speaker_fmt_name, 70, 79),
    names(kCont, zeq_speaker_fmt_name, 79, 84),
    words("# sub:                         ", zeq_words_off_on),
    words("# multi_room:                  ", zeq_words_off_on),
    text("# fl_map:                      bit-field of connectors used for FL output.\n"),
    text("# fr_map:                      bit-field of connectors used for FR output.\n"),
    text("# fc_map:                      bit-field of connectors used for FC output.\n"),
    text("# rl_map:                      bit-field of connectors used for RL output.\n"),
    text("# rr_map:                      bit-field of connectors used for RR output.\n"),
    text("# sub_map:                     bit-field of connectors used for SUB output.\n"),
    words("# clarity_tuning:              ", zeq_words_off_on),
    num2("# clarity_er_ms:               Mx: %.0f .. %.0f ms, 5 ms steps\n", 10, 100),
    num2("# clarity_r_gain_dB:           Mx: %.1f .. %.1f dB, 0.1 dB steps\n", -20, 0),
    num2("# clarity_rt60_ms:             Mx: %.0f .. %.0f ms, 50 ms steps\n", 100, 2000),
};

// X stands for the item number, which the writer counts from 1. The physical input names are split
// like the speaker formats, in adjoining ranges from 0 to 24, so a new name needs a range that
// reaches it.
const CommentRow kInputsBlock[] = {
    text("# inputs syntax:\n# --------------\n"),
    text("# num_inputs                   number of inputs (N)\n"),
    text("# N inputs, X = 1..N\n"),
    text("# input_X_name:                string, max 14 char\n"),
    names("# input_X_physical:            ", zeq_physical_input_name, 0, 6),
    names(kCont, zeq_physical_input_name, 6, 12),
    names(kCont, zeq_physical_input_name, 12, 15),
    names(kCont, zeq_physical_input_name, 15, 18),
    names(kCont, zeq_physical_input_name, 18, 21),
    names(kCont, zeq_physical_input_name, 21, 24),
    words("# input_X_hide:                ", zeq_words_off_on),
    words("# input_X_preset:              ", zeq_words_preset),
    num2("# input_X_gain_dB:             %+.1f .. %+.1f dB, 0.5 dB steps\n", -10, 20),
    num2("# input_X_delay_ms:            %.0f .. %.0f ms, 1 ms steps\n", 0, 250),
    words("# input_X_hdmi_show:           ", zeq_words_hdmi),
};

// Texts with fixed ranges are plain rows. Those with number arguments use %+ where the sign is to
// show, so -10 and 10 give "-10.0 .. +10.0 dB". A literal percent sign in a num2 row would have to
// be doubled, but not in a text row.
const CommentRow kPresetsBlock[] = {
    text("# presets syntax:\n# ---------------\n"),
    text("# num_presets:                 number of presets\n"),
    text("# preset_X_name:               string, max 12 char\n"),
    words("# preset_X_hide:               ", zeq_words_off_on),
    words("# preset_X_bmgt:               ", zeq_words_off_on),
    words("# preset_X_eq:                 ", zeq_words_off_on),
    words("# preset_X_trim:               ", zeq_words_off_on),
    words("# preset_X_immersive_audio:    ", zeq_words_off_on),
    words("# preset_X_tone_control:       ", zeq_words_off_on),
    text("# preset_X_center:             0.00 .. 1.00\n"),
    text("# preset_X_width:              0.00 .. 1.00\n"),
    text("# preset_X_depth_3d:           0.00 .. 1.00\n"),
    text("# preset_X_immersion_gain:     0.00 .. 1.00\n"),
    text("# preset_X_clarity:            0.00 .. 1.00\n"),
    text("# preset_X_dynamic_range:      0.00 .. 1.00\n"),
    num2("# preset_X_lowcut_Hz:          0 (OFF) | %.0f .. %.0f Hz\n", 20, 100),
    num2("# preset_X_center_dB:          %+.1f .. %+.1f dB, 0.1 dB steps\n", -10, 10),
    words("# preset_X_broadcast:          ", zeq_words_off_on),
    num2("# preset_X_gain_dB:            %+.1f .. %+.1f dB, 0.1 dB steps\n", -10, 10),
    num2("# preset_X_bass_gain_dB:       %+.1f .. %+.1f dB, 0.1 dB steps\n", -12, 12),
    num2("# preset_X_bass_freq_Hz:       %.0f .. %.0f Hz, 1 Hz steps\n", 40, 1000),
    num2("# preset_X_treble_gain_dB:     %+.1f .. %+.1f dB, 0.1 dB steps\n", -12, 12),
    num2("# preset_X_treble_freq_Hz:     %.0f .. %.0f Hz, 50 Hz steps\n", 1000, 20000),
    text("# preset_X_mode:               0 .. 4\n"),
};

// Mx and Nx mark lists that hold one value per channel or per EQ on a single line, the form
// set_channel_list and zeq_ini_set_eq_cells write. Bounds given as floats, such as -12.1f, are
// widened to double and still print as -12.10 at two decimals.
const CommentRow kCalibrationBlock[] = {
    text("# calibration syntax:\n# -------------------\n"),
    text("# num_channels:                number of channels\n"),
    text("# num_eq:                      number of EQs per channel\n"),
    words("# limiter:                     ", zeq_words_limiter),
    num2("# eq_ongain_dB:                Mx: %+.2f .. %+.2f dB, 0.1 dB steps\n", -6, 6),
    num2("# gain_dB:                     Mx: %+.2f .. %+.2f dB, 0.1 dB steps\n", -12.1f, 12),
    num2("# delay_ms:                    Mx: %+.1f .. %+.1f ms, 0.01 ms steps\n", -50, 50),
    words("# polarity:                    Mx: ", zeq_words_polarity),
    words("# spk_size:                    Mx: ", zeq_words_spk_size),
    text("#                              Note: SUB channel(s) must be LARGE.\n"),
    text("#                                    M: number of channels\n"),
    words("# xover_X_order:               ", zeq_words_xover),
    text("#                              Note: OFF applies only to xover_bass_order.\n"),
    num2("# xover_X_cutoff:              %.0f .. %.0f Hz, 1 Hz steps\n", 20, 250),
    words("# preset_X_lp_inv:             ", zeq_words_off_on),
    words("# preset_X_f_overlap:          ", zeq_words_off_on),
    words("# preset_X_lp_off:             ", zeq_words_off_on),
    words("# preset_X_hp_off:             ", zeq_words_off_on),
    num2("# subsonic_freq_Hz:            0 (OFF) | %.0f .. %.0f Hz\n", 20, 100),
    num2("# sub_overhead_dB:             %.1f .. %.1f dB, 0.5 dB steps\n", -20, 20),
    num2("# lfe_gain_dB:                 -96.0 (OFF) | %+.1f .. %+.1f dB, 0.5 dB steps\n", -10, 0),
    num2("# bass_trim_dB:                %+.1f .. %+.1f dB, 0.1 dB steps\n", -10, 10),
    words("# eq_X_type:                   Nx: ", zeq_words_eq_type),
    num2("# eq_X_freq_Hz:                Nx: %.0f .. %.0f Hz, 1 Hz steps\n", 20, 20000),
    num2("# eq_X_Q:                      Nx: %.1f .. %.1f, 0.1 steps\n", 0.2f, 20),
    num2("# eq_X_gain_dB:                Nx: %+.0f .. %+.0f dB, 0.1 dB steps\n", -18, 6),
    text("#                              Note: X: channel index\n"),
    text("#                                    N: number of EQs per channel\n"),
};

// Prints the rows in table order. The row count comes from the array type, so adding a row needs
// no change here. Write errors are not reported to the caller.
template <int N>
void print_block(FILE* file, const CommentRow (&rows)[N])
{
    for (const CommentRow& r : rows) {
        switch (r.kind) {
        // fputs rather than fprintf, so that a percent sign in plain text would not be taken for a
        // conversion.
        case TEXT: fputs(r.text, file); break;
        // The cast is needed because a is a double, and passing a double for %d is undefined.
        case INT1: fprintf(file, r.text, (int)r.a); break;
        case NUM2: fprintf(file, r.text, r.a, r.b); break;
        case WORDS: zeq_ini_print_words(file, r.text, r.words, r.count); break;
        case NAMES: zeq_ini_print_names(file, r.text, r.name, r.first, r.end); break;
        }
    }
}

} // namespace

// ---- Section writer pattern ----

// Builds the section's dictionary with `fill`, and only when every key was
// set writes the comment block and the section.
template <typename Fill>
static int write_section(FILE* file, const char* section, void (*comment)(FILE*), Fill fill)
{
    // All keys are gathered in memory before the first byte goes to the file, so a key that cannot
    // be set leaves neither a comment block nor half a section behind.
    dictionary* d = dictionary_new(0);
    if (d == NULL) {
        fprintf(stderr, "Error: could not create dictionary.\n");
        return ZEQ_ERR_MEMORY;
    }
    // The section is entered under its own name with no value, ahead of its keys, which carry the
    // "section:" prefix.
    int rc = zeq_ini_set(d, section, NULL);
    // fill runs even when entering the section failed. Results are joined with |, so one failure
    // anywhere makes rc nonzero and later successes cannot clear it.
    rc |= fill(d);
    if (rc == 0) {
        // The version section passes null here because it has no comment block. For the others the
        // block must go out before the dump, so that it stands above its section.
        if (comment != NULL)
            comment(file);
        rc = zeq_ini_dump_section(d, section, file);
    } else {
        // Codes joined with | no longer mean anything by themselves (1 | 2 gives 3), so every
        // failure to set a key is reported as 1. A failed dump keeps its own code.
        rc = 1;
    }
    // Reached on success and on failure alike, so the dictionary is released exactly once.
    dictionary_del(d);
    return rc;
}

static const char* off_on(int32_t v) { return zeq_ini_word(zeq_words_off_on, 2, v); }

// Keys are built as "<section>:<name>" with the item number where there is one.
static int set_key(dictionary* d, const char* value, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The value comes before the format because the key's arguments have to be last. With
// "inputs:input_%u_gain_dB" and 3 it sets inputs:input_3_gain_dB. The attribute on the declaration
// lets the compiler check those arguments against the format.
static int set_key(dictionary* d, const char* value, const char* format, ...)
{
    char key[ZEQ_INI_KEY_SIZE];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(key, sizeof key, format, ap);
    va_end(ap);
    // vsnprintf returns the length the whole key would have had, so a result of sizeof key or more
    // means it was cut. A cut key could name a different entry, so it is refused, and
    // write_section then writes nothing of the section.
    if (n < 0 || n >= (int)sizeof key)
        return 1;
    return zeq_ini_set(d, key, value);
}

// A name as the file can hold it: device characters only, at most 15.
static void file_name(char dest[ZEQ_NAME_SIZE], const char* name)
{
    // Copies the full array, including what follows a terminator, so name must point to at least
    // ZEQ_NAME_SIZE readable bytes. The last byte is then set to zero, since the source may fill
    // the array without a terminator and zeq_sanitize_name is given no length.
    memcpy(dest, name, ZEQ_NAME_SIZE);
    dest[ZEQ_NAME_SIZE - 1] = '\0';
    zeq_sanitize_name(dest);
}

// ---- Version ----

int zeq_version_save(FILE* file, int model)
{
    char name[ZEQ_MODEL_NAME_MAX + 1];
    zeq_model_name(name, sizeof name, model);
    // The lambda captures name by reference. That holds because write_section calls fill before it
    // returns, while name still exists.
    return write_section(file, "version", nullptr, [&](dictionary* d) {
        return zeq_ini_set(d, "version:model", name) |
               zeq_ini_setf(d, "version:file_format", "%u", (unsigned)ZEQ_FILE_FORMAT);
    });
}

// ---- Control ----

static void control_comment(FILE* f) { print_block(f, kControlBlock); }

// Writes the record as it is, without validation. zeq_control_save is the entry that validates
// first. The same split into write and save holds for the setup, inputs, presets and calibration
// sections.
int zeq_control_write(const zeq_control* c, FILE* file)
{
    return write_section(file, "control", control_comment, [c](dictionary* d) {
        // The record counts inputs from 0 and the file from 1, so a stored 0 is written as 1. The
        // calls are joined with | and not ||, so a failed key does not skip the others.
        return zeq_ini_setf(d, "control:input", "%d", (int)c->input + 1) |
               zeq_ini_set_number(d, "control:volume_dB", "%+.1f", c->volume_dB) |
               zeq_ini_set(d, "control:mute", off_on(c->mute));
    });
}

// Validates into a local copy, so the caller's record stays unchanged even when the values written
// differ from it.
int zeq_control_save(const zeq_control* control, FILE* file)
{
    zeq_control copy;
    zeq_control_validate(&copy, control);
    return zeq_control_write(&copy, file);
}

// ---- Setup ----

static void setup_comment(FILE* f) { print_block(f, kSetupBlock); }

static int set_list4(dictionary* d, const char* key, const char* format, const float* v)
{
    zeq_ini_row row;
    zeq_ini_row_init(&row);
    for (int b = 0; b < ZEQ_NUM_CLARITY_BANDS; b++)
        if (zeq_ini_row_add_number(&row, format, v[b]) != 0)
            return 1;
    return zeq_ini_set(d, key, row.text);
}

// Every result goes into rc, so a single key that cannot be set keeps the whole section out of the
// file. The record is written as given; zeq_setup_save validates it first.
int zeq_setup_write(const zeq_setup* s, FILE* file)
{
    return write_section(file, "setup", setup_comment, [s](dictionary* d) {
        const zeq_speaker_config& sp = s->speaker;
        int rc = zeq_ini_set_number(d, "setup:display_brightness", "%.2f", s->display_brightness);
        rc |= zeq_ini_set(d, "setup:display_sleep", off_on(s->display_sleep));
        rc |= zeq_ini_set(d, "setup:display_osd", off_on(s->display_osd));
        rc |= zeq_ini_set(d, "setup:lock_settings", off_on(s->lock_settings));
        rc |= zeq_ini_set(d, "setup:save_off", off_on(s->save_off));
        rc |= zeq_ini_set_number(d, "setup:standby_led", "%.3f", s->standby_led);
        rc |= zeq_ini_set(d, "setup:remote_pairing", off_on(s->remote_pairing));
        rc |= zeq_ini_setf(d, "setup:remote_id", "%d", (int)s->remote_id);
        rc |= zeq_ini_set(d, "setup:speaker_fmt", zeq_speaker_fmt_name(sp.speaker_fmt));
        rc |= zeq_ini_set(d, "setup:sub", off_on(sp.sub));
        rc |= zeq_ini_set(d, "setup:multi_room", off_on(sp.multi_room));
        const struct { const char* key; int32_t map; } maps[] = {
            { "setup:fl_map", sp.fl_map }, { "setup:fr_map", sp.fr_map }, { "setup:fc_map", sp.fc_map },
            { "setup:rl_map", sp.rl_map }, { "setup:rr_map", sp.rr_map }, { "setup:sub_map", sp.sub_map },
        };
        // The maps are bit fields, so they are written in hexadecimal with at least four digits:
        // bits 0 and 2 set give 0x0005. The cast is there because %X takes an unsigned value.
        for (const auto& m : maps)
            rc |= zeq_ini_setf(d, m.key, "0x%04X", (unsigned)m.map);
        rc |= zeq_ini_set(d, "setup:clarity_tuning", off_on(s->clarity_tuning));
        rc |= set_list4(d, "setup:clarity_er_ms", "%8.0f ", s->clarity_er_ms);
        rc |= set_list4(d, "setup:clarity_r_gain_dB", "%8.1f ", s->clarity_r_gain_dB);
        rc |= set_list4(d, "setup:clarity_rt60_ms", "%8.0f ", s->clarity_rt60_ms);
        return rc;
    });
}

// The model matters only to the validation, and the writer gets the already adjusted copy. As in
// the other savers, the caller's record is not modified.
int zeq_setup_save(const zeq_setup* setup, FILE* file, int model)
{
    zeq_setup copy;
    zeq_setup_validate(&copy, setup, model);
    return zeq_setup_write(&copy, file);
}

// ---- Inputs ----

static void inputs_comment(FILE* f) { print_block(f, kInputsBlock); }

// Works on an unvalidated record too, so it must not trust num_inputs as a loop bound.
int zeq_inputs_write(const zeq_inputs* in, FILE* file)
{
    return write_section(file, "inputs", inputs_comment, [in](dictionary* d) {
        // Limits the loop to the entries the array has. The count key below still gets num_inputs
        // itself, so a record with too large a count shows that count in the file but only
        // ZEQ_NUM_INPUTS items.
        unsigned n = in->num_inputs < (unsigned)ZEQ_NUM_INPUTS ? in->num_inputs : (unsigned)ZEQ_NUM_INPUTS;
        int rc = zeq_ini_setf(d, "inputs:num_inputs", "%u", (unsigned)in->num_inputs);
        for (unsigned i = 0; i < n; i++) {
            const zeq_input& x = in->input[i];
            // Items are numbered from 1 in the keys, so input[0] becomes input_1.
            unsigned k = i + 1;
            char name[ZEQ_NAME_SIZE];
            // The name is cleaned in a local buffer, since the record is const and may hold bytes
            // the file cannot.
            file_name(name, x.name);
            rc |= set_key(d, name, "inputs:input_%u_name", k);
            rc |= set_key(d, zeq_physical_input_name(x.physical), "inputs:input_%u_physical", k);
            rc |= set_key(d, off_on(x.hide), "inputs:input_%u_hide", k);
            rc |= set_key(d, zeq_ini_word(zeq_words_preset, 5, x.preset), "inputs:input_%u_preset", k);
            char v[64];
            // The gain always carries its sign and one decimal, so 3.5 is written as +3.5. The
            // delay below has no decimals, so a fraction of a millisecond is not kept in the file.
            zeq_format_number(v, sizeof v, "%+.1f", x.gain_dB);
            rc |= set_key(d, v, "inputs:input_%u_gain_dB", k);
            zeq_format_number(v, sizeof v, "%.0f", x.delay_ms);
            rc |= set_key(d, v, "inputs:input_%u_delay_ms", k);
            rc |= set_key(d, zeq_ini_word(zeq_words_hdmi, 5, x.hdmi_show), "inputs:input_%u_hdmi_show", k);
        }
        return rc;
    });
}

// The preset each input selects is checked against ZEQ_NUM_PRESETS, the capacity, because no
// presets record is at hand here to give the number in use.
int zeq_inputs_save(const zeq_inputs* inputs, FILE* file, int model)
{
    zeq_inputs copy;
    zeq_inputs_validate(&copy, inputs, ZEQ_NUM_PRESETS, model);
    return zeq_inputs_write(&copy, file);
}

// ---- Presets ----

static void presets_comment(FILE* f) { print_block(f, kPresetsBlock); }

// Follows the same pattern as zeq_inputs_write: the array size bounds the loop, num_presets is
// written as it stands, and the keys count from 1.
int zeq_presets_write(const zeq_presets* ps, FILE* file)
{
    return write_section(file, "presets", presets_comment, [ps](dictionary* d) {
        unsigned n = ps->num_presets < (unsigned)ZEQ_NUM_PRESETS ? ps->num_presets : (unsigned)ZEQ_NUM_PRESETS;
        int rc = zeq_ini_setf(d, "presets:num_presets", "%u", (unsigned)ps->num_presets);
        for (unsigned i = 0; i < n; i++) {
            const zeq_preset& p = ps->preset[i];
            unsigned k = i + 1;
            char name[ZEQ_NAME_SIZE];
            file_name(name, p.name);
            rc |= set_key(d, name, "presets:preset_%u_name", k);
            // Key suffixes paired with their values, so that one loop builds
            // "presets:preset_<k>_<suffix>" for each. A new switch needs only an entry here.
            const struct { const char* key; int32_t v; } flags[] = {
                { "hide", p.hide }, { "bmgt", p.bmgt }, { "eq", p.eq }, { "trim", p.trim },
                { "immersive_audio", p.immersive_audio }, { "tone_control", p.tone_control },
            };
            for (const auto& f : flags)
                rc |= set_key(d, off_on(f.v), "presets:preset_%u_%s", k, f.key);
            // Each entry has its own format because the precision differs: 0.5 gives 0.50 for the
            // 0 to 1 settings, while lowcut_Hz is a whole number. immersion_high and
            // immersion_size are not taken from the record: they are written as 0.50 for every
            // preset.
            const struct { const char* key; const char* format; float v; } numbers[] = {
                { "center", "%-4.2f", p.center },
                { "width", "%-4.2f", p.width },
                { "depth_3d", "%-4.2f", p.depth_3d },
                { "immersion_gain", "%-4.2f", p.immersion_gain },
                { "immersion_high", "%-4.2f", 0.5f },
                { "immersion_size", "%-4.2f", 0.5f },
                { "clarity", "%-4.2f", p.clarity },
                { "dynamic_range", "%-4.2f", p.dynamic_range },
                { "lowcut_Hz", "%.0f", p.lowcut_Hz },
                { "center_dB", "%+.2f", p.center_dB },
            };
            char v[64];
            for (const auto& x : numbers) {
                zeq_format_number(v, sizeof v, x.format, x.v);
                rc |= set_key(d, v, "presets:preset_%u_%s", k, x.key);
            }
            // An empty string, unlike the null used for a section, gives a key whose value is
            // empty. These two keys are written that way for every preset, whatever the record
            // holds.
            rc |= set_key(d, "", "presets:preset_%u_dry_center", k);
            rc |= set_key(d, "", "presets:preset_%u_mono_upmix", k);
            rc |= set_key(d, off_on(p.broadcast), "presets:preset_%u_broadcast", k);
            // Older readers take the width from here; ours read preset_X_width.
            rc |= set_key(d, off_on(p.width > 0.0f), "presets:preset_%u_wide_stereo", k);
            // Separate from the numbers table so that these keys are set after the switches above.
            // It shares the buffer v and the key pattern.
            const struct { const char* key; const char* format; float v; } tone[] = {
                { "gain_dB", "%+.2f", p.gain_dB },
                { "bass_gain_dB", "%+.2f", p.bass_gain_dB },
                { "bass_freq_Hz", "%.0f", p.bass_freq_Hz },
                { "treble_gain_dB", "%+.2f", p.treble_gain_dB },
                { "treble_freq_Hz", "%.0f", p.treble_freq_Hz },
            };
            for (const auto& x : tone) {
                zeq_format_number(v, sizeof v, x.format, x.v);
                rc |= set_key(d, v, "presets:preset_%u_%s", k, x.key);
            }
            // The mode is an integer, so it does not go through zeq_format_number. The same text
            // is then stored under two keys, mode and orientation, which therefore agree in every
            // file written here.
            snprintf(v, sizeof v, "%d", (int)p.mode);
            rc |= set_key(d, v, "presets:preset_%u_mode", k);
            rc |= set_key(d, v, "presets:preset_%u_orientation", k);
        }
        return rc;
    });
}

// No model is needed, unlike for the setup and the inputs: the presets are validated on their own.
int zeq_presets_save(const zeq_presets* presets, FILE* file)
{
    zeq_presets copy;
    zeq_presets_validate(&copy, presets);
    return zeq_presets_write(&copy, file);
}

// ---- Calibration ----

static void calibration_comment(FILE* f) { print_block(f, kCalibrationBlock); }

// One value per channel into a row.
template <typename Item>
static int set_channel_list(dictionary* d, const char* key, unsigned n, Item item)
{
    // item appends the text of channel ch to the row. Its calls return nothing, so a row that ran
    // out of room is detected once, through row.full, after the loop. The list is then refused
    // rather than stored short, which would leave fewer values than channels. With n at 0 the row
    // stays as initialised.
    zeq_ini_row row;
    zeq_ini_row_init(&row);
    for (unsigned ch = 0; ch < n; ch++)
        item(&row, ch);
    return row.full ? 1 : zeq_ini_set(d, key, row.text);
}

// "%d" of the value rounded half away from zero. A value no int holds (NaN,
// an infinity, one far out of range) is written as it is, never as a number
// it is not.
static int set_whole_number(dictionary* d, const char* key, float value)
{
    // The limit of 2e9 lies below 2147483647, the largest 32-bit int, so the rounded value fits
    // the cast. NaN fails the comparison and an infinity exceeds the limit, so both go to the
    // fallback. lroundf turns 80.5 into 81, where printf's "%.0f" would round to the even 80.
    if (fabsf(value) < 2e9f)
        return zeq_ini_setf(d, key, "%d", (int)lroundf(value));
    return zeq_ini_set_number(d, key, "%.0f", value);
}

// Writes per-channel settings as one list per key, then the crossovers and the EQ cells under
// numbered keys. It takes the record unvalidated, so both counts are bounded before they index
// anything.
int zeq_calibration_write(const zeq_calibration* c, FILE* file)
{
    return write_section(file, "calibration", calibration_comment, [c](dictionary* d) {
        unsigned n = c->num_channels < (unsigned)ZEQ_NUM_CHANNELS ? c->num_channels : (unsigned)ZEQ_NUM_CHANNELS;
        // Compared while still unsigned, and cast only once known to be small, so a huge count
        // cannot turn into a negative int. The num_eq key still gets the record's own count.
        int num_eq = c->num_eq < (unsigned)ZEQ_NUM_EQ ? (int)c->num_eq : ZEQ_NUM_EQ;
        int rc = zeq_ini_setf(d, "calibration:num_channels", "%u", (unsigned)c->num_channels);
        rc |= zeq_ini_setf(d, "calibration:num_eq", "%u", (unsigned)c->num_eq);
        rc |= zeq_ini_set(d, "calibration:limiter", zeq_ini_word(zeq_words_limiter, 3, c->limiter));
        rc |= zeq_ini_set_number(d, "calibration:eq_on_gain_dB", "%+.1f", c->eq_on_gain_dB);
        rc |= set_channel_list(d, "calibration:gain_dB", n, [c](zeq_ini_row* r, unsigned ch) {
            float g = c->channel[ch].gain_dB;
            // A gain at or below -12.1 is written as -120.00, so -12.1 and -50 give the same text
            // while -12.0 stays -12.00. The constant is a float like the field, so a stored -12.1f
            // compares equal. NaN fails the test and is passed on as it is.
            zeq_ini_row_add_number(r, "%-+8.2f ", g <= -12.1f ? -120.0f : g);
        });
        rc |= set_channel_list(d, "calibration:delay_ms", n, [c](zeq_ini_row* r, unsigned ch) {
            zeq_ini_row_add_number(r, "%-+8.2f ", c->channel[ch].delay_ms);
        });
        rc |= set_channel_list(d, "calibration:polarity", n, [c](zeq_ini_row* r, unsigned ch) {
            // Words are padded to 8 characters to keep the columns aligned, and the blank after
            // the width separates them even if a word is longer.
            zeq_ini_row_add(r, "%-8s ", zeq_ini_word(zeq_words_polarity, 2, c->channel[ch].polarity));
        });
        rc |= set_channel_list(d, "calibration:spk_size", n, [c](zeq_ini_row* r, unsigned ch) {
            zeq_ini_row_add(r, "%-8s ", zeq_ini_word(zeq_words_spk_size, 3, c->channel[ch].spk_size));
        });
        // Every crossover is written, with no count key in the file: the number is fixed by
        // ZEQ_NUM_XOVER. The keys run from 1, so xover[0] is xover_1.
        for (int x = 0; x < ZEQ_NUM_XOVER; x++) {
            const zeq_xover& xo = c->xover[x];
            int k = x + 1;
            char v[64];
            rc |= set_key(d, zeq_ini_word(zeq_words_xover, 6, xo.order), "calibration:xover_%d_order", k);
            zeq_format_number(v, sizeof v, "%.0f", xo.cutoff_Hz);
            rc |= set_key(d, v, "calibration:xover_%d_cutoff_Hz", k);
            rc |= set_key(d, off_on(xo.lp_inv), "calibration:xover_%d_lp_inv", k);
            rc |= set_key(d, off_on(xo.f_overlap), "calibration:xover_%d_f_overlap", k);
            rc |= set_key(d, off_on(xo.lp_off), "calibration:xover_%d_lp_off", k);
            rc |= set_key(d, off_on(xo.hp_off), "calibration:xover_%d_hp_off", k);
        }
        // Goes through set_whole_number for its rounding of halves, while the levels below keep
        // one decimal.
        rc |= set_whole_number(d, "calibration:subsonic_freq_Hz", c->subsonic_freq_Hz);
        rc |= zeq_ini_set_number(d, "calibration:sub_overhead_dB", "%+.1f", c->sub_overhead_dB);
        rc |= zeq_ini_set_number(d, "calibration:lfe_gain_dB", "%+.1f", c->lfe_gain_dB);
        rc |= zeq_ini_set_number(d, "calibration:bass_trim_dB", "%+.1f", c->bass_trim_dB);
        for (unsigned ch = 0; ch < n; ch++) {
            char prefix[16];
            // The longest case, "eq_" with a ten-digit number and the terminator, takes 14 bytes,
            // so the 16 of prefix are enough. Channel 0 gives "eq_1", the start of the names of
            // that channel's cell lists.
            snprintf(prefix, sizeof prefix, "eq_%u", ch + 1);
            rc |= zeq_ini_set_eq_cells(d, "calibration", prefix, c->channel[ch].eq, num_eq);
        }
        return rc;
    });
}

// The validated copy is what gets written, so the counts in a file saved this way are those the
// validation left.
int zeq_calibration_save(const zeq_calibration* calibration, FILE* file)
{
    zeq_calibration copy;
    zeq_calibration_validate(&copy, calibration);
    return zeq_calibration_write(&copy, file);
}

// ---- Whole file ----

namespace {
// Carries the arguments of zeq_settings_file_save through the void pointer that zeq_safe_save
// hands to its callback. It owns nothing: the records belong to the caller and must live until the
// save returns.
struct SettingsFile {
    int model;
    const zeq_control* control;
    const zeq_setup* setup;
    const zeq_inputs* inputs;
    const zeq_presets* presets;
    // The only one of these pointers that may be null; the file then has no calibration section.
    const zeq_calibration* calibration;
};
} // namespace

// Writes the sections in a fixed order with the version first, and stops at the first one that
// fails. The nonzero code goes back to zeq_safe_save, so a file that is only partly written is
// never reported as a success.
static int write_settings_file(FILE* file, void* context)
{
    const SettingsFile* s = (const SettingsFile*)context;
    int rc = zeq_version_save(file, s->model);
    if (rc == 0)
        rc = zeq_control_save(s->control, file);
    if (rc == 0)
        rc = zeq_setup_save(s->setup, file, s->model);
    if (rc == 0)
        rc = zeq_inputs_save(s->inputs, file, s->model);
    if (rc == 0)
        rc = zeq_presets_save(s->presets, file);
    if (rc == 0 && s->calibration != NULL)
        rc = zeq_calibration_save(s->calibration, file);
    return rc;
}

int zeq_settings_file_save(const char* path, int model, const zeq_control* control,
                           const zeq_setup* setup, const zeq_inputs* inputs,
                           const zeq_presets* presets, const zeq_calibration* calibration)
{
    // Checked before zeq_safe_save is called, so a missing record is refused without touching the
    // file at path. A null calibration is allowed and is left out of this test.
    if (control == NULL || setup == NULL || inputs == NULL || presets == NULL)
        return ZEQ_ERR_ARGUMENT;
    SettingsFile s = { model, control, setup, inputs, presets, calibration };
    // s is a local variable, so the callback may use it only during this call. The result,
    // including a section's failure code, is whatever zeq_safe_save makes of it.
    return zeq_safe_save(path, write_settings_file, &s);
}
