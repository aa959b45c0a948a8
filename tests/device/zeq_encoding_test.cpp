// Wire encodings: known answers, round trips of the bit fields, and the
// refusal of values that would wrap on the wire.
#include <gtest/gtest.h>

#include <cmath>

#include "device/zeq_encoding.h"
#include "device/zeq_status.h"

namespace {

// Lies outside the signed 16-bit range and the byte range, so it cannot be mistaken for a real
// wire value in the table.
const int REFUSED = -100000;

struct Known {
    const char *what;
    int (*encode)(float, int *);
    float value;
    int wire; // expected wire integer, or REFUSED
};

// Each row follows from the encoding's formula by hand: lround(x * scale + offset).
const Known known[] = {
    {"0 dB", zeq_encode_gain, 0.0f, 1920},
    {"-6 dB", zeq_encode_gain, -6.0f, 1800},
    {"+12 dB", zeq_encode_gain, 12.0f, 2160},
    {"+0.025 dB rounds half away", zeq_encode_gain, 0.025f, 1921},
    {"-12.1 dB", zeq_encode_gain, -12.1f, 1678},
    {"-96 dB (OFF)", zeq_encode_gain, -96.0f, 0},
    {"gain beyond int16", zeq_encode_gain, 1700.0f, REFUSED},
    {"level 1.0", zeq_encode_level, 1.0f, 26},
    {"level 0.5", zeq_encode_level, 0.5f, 13},
    {"level 23/26", zeq_encode_level, 23 * 0.03846154f, 23},
    {"level above 1", zeq_encode_level, 1.01f, REFUSED},
    {"level below 0", zeq_encode_level, -0.01f, REFUSED},
    {"level NaN", zeq_encode_level, NAN, REFUSED},
    {"output delay 1.234 ms", zeq_encode_output_delay, 1.234f, 123},
    {"output delay -50 ms", zeq_encode_output_delay, -50.0f, -5000},
    {"Q 1.41", zeq_encode_q, 1.41f, 141},
    {"Q negative", zeq_encode_q, -1.0f, REFUSED},
    {"frequency 99.5 Hz", zeq_encode_freq, 99.5f, 100},
    {"frequency beyond int16", zeq_encode_freq, 40000.0f, REFUSED},
    {"input delay 12.4 ms", zeq_encode_input_delay, 12.4f, 12},
    {"input delay 255 ms", zeq_encode_input_delay, 255.0f, 255},
    {"input delay 256 ms wraps", zeq_encode_input_delay, 256.0f, REFUSED},
    {"brightness 0.5", zeq_encode_brightness, 0.5f, 50},
    {"brightness 1.1", zeq_encode_brightness, 1.1f, REFUSED},
    {"standby LED 0.5", zeq_encode_standby_led, 0.5f, 100},
    {"standby LED 0.025", zeq_encode_standby_led, 0.025f, 5},
    {"balance -10", zeq_encode_balance, -10.0f, 90},
    {"balance -0.5 rounds before the offset", zeq_encode_balance, -0.5f, 99},
    {"balance -101 wraps", zeq_encode_balance, -101.0f, REFUSED},
    {"balance 156 wraps", zeq_encode_balance, 156.0f, REFUSED},
    {"clarity er 20 ms", zeq_encode_clarity_er, 20.0f, 4},
    {"clarity er 12.5 ms", zeq_encode_clarity_er, 12.5f, 3},
    {"clarity reverb gain -3 dB", zeq_encode_clarity_r_gain, -3.0f, 30},
    {"clarity reverb gain -25.5 dB", zeq_encode_clarity_r_gain, -25.5f, 255},
    {"clarity reverb gain +1 dB wraps", zeq_encode_clarity_r_gain, 1.0f, REFUSED},
    {"clarity reverb time 800 ms", zeq_encode_clarity_rt60, 800.0f, 16},
    {"clarity reverb time 13000 ms wraps", zeq_encode_clarity_rt60, 13000.0f, REFUSED},
};

} // namespace

TEST(Encoding, KnownAnswers)
{
    // Two rows traced: -6 dB gives -6 * 20 + 1920 = 1800. Balance -0.5 is rounded first, to -1,
    // and then offset by 100, which gives 99; rounding 99.5 after the offset would give 100.
    for (const Known &k : known) {
        // No row expects this value, so an encoder that returns 0 without storing a result is
        // caught. For refused values the content of wire is not checked.
        int wire = -12345;
        int rc = k.encode(k.value, &wire);
        if (k.wire == REFUSED) {
            EXPECT_EQ(rc, ZEQ_ERR_ARGUMENT) << k.what;
        } else {
            EXPECT_EQ(rc, 0) << k.what;
            EXPECT_EQ(wire, k.wire) << k.what;
        }
    }
}

TEST(Encoding, DecodersGiveTheRecordUnits)
{
    // The inverse of the encoding: (1800 - 1920) / 20 = -6 dB, and wire 0 gives the -96 dB that
    // means OFF. Rounding done by the encoder is not undone, so only values on a wire step come
    // back unchanged.
    EXPECT_FLOAT_EQ(zeq_decode_gain(1800), -6.0f);
    EXPECT_FLOAT_EQ(zeq_decode_gain(0), -96.0f);
    EXPECT_FLOAT_EQ(zeq_decode_level(13), 0.5f);
    EXPECT_FLOAT_EQ(zeq_decode_output_delay(-5000), -50.0f);
    EXPECT_FLOAT_EQ(zeq_decode_q(141), 1.41f);
    EXPECT_FLOAT_EQ(zeq_decode_brightness(50), 0.5f);
    EXPECT_FLOAT_EQ(zeq_decode_standby_led(5), 0.025f);
    EXPECT_FLOAT_EQ(zeq_decode_balance(90), -10.0f);
    EXPECT_FLOAT_EQ(zeq_decode_clarity_er(4), 20.0f);
    EXPECT_FLOAT_EQ(zeq_decode_clarity_r_gain(30), -3.0f);
    EXPECT_FLOAT_EQ(zeq_decode_clarity_rt60(16), 800.0f);
}

TEST(Encoding, SixteenBitsLowByteFirst)
{
    uint8_t b[2];
    // -5000 is 0xEC78 in two's complement, so 0x78 goes first. The same two bytes read as unsigned
    // give 60536, which is why signed and unsigned fields need their own getters.
    zeq_put_16(b, -5000);
    EXPECT_EQ(b[0], 0x78);
    EXPECT_EQ(b[1], 0xEC);
    EXPECT_EQ(zeq_get_i16(b), -5000);
    EXPECT_EQ(zeq_get_u16(b), 0xEC78);
}

TEST(Encoding, CrossoverOrderCode)
{
    // ORDER 2 (1) with lp_inv and hp_off: 1 + 5 * (1 + 8) = 46.
    zeq_xover x = {1, 80.0f, 1, 0, 0, 1};
    int code = 0;
    ASSERT_EQ(zeq_encode_xover_order(&x, &code), 0);
    EXPECT_EQ(code, 46);

    // Order and all four flags start out different from the expected result, so a field the
    // decoder fails to write shows up. The cutoff is not part of the code and must keep its 123
    // Hz.
    zeq_xover back = {0, 123.0f, 0, 1, 1, 0};
    zeq_decode_xover_order(46, &back);
    EXPECT_EQ(back.order, 1);
    EXPECT_EQ(back.lp_inv, 1);
    EXPECT_EQ(back.f_overlap, 0);
    EXPECT_EQ(back.lp_off, 0);
    EXPECT_EQ(back.hp_off, 1);
    EXPECT_EQ(back.cutoff_Hz, 123.0f);

    // Every order and flag combination travels and comes back; the largest is 80.
    for (int order = 1; order <= 5; order++) {
        for (int flags = 0; flags < 16; flags++) {
            zeq_xover in = {order, 80.0f, flags & 1, (flags >> 1) & 1, (flags >> 2) & 1, (flags >> 3) & 1};
            ASSERT_EQ(zeq_encode_xover_order(&in, &code), 0);
            // Orders start at 1, which leaves code 0 free for OFF. Order 5 with all flags gives 5
            // + 5 * 15 = 80. To take a code apart, subtract 1 first: 46 - 1 = 45 is 9 * 5 with
            // remainder 0, hence flags 9 and order 1.
            EXPECT_LE(code, ZEQ_XOVER_CODE_MAX);
            zeq_xover out = {};
            zeq_decode_xover_order(code, &out);
            EXPECT_EQ(out.order, order);
            EXPECT_EQ(out.lp_inv + 2 * out.f_overlap + 4 * out.lp_off + 8 * out.hp_off, flags);
        }
    }

    // OFF is code 0 both ways; hp_off is left as it was.
    zeq_xover off = {0, 80.0f, 1, 1, 1, 1};
    // An OFF crossover drops its flags on the wire, although all four are set here. After decoding
    // code 0, hp_off therefore tells nothing about the device.
    ASSERT_EQ(zeq_encode_xover_order(&off, &code), 0);
    EXPECT_EQ(code, 0);
    zeq_decode_xover_order(0, &off);
    EXPECT_EQ(off.order, 0);
    EXPECT_EQ(off.lp_inv + off.f_overlap + off.lp_off, 0);
    EXPECT_EQ(off.hp_off, 1);

    // Order 6 without flags would give code 6, the same as order 1 with lp_inv (1 + 5 * 1), so it
    // has to be refused instead of being sent as another crossover.
    zeq_xover bad = {6, 80.0f, 0, 0, 0, 0};
    EXPECT_EQ(zeq_encode_xover_order(&bad, &code), ZEQ_ERR_ARGUMENT);
}

TEST(Encoding, PresetSwitchesAndSpeakerFlags)
{
    // Any nonzero switch counts as set: hide is 5 here and still yields just its own bit, 0x80,
    // without spilling into the neighbouring bits.
    zeq_preset_switches s = {1, 0, 1, 0, 1, 5};
    EXPECT_EQ(zeq_encode_preset_switches(&s), 0x01 | 0x04 | 0x10 | 0x80);
    zeq_preset_switches back = {};
    zeq_decode_preset_switches(0x1F, &back);
    EXPECT_EQ(back.bmgt + back.eq + back.trim + back.immersive_audio + back.tone_control, 5);
    EXPECT_EQ(back.hide, 0);
    EXPECT_EQ(zeq_encode_speaker_flags(1, 0), 1);
    // The second flag is worth 2 whatever its nonzero value, so 7 must not reach the result as it
    // is.
    EXPECT_EQ(zeq_encode_speaker_flags(0, 7), 2);
}
