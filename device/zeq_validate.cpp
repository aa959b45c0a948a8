// Validators of the settings records: clamp or replace each field on a copy,
// then report whether the copy differs from the source.
#include "device/zeq_validate.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "device/zeq_formats.h"

// ---- Field rules ----

// Clamps to lo..hi; NaN, which passes every comparison, becomes the default.
static float clamp_f(float v, float lo, float hi, float dflt)
{
    if (isnan(v))
        return dflt;
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

// For levels whose valid values are `off` and lo..hi: below off becomes off,
// above hi becomes hi, anything else below lo becomes off.
static float off_or_range(float v, float off, float lo, float hi, float dflt)
{
    if (isnan(v))
        return dflt;
    if (v < off)
        return off;
    if (v > hi)
        return hi;
    // The gap between off and lo holds no valid value. With off 0, lo 20 and hi 100, 12 becomes 0,
    // 150 becomes 100 and 60 stays.
    if (v < lo)
        return off;
    return v;
}

// Clamps rather than tests for non-zero: 7 becomes 1, but -1 becomes 0.
static int32_t flag(int32_t v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Replaces instead of clamping, because the nearest valid code is no closer in meaning than
// another: with last 32 and default 0, a 40 becomes 0, not 32.
static int32_t index_or(int32_t v, int32_t last, int32_t dflt)
{
    return (v < 0 || v > last) ? dflt : v;
}

// Clamped counts bound the loops over the record's arrays, so they must be fixed before those
// loops run.
static uint32_t count_in(uint32_t v, uint32_t lo, uint32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Cuts a name to at most `max` characters; a name without terminator in its
// buffer is cut as well.
static void cut_name(char* name, size_t max)
{
    // strnlen stops at ZEQ_NAME_SIZE, so a name without terminator measures the whole buffer and
    // is cut too; this needs max below ZEQ_NAME_SIZE. With max 12, a name of 12 characters stays
    // and one of 13 loses its last.
    if (strnlen(name, ZEQ_NAME_SIZE) > max)
        name[max] = '\0';
}

// Runs `fix` on a private copy of the source and hands it out; 1 when any
// byte changed.
template <typename Record, typename Fix>
static int validate_copy(Record* dest, const Record* src, Fix fix)
{
    Record r;
    // Copied as bytes, not by assignment, so padding is the same on both sides and cannot make the
    // comparison report a change.
    memcpy(&r, src, sizeof r);
    fix(r);
    // Compared before dest is written: the two may be the same record, and after the copy back
    // they would always be equal.
    int changed = memcmp(&r, src, sizeof r) != 0;
    memcpy(dest, &r, sizeof r);
    return changed;
}

// ---- Calibration ----

static void fix_eq_cell(zeq_eq_cell& c)
{
    zeq_eq_cell d;
    zeq_eq_cell_init(&d);
    c.type = index_or(c.type, 32, 0);
    c.freq_Hz = clamp_f(c.freq_Hz, 20.0f, 20000.0f, d.freq_Hz);
    c.gain_dB = clamp_f(c.gain_dB, -18.0f, 6.0f, d.gain_dB);
    c.Q = clamp_f(c.Q, 0.2f, 20.0f, d.Q);
}

static void fix_channel(zeq_channel& ch, unsigned num_eq)
{
    zeq_channel d;
    zeq_channel_init(&d);
    ch.gain_dB = clamp_f(ch.gain_dB, -12.1f, 12.0f, d.gain_dB);
    ch.delay_ms = clamp_f(ch.delay_ms, -50.0f, 50.0f, d.delay_ms);
    // index_or and flag differ above 1: a polarity of 2 becomes 0 here, where flag would make it
    // 1.
    ch.polarity = index_or(ch.polarity, 1, 0);
    ch.spk_size = index_or(ch.spk_size, 2, 0);
    // zeq_channel_validate passes its caller's count on unchecked, so it is limited to the array
    // here. A count of 0 leaves every cell as it is.
    unsigned n = num_eq < (unsigned)ZEQ_NUM_EQ ? num_eq : (unsigned)ZEQ_NUM_EQ;
    for (unsigned e = 0; e < n; e++)
        fix_eq_cell(ch.eq[e]);
}

// The index picks the defaults of that crossover, which matter only for a cutoff that is NaN; a
// bad order becomes 1 for every crossover.
static void fix_xover(zeq_xover& x, int index)
{
    zeq_xover d;
    zeq_xover_init(&d, index);
    x.order = index_or(x.order, 5, 1);
    x.cutoff_Hz = clamp_f(x.cutoff_Hz, 20.0f, 250.0f, d.cutoff_Hz);
    x.lp_inv = flag(x.lp_inv);
    x.f_overlap = flag(x.f_overlap);
    x.lp_off = flag(x.lp_off);
    x.hp_off = flag(x.hp_off);
}

int zeq_eq_cell_validate(zeq_eq_cell* dest, const zeq_eq_cell* src)
{
    return validate_copy(dest, src, [](zeq_eq_cell& c) { fix_eq_cell(c); });
}

int zeq_xover_validate(zeq_xover* dest, const zeq_xover* src)
{
    // A single record does not tell which crossover it is, so the defaults of index 0 stand in.
    return validate_copy(dest, src, [](zeq_xover& x) { fix_xover(x, 0); });
}

int zeq_channel_validate(zeq_channel* dest, const zeq_channel* src, unsigned num_eq)
{
    return validate_copy(dest, src, [num_eq](zeq_channel& ch) { fix_channel(ch, num_eq); });
}

enum { SUB_CHANNEL = 15 };

// Both public validators end here. `quiet` silences only the message: the SUB output is corrected
// and the change reported in the return value either way.
static int validate_calibration(zeq_calibration* dest, const zeq_calibration* src, bool quiet)
{
    return validate_copy(dest, src, [quiet](zeq_calibration& c) {
        // Defaults do not depend on the model but for the channel count.
        zeq_calibration d;
        zeq_calibration_init(&d, ZEQ_MODEL_4096);
        // Both counts come first, as they bound the channel loop and the cells fixed in each
        // channel. A num_eq of 0 becomes 1, so the first cell is always checked.
        c.num_channels = count_in(c.num_channels, 2, ZEQ_NUM_CHANNELS);
        c.num_eq = count_in(c.num_eq, 1, ZEQ_NUM_EQ);
        // Any bad limiter, negative or too large, becomes 2: the fallback is the last valid code,
        // not 0.
        c.limiter = index_or(c.limiter, 2, 2);
        c.eq_on_gain_dB = clamp_f(c.eq_on_gain_dB, -6.0f, 6.0f, d.eq_on_gain_dB);
        c.subsonic_freq_Hz = off_or_range(c.subsonic_freq_Hz, 0.0f, 20.0f, 100.0f, d.subsonic_freq_Hz);
        c.sub_overhead_dB = clamp_f(c.sub_overhead_dB, -20.0f, 20.0f, d.sub_overhead_dB);
        c.lfe_gain_dB = off_or_range(c.lfe_gain_dB, -96.0f, -10.0f, 0.0f, d.lfe_gain_dB);
        c.bass_trim_dB = clamp_f(c.bass_trim_dB, -10.0f, 10.0f, d.bass_trim_dB);
        for (uint32_t ch = 0; ch < c.num_channels; ch++)
            fix_channel(c.channel[ch], c.num_eq);
        // Every crossover is checked whatever num_channels says, unlike the channels, of which
        // only those in use are.
        for (int x = 0; x < ZEQ_NUM_XOVER; x++)
            fix_xover(c.xover[x], x);
        // Has to follow the channel loop, which has already brought spk_size to 0..2. A 7 was
        // turned into 0 there and gives no warning here; a 1 or 2 is valid for other channels and
        // is overwritten with one. With fewer channels, index 15 is not in use and is left alone.
        if (c.num_channels == ZEQ_NUM_CHANNELS && c.channel[SUB_CHANNEL].spk_size != 0) {
            if (!quiet)
                fprintf(stderr, "Warning:    SUB output must be set to LARGE, overwriting (%d).\n",
                        (int)c.channel[SUB_CHANNEL].spk_size);
            c.channel[SUB_CHANNEL].spk_size = 0;
        }
    });
}

int zeq_calibration_validate(zeq_calibration* dest, const zeq_calibration* src)
{
    return validate_calibration(dest, src, false);
}

int zeq_calibration_validate_quiet(zeq_calibration* dest, const zeq_calibration* src)
{
    return validate_calibration(dest, src, true);
}

// ---- Control, inputs, presets ----

int zeq_control_validate(zeq_control* dest, const zeq_control* src)
{
    return validate_copy(dest, src, [](zeq_control& c) {
        zeq_control d;
        zeq_control_init(&d);
        // An input out of range goes to 10, not to the nearest end, so -1 and 99 give the same
        // result.
        c.input = index_or(c.input, ZEQ_NUM_INPUTS - 1, 10);
        c.volume_dB = clamp_f(c.volume_dB, -80.0f, 10.0f, d.volume_dB);
        c.mute = flag(c.mute);
    });
}

int zeq_inputs_validate(zeq_inputs* dest, const zeq_inputs* src, int num_presets, int model)
{
    (void)model;
    // No caller passes fewer than one preset; then preset 0 is the only one.
    int usable = num_presets < 1 ? 1 : (num_presets > ZEQ_NUM_PRESETS ? ZEQ_NUM_PRESETS : num_presets);
    return validate_copy(dest, src, [usable](zeq_inputs& in) {
        // Entries from num_inputs on are not looked at, so a bad value there neither changes nor
        // makes the result 1.
        in.num_inputs = count_in(in.num_inputs, 1, ZEQ_NUM_INPUTS);
        for (uint32_t i = 0; i < in.num_inputs; i++) {
            zeq_input& x = in.input[i];
            zeq_input d;
            zeq_input_init(&d, (int)i);
            x.physical = index_or(x.physical, ZEQ_NUM_PHYSICAL_INPUTS - 1, 10);
            x.hide = flag(x.hide);
            // With 3 usable presets the valid indexes are 0..2, and a 4 becomes 0 rather than 2.
            x.preset = index_or(x.preset, usable - 1, 0);
            x.delay_ms = clamp_f(x.delay_ms, 0.0f, 250.0f, d.delay_ms);
            x.gain_dB = clamp_f(x.gain_dB, -10.0f, 20.0f, d.gain_dB);
            x.hdmi_show = index_or(x.hdmi_show, 4, 0);
            cut_name(x.name, ZEQ_INPUT_NAME_MAX);
        }
    });
}

int zeq_presets_validate(zeq_presets* dest, const zeq_presets* src)
{
    return validate_copy(dest, src, [](zeq_presets& ps) {
        ps.num_presets = count_in(ps.num_presets, 1, ZEQ_NUM_PRESETS);
        for (uint32_t i = 0; i < ps.num_presets; i++) {
            zeq_preset& p = ps.preset[i];
            zeq_preset d;
            // Made anew for each index, since a NaN takes the default of its own preset and not
            // one shared by all.
            zeq_preset_init(&d, (int)i);
            p.bmgt = flag(p.bmgt);
            p.eq = flag(p.eq);
            p.trim = flag(p.trim);
            p.immersive_audio = flag(p.immersive_audio);
            p.tone_control = flag(p.tone_control);
            p.hide = flag(p.hide);
            p.center = clamp_f(p.center, 0.0f, 1.0f, d.center);
            p.width = clamp_f(p.width, 0.0f, 1.0f, d.width);
            p.depth_3d = clamp_f(p.depth_3d, 0.0f, 1.0f, d.depth_3d);
            p.immersion_gain = clamp_f(p.immersion_gain, 0.0f, 1.0f, d.immersion_gain);
            p.clarity = clamp_f(p.clarity, 0.0f, 1.0f, d.clarity);
            p.dynamic_range = clamp_f(p.dynamic_range, 0.0f, 1.0f, d.dynamic_range);
            p.lowcut_Hz = off_or_range(p.lowcut_Hz, 0.0f, 20.0f, 100.0f, d.lowcut_Hz);
            p.center_dB = clamp_f(p.center_dB, -10.0f, 10.0f, d.center_dB);
            p.broadcast = flag(p.broadcast);
            p.gain_dB = clamp_f(p.gain_dB, -10.0f, 10.0f, d.gain_dB);
            p.bass_gain_dB = clamp_f(p.bass_gain_dB, -12.0f, 12.0f, d.bass_gain_dB);
            p.bass_freq_Hz = clamp_f(p.bass_freq_Hz, 40.0f, 1000.0f, d.bass_freq_Hz);
            p.treble_gain_dB = clamp_f(p.treble_gain_dB, -12.0f, 12.0f, d.treble_gain_dB);
            p.treble_freq_Hz = clamp_f(p.treble_freq_Hz, 1000.0f, 20000.0f, d.treble_freq_Hz);
            // Modes from 5 on are the device setter's to treat; one that a
            // byte cannot carry never reaches the device.
            p.mode = index_or(p.mode, 255, 0);
            cut_name(p.name, ZEQ_PRESET_NAME_MAX);
        }
    });
}

// ---- Setup ----

int zeq_setup_validate(zeq_setup* dest, const zeq_setup* src, int model)
{
    return validate_copy(dest, src, [model](zeq_setup& s) {
        zeq_setup d;
        zeq_setup_defaults(&d);
        s.display_brightness = clamp_f(s.display_brightness, 0.0f, 1.0f, d.display_brightness);
        s.display_sleep = flag(s.display_sleep);
        s.display_osd = flag(s.display_osd);
        s.lock_settings = flag(s.lock_settings);
        s.save_off = flag(s.save_off);
        // The lower end is above zero, so a standby_led of 0 is raised to 0.025 and the validator
        // returns 1.
        s.standby_led = clamp_f(s.standby_led, 0.025f, 1.0f, d.standby_led);
        s.remote_pairing = flag(s.remote_pairing);
        s.measurement_mode = index_or(s.measurement_mode, 17, 0);
        s.measurement_on = index_or(s.measurement_on, 1, 0);
        // Normalises in place on the private copy. No result is checked here: a change shows up in
        // the byte comparison of validate_copy like that of any other field.
        zeq_check_speaker_config(&s.speaker, &s.speaker, model);
        for (int b = 0; b < ZEQ_NUM_CLARITY_BANDS; b++) {
            s.clarity_er_ms[b] = clamp_f(s.clarity_er_ms[b], 10.0f, 100.0f, d.clarity_er_ms[b]);
            s.clarity_r_gain_dB[b] = clamp_f(s.clarity_r_gain_dB[b], -20.0f, 0.0f, d.clarity_r_gain_dB[b]);
            s.clarity_rt60_ms[b] = clamp_f(s.clarity_rt60_ms[b], 100.0f, 2000.0f, d.clarity_rt60_ms[b]);
        }
    });
}

void zeq_warn_invalid_section(const char* section)
{
    fprintf(stderr,
            "Warning:    Invalid settings found in the %s section.\n"
            "            Replaced by valid values.\n",
            section);
}
