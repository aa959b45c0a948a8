// Command set, group 2: sound presets, clarity tuning, calibration mode and
// applying presets.
#include <stdio.h>
#include <string.h>

#include "device/zeq_commands.h"
#include "device/zeq_param.h"
#include "device/zeq_status.h"

namespace {

// Firmware gates, major * 100 + minor.
const int wide_stereo_only = 1000;
// Consulted on the read side only: zeq_get_preset_broadcast still queries older firmware, then
// reports 0 in place of what came back.
const int broadcast_from = 902;
// Two limits govern the mode. Below 804 it is neither read nor written; from 804 to 900 the getter
// turns an unknown mode into 0; from 901 on that substitution happens in mode_sent, before
// writing.
const int mode_from = 804;
const int mode_checked_from = 901;
const int clarity_from = 805;
const int dynamic_range_from = 807;
const int clarity_tuning_from = 900;
const int preset_gain_from = 902;
const int lowcut_from = 1000;
const int center_gain_from = 1000;
const int width_from = 1001;

// PRESET_NAME_BYTES counts the closing NUL, so a name of exactly ZEQ_PRESET_NAME_MAX characters
// still ends in one on the wire.
enum {
    PRESET_NAME_BYTES = ZEQ_PRESET_NAME_MAX + 1, // on the wire, NUL-padded
    MODES = 5,
    // Offsets into the single table behind command 19: the on/off flag sits at 0 and the three
    // per-band rows start at 1, 5 and 9. Band 2 of the r gain row is therefore index 5 + 2 = 7.
    // The row starts are four apart, so a band count above four would make the rows overlap.
    CLARITY_FLAG = 0, CLARITY_ER = 1, CLARITY_R_GAIN = 5, CLARITY_RT60 = 9
};

const char mode_unsent[] = "Warning: Outdated ZEQ firmware does not support orientation (not sent).\n";
const char clarity_unsent[] = "Warning: Outdated ZEQ firmware does not support clarity (not sent).\n";
const char dynamic_range_unsent[] = "Warning: Outdated ZEQ firmware does not support dynamic range (not sent).\n";
const char gain_default[] = "Warning: Outdated ZEQ firmware does not support preset gain (set to default).\n";
const char gain_unsent[] = "Warning: Outdated ZEQ firmware does not support preset gain (not sent).\n";
const char lowcut_default[] = "Warning: Outdated ZEQ firmware does not support lowcut in presets (set to default).\n";
const char lowcut_unsent[] = "Warning: Outdated ZEQ firmware does not support lowcut in presets (not sent).\n";
const char center_gain_default[] =
    "Warning: Outdated ZEQ firmware does not support center gain in presets (set to default).\n";
const char center_gain_unsent[] =
    "Warning: Outdated ZEQ firmware does not support center gain in presets (not sent).\n";
const char width_unsent[] = "Warning: Outdated ZEQ firmware does not support width (not sent).\n";
const char clarity_on_off[] = "Warning: Outdated ZEQ firmware does not support clarity tuning on/off.\n";
const char clarity_er[] = "Warning: Outdated ZEQ firmware does not support clarity er.\n";
const char clarity_rgain[] = "Warning: Outdated ZEQ firmware does not support clarity rgain.\n";
const char clarity_rtime[] = "Warning: Outdated ZEQ firmware does not support clarity rtime.\n";

// Clarity read defaults.
const float clarity_er_default_ms = 20.0f;
// These defaults are in the caller's units, not in wire form; get_clarity hands them out without
// passing them through a decoder.
const float clarity_r_gain_default_dB = -3.0f;
const float clarity_rt60_default_ms = 600.0f;

uint16_t cmd2(int id) { return zeq_cmd(2, id); }

// The index is unsigned, so one comparison covers both ends: a caller's -1 arrives as a huge
// number and is refused.
bool bad_preset(unsigned p) { return p >= ZEQ_NUM_PRESETS; }
bool bad_band(unsigned band) { return band >= ZEQ_NUM_CLARITY_BANDS; }

int fw(const zeq_device *device) { return zeq_param_firmware(device); }

// Reads into a local first, so the caller's value stays untouched on failure. Any failed read
// comes back as ZEQ_ERR_REPLY, whatever code the read itself gave.
int get_level(zeq_device *device, int id, float *level, unsigned p)
{
    if (bad_preset(p))
        return ZEQ_ERR_ARGUMENT;
    int b;
    if (zeq_param_read_u8(device, cmd2(id), (int)p, &b) != 0)
        return ZEQ_ERR_REPLY;
    *level = zeq_decode_level(b);
    return 0;
}

// The preset number doubles as the index of the command, so it has to be checked before anything
// is sent. Encoding is left to zeq_param_write_level, whose result is passed on unchanged.
int set_level(zeq_device *device, int id, float level, unsigned p)
{
    if (bad_preset(p))
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_write_level(device, cmd2(id), (int)p, level);
}

int get_gain(zeq_device *device, int id, float *gain_dB, unsigned p)
{
    if (bad_preset(p))
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_read_gain(device, cmd2(id), (int)p, gain_dB);
}

int set_gain(zeq_device *device, int id, float gain_dB, unsigned p)
{
    if (bad_preset(p))
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_write_gain(device, cmd2(id), (int)p, gain_dB);
}

// Frequencies arrive as a 16-bit integer, so a value read back is a whole number of Hz.
int get_freq(zeq_device *device, int id, float *freq_Hz, unsigned p)
{
    if (bad_preset(p))
        return ZEQ_ERR_ARGUMENT;
    int v;
    if (zeq_param_read_i16(device, cmd2(id), (int)p, &v) != 0)
        return ZEQ_ERR_REPLY;
    *freq_Hz = (float)v;
    return 0;
}

int set_freq(zeq_device *device, int id, float freq_Hz, unsigned p)
{
    if (bad_preset(p))
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_write_freq(device, cmd2(id), (int)p, freq_Hz);
}

// A preset value that firmware before `from` does not know.
struct Gated {
    // Command id within group 2; cmd2 adds the group when the accessors below are called.
    int id;
    // First firmware that gets the command. The comparison is inclusive, so 1000 already passes a
    // gate of 1000.
    int from;
    const char *read_warning;  // null: the default is delivered silently
    float read_default;
    const char *write_warning;
    // The three function pointers must belong to the same kind of value. If encode did not match
    // set, zeq_check_preset would judge a value by a different rule from the one applied when it
    // is sent.
    int (*get)(zeq_device *, int, float *, unsigned);
    int (*set)(zeq_device *, int, float, unsigned);
    int (*encode)(float, int *); // what set sends, for checks ahead of sending
};

// The gate entries are filled by position, so a field added to or moved within Gated means going
// through each of them.
const Gated clarity_gate = {17, clarity_from, nullptr, 0.0f, clarity_unsent, get_level, set_level, zeq_encode_level};
// The default here is 1.0, unlike the 0.0 in the other gates, so older firmware reads as level 1
// without a warning.
const Gated dynamic_range_gate = {18, dynamic_range_from, nullptr, 1.0f, dynamic_range_unsent,
                                  get_level, set_level, zeq_encode_level};
const Gated gain_gate = {21, preset_gain_from, gain_default, 0.0f, gain_unsent, get_gain, set_gain, zeq_encode_gain};
const Gated lowcut_gate = {22, lowcut_from, lowcut_default, 0.0f, lowcut_unsent, get_freq, set_freq, zeq_encode_freq};
const Gated center_gain_gate = {23, center_gain_from, center_gain_default, 0.0f, center_gain_unsent,
                                get_gain, set_gain, zeq_encode_gain};
// Firmware 1000 falls just below this gate. Setting the width there only warns, while
// zeq_get_preset_width answers from the wide stereo flag before it gets as far as this entry.
const Gated width_gate = {24, width_from, nullptr, 0.0f, width_unsent, get_level, set_level, zeq_encode_level};

// An unsupported value counts as success: the default is stored and 0 returned, with no traffic to
// the device. For example, dynamic range on firmware 806 gives 1.0, and on 807 it is read with
// command 18. The index is checked first, so a bad preset is an error on old firmware too.
int get_gated(zeq_device *device, const Gated &g, float *value, unsigned p)
{
    if (bad_preset(p))
        return ZEQ_ERR_ARGUMENT;
    if (!zeq_param_gate(fw(device) >= g.from, g.read_warning)) {
        *value = g.read_default;
        return 0;
    }
    return g.get(device, g.id, value, p);
}

// Whether set_gated would refuse the value (an unsupported value is skipped).
bool gated_refused(const zeq_device *device, const Gated &g, float value)
{
    // Only needed as a target for the encoder; the encoded value is thrown away. The firmware test
    // comes first, so a lowcut that cannot be encoded is no obstacle on firmware 900, where 900 >=
    // 1000 fails and set_gated would skip it.
    int v;
    return fw(device) >= g.from && g.encode(value, &v) != 0;
}

// The mode the device is sent, or -1 when it cannot travel.
int mode_sent(const zeq_device *device, int32_t mode)
{
    // Folding happens before the range test, so on firmware 901 both 7 and 300 become 0. On
    // firmware 850 the 7 goes out as it is and 300 gives -1, as it does not fit a byte. Negative
    // modes give -1 on either.
    if (fw(device) >= mode_checked_from && mode >= MODES)
        mode = 0;
    return (mode < 0 || mode > 255) ? -1 : mode;
}

// A name longer than the device keeps: 4; a character outside the device
// set: the message and 1.
int check_name(const char *name, unsigned p)
{
    // The null test must stay in front of strlen. A length equal to the limit is accepted, because
    // the wire buffer is one byte larger.
    if (!name || strlen(name) > ZEQ_PRESET_NAME_MAX)
        return ZEQ_ERR_ARGUMENT;
    if (zeq_check_name_chars(name) != 0) {
        fprintf(stderr, "Error: invalid preset name (%d) '%s'.\n", (int)p, name);
        return ZEQ_ERR_REPLY;
    }
    return 0;
}

// Returns 0 both when the value was written and when the firmware is too old, so the return code
// does not tell a caller which happened. On old firmware the value is not looked at, and even one
// the encoder would refuse gives 0.
int set_gated(zeq_device *device, const Gated &g, float value, unsigned p)
{
    if (bad_preset(p))
        return ZEQ_ERR_ARGUMENT;
    if (!zeq_param_gate(fw(device) >= g.from, g.write_warning))
        return 0;
    return g.set(device, g.id, value, p);
}

// A clarity table entry: one byte at index `base` + band.
int get_clarity(zeq_device *device, int base, unsigned band, float dflt, const char *warning,
                float (*decode)(int), float *value)
{
    // The band has to be checked even though the firmware may be too old: past its row, base +
    // band would point into the next row or beyond the table.
    if (bad_band(band))
        return ZEQ_ERR_ARGUMENT;
    if (!zeq_param_gate(fw(device) >= clarity_tuning_from, warning)) {
        *value = dflt;
        return 0;
    }
    // For example, er in band 0 is read at index 1 + 0 = 1 and rt60 in band 3 at 9 + 3 = 12. The
    // decoder passed in must match the row that base selects.
    int b;
    if (zeq_param_read_u8(device, cmd2(19), base + (int)band, &b) != 0)
        return ZEQ_ERR_REPLY;
    *value = decode(b);
    return 0;
}

int set_clarity(zeq_device *device, int base, unsigned band, const char *warning, int (*encode)(float, int *),
                float value)
{
    if (bad_band(band))
        return ZEQ_ERR_ARGUMENT;
    // The gate comes before the encoder, so on firmware below 900 an unencodable value is skipped
    // with 0 rather than refused.
    if (!zeq_param_gate(fw(device) >= clarity_tuning_from, warning))
        return 0;
    int b;
    if (encode(value, &b) != 0)
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_write_u8(device, cmd2(19), base + (int)band, b);
}

} // namespace

// ---- Levels ----

int zeq_get_preset_immersion(zeq_device *device, float *level, unsigned p)
{
    // Getter and setter of a value must name the same id. The ungated levels use 0, 1 and 4, so
    // the ids do not run on from one pair to the next.
    return get_level(device, 0, level, p);
}

int zeq_set_preset_immersion(zeq_device *device, float level, unsigned p)
{
    return set_level(device, 0, level, p);
}

int zeq_get_preset_depth(zeq_device *device, float *level, unsigned p)
{
    return get_level(device, 1, level, p);
}

int zeq_set_preset_depth(zeq_device *device, float level, unsigned p)
{
    return set_level(device, 1, level, p);
}

int zeq_get_preset_center(zeq_device *device, float *level, unsigned p)
{
    return get_level(device, 4, level, p);
}

int zeq_set_preset_center(zeq_device *device, float level, unsigned p)
{
    return set_level(device, 4, level, p);
}

int zeq_get_preset_wide_stereo(zeq_device *device, int32_t *on, unsigned p)
{
    if (bad_preset(p))
        return ZEQ_ERR_ARGUMENT;
    // An exact match, not a minimum: just firmware 1000 is asked for this flag. Both 902 and 1001
    // report 0 without any exchange.
    if (fw(device) != wide_stereo_only) {
        *on = 0;
        return 0;
    }
    return zeq_param_read_flag(device, cmd2(5), (int)p, on);
}

// ---- Tone control ----

int zeq_get_preset_bass_gain(zeq_device *device, float *gain_dB, unsigned p)
{
    return get_gain(device, 6, gain_dB, p);
}

int zeq_set_preset_bass_gain(zeq_device *device, float gain_dB, unsigned p)
{
    return set_gain(device, 6, gain_dB, p);
}

int zeq_get_preset_bass_freq(zeq_device *device, float *freq_Hz, unsigned p)
{
    return get_freq(device, 7, freq_Hz, p);
}

int zeq_set_preset_bass_freq(zeq_device *device, float freq_Hz, unsigned p)
{
    return set_freq(device, 7, freq_Hz, p);
}

int zeq_get_preset_treble_gain(zeq_device *device, float *gain_dB, unsigned p)
{
    return get_gain(device, 8, gain_dB, p);
}

int zeq_set_preset_treble_gain(zeq_device *device, float gain_dB, unsigned p)
{
    return set_gain(device, 8, gain_dB, p);
}

int zeq_get_preset_treble_freq(zeq_device *device, float *freq_Hz, unsigned p)
{
    return get_freq(device, 9, freq_Hz, p);
}

int zeq_set_preset_treble_freq(zeq_device *device, float freq_Hz, unsigned p)
{
    return set_freq(device, 9, freq_Hz, p);
}

// ---- Switches, name, broadcast ----

int zeq_get_preset_flags(zeq_device *device, zeq_preset_switches *switches, unsigned p)
{
    if (bad_preset(p))
        return ZEQ_ERR_ARGUMENT;
    int b;
    if (zeq_param_read_u8(device, cmd2(10), (int)p, &b) != 0)
        return ZEQ_ERR_REPLY;
    zeq_decode_preset_switches(b, switches);
    return 0;
}

// The switches travel together in one byte, so a write replaces the whole set. To change one of
// them, read the set with zeq_get_preset_flags, alter it and write it back.
int zeq_set_preset_flags(zeq_device *device, const zeq_preset_switches *switches, unsigned p)
{
    if (bad_preset(p) || !switches)
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_write_u8(device, cmd2(10), (int)p, zeq_encode_preset_switches(switches));
}

int zeq_get_preset_name(zeq_device *device, char *name, unsigned p)
{
    if (bad_preset(p))
        return ZEQ_ERR_ARGUMENT;
    uint8_t v[PRESET_NAME_BYTES];
    // Failure is a negative result here, in contrast to the other reads, where any nonzero result
    // is one.
    if (zeq_param_read_n(device, cmd2(11), (int)p, v, PRESET_NAME_BYTES, PRESET_NAME_BYTES) < 0)
        return ZEQ_ERR_REPLY;
    // The caller's buffer must hold ZEQ_NAME_SIZE bytes, all of which are cleared. This also ends
    // the string, as the copy below brings no NUL along. It happens after the read, so a failed
    // exchange leaves the old contents in place.
    memset(name, 0, ZEQ_NAME_SIZE);
    memcpy(name, v, strnlen((const char *)v, ZEQ_PRESET_NAME_MAX)); // up to the first NUL
    return 0;
}

int zeq_set_preset_name(zeq_device *device, const char *name, unsigned p)
{
    if (bad_preset(p))
        return ZEQ_ERR_ARGUMENT;
    int rc = check_name(name, p);
    if (rc != 0)
        return rc;
    // Starting from zeros supplies the padding: a three-character name goes out as its three bytes
    // followed by NULs. The full length is sent for short names as well, so the device receives a
    // value for each position. check_name has already ensured that the copy fits.
    uint8_t v[PRESET_NAME_BYTES] = {0};
    memcpy(v, name, strlen(name));
    return zeq_param_write(device, cmd2(11), (int)p, v, PRESET_NAME_BYTES);
}

int zeq_get_preset_broadcast(zeq_device *device, int32_t *on, unsigned p)
{
    if (bad_preset(p))
        return ZEQ_ERR_ARGUMENT;
    // Read into a local so that the caller's flag changes only after a good reply.
    int32_t v;
    if (zeq_param_read_flag(device, cmd2(12), (int)p, &v) != 0)
        return ZEQ_ERR_REPLY;
    *on = fw(device) >= broadcast_from ? v : 0;
    return 0;
}

int zeq_set_preset_broadcast(zeq_device *device, int32_t on, unsigned p)
{
    if (bad_preset(p))
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_write_flag(device, cmd2(12), (int)p, on);
}

// ---- Gated preset values ----

int zeq_get_preset_mode(zeq_device *device, int32_t *mode, unsigned p)
{
    if (bad_preset(p))
        return ZEQ_ERR_ARGUMENT;
    // Older firmware is answered with mode 0 without a warning, whereas the setter does warn.
    if (fw(device) < mode_from) {
        *mode = 0;
        return 0;
    }
    // On firmware 804 to 900 a reply of 5 or more is reported as 0, so 7 becomes 0. From 901 on
    // the byte is passed through as it came, so a caller may see a mode outside the known range.
    int v;
    if (zeq_param_read_u8(device, cmd2(16), (int)p, &v) != 0)
        return ZEQ_ERR_REPLY;
    *mode = (fw(device) < mode_checked_from && v >= MODES) ? 0 : v;
    return 0;
}

int zeq_set_preset_mode(zeq_device *device, int32_t mode, unsigned p)
{
    if (bad_preset(p))
        return ZEQ_ERR_ARGUMENT;
    if (!zeq_param_gate(fw(device) >= mode_from, mode_unsent))
        return 0;
    // Reached only when the firmware takes a mode, so a negative one is an error here but is
    // skipped with 0 below 804.
    int sent = mode_sent(device, mode);
    if (sent < 0)
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_write_u8(device, cmd2(16), (int)p, sent);
}

int zeq_get_preset_clarity(zeq_device *device, float *level, unsigned p)
{
    return get_gated(device, clarity_gate, level, p);
}

int zeq_set_preset_clarity(zeq_device *device, float level, unsigned p)
{
    return set_gated(device, clarity_gate, level, p);
}

int zeq_get_preset_dynamic_range(zeq_device *device, float *level, unsigned p)
{
    return get_gated(device, dynamic_range_gate, level, p);
}

int zeq_set_preset_dynamic_range(zeq_device *device, float level, unsigned p)
{
    return set_gated(device, dynamic_range_gate, level, p);
}

int zeq_get_preset_gain(zeq_device *device, float *gain_dB, unsigned p)
{
    return get_gated(device, gain_gate, gain_dB, p);
}

int zeq_set_preset_gain(zeq_device *device, float gain_dB, unsigned p)
{
    return set_gated(device, gain_gate, gain_dB, p);
}

int zeq_get_preset_lowcut(zeq_device *device, float *freq_Hz, unsigned p)
{
    return get_gated(device, lowcut_gate, freq_Hz, p);
}

int zeq_set_preset_lowcut(zeq_device *device, float freq_Hz, unsigned p)
{
    return set_gated(device, lowcut_gate, freq_Hz, p);
}

int zeq_get_preset_center_gain(zeq_device *device, float *gain_dB, unsigned p)
{
    return get_gated(device, center_gain_gate, gain_dB, p);
}

int zeq_set_preset_center_gain(zeq_device *device, float gain_dB, unsigned p)
{
    return set_gated(device, center_gain_gate, gain_dB, p);
}

int zeq_set_preset_width(zeq_device *device, float width, unsigned p)
{
    return set_gated(device, width_gate, width, p);
}

// Firmware 1000 has no width value but does have the wide stereo flag, which is translated: on
// becomes -1.0, off becomes 0.0. This branch has to precede get_gated, which would treat 1000 as
// too old and give 0.0 regardless of the flag.
int zeq_get_preset_width(zeq_device *device, float *width, unsigned p)
{
    if (bad_preset(p))
        return ZEQ_ERR_ARGUMENT;
    if (fw(device) == wide_stereo_only) {
        int32_t wide = 0;
        if (zeq_get_preset_wide_stereo(device, &wide, p) != 0)
            return ZEQ_ERR_REPLY;
        *width = wide ? -1.0f : 0.0f;
        return 0;
    }
    return get_gated(device, width_gate, width, p);
}

// ---- The whole preset ----

int zeq_check_preset(const zeq_device *device, const zeq_preset *preset, unsigned p)
{
    // Checks a whole preset without writing to the device, so that a caller can find a bad value
    // before sending part of it. It stops at the first refusal.
    if (bad_preset(p) || !preset)
        return ZEQ_ERR_ARGUMENT;
    const zeq_preset *q = preset;
    int v;
    // These levels, and the tone values after them, have no firmware gate in their setters, so
    // they must be encodable on any firmware.
    const float levels[] = {q->center, q->depth_3d, q->immersion_gain};
    for (float level : levels) {
        if (zeq_encode_level(level, &v) != 0)
            return ZEQ_ERR_ARGUMENT;
    }
    if (zeq_encode_gain(q->bass_gain_dB, &v) != 0 || zeq_encode_gain(q->treble_gain_dB, &v) != 0 ||
        zeq_encode_freq(q->bass_freq_Hz, &v) != 0 || zeq_encode_freq(q->treble_freq_Hz, &v) != 0)
        return ZEQ_ERR_ARGUMENT;
    // Gated values are judged only if the firmware would receive them. The same preset can
    // therefore pass on 900 and fail on 1000, for instance because of its lowcut.
    if (gated_refused(device, width_gate, q->width) || gated_refused(device, clarity_gate, q->clarity) ||
        gated_refused(device, dynamic_range_gate, q->dynamic_range) ||
        gated_refused(device, lowcut_gate, q->lowcut_Hz) || gated_refused(device, center_gain_gate, q->center_dB) ||
        gated_refused(device, gain_gate, q->gain_dB))
        return ZEQ_ERR_ARGUMENT;
    // Uses the same limit as zeq_set_preset_mode; below it the mode is skipped, so no value of it
    // can make the check fail.
    if (fw(device) >= mode_from && mode_sent(device, q->mode) < 0)
        return ZEQ_ERR_ARGUMENT;
    // Passes on the code of check_name, so a caller can tell a missing or overlong name from one
    // with characters the device does not accept.
    return check_name(q->name, p);
}

// ---- Clarity tuning ----

int zeq_get_clarity_tuning(zeq_device *device, int32_t *on)
{
    // Tuning counts as off on firmware below 900. The same message serves reading and writing.
    if (!zeq_param_gate(fw(device) >= clarity_tuning_from, clarity_on_off)) {
        *on = 0;
        return 0;
    }
    return zeq_param_read_flag(device, cmd2(19), CLARITY_FLAG, on);
}

int zeq_set_clarity_tuning(zeq_device *device, int32_t on)
{
    if (!zeq_param_gate(fw(device) >= clarity_tuning_from, clarity_on_off))
        return 0;
    return zeq_param_write_flag(device, cmd2(19), CLARITY_FLAG, on);
}

int zeq_get_clarity_er(zeq_device *device, float *ms, unsigned band)
{
    // Row start, default, message and decoder have to be chosen together, and the setter must use
    // the same row with the matching encoder. On firmware below 900 the result is 20 ms for any
    // valid band.
    return get_clarity(device, CLARITY_ER, band, clarity_er_default_ms, clarity_er, zeq_decode_clarity_er, ms);
}

int zeq_set_clarity_er(zeq_device *device, float ms, unsigned band)
{
    return set_clarity(device, CLARITY_ER, band, clarity_er, zeq_encode_clarity_er, ms);
}

int zeq_get_clarity_r_gain(zeq_device *device, float *gain_dB, unsigned band)
{
    return get_clarity(device, CLARITY_R_GAIN, band, clarity_r_gain_default_dB, clarity_rgain,
                       zeq_decode_clarity_r_gain, gain_dB);
}

int zeq_set_clarity_r_gain(zeq_device *device, float gain_dB, unsigned band)
{
    return set_clarity(device, CLARITY_R_GAIN, band, clarity_rgain, zeq_encode_clarity_r_gain, gain_dB);
}

int zeq_get_clarity_rt60(zeq_device *device, float *ms, unsigned band)
{
    return get_clarity(device, CLARITY_RT60, band, clarity_rt60_default_ms, clarity_rtime, zeq_decode_clarity_rt60,
                       ms);
}

int zeq_set_clarity_rt60(zeq_device *device, float ms, unsigned band)
{
    return set_clarity(device, CLARITY_RT60, band, clarity_rtime, zeq_encode_clarity_rt60, ms);
}

// ---- Calibration mode and applying presets ----

int zeq_set_calibration_mode(zeq_device *device, int flag)
{
    // Only 1 switches the mode on; any other number, 2 included, is sent as 0.
    return zeq_param_write_u8(device, cmd2(20), ZEQ_NO_INDEX, flag == 1 ? 1 : 0);
}

int zeq_apply_presets(zeq_device *device)
{
    // Carries neither an index nor data: the command is not tied to a single preset.
    return zeq_param_write(device, cmd2(14), ZEQ_NO_INDEX, nullptr, 0);
}

// Follows the device's own state: the current input first, then the preset assigned to it. If that
// is preset 1, a call with p = 1 applies the presets, and one with p = 3 returns 0 without doing
// so.
int zeq_apply_preset_if_active(zeq_device *device, unsigned p)
{
    int32_t input, preset;
    if (zeq_get_input(device, &input) != 0)
        return ZEQ_ERR_REPLY;
    // The cast cannot meet a negative number, because zeq_get_input succeeds only with an index
    // below ZEQ_NUM_INPUTS.
    if (zeq_get_input_preset(device, &preset, (unsigned)input) != 0)
        return ZEQ_ERR_REPLY;
    if ((unsigned)preset != p)
        return 0;
    return zeq_apply_presets(device);
}
