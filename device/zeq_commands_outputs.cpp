// Command set, groups 4 (outputs), 5 (bass management), 6 (equalisers) and
// 7 (loudspeaker configuration).
#include <stdio.h>

#include "device/zeq_commands.h"
#include "device/zeq_formats.h"
#include "device/zeq_param.h"
#include "device/zeq_status.h"

namespace {

// Each of these is the first firmware with the feature, as major * 100 + minor: 804 is 8.04, and
// 803 still counts as old.
const int gain_unlimited_from = 804;
const int eq_on_gain_from = 804;
const int new_eq_types_from = 900;
const int sub_overhead_unlimited_from = 900;

// Ranges of the values the outputs refuse.
const float gain_min_dB = -12.1f, gain_max_dB = 12.0f, old_gain_limit_dB = 10.0f;
const float delay_limit_ms = 50.0f;
const float eq_freq_min_Hz = 20.0f, eq_freq_max_Hz = 20000.0f;
const float eq_q_min = 0.2f, eq_q_max = 20.0f;
const float eq_gain_min_dB = -18.0f, eq_gain_max_dB = 6.0f;
const float old_sub_overhead_min_dB = -10.0f;
const float lfe_off_below_dB = -10.0f, lfe_off_dB = -96.0f;
const float subsonic_off_below_Hz = 20.0f;

// SPK_SIZES and EQ_TYPES are the first refused values, MAP_OUTPUT_LAST is the last accepted one,
// and NEW_EQ_TYPES is the first type that older firmware does not get.
enum {
    SPK_SIZES = 3,
    EQ_TYPES = 33,
    NEW_EQ_TYPES = 30,
    EQ_CELL_BYTES = 7,      // frequency, Q, gain code, type
    MAP_OUTPUT_LAST = 4     // FL..RR carry maps, then only SUB
};

const char gain_limited_warning[] =
    "Warning: Outdated ZEQ firmware does not support gain beyond [-10, 10] dB (gain limited).\n";
const char eq_on_gain_unsent[] = "Warning: Outdated ZEQ firmware does not support eq on gain (not sent).\n";

uint16_t cmd(int group, int id) { return zeq_cmd(group, id); }

bool bad_channel(unsigned ch) { return ch >= ZEQ_NUM_CHANNELS; }
bool bad_xover(unsigned x) { return x >= ZEQ_NUM_XOVER; }
// Accepts 0..4 and the SUB output; the outputs between them have no map and are refused.
bool bad_map_output(unsigned o) { return o > MAP_OUTPUT_LAST && o != ZEQ_OUT_SUB; }

// Both ends belong to the range. NaN fails the comparisons and so counts as outside, which makes
// the checks built on this refuse it.
bool within(float v, float lo, float hi) { return v >= lo && v <= hi; }

// Types 30..32 are unknown to firmware before 9.00.
bool eq_type_unknown(const zeq_device *device, const zeq_eq_cell *cell)
{
    // There is no upper bound here, so on old firmware a type of 40 also counts as unknown and is
    // skipped rather than refused. A negative type goes on to the range check.
    return zeq_param_firmware(device) < new_eq_types_from && cell->type >= NEW_EQ_TYPES;
}

int get_channel_flag(zeq_device *device, int group, int id, unsigned ch, int32_t *flag)
{
    if (bad_channel(ch))
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_read_flag(device, cmd(group, id), (int)ch, flag);
}

} // namespace

// Each entry must be an output that bad_map_output accepts, otherwise the connector map calls
// answer 4 for it.
const unsigned zeq_connector_map_outputs[ZEQ_NUM_CONNECTOR_MAPS] = {ZEQ_OUT_FL, ZEQ_OUT_FR, ZEQ_OUT_FC,
                                                                  ZEQ_OUT_RL, ZEQ_OUT_RR, ZEQ_OUT_SUB};

// ---- Group 4 ----

// Below 8.04 the device knows only -10..10 dB: larger gains are limited
// (with a warning) before the range check.
static bool gain_limited(const zeq_device *device, float gain_dB)
{
    // Exactly -10 and 10 dB are not limited, and neither is NaN, which the range check then
    // refuses.
    return zeq_param_firmware(device) < gain_unlimited_from &&
           (gain_dB < -old_gain_limit_dB || gain_dB > old_gain_limit_dB);
}

int zeq_check_output_gain(const zeq_device *device, float gain_dB, unsigned ch)
{
    // A gain the setter would limit passes whatever its size: 30 dB gives 0 on firmware 8.03, but
    // the message and 4 on 8.04. The channel is only printed, not checked.
    if (gain_limited(device, gain_dB) || within(gain_dB, gain_min_dB, gain_max_dB))
        return 0;
    fprintf(stderr, "Error: invalid gain (%.2f) for output %d.\n", gain_dB, (int)ch);
    return ZEQ_ERR_ARGUMENT;
}

int zeq_get_output_gain(zeq_device *device, float *gain_dB, unsigned ch)
{
    if (bad_channel(ch))
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_read_gain(device, cmd(4, 0), (int)ch, gain_dB);
}

int zeq_set_output_gain(zeq_device *device, float gain_dB, unsigned ch)
{
    if (bad_channel(ch))
        return ZEQ_ERR_ARGUMENT;
    // Limiting has to come before the check, because zeq_check_output_gain accepts such a gain as
    // it is and the full value would be sent.
    if (gain_limited(device, gain_dB)) {
        // The condition is fixed at 0 because the need for the warning is already established; the
        // result is ignored and the write goes ahead with the limited gain.
        zeq_param_gate(0, gain_limited_warning);
        // The sign picks the end of the range: 11 dB becomes 10 dB and -30 dB becomes -10 dB.
        gain_dB = gain_dB < 0.0f ? -old_gain_limit_dB : old_gain_limit_dB;
    }
    if (zeq_check_output_gain(device, gain_dB, ch) != 0)
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_write_gain(device, cmd(4, 0), (int)ch, gain_dB);
}

int zeq_check_output_delay(float delay_ms, unsigned ch)
{
    if (within(delay_ms, -delay_limit_ms, delay_limit_ms))
        return 0;
    fprintf(stderr, "Error: invalid delay (%.2f) for output %d.\n", delay_ms, (int)ch);
    return ZEQ_ERR_ARGUMENT;
}

int zeq_get_output_delay(zeq_device *device, float *delay_ms, unsigned ch)
{
    if (bad_channel(ch))
        return ZEQ_ERR_ARGUMENT;
    int v;
    // The value read back is decoded without a range check; the 50 ms limit applies to writing
    // only.
    if (zeq_param_read_i16(device, cmd(4, 1), (int)ch, &v) != 0)
        return ZEQ_ERR_REPLY;
    *delay_ms = zeq_decode_output_delay(v);
    return 0;
}

int zeq_set_output_delay(zeq_device *device, float delay_ms, unsigned ch)
{
    if (bad_channel(ch))
        return ZEQ_ERR_ARGUMENT;
    int v;
    // The range check comes first so that its message is printed; the encoder runs only on an
    // accepted delay, and v is used only when both succeed.
    if (zeq_check_output_delay(delay_ms, ch) != 0 || zeq_encode_output_delay(delay_ms, &v) != 0)
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_write_16(device, cmd(4, 1), (int)ch, v);
}

int zeq_get_polarity(zeq_device *device, int32_t *inverted, unsigned ch)
{
    return get_channel_flag(device, 4, 5, ch, inverted);
}

int zeq_set_polarity(zeq_device *device, int32_t inverted, unsigned ch)
{
    if (bad_channel(ch))
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_write_flag(device, cmd(4, 5), (int)ch, inverted);
}

int zeq_get_limiter(zeq_device *device, int32_t *mode)
{
    int v;
    if (zeq_param_read_u8(device, cmd(4, 2), ZEQ_NO_INDEX, &v) != 0)
        return ZEQ_ERR_REPLY;
    *mode = v;
    return 0;
}

int zeq_set_limiter(zeq_device *device, int mode)
{
    return zeq_param_write_u8(device, cmd(4, 2), ZEQ_NO_INDEX, mode);
}

int zeq_get_subsonic(zeq_device *device, float *freq_Hz)
{
    int v;
    // The value is signed, so a negative number also falls below 20 and reads as 0; 19 reads as 0
    // and 20 as 20.
    if (zeq_param_read_i16(device, cmd(4, 6), ZEQ_NO_INDEX, &v) != 0)
        return ZEQ_ERR_REPLY;
    *freq_Hz = (float)v < subsonic_off_below_Hz ? 0.0f : (float)v;
    return 0;
}

int zeq_set_subsonic(zeq_device *device, float freq_Hz)
{
    return zeq_param_write_freq(device, cmd(4, 6), ZEQ_NO_INDEX, freq_Hz);
}

int zeq_set_output(zeq_device *device, float gain_dB, float delay_ms, int polarity, int spk_size, unsigned ch)
{
    if (bad_channel(ch))
        return ZEQ_ERR_ARGUMENT;
    // Values already sent stay sent when a later step fails: with a delay of 60 ms the gain is
    // written, then the call returns 4 and polarity and size are left out. A limited gain returns
    // the write's result, so it does not stop the sequence by itself.
    int rc = zeq_set_output_gain(device, gain_dB, ch);
    if (rc == 0)
        rc = zeq_set_output_delay(device, delay_ms, ch);
    if (rc == 0)
        rc = zeq_set_polarity(device, polarity, ch);
    if (rc == 0)
        rc = zeq_set_spk_size(device, spk_size, ch);
    return rc;
}

// ---- Group 5 ----

int zeq_get_spk_size(zeq_device *device, int32_t *size, unsigned ch)
{
    if (bad_channel(ch))
        return ZEQ_ERR_ARGUMENT;
    int v;
    if (zeq_param_read_u8(device, cmd(5, 0), (int)ch, &v) != 0)
        return ZEQ_ERR_REPLY;
    // Tested before the SUB rule below, so a size of 3 or more on the SUB output is an error and
    // not just a warning.
    if (v >= SPK_SIZES) {
        fprintf(stderr, "Error: invalid loudspeaker size (%hhu) for speaker %u.\n", (unsigned char)v, ch);
        return ZEQ_ERR_REPLY;
    }
    // Only the value handed to the caller becomes 0; this getter writes nothing to the device.
    if (ch == ZEQ_OUT_SUB && v != 0) {
        fprintf(stderr, "Warning:    SUB output not set to LARGE, overwriting (%hhu).\n", (unsigned char)v);
        v = 0;
    }
    *size = v;
    return 0;
}

int zeq_set_spk_size(zeq_device *device, int32_t size, unsigned ch)
{
    if (bad_channel(ch))
        return ZEQ_ERR_ARGUMENT;
    // The call goes on with size 0, so it returns the result of the write and the warning alone
    // does not show in the code.
    if (ch == ZEQ_OUT_SUB && size != 0) {
        fprintf(stderr, "Warning:    SUB output must be LARGE, overwriting (%d).\n", (int)size);
        size = 0;
    }
    return zeq_param_write_u8(device, cmd(5, 0), (int)ch, size);
}

int zeq_get_xover_order(zeq_device *device, zeq_xover *xover, unsigned x)
{
    if (bad_xover(x))
        return ZEQ_ERR_ARGUMENT;
    int code;
    if (zeq_param_read_u8(device, cmd(5, 1), (int)x, &code) != 0)
        return ZEQ_ERR_REPLY;
    // The code is tested before decoding, so a refused one leaves the caller's record unchanged.
    if (code > ZEQ_XOVER_CODE_MAX) {
        fprintf(stderr, "Error: invalid xover order (%d: %hhu).\n", (int)x, (unsigned char)code);
        return ZEQ_ERR_REPLY;
    }
    zeq_decode_xover_order(code, xover);
    return 0;
}

int zeq_set_xover_order(zeq_device *device, const zeq_xover *xover, unsigned x)
{
    if (bad_xover(x) || !xover)
        return ZEQ_ERR_ARGUMENT;
    int code;
    // An order and flags without a code are refused here, before anything is sent.
    if (zeq_encode_xover_order(xover, &code) != 0) {
        fprintf(stderr, "Error: invalid xover order (%d: %d).\n", (int)x, (int)xover->order);
        return ZEQ_ERR_ARGUMENT;
    }
    return zeq_param_write_u8(device, cmd(5, 1), (int)x, code);
}

int zeq_get_xover_freq(zeq_device *device, float *cutoff_Hz, unsigned x)
{
    if (bad_xover(x))
        return ZEQ_ERR_ARGUMENT;
    int v;
    if (zeq_param_read_i16(device, cmd(5, 2), (int)x, &v) != 0)
        return ZEQ_ERR_REPLY;
    *cutoff_Hz = (float)v;
    return 0;
}

int zeq_set_xover_freq(zeq_device *device, float cutoff_Hz, unsigned x)
{
    if (bad_xover(x))
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_write_freq(device, cmd(5, 2), (int)x, cutoff_Hz);
}

int zeq_set_xover(zeq_device *device, const zeq_xover *xover, unsigned x)
{
    if (bad_xover(x) || !xover)
        return ZEQ_ERR_ARGUMENT;
    int code, v;
    // Both values are test-encoded before the first write, so that a cutoff that cannot be sent
    // does not leave the device with the new order and the old cutoff. The results are dropped, as
    // the two setters encode again.
    if (zeq_encode_xover_order(xover, &code) != 0 || zeq_encode_freq(xover->cutoff_Hz, &v) != 0) {
        fprintf(stderr, "Error: invalid xover order (%d: %d).\n", (int)x, (int)xover->order);
        return ZEQ_ERR_ARGUMENT;
    }
    int rc = zeq_set_xover_order(device, xover, x);
    // A failed order write keeps the cutoff from being sent; if the cutoff write fails, the new
    // order has already gone out.
    return rc != 0 ? rc : zeq_set_xover_freq(device, xover->cutoff_Hz, x);
}

int zeq_get_sub_overhead(zeq_device *device, float *gain_dB)
{
    return zeq_param_read_gain(device, cmd(5, 4), ZEQ_NO_INDEX, gain_dB);
}

int zeq_set_sub_overhead(zeq_device *device, float gain_dB)
{
    // The raise is silent, unlike the output gain limit: on firmware 8.07 a value of -15 dB is
    // sent as -10 dB, on 9.00 it stays -15 dB.
    if (zeq_param_firmware(device) < sub_overhead_unlimited_from && gain_dB < old_sub_overhead_min_dB)
        gain_dB = old_sub_overhead_min_dB;
    return zeq_param_write_gain(device, cmd(5, 4), ZEQ_NO_INDEX, gain_dB);
}

int zeq_get_lfe_gain(zeq_device *device, float *gain_dB)
{
    if (zeq_param_read_gain(device, cmd(5, 5), ZEQ_NO_INDEX, gain_dB) != 0)
        return ZEQ_ERR_REPLY;
    // Exactly -10 dB is kept, while -10.5 dB becomes -96, so callers can compare with one fixed
    // OFF value.
    if (*gain_dB < lfe_off_below_dB)
        *gain_dB = lfe_off_dB;
    return 0;
}

int zeq_set_lfe_gain(zeq_device *device, float gain_dB)
{
    // The OFF value -96 has no special case here; it passes through the ordinary gain encoding.
    return zeq_param_write_gain(device, cmd(5, 5), ZEQ_NO_INDEX, gain_dB);
}

int zeq_get_bass_trim(zeq_device *device, float *gain_dB)
{
    return zeq_param_read_gain(device, cmd(5, 6), ZEQ_NO_INDEX, gain_dB);
}

int zeq_set_bass_trim(zeq_device *device, float gain_dB)
{
    return zeq_param_write_gain(device, cmd(5, 6), ZEQ_NO_INDEX, gain_dB);
}

// ---- Group 6 ----

int zeq_check_eq(const zeq_device *device, const zeq_eq_cell *cell, unsigned ch, unsigned cell_index)
{
    if (!cell)
        return ZEQ_ERR_ARGUMENT;
    // Comes before the index and range tests, so a cell the firmware would not get gives 0 even if
    // its other values are out of range. zeq_set_eq decides in the same order.
    if (eq_type_unknown(device, cell))
        return 0;
    if (bad_channel(ch) || cell_index >= ZEQ_NUM_EQ || cell->type < 0 || cell->type >= EQ_TYPES ||
        !within(cell->freq_Hz, eq_freq_min_Hz, eq_freq_max_Hz) || !within(cell->Q, eq_q_min, eq_q_max) ||
        !within(cell->gain_dB, eq_gain_min_dB, eq_gain_max_dB))
        return ZEQ_ERR_ARGUMENT;
    return 0;
}

int zeq_get_eq(zeq_device *device, zeq_eq_cell *cell, unsigned ch, unsigned cell_index)
{
    if (bad_channel(ch) || cell_index >= ZEQ_NUM_EQ)
        return ZEQ_ERR_ARGUMENT;
    // This getter uses device->link directly instead of a zeq_param_ call, so it has to test the
    // device itself.
    if (!device)
        return ZEQ_ERR_REPLY;
    uint8_t v[ZEQ_LINK_BUFFER];
    int n = zeq_link_read_cell(device->link, cmd(6, 0), (int)ch, (int)cell_index, v, (int)sizeof v);
    // Covers failed and short reads together: nine bytes are needed, two in front and seven of
    // cell data, before value[6] may be read.
    if (n < 2 + EQ_CELL_BYTES)
        return ZEQ_ERR_REPLY;
    const uint8_t *value = v + 2;
    int type = value[6];
    // Tested before the first assignment, so the caller's cell is either filled completely or left
    // alone.
    if (type >= EQ_TYPES) {
        fprintf(stderr, "Error: invalid EQ type (%d) at chan %d, cell %d.\n", type, (int)ch, (int)cell_index);
        return ZEQ_ERR_REPLY;
    }
    // The layout matches what zeq_set_eq writes behind its two index bytes: frequency at 0, Q at
    // 2, gain at 4, type at 6. The gain is read as signed, the other two as unsigned.
    cell->freq_Hz = (float)zeq_get_u16(value);
    cell->Q = zeq_decode_q(zeq_get_u16(value + 2));
    cell->gain_dB = zeq_decode_gain(zeq_get_i16(value + 4));
    cell->type = type;
    return 0;
}

int zeq_set_eq(zeq_device *device, const zeq_eq_cell *cell, unsigned ch, unsigned cell_index)
{
    if (!cell)
        return ZEQ_ERR_ARGUMENT;
    // Needed besides zeq_check_eq, which also gives 0 for such a cell: without this return the
    // unknown type would go on to be sent.
    if (eq_type_unknown(device, cell)) {
        fputs("Warning: new eq type not sent to ZEQ!\n", stderr);
        return 0;
    }
    if (zeq_check_eq(device, cell, ch, cell_index) != 0)
        return ZEQ_ERR_ARGUMENT;
    int freq, q, gain;
    // The encoder results are not tested; the ranges checked above stand in for that, so anyone
    // widening them must make sure the encoders still accept the new values.
    zeq_encode_freq(cell->freq_Hz, &freq);
    zeq_encode_q(cell->Q, &q);
    zeq_encode_gain(cell->gain_dB, &gain);
    // Nine bytes: channel, cell, frequency at 2, Q at 4, gain at 6 and type at 8. Both indexes
    // travel inside the data, hence ZEQ_NO_INDEX in the write.
    uint8_t data[2 + EQ_CELL_BYTES] = {(uint8_t)ch, (uint8_t)cell_index};
    zeq_put_16(data + 2, freq);
    zeq_put_16(data + 4, q);
    zeq_put_16(data + 6, gain);
    data[8] = (uint8_t)cell->type;
    return zeq_param_write(device, cmd(6, 0), ZEQ_NO_INDEX, data, (int)sizeof data);
}

int zeq_get_eq_count(zeq_device *device, int *count)
{
    return zeq_param_read_u8(device, cmd(6, 2), ZEQ_NO_INDEX, count);
}

int zeq_get_eq_on_gain(zeq_device *device, float *gain_dB)
{
    if (zeq_param_firmware(device) < eq_on_gain_from) {
        *gain_dB = 0.0f;
        return 0;
    }
    return zeq_param_read_gain(device, cmd(6, 3), ZEQ_NO_INDEX, gain_dB);
}

int zeq_set_eq_on_gain(zeq_device *device, float gain_dB)
{
    // A closed gate returns 0, so a caller cannot tell from the result that the gain was not sent.
    if (!zeq_param_gate(zeq_param_firmware(device) >= eq_on_gain_from, eq_on_gain_unsent))
        return 0;
    return zeq_param_write_gain(device, cmd(6, 3), ZEQ_NO_INDEX, gain_dB);
}

// ---- Group 7 ----

int zeq_get_speaker_fmt(zeq_device *device, int32_t *fmt, int32_t *sub, int32_t *multi_room)
{
    uint8_t v[2];
    // The first byte is the format, the second holds the flags, sub in bit 0 and multi-room in bit
    // 1: a second byte of 2 gives sub 0 and multi-room 1. The format is passed on without a range
    // check.
    if (zeq_param_read(device, cmd(7, 0), ZEQ_NO_INDEX, v, 2) != 0)
        return ZEQ_ERR_REPLY;
    *fmt = v[0];
    *sub = v[1] & 1;
    *multi_room = (v[1] >> 1) & 1;
    return 0;
}

int zeq_set_speaker_fmt(zeq_device *device, int32_t fmt, int32_t sub, int32_t multi_room)
{
    if (fmt < 0 || fmt >= ZEQ_NUM_SPEAKER_FMTS)
        return ZEQ_ERR_ARGUMENT;
    // The format takes the place of the index and the flags are the value byte, the same pair that
    // zeq_get_speaker_fmt takes apart.
    return zeq_param_write_u8(device, cmd(7, 0), fmt, zeq_encode_speaker_flags(sub, multi_room));
}

int zeq_get_connector_map(zeq_device *device, int32_t *map, unsigned output)
{
    if (bad_map_output(output))
        return ZEQ_ERR_ARGUMENT;
    if (!device)
        return ZEQ_ERR_REPLY;
    uint8_t v[ZEQ_LINK_BUFFER];
    int n = zeq_link_read_idx(device->link, cmd(7, 2), (int)output, v, (int)sizeof v);
    // The reply is the output number and a 16-bit mask, three bytes. The length is tested first so
    // that v[0] is looked at only when it was received; a different output number means the mask
    // is not the one asked for.
    if (n < 3 || v[0] != output)
        return ZEQ_ERR_REPLY;
    *map = zeq_get_u16(v + 1);
    return 0;
}

int zeq_set_connector_map(zeq_device *device, int32_t map, unsigned output)
{
    if (bad_map_output(output))
        return ZEQ_ERR_ARGUMENT;
    // Only the low 16 bits are sent: 0x12345 goes out as 0x2345, and -1 as 0xFFFF, all connectors
    // set.
    return zeq_param_write_16(device, cmd(7, 2), (int)output, map & 0xFFFF);
}
