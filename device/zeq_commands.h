// The device command set: one getter and one setter per parameter.
//
// Every operation takes the open device first and makes at most one request
// per value (a few make two). Getters fill the pointed-to result; setters
// take the value. Results (device/zeq_status.h):
//   0  success;
//   1  a getter's read failed, was short, or read back a value out of range;
//   4  an index or argument out of range (nothing is sent);
//   <0 a setter's write failed: the link's code, unchanged.
// Indexes: output (channel) 0..15, crossover 0..1, preset 0..4, input 0..15,
// clarity band 0..3; anything else gives 4 before anything is sent.
//
// Firmware gates compare major * 100 + minor (zeq_firmware_version). A setter
// the firmware does not support prints its "Warning: Outdated ZEQ firmware
// does not support ..." line on stderr and returns 0 without sending; a getter
// prints its warning where it has one and delivers the stated default.
// Messages go to stderr, one line each.
//
// Parameters are named group.id below (1.2 is group 1, id 2; zeq_cmd).
// Groups: 0 set-up, 1 operation, 2 presets, 3 inputs, 4 outputs, 5 bass
// management, 6 equalisers, 7 loudspeaker configuration. The maintenance
// commands of group 0 and 1 (version, reset, power, store, measurement
// routing) are in zeq_device.h; whole records go through zeq_exchange.h.
#pragma once

#include <stdint.h>

#include "device/zeq_device.h"
#include "device/zeq_encoding.h"
#include "device/zeq_settings.h"

// ---- Group 0: set-up ----

// Display brightness 0..1 (0.0, byte x 100). The setter refuses x outside
// 0..1 with "Error: invalid screen brightness (%.1f)." and 4.
int zeq_get_brightness(zeq_device *device, float *brightness);
int zeq_set_brightness(zeq_device *device, float brightness);

// Remote control (0.3): pairing flag and remote identifier.
int zeq_get_remote(zeq_device *device, int32_t *pairing, uint8_t *remote_id);

// Measurement routing as read back (0.4): mode 0..17 and its flag; a mode of
// 18 or more prints "Error: invalid measurement mode (%d)." and gives 1.
// The setter is zeq_set_measurement_mode (zeq_device.h).
int zeq_get_measurement_mode(zeq_device *device, int32_t *mode, int32_t *on);

// Standby LED brightness (0.10, int16 x 200).
int zeq_get_standby_led(zeq_device *device, float *level);

// Forget changes at power-off (0.17), firmware 9.02 on: older firmware reads
// 0 with a "(set to default)" warning and is not written to ("(not sent)").
// The write waits up to 3000 ms for the device's answer.
int zeq_get_save_off(zeq_device *device, int32_t *on);
int zeq_set_save_off(zeq_device *device, int32_t on);

// ---- Group 1: operation ----

// Active input 0..15 (1.1). A value of 16 or more, read or written, prints
// "Error: Invalid input index (%d)." and gives 1.
int zeq_get_input(zeq_device *device, int32_t *input);
int zeq_set_input(zeq_device *device, int32_t input);

// Volume in dB (1.2, gain code).
int zeq_get_volume(zeq_device *device, float *volume_dB);
int zeq_set_volume(zeq_device *device, float volume_dB);

// Mute flag (1.5).
int zeq_get_mute(zeq_device *device, int32_t *mute);
int zeq_set_mute(zeq_device *device, int32_t mute);

// Live values, firmware 9.02 on (older: a warning naming the value, reads 0):
// centre gain dB (1.6), subwoofer gain dB (1.7), balance in device steps
// (1.8, byte x + 100; a balance outside the byte gives 4).
int zeq_get_adhoc_center_gain(zeq_device *device, float *gain_dB);
int zeq_set_adhoc_center_gain(zeq_device *device, float gain_dB);
int zeq_get_adhoc_sub_gain(zeq_device *device, float *gain_dB);
int zeq_set_adhoc_sub_gain(zeq_device *device, float gain_dB);
int zeq_get_adhoc_balance(zeq_device *device, float *balance);
int zeq_set_adhoc_balance(zeq_device *device, float balance);

// ---- Group 2: sound presets (index p 0..4) ----

// Levels 0..1 in 26ths: immersion gain (2.0), 3D depth (2.1), centre level
// (2.4). A level outside 0..1 gives 4.
int zeq_get_preset_immersion(zeq_device *device, float *level, unsigned p);
int zeq_set_preset_immersion(zeq_device *device, float level, unsigned p);
int zeq_get_preset_depth(zeq_device *device, float *level, unsigned p);
int zeq_set_preset_depth(zeq_device *device, float level, unsigned p);
int zeq_get_preset_center(zeq_device *device, float *level, unsigned p);
int zeq_set_preset_center(zeq_device *device, float level, unsigned p);

// Wide-stereo flag (2.5), known to firmware 10.00 only; other firmware
// reads 0 without a request.
int zeq_get_preset_wide_stereo(zeq_device *device, int32_t *on, unsigned p);

// Tone control: bass and treble gain in dB (2.6, 2.8) and frequency in Hz
// (2.7, 2.9).
int zeq_get_preset_bass_gain(zeq_device *device, float *gain_dB, unsigned p);
int zeq_set_preset_bass_gain(zeq_device *device, float gain_dB, unsigned p);
int zeq_get_preset_bass_freq(zeq_device *device, float *freq_Hz, unsigned p);
int zeq_set_preset_bass_freq(zeq_device *device, float freq_Hz, unsigned p);
int zeq_get_preset_treble_gain(zeq_device *device, float *gain_dB, unsigned p);
int zeq_set_preset_treble_gain(zeq_device *device, float gain_dB, unsigned p);
int zeq_get_preset_treble_freq(zeq_device *device, float *freq_Hz, unsigned p);
int zeq_set_preset_treble_freq(zeq_device *device, float freq_Hz, unsigned p);

// Processing switches (2.10), one byte (zeq_encoding.h).
int zeq_get_preset_flags(zeq_device *device, zeq_preset_switches *switches, unsigned p);
int zeq_set_preset_flags(zeq_device *device, const zeq_preset_switches *switches, unsigned p);

// Name (2.11): up to 12 characters, sent NUL-padded to 13 bytes. `name`
// takes ZEQ_NAME_SIZE bytes. The setter refuses a longer name with 4 and a
// character outside the device character set with
// "Error: invalid preset name (%d) '%s'." and 1.
int zeq_get_preset_name(zeq_device *device, char *name, unsigned p);
int zeq_set_preset_name(zeq_device *device, const char *name, unsigned p);

// Broadcast flag (2.12); always asked, read as 0 below firmware 9.02.
int zeq_get_preset_broadcast(zeq_device *device, int32_t *on, unsigned p);
int zeq_set_preset_broadcast(zeq_device *device, int32_t on, unsigned p);

// Orientation mode 0..4 (2.16), firmware 8.04 on (older: reads 0 unasked;
// the setter warns "orientation (not sent)"). Up to 9.00 a value above 4
// reads as 0; from 9.01 a mode of 5 or more is sent as 0. Otherwise a mode
// outside the byte gives 4.
int zeq_get_preset_mode(zeq_device *device, int32_t *mode, unsigned p);
int zeq_set_preset_mode(zeq_device *device, int32_t mode, unsigned p);

// Clarity level (2.17), firmware 8.05 on (older reads 0 silently), and
// dynamic range level (2.18), firmware 8.07 on (older reads 1 silently).
int zeq_get_preset_clarity(zeq_device *device, float *level, unsigned p);
int zeq_set_preset_clarity(zeq_device *device, float level, unsigned p);
int zeq_get_preset_dynamic_range(zeq_device *device, float *level, unsigned p);
int zeq_set_preset_dynamic_range(zeq_device *device, float level, unsigned p);

// Preset gain dB (2.21), firmware 9.02 on; low cut Hz (2.22) and centre gain
// dB (2.23), firmware 10.00 on. Older firmware reads 0 with a
// "(set to default)" warning and is not written to ("(not sent)").
int zeq_get_preset_gain(zeq_device *device, float *gain_dB, unsigned p);
int zeq_set_preset_gain(zeq_device *device, float gain_dB, unsigned p);
int zeq_get_preset_lowcut(zeq_device *device, float *freq_Hz, unsigned p);
int zeq_set_preset_lowcut(zeq_device *device, float freq_Hz, unsigned p);
int zeq_get_preset_center_gain(zeq_device *device, float *gain_dB, unsigned p);
int zeq_set_preset_center_gain(zeq_device *device, float gain_dB, unsigned p);

// Front width 0..1 (2.24), firmware 10.01 on. On 10.00 the getter reads the
// wide-stereo flag instead and gives -1 when it is set, else 0; older
// firmware reads 0 unasked. The setter warns "width (not sent)" below 10.01.
int zeq_get_preset_width(zeq_device *device, float *width, unsigned p);
int zeq_set_preset_width(zeq_device *device, float width, unsigned p);

// Clarity tuning (2.19, no preset index), firmware 9.00 on: the on/off flag
// and per band 0..3 the early-reflection time (ms), reverb gain (dB) and
// reverb time (ms). Older firmware: a warning naming the value; getters
// deliver 0, 20 ms, -3 dB and 600 ms.
int zeq_get_clarity_tuning(zeq_device *device, int32_t *on);
int zeq_set_clarity_tuning(zeq_device *device, int32_t on);
int zeq_get_clarity_er(zeq_device *device, float *ms, unsigned band);
int zeq_set_clarity_er(zeq_device *device, float ms, unsigned band);
int zeq_get_clarity_r_gain(zeq_device *device, float *gain_dB, unsigned band);
int zeq_set_clarity_r_gain(zeq_device *device, float gain_dB, unsigned band);
int zeq_get_clarity_rt60(zeq_device *device, float *ms, unsigned band);
int zeq_set_clarity_rt60(zeq_device *device, float ms, unsigned band);

// What the setters of one preset in zeq_send_presets would refuse, checked
// without sending: 4 for a value that cannot travel (values the firmware
// does not know are not checked, they are not sent); for a name with a
// character outside the device set, the setter's message and 1; else 0.
int zeq_check_preset(const zeq_device *device, const zeq_preset *preset, unsigned p);

// Calibration mode (2.20): flag 1 sends 1, anything else 0. The link's code.
int zeq_set_calibration_mode(zeq_device *device, int flag);

// Apply presets (2.14, no data): the device takes over the preset values
// written before.
int zeq_apply_presets(zeq_device *device);

// Reads the active input (1.1) and its preset (3.6) and applies the presets
// only when that preset is p. 0 when not active or applied; 1 when a read
// failed or the input index is 16 or more.
int zeq_apply_preset_if_active(zeq_device *device, unsigned p);

// ---- Group 3: inputs (index i 0..15) ----

// Name (3.0): 14 characters up to firmware 8.03, 13 up to 8.99, 12 from
// 9.00. The setter cuts the caller's name in place to that length, then
// sends it NUL-padded; a character outside the device character set prints
// "Warning:    invalid input name: '%s'." and gives 1 (nothing cut or sent).
// `name` takes ZEQ_NAME_SIZE bytes.
int zeq_get_input_name(zeq_device *device, char *name, unsigned i);
int zeq_set_input_name(zeq_device *device, char *name, unsigned i);

// Delay in whole ms (3.1). Negative: "Error: negative delay (%.1f ms) on
// virtual input (%d)." and 4; above 255 ms: 4.
int zeq_get_input_delay(zeq_device *device, float *delay_ms, unsigned i);
int zeq_set_input_delay(zeq_device *device, float delay_ms, unsigned i);

// Gain dB (3.2); below firmware 8.07 a gain above 10 dB is sent as 10 dB.
int zeq_get_input_gain(zeq_device *device, float *gain_dB, unsigned i);
int zeq_set_input_gain(zeq_device *device, float gain_dB, unsigned i);

// Hidden flag (3.3).
int zeq_get_input_hide(zeq_device *device, int32_t *hide, unsigned i);
int zeq_set_input_hide(zeq_device *device, int32_t hide, unsigned i);

// HDMI output shown 0..4 (3.4); reading 5 or more prints
// "Error: invalid default hdmi (%d -> %d)." and gives 1. Written unchecked.
int zeq_get_input_hdmi_show(zeq_device *device, int32_t *hdmi, unsigned i);
int zeq_set_input_hdmi_show(zeq_device *device, int32_t hdmi, unsigned i);

// Physical input 0..23 (3.5); 24 or more, read or written:
// "Error: invalid input map (%d -> %d)." and 1.
int zeq_get_input_physical(zeq_device *device, int32_t *physical, unsigned i);
int zeq_set_input_physical(zeq_device *device, int32_t physical, unsigned i);

// Preset 0..4 (3.6); 5 or more: "Error: invalid preset index (%d -> %d)."
// and 1 when read, 4 when written.
int zeq_get_input_preset(zeq_device *device, int32_t *preset, unsigned i);
int zeq_set_input_preset(zeq_device *device, int32_t preset, unsigned i);

// What the setters of one input in zeq_send_input would refuse, checked
// without sending: the setter's message and code for the name, the delay,
// the physical input and the preset, 4 for a gain that cannot travel; else
// 0. The name is not cut.
int zeq_check_input(const zeq_device *device, const zeq_input *input, unsigned i);

// ---- Group 4: outputs (index ch 0..15) ----

// Gain dB (4.0): below firmware 8.04 first limited to -10..10 dB with
// "Warning: Outdated ZEQ firmware does not support gain beyond [-10, 10] dB
// (gain limited)."; then outside -12.1..12 dB "Error: invalid gain (%.2f)
// for output %d." and 4.
int zeq_check_output_gain(const zeq_device *device, float gain_dB, unsigned ch); // the refusal alone: 0 or 4
int zeq_get_output_gain(zeq_device *device, float *gain_dB, unsigned ch);
int zeq_set_output_gain(zeq_device *device, float gain_dB, unsigned ch);

// Delay ms (4.1, 0.01 ms steps): outside -50..50 ms "Error: invalid delay
// (%.2f) for output %d." and 4.
int zeq_check_output_delay(float delay_ms, unsigned ch); // the refusal alone: 0 or 4
int zeq_get_output_delay(zeq_device *device, float *delay_ms, unsigned ch);
int zeq_set_output_delay(zeq_device *device, float delay_ms, unsigned ch);

// Polarity flag (4.5).
int zeq_get_polarity(zeq_device *device, int32_t *inverted, unsigned ch);
int zeq_set_polarity(zeq_device *device, int32_t inverted, unsigned ch);

// Limiter 0 OFF, 1 SUB ONLY, 2 ALL (4.2, one byte as given).
int zeq_get_limiter(zeq_device *device, int32_t *mode);
int zeq_set_limiter(zeq_device *device, int mode);

// Subsonic filter Hz (4.6); a value below 20 reads as 0 (OFF).
int zeq_get_subsonic(zeq_device *device, float *freq_Hz);
int zeq_set_subsonic(zeq_device *device, float freq_Hz);

// Gain, delay, polarity and loudspeaker size of one output, stopping at the
// first non-zero result.
int zeq_set_output(zeq_device *device, float gain_dB, float delay_ms, int polarity, int spk_size, unsigned ch);

// ---- Group 5: bass management ----

// Loudspeaker size 0 LARGE, 1 SMALL 1, 2 SMALL 2 (5.0). Reading 3 or more:
// "Error: invalid loudspeaker size (%hhu) for speaker %u." and 1. The SUB
// output (15) is always LARGE: a non-zero size read gives "Warning:    SUB
// output not set to LARGE, overwriting (%hhu)." and 0; written, "Warning:
// SUB output must be LARGE, overwriting (%d)." and 0 is sent.
int zeq_get_spk_size(zeq_device *device, int32_t *size, unsigned ch);
int zeq_set_spk_size(zeq_device *device, int32_t size, unsigned ch);

// Crossover order code (5.1, index x 0..1): order and the four flags of the
// record; the getter leaves the cutoff alone. A code above 80 read back:
// "Error: invalid xover order (%d: %hhu)." and 1.
int zeq_get_xover_order(zeq_device *device, zeq_xover *xover, unsigned x);
int zeq_set_xover_order(zeq_device *device, const zeq_xover *xover, unsigned x);

// Crossover cutoff in whole Hz (5.2, index x).
int zeq_get_xover_freq(zeq_device *device, float *cutoff_Hz, unsigned x);
int zeq_set_xover_freq(zeq_device *device, float cutoff_Hz, unsigned x);

// Order code, then cutoff. Order 0 (OFF) travels as code 0.
int zeq_set_xover(zeq_device *device, const zeq_xover *xover, unsigned x);

// Sub overhead dB (5.4); below firmware 9.00 a value below -10 dB is sent as
// -10 dB.
int zeq_get_sub_overhead(zeq_device *device, float *gain_dB);
int zeq_set_sub_overhead(zeq_device *device, float gain_dB);

// LFE gain dB (5.5); a value below -10 dB reads as -96 (OFF), which is sent
// as gain code 0.
int zeq_get_lfe_gain(zeq_device *device, float *gain_dB);
int zeq_set_lfe_gain(zeq_device *device, float gain_dB);

// Bass trim dB (5.6).
int zeq_get_bass_trim(zeq_device *device, float *gain_dB);
int zeq_set_bass_trim(zeq_device *device, float gain_dB);

// ---- Group 6: equalisers ----

// One cell (6.0) of output ch 0..15, cell 0..5: frequency, Q, gain, type.
// Reading a type above 32: "Error: invalid EQ type (%d) at chan %d, cell
// %d." and 1. Writing: below firmware 9.00 a type of 30 or more prints
// "Warning: new eq type not sent to ZEQ!" and gives 0 unsent; then a type
// outside 0..32, frequency outside 20..20000 Hz, Q outside 0.2..20 or gain
// outside -18..6 dB gives 4.
// zeq_check_eq: what zeq_set_eq would give without sending (0 when it would
// send or skip the cell, else 4).
int zeq_check_eq(const zeq_device *device, const zeq_eq_cell *cell, unsigned ch, unsigned cell_index);
int zeq_get_eq(zeq_device *device, zeq_eq_cell *cell, unsigned ch, unsigned cell_index);
int zeq_set_eq(zeq_device *device, const zeq_eq_cell *cell, unsigned ch, unsigned cell_index);

// Cells in use per channel (6.2), read only; 0..255 as the device says.
int zeq_get_eq_count(zeq_device *device, int *count);

// Gain while the equalisers are on, dB (6.3), firmware 8.04 on; the setter
// warns "eq on gain (not sent)" below, the getter reads 0 unasked.
int zeq_get_eq_on_gain(zeq_device *device, float *gain_dB);
int zeq_set_eq_on_gain(zeq_device *device, float gain_dB);

// ---- Group 7: loudspeaker configuration ----

// Format 0..83 and its flags (7.0); another format gives 4. Written with the
// connector maps by zeq_set_speaker_config (zeq_exchange.h).
int zeq_get_speaker_fmt(zeq_device *device, int32_t *fmt, int32_t *sub, int32_t *multi_room);
int zeq_set_speaker_fmt(zeq_device *device, int32_t fmt, int32_t sub, int32_t multi_room);

// Outputs whose connector maps the device keeps, in the order of fl_map ..
// sub_map: FL, FR, FC, RL, RR, SUB.
enum { ZEQ_NUM_CONNECTOR_MAPS = 6 };
extern const unsigned zeq_connector_map_outputs[ZEQ_NUM_CONNECTOR_MAPS];

// Connector mask of output 0..4 (FL, FR, FC, RL, RR) or 15 (SUB) (7.2);
// another output gives 4. The reply must echo the output asked, else 1.
int zeq_get_connector_map(zeq_device *device, int32_t *map, unsigned output);
int zeq_set_connector_map(zeq_device *device, int32_t map, unsigned output);
