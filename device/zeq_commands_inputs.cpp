// Command set, group 3: inputs.
#include <stdio.h>
#include <string.h>

#include "device/zeq_commands.h"
#include "device/zeq_param.h"
#include "device/zeq_status.h"

namespace {

// Firmware numbers are major * 100 + minor, so this is 8.07, the first version that gets gains
// above 10 dB unchanged.
const int gain_unlimited_from = 807;
const float old_gain_max_dB = 10.0f;

enum { HDMI_OUTPUTS = 5 };

uint16_t cmd3(int id) { return zeq_cmd(3, id); }

// The index is unsigned, so a negative number converted by the caller becomes very large and is
// refused too.
bool bad_input(unsigned i) { return i >= ZEQ_NUM_INPUTS; }

// Characters of an input name the firmware keeps: 14 up to 8.03, 13 up to
// 8.99, 12 from 9.00; on the wire one byte more for the terminator.
int name_chars(const zeq_device *device)
{
    int v = zeq_param_firmware(device);
    if (v <= 803)
        return 14;
    if (v < 900)
        return 13;
    return 12;
}

// A byte value with an upper bound: reading `limit` or more prints the
// message with the index and the value, and gives 1.
int get_bounded(zeq_device *device, int id, unsigned i, int limit, const char *message, int32_t *value)
{
    if (bad_input(i))
        return ZEQ_ERR_ARGUMENT;
    int v;
    // A failed read and an out-of-range value both give 1; *value is written only on success.
    if (zeq_param_read_u8(device, cmd3(id), (int)i, &v) != 0)
        return ZEQ_ERR_REPLY;
    // The limit is the first refused value: with 5, a 4 is delivered and a 5 prints the message.
    if (v >= limit) {
        // The message is the format string itself, so each one passed in needs two %d, for the
        // index and then the value.
        fprintf(stderr, message, (int)i, v);
        return ZEQ_ERR_REPLY;
    }
    *value = v;
    return 0;
}

const char physical_message[] = "Error: invalid input map (%d -> %d).\n";
const char preset_message[] = "Error: invalid preset index (%d -> %d).\n";

// The name as the firmware keeps it, cut to its length, into `sent`
// (ZEQ_NAME_SIZE bytes); a character outside the device set: the message
// and 1.
int name_sent(const zeq_device *device, const char *name, char *sent)
{
    // The zero fill supplies both the terminator and the padding that zeq_set_input_name sends, so
    // ZEQ_NAME_SIZE must be larger than the longest name, 14 characters.
    memset(sent, 0, ZEQ_NAME_SIZE);
    memcpy(sent, name, strnlen(name, (size_t)name_chars(device)));
    // Only the part that is kept gets checked; an unsuitable character behind the cut does not
    // refuse the name.
    if (zeq_check_name_chars(sent) != 0) {
        fprintf(stderr, "Warning:    invalid input name: '%s'.\n", sent);
        return ZEQ_ERR_REPLY;
    }
    return 0;
}

// The delay byte sent, or 4 (a negative delay with its message).
int delay_sent(float delay_ms, unsigned i, int *byte)
{
    // Only a negative delay has a message; one the encoder refuses gives 4 silently.
    if (delay_ms < 0.0f) {
        fprintf(stderr, "Error: negative delay (%.1f ms) on virtual input (%d).\n", delay_ms, (int)i);
        return ZEQ_ERR_ARGUMENT;
    }
    return zeq_encode_input_delay(delay_ms, byte) != 0 ? ZEQ_ERR_ARGUMENT : 0;
}

float gain_sent(const zeq_device *device, float gain_dB)
{
    // The limit is silent and one-sided: on 8.06 a gain of 12 dB becomes 10 dB, while -12 dB stays
    // as it is.
    if (zeq_param_firmware(device) < gain_unlimited_from && gain_dB > old_gain_max_dB)
        return old_gain_max_dB;
    return gain_dB;
}

// A physical input outside 0..23: the message and 1.
int check_physical(int32_t physical, unsigned i)
{
    // Gives 1 for a refused value, whereas check_preset gives 4; zeq_check_input passes these
    // codes on, so keep them apart.
    if (physical >= 0 && physical < ZEQ_NUM_PHYSICAL_INPUTS)
        return 0;
    fprintf(stderr, physical_message, (int)i, (int)physical);
    return ZEQ_ERR_REPLY;
}

// A preset outside 0..4: the message and 4.
int check_preset(int32_t preset, unsigned i)
{
    if (preset >= 0 && preset < ZEQ_NUM_PRESETS)
        return 0;
    fprintf(stderr, preset_message, (int)i, (int)preset);
    return ZEQ_ERR_ARGUMENT;
}

} // namespace

int zeq_get_input_name(zeq_device *device, char *name, unsigned i)
{
    if (bad_input(i))
        return ZEQ_ERR_ARGUMENT;
    int chars = name_chars(device);
    uint8_t v[ZEQ_NAME_SIZE];
    int n = zeq_param_read_n(device, cmd3(0), (int)i, v, chars + 1, 1);
    if (n < 0)
        return ZEQ_ERR_REPLY;
    // The caller's buffer is cleared only after a successful read, so a failure leaves the old
    // name in place.
    memset(name, 0, ZEQ_NAME_SIZE);
    // The smaller of n and chars keeps the copy within the bytes received and drops the terminator
    // byte: with 13 bytes received on 9.00, at most 12 are copied. The clearing above provides the
    // NUL.
    memcpy(name, v, strnlen((const char *)v, (size_t)(n < chars ? n : chars))); // up to the first NUL
    return 0;
}

int zeq_set_input_name(zeq_device *device, char *name, unsigned i)
{
    if (bad_input(i) || !name)
        return ZEQ_ERR_ARGUMENT;
    size_t chars = (size_t)name_chars(device);
    char sent[ZEQ_NAME_SIZE];
    // Runs before the cut below, so a refused name leaves the caller's string untouched.
    int rc = name_sent(device, name, sent);
    if (rc != 0)
        return rc;
    // Shortens the caller's own string, which must therefore be writable; this happens even if the
    // write that follows fails.
    if (strlen(name) > chars)
        name[chars] = '\0';
    // The full length goes out whatever the name's own length: "TV" on 9.00 is sent as 13 bytes,
    // two letters and eleven zeros.
    return zeq_param_write(device, cmd3(0), (int)i, (const uint8_t *)sent, (int)chars + 1);
}

int zeq_get_input_delay(zeq_device *device, float *delay_ms, unsigned i)
{
    if (bad_input(i))
        return ZEQ_ERR_ARGUMENT;
    int v;
    if (zeq_param_read_u8(device, cmd3(1), (int)i, &v) != 0)
        return ZEQ_ERR_REPLY;
    *delay_ms = (float)v;
    return 0;
}

int zeq_set_input_delay(zeq_device *device, float delay_ms, unsigned i)
{
    if (bad_input(i))
        return ZEQ_ERR_ARGUMENT;
    int b;
    // zeq_check_input uses the same helper, so a changed delay rule applies to the check and the
    // setter alike.
    int rc = delay_sent(delay_ms, i, &b);
    if (rc != 0)
        return rc;
    return zeq_param_write_u8(device, cmd3(1), (int)i, b);
}

int zeq_get_input_gain(zeq_device *device, float *gain_dB, unsigned i)
{
    if (bad_input(i))
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_read_gain(device, cmd3(2), (int)i, gain_dB);
}

int zeq_set_input_gain(zeq_device *device, float gain_dB, unsigned i)
{
    if (bad_input(i))
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_write_gain(device, cmd3(2), (int)i, gain_sent(device, gain_dB));
}

int zeq_get_input_hide(zeq_device *device, int32_t *hide, unsigned i)
{
    if (bad_input(i))
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_read_flag(device, cmd3(3), (int)i, hide);
}

int zeq_set_input_hide(zeq_device *device, int32_t hide, unsigned i)
{
    if (bad_input(i))
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_write_flag(device, cmd3(3), (int)i, hide);
}

int zeq_get_input_hdmi_show(zeq_device *device, int32_t *hdmi, unsigned i)
{
    // The index check is inside get_bounded, so the getters built on it have none of their own.
    return get_bounded(device, 4, i, HDMI_OUTPUTS, "Error: invalid default hdmi (%d -> %d).\n", hdmi);
}

int zeq_set_input_hdmi_show(zeq_device *device, int32_t hdmi, unsigned i)
{
    if (bad_input(i))
        return ZEQ_ERR_ARGUMENT;
    return zeq_param_write_u8(device, cmd3(4), (int)i, hdmi);
}

int zeq_get_input_physical(zeq_device *device, int32_t *physical, unsigned i)
{
    return get_bounded(device, 5, i, ZEQ_NUM_PHYSICAL_INPUTS, physical_message, physical);
}

int zeq_set_input_physical(zeq_device *device, int32_t physical, unsigned i)
{
    if (bad_input(i))
        return ZEQ_ERR_ARGUMENT;
    // Checked before the write, so a refused number never reaches the device.
    int rc = check_physical(physical, i);
    if (rc != 0)
        return rc;
    return zeq_param_write_u8(device, cmd3(5), (int)i, physical);
}

int zeq_get_input_preset(zeq_device *device, int32_t *preset, unsigned i)
{
    return get_bounded(device, 6, i, ZEQ_NUM_PRESETS, preset_message, preset);
}

int zeq_set_input_preset(zeq_device *device, int32_t preset, unsigned i)
{
    if (bad_input(i))
        return ZEQ_ERR_ARGUMENT;
    int rc = check_preset(preset, i);
    if (rc != 0)
        return rc;
    return zeq_param_write_u8(device, cmd3(6), (int)i, preset);
}

// Uses the helpers of the setters, so both follow the same rules. The device serves only for its
// firmware number, and the name is cut in a local copy.
int zeq_check_input(const zeq_device *device, const zeq_input *input, unsigned i)
{
    if (bad_input(i) || !input)
        return ZEQ_ERR_ARGUMENT;
    char name[ZEQ_NAME_SIZE];
    int v;
    ZEQ_STEP(name_sent(device, input->name, name));
    ZEQ_STEP(delay_sent(input->delay_ms, i, &v));
    // The gain is limited before the encoding test, as in zeq_set_input_gain: on firmware 8.06 a
    // gain of 50 dB is tested as 10 dB.
    if (zeq_encode_gain(gain_sent(device, input->gain_dB), &v) != 0)
        return ZEQ_ERR_ARGUMENT;
    ZEQ_STEP(check_physical(input->physical, i));
    return check_preset(input->preset, i);
}
