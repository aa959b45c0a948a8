// Wire encodings of device values: scale, round, and refuse what does not fit.
#include "device/zeq_encoding.h"

#include <math.h>

#include "device/zeq_status.h"

namespace {

// Turns the records' float values and flags into the small integers sent to the device, and back.
// Most numeric encoders are a scale, an offset and a width handed to one shared helper that rounds
// and range-checks; values limited to 0..1 pass a stricter check first. On refusal the output
// argument is not written, so callers must test the result before using it. The decoders check
// nothing and simply invert the scale, which means a round trip returns the nearest wire step, not
// the original value.
enum { U8_MAX = 255, I16_MIN = -32768, I16_MAX = 32767, U16_MAX = 65535 };

// lround(x * scale + offset) into lo..hi; the arithmetic is single precision
// like the records' values.
int scaled(float x, float scale, float offset, long lo, long hi, int *out)
{
    float v = x * scale + offset;
    // Keeps lroundf away from values too large for a long. The margin of 1 admits what may still
    // round into range: for a byte 255.4 passes and becomes 255, while 255.5 passes here but
    // rounds to 256 and is refused below.
    if (!(v > (float)lo - 1.0f && v < (float)hi + 1.0f)) // NaN fails too
        return ZEQ_ERR_ARGUMENT;
    long r = lroundf(v);
    if (r < lo || r > hi)
        return ZEQ_ERR_ARGUMENT;
    *out = (int)r;
    return 0;
}

// For the fractions 0..1 that travel as bytes.
int fraction(float x, float scale, int *out)
{
    // Tests the value before rounding: a level of 1.001 is refused although 26.026 would round to
    // a valid 26.
    if (!(x >= 0.0f && x <= 1.0f))
        return ZEQ_ERR_ARGUMENT;
    return scaled(x, scale, 0.0f, 0, U8_MAX, out);
}

// Reduces any non-zero value to its single bit, so a flag holding 5 cannot spill into its
// neighbours.
int set_if(int32_t v, int bit)
{
    return v != 0 ? bit : 0;
}

} // namespace

// ---- Byte order ----

void zeq_put_16(uint8_t *out, int value)
{
    // Negative values go out in two's complement: -2 becomes FE FF.
    out[0] = (uint8_t)(value & 0xFF);
    out[1] = (uint8_t)((value >> 8) & 0xFF);
}

int zeq_get_i16(const uint8_t *in)
{
    // The narrowing to 16 bits restores the sign: FE FF is 65534 unsigned and -2 here.
    return (int16_t)(uint16_t)(in[0] | (in[1] << 8));
}

int zeq_get_u16(const uint8_t *in)
{
    return in[0] | (in[1] << 8);
}

// ---- Numbers ----

int zeq_encode_gain(float dB, int *code)
{
    // -6 dB gives -120 + 1920 = 1800.
    return scaled(dB, 20.0f, (float)ZEQ_GAIN_CODE_0DB, I16_MIN, I16_MAX, code);
}

float zeq_decode_gain(int code)
{
    return (float)(code - ZEQ_GAIN_CODE_0DB) * 0.05f;
}

int zeq_encode_level(float x, int *byte)
{
    return fraction(x, 26.0f, byte);
}

float zeq_decode_level(int byte)
{
    return (float)byte / 26.0f;
}

int zeq_encode_freq(float Hz, int *value)
{
    return scaled(Hz, 1.0f, 0.0f, I16_MIN, I16_MAX, value);
}

int zeq_encode_output_delay(float ms, int *value)
{
    return scaled(ms, 100.0f, 0.0f, I16_MIN, I16_MAX, value);
}

float zeq_decode_output_delay(int value)
{
    return (float)value * 0.01f;
}

int zeq_encode_q(float Q, int *value)
{
    return scaled(Q, 100.0f, 0.0f, 0, U16_MAX, value);
}

float zeq_decode_q(int value)
{
    return (float)value * 0.01f;
}

int zeq_encode_input_delay(float ms, int *byte)
{
    return scaled(ms, 1.0f, 0.0f, 0, U8_MAX, byte);
}

int zeq_encode_brightness(float x, int *byte)
{
    return fraction(x, 100.0f, byte);
}

float zeq_decode_brightness(int byte)
{
    return (float)byte * 0.01f;
}

int zeq_encode_standby_led(float x, int *value)
{
    return scaled(x, 200.0f, 0.0f, I16_MIN, I16_MAX, value);
}

float zeq_decode_standby_led(int value)
{
    return (float)value * 0.005f;
}

int zeq_encode_balance(float x, int *byte)
{
    // Does not use the shared helper because rounding must come before the offset: -0.5 rounds to
    // -1 and gives 99, whereas 99.5 would round to 100. The bounds only keep lroundf in range;
    // -100.6 passes them, gives -1 and is refused below.
    if (!(x > -101.0f && x < 156.0f))
        return ZEQ_ERR_ARGUMENT;
    long r = lroundf(x) + 100;
    if (r < 0 || r > U8_MAX)
        return ZEQ_ERR_ARGUMENT;
    *byte = (int)r;
    return 0;
}

float zeq_decode_balance(int byte)
{
    return (float)(byte - 100);
}

int zeq_encode_clarity_er(float ms, int *byte)
{
    // 12 ms gives 2.4, sent as 2 and read back as 10 ms.
    return scaled(ms, 0.2f, 0.0f, 0, U8_MAX, byte);
}

float zeq_decode_clarity_er(int byte)
{
    return (float)byte * 5.0f;
}

int zeq_encode_clarity_r_gain(float dB, int *byte)
{
    // The negative scale makes cuts positive: -3.5 dB is sent as 35, while a boost of 1 dB gives
    // -10 and is refused.
    return scaled(dB, -10.0f, 0.0f, 0, U8_MAX, byte);
}

float zeq_decode_clarity_r_gain(int byte)
{
    return (float)byte * -0.1f;
}

int zeq_encode_clarity_rt60(float ms, int *byte)
{
    return scaled(ms, 0.02f, 0.0f, 0, U8_MAX, byte);
}

float zeq_decode_clarity_rt60(int byte)
{
    return (float)byte * 50.0f;
}

// ---- Bit fields ----

int zeq_encode_xover_order(const zeq_xover *xover, int *code)
{
    if (xover->order < 0 || xover->order > 5)
        return ZEQ_ERR_ARGUMENT;
    // With the crossover off the flags are dropped, so they do not survive a round trip.
    if (xover->order == 0) {
        *code = 0;
        return 0;
    }
    // Order 3 with f_overlap and hp_off has flags 2 + 8 = 10 and code 3 + 50 = 53. Order 5 with
    // all four flags gives 5 + 75 = 80, the highest code.
    int flags = set_if(xover->lp_inv, 1) | set_if(xover->f_overlap, 2) | set_if(xover->lp_off, 4) |
                set_if(xover->hp_off, 8);
    *code = xover->order + 5 * flags;
    return 0;
}

void zeq_decode_xover_order(int code, zeq_xover *xover)
{
    if (code <= 0) {
        xover->order = 0;
        xover->lp_inv = xover->f_overlap = xover->lp_off = 0;
        return;
    }
    // Orders run from 1 to 5, hence the shift by one: 53 gives 52 / 5 = 10 for the flags and 52 %
    // 5 + 1 = 3 for the order. Without it code 5 would read as order 0 with lp_inv set.
    int flags = (code - 1) / 5;
    xover->order = (code - 1) % 5 + 1;
    xover->lp_inv = flags & 1;
    xover->f_overlap = (flags >> 1) & 1;
    xover->lp_off = (flags >> 2) & 1;
    xover->hp_off = (flags >> 3) & 1;
}

int zeq_encode_preset_switches(const zeq_preset_switches *s)
{
    // Bits 5 and 6 are left 0 here and ignored when decoding. Bass management, equalisers and hide
    // together give 0x83.
    return set_if(s->bmgt, 0x01) | set_if(s->eq, 0x02) | set_if(s->trim, 0x04) |
           set_if(s->immersive_audio, 0x08) | set_if(s->tone_control, 0x10) | set_if(s->hide, 0x80);
}

void zeq_decode_preset_switches(int byte, zeq_preset_switches *s)
{
    s->bmgt = byte & 1;
    s->eq = (byte >> 1) & 1;
    s->trim = (byte >> 2) & 1;
    s->immersive_audio = (byte >> 3) & 1;
    s->tone_control = (byte >> 4) & 1;
    s->hide = (byte >> 7) & 1;
}

zeq_preset_switches zeq_preset_switches_of(const zeq_preset *p)
{
    // Positional, so the values must follow the field order of zeq_preset_switches; as all fields
    // share one type, a swap would compile unnoticed.
    zeq_preset_switches s = {p->bmgt, p->eq, p->trim, p->immersive_audio, p->tone_control, p->hide};
    return s;
}

int zeq_encode_speaker_flags(int32_t sub, int32_t multi_room)
{
    return set_if(sub, 1) | set_if(multi_room, 2);
}
