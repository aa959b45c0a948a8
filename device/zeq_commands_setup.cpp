// Command set, groups 0 (set-up) and 1 (operation).
#include <stdio.h>

#include "device/zeq_commands.h"
#include "device/zeq_param.h"
#include "device/zeq_status.h"

namespace {

const int save_off_from = 902;
const int adhoc_from = 902;
// Passed only to the save off write, which goes through zeq_param_write_slow instead of the usual
// byte write.
const int save_off_timeout_ms = 3000;

// The group is fixed here, so an id has meaning only together with its helper: cmd0(3) and cmd1(3)
// are different commands.
uint16_t cmd0(int id) { return zeq_cmd(0, id); }
uint16_t cmd1(int id) { return zeq_cmd(1, id); }

const char save_off_default[] = "Warning: Outdated ZEQ firmware does not support save off (set to default).\n";
const char save_off_unsent[] = "Warning: Outdated ZEQ firmware does not support save off (not sent).\n";
const char adhoc_center[] = "Warning: Outdated ZEQ firmware does not support adhoc center gain.\n";
const char adhoc_sub[] = "Warning: Outdated ZEQ firmware does not support adhoc sub gain.\n";
const char adhoc_balance[] = "Warning: Outdated ZEQ firmware does not support adhoc balance.\n";

// Shared by the center, sub and balance calls. Each hands in its own message, used for reads and
// writes alike.
int adhoc_supported(const zeq_device *device, const char *warning)
{
    return zeq_param_gate(zeq_param_firmware(device) >= adhoc_from, warning);
}

// A live gain: 0 read unasked, or not sent, on older firmware.
int get_adhoc_gain(zeq_device *device, int id, float *gain_dB, const char *warning)
{
    if (!adhoc_supported(device, warning)) {
        *gain_dB = 0.0f;
        return 0;
    }
    return zeq_param_read_gain(device, cmd1(id), ZEQ_NO_INDEX, gain_dB);
}

// On firmware below 902 the result is 0 although nothing was sent, so success does not prove that
// the gain took effect.
int set_adhoc_gain(zeq_device *device, int id, float gain_dB, const char *warning)
{
    if (!adhoc_supported(device, warning))
        return 0;
    return zeq_param_write_gain(device, cmd1(id), ZEQ_NO_INDEX, gain_dB);
}

} // namespace

// ---- Group 0 ----

int zeq_get_brightness(zeq_device *device, float *brightness)
{
    int b;
    if (zeq_param_read_u8(device, cmd0(0), ZEQ_NO_INDEX, &b) != 0)
        return ZEQ_ERR_REPLY;
    *brightness = zeq_decode_brightness(b);
    return 0;
}

int zeq_set_brightness(zeq_device *device, float brightness)
{
    // Encoding comes first, so a brightness outside the accepted range is reported and never
    // reaches the device.
    int b;
    if (zeq_encode_brightness(brightness, &b) != 0) {
        fprintf(stderr, "Error: invalid screen brightness (%.1f).\n", brightness);
        return ZEQ_ERR_ARGUMENT;
    }
    return zeq_param_write_u8(device, cmd0(0), ZEQ_NO_INDEX, b);
}

int zeq_get_remote(zeq_device *device, int32_t *pairing, uint8_t *remote_id)
{
    // One reply holds both values: byte 0 is the pairing state, reduced to 0 or 1, and byte 1 is
    // the id. Both outputs are written only after a complete read.
    uint8_t v[2];
    if (zeq_param_read(device, cmd0(3), ZEQ_NO_INDEX, v, 2) != 0)
        return ZEQ_ERR_REPLY;
    *pairing = v[0] != 0;
    *remote_id = v[1];
    return 0;
}

int zeq_get_measurement_mode(zeq_device *device, int32_t *mode, int32_t *on)
{
    uint8_t v[2];
    if (zeq_param_read(device, cmd0(4), ZEQ_NO_INDEX, v, 2) != 0)
        return ZEQ_ERR_REPLY;
    // Checked before either output is stored, so an unknown mode leaves mode and on as the caller
    // had them. The highest mode accepted is ZEQ_MEASUREMENT_MODES - 1.
    if (v[0] >= ZEQ_MEASUREMENT_MODES) {
        fprintf(stderr, "Error: invalid measurement mode (%d).\n", v[0]);
        return ZEQ_ERR_REPLY;
    }
    *mode = v[0];
    *on = v[1] != 0;
    return 0;
}

int zeq_get_standby_led(zeq_device *device, float *level)
{
    // Unlike the screen brightness, this level comes as a 16-bit value and has its own decoder.
    int v;
    if (zeq_param_read_i16(device, cmd0(10), ZEQ_NO_INDEX, &v) != 0)
        return ZEQ_ERR_REPLY;
    *level = zeq_decode_standby_led(v);
    return 0;
}

int zeq_get_save_off(zeq_device *device, int32_t *on)
{
    // Firmware 901 reports off without being asked; 902 is the first to be queried.
    if (!zeq_param_gate(zeq_param_firmware(device) >= save_off_from, save_off_default)) {
        *on = 0;
        return 0;
    }
    return zeq_param_read_flag(device, cmd0(17), ZEQ_NO_INDEX, on);
}

int zeq_set_save_off(zeq_device *device, int32_t on)
{
    if (!zeq_param_gate(zeq_param_firmware(device) >= save_off_from, save_off_unsent))
        return 0;
    // Any nonzero request is sent as 1, and the write is given 3000 ms.
    return zeq_param_write_slow(device, cmd0(17), on != 0 ? 1 : 0, save_off_timeout_ms);
}

// ---- Group 1 ----

int zeq_get_input(zeq_device *device, int32_t *input)
{
    int v;
    if (zeq_param_read_u8(device, cmd1(1), ZEQ_NO_INDEX, &v) != 0)
        return ZEQ_ERR_REPLY;
    // The value comes from a single unsigned byte, so only the upper end needs a test.
    // zeq_apply_preset_if_active relies on this when it uses the result as an index.
    if (v >= ZEQ_NUM_INPUTS) {
        fprintf(stderr, "Error: Invalid input index (%d).\n", v);
        return ZEQ_ERR_REPLY;
    }
    *input = v;
    return 0;
}

int zeq_set_input(zeq_device *device, int32_t input)
{
    // The argument is signed, so both ends are tested here, before the value is narrowed to a
    // byte.
    if (input < 0 || input >= ZEQ_NUM_INPUTS) {
        fprintf(stderr, "Error: Invalid input index (%d).\n", (int)input);
        return ZEQ_ERR_REPLY;
    }
    return zeq_param_write_u8(device, cmd1(1), ZEQ_NO_INDEX, input);
}

int zeq_get_volume(zeq_device *device, float *volume_dB)
{
    return zeq_param_read_gain(device, cmd1(2), ZEQ_NO_INDEX, volume_dB);
}

int zeq_set_volume(zeq_device *device, float volume_dB)
{
    return zeq_param_write_gain(device, cmd1(2), ZEQ_NO_INDEX, volume_dB);
}

int zeq_get_mute(zeq_device *device, int32_t *mute)
{
    return zeq_param_read_flag(device, cmd1(5), ZEQ_NO_INDEX, mute);
}

int zeq_set_mute(zeq_device *device, int32_t mute)
{
    return zeq_param_write_flag(device, cmd1(5), ZEQ_NO_INDEX, mute);
}

int zeq_get_adhoc_center_gain(zeq_device *device, float *gain_dB)
{
    // The id must agree with the setter's: 6 is the center gain and 7 the sub gain. On firmware
    // below 902 the caller gets 0 dB.
    return get_adhoc_gain(device, 6, gain_dB, adhoc_center);
}

int zeq_set_adhoc_center_gain(zeq_device *device, float gain_dB)
{
    return set_adhoc_gain(device, 6, gain_dB, adhoc_center);
}

int zeq_get_adhoc_sub_gain(zeq_device *device, float *gain_dB)
{
    return get_adhoc_gain(device, 7, gain_dB, adhoc_sub);
}

int zeq_set_adhoc_sub_gain(zeq_device *device, float gain_dB)
{
    return set_adhoc_gain(device, 7, gain_dB, adhoc_sub);
}

int zeq_get_adhoc_balance(zeq_device *device, float *balance)
{
    // Balance travels as one byte with its own coding, so it cannot go through get_adhoc_gain, but
    // it follows the same rule: older firmware gives 0.0 and success.
    if (!adhoc_supported(device, adhoc_balance)) {
        *balance = 0.0f;
        return 0;
    }
    int b;
    if (zeq_param_read_u8(device, cmd1(8), ZEQ_NO_INDEX, &b) != 0)
        return ZEQ_ERR_REPLY;
    *balance = zeq_decode_balance(b);
    return 0;
}

int zeq_set_adhoc_balance(zeq_device *device, float balance)
{
    // The firmware test precedes the encoder, so a balance that cannot be encoded is an error only
    // from 902 on; before that it is skipped with 0.
    if (!adhoc_supported(device, adhoc_balance))
        return 0;
    int b;
    if (zeq_encode_balance(balance, &b) != 0)
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_write_u8(device, cmd1(8), ZEQ_NO_INDEX, b);
}
