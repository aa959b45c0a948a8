// Wire encodings of device values.
//
// Every parameter of the device travels as a small integer: a byte, or a
// 16-bit value low byte first. The encoders round with lround (half away
// from zero) on the float value and refuse, with ZEQ_ERR_ARGUMENT, a value
// whose wire integer would not fit its width (NaN included), so nothing ever
// wraps around on the wire. The decoders turn what a device sent back into
// the record's unit.
#pragma once

#include <stdint.h>

#include "device/zeq_settings.h"

enum {
    ZEQ_GAIN_CODE_0DB = 1920,   // gain code of 0 dB; one step is 0.05 dB
    ZEQ_XOVER_CODE_MAX = 80     // highest crossover order code
};

// The six processing switches of a preset, in the order of zeq_preset.
typedef struct zeq_preset_switches {
    int32_t bmgt;            // flag: bass management (bit 0)
    int32_t eq;              // flag: equalisers (bit 1)
    int32_t trim;            // flag: trim (bit 2)
    int32_t immersive_audio; // flag: upmix processing (bit 3)
    int32_t tone_control;    // flag: tone control (bit 4)
    int32_t hide;            // flag: hidden from the device's selection (bit 7)
} zeq_preset_switches;

// ---- Byte order ----

void zeq_put_16(uint8_t *out, int value);  // low byte first
int zeq_get_i16(const uint8_t *in);        // signed, low byte first
int zeq_get_u16(const uint8_t *in);        // unsigned, low byte first

// ---- Numbers (0, or ZEQ_ERR_ARGUMENT when the value cannot be sent) ----

// Gain code: int16 lround(dB * 20 + 1920); back (code - 1920) * 0.05 dB.
int zeq_encode_gain(float dB, int *code);
float zeq_decode_gain(int code);

// Level byte: lround(x * 26) for x in 0..1 (anything else refused); back byte / 26.
int zeq_encode_level(float x, int *byte);
float zeq_decode_level(int byte);

// Frequency: int16 lround(Hz).
int zeq_encode_freq(float Hz, int *value);

// Output delay: int16 lround(ms * 100); back value * 0.01 ms.
int zeq_encode_output_delay(float ms, int *value);
float zeq_decode_output_delay(int value);

// Q: uint16 lround(Q * 100); back value * 0.01.
int zeq_encode_q(float Q, int *value);
float zeq_decode_q(int value);

// Input delay: byte lround(ms).
int zeq_encode_input_delay(float ms, int *byte);

// Brightness: byte lround(x * 100) for x in 0..1; back byte * 0.01.
int zeq_encode_brightness(float x, int *byte);
float zeq_decode_brightness(int byte);

// Standby LED: int16 lround(x * 200); back value * 0.005.
int zeq_encode_standby_led(float x, int *value);
float zeq_decode_standby_led(int value);

// Balance: byte lround(x) + 100; back byte - 100.
int zeq_encode_balance(float x, int *byte);
float zeq_decode_balance(int byte);

// Clarity tables: early reflection byte lround(ms * 0.2) (5 ms steps), back
// byte * 5 ms; reverb gain byte lround(dB * -10) (0..-25.5 dB), back
// byte * -0.1 dB; reverb time byte lround(ms * 0.02) (50 ms steps), back
// byte * 50 ms.
int zeq_encode_clarity_er(float ms, int *byte);
float zeq_decode_clarity_er(int byte);
int zeq_encode_clarity_r_gain(float dB, int *byte);
float zeq_decode_clarity_r_gain(int byte);
int zeq_encode_clarity_rt60(float ms, int *byte);
float zeq_decode_clarity_rt60(int byte);

// ---- Bit fields ----

// Crossover order code: order + 5 * (lp_inv + 2 f_overlap + 4 lp_off +
// 8 hp_off), each flag counting when non-zero; order 0 (OFF) is code 0.
// An order outside 0..5 is refused.
int zeq_encode_xover_order(const zeq_xover *xover, int *code);
// Code 0..80 into order and flags; code 0 gives order 0 and clears lp_inv,
// f_overlap and lp_off, leaving hp_off and the cutoff as they are.
void zeq_decode_xover_order(int code, zeq_xover *xover);

// Preset switches byte: bits 0..4 and 7, each set when its field is non-zero.
int zeq_encode_preset_switches(const zeq_preset_switches *switches);
void zeq_decode_preset_switches(int byte, zeq_preset_switches *switches);
// The switches of a preset record.
zeq_preset_switches zeq_preset_switches_of(const zeq_preset *preset);

// Loudspeaker flags byte: bit 0 sub, bit 1 multi_room (each when non-zero).
int zeq_encode_speaker_flags(int32_t sub, int32_t multi_room);
