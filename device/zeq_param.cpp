// Parameter access: one request per value, index echo stripped.
#include "device/zeq_param.h"

#include <stdio.h>

#include "device/zeq_encoding.h"
#include "device/zeq_status.h"

int zeq_param_firmware(const zeq_device *device)
{
    return device ? zeq_firmware_version(device) : 9999;
}

int zeq_param_gate(int supported, const char *warning)
{
    if (supported)
        return 1;
    if (warning)
        fputs(warning, stderr);
    return 0;
}

int zeq_param_read_n(zeq_device *device, uint16_t cmd, int index, uint8_t *value, int ask, int need)
{
    if (!device)
        return -1;
    uint8_t reply[ZEQ_LINK_BUFFER];
    // The echo is kept as a byte count, 0 or 1, so it can be added to the room and taken off the
    // reply: index 3 with ask 2 requests 3 bytes, and a 3-byte reply holds 2 value bytes.
    int echo = index >= 0 ? 1 : 0;
    // zeq_param_read asks for ZEQ_LINK_BUFFER value bytes; one more for the echo would run past
    // reply, so the room stops at the array's size.
    int room = ask + echo < ZEQ_LINK_BUFFER ? ask + echo : ZEQ_LINK_BUFFER;
    int n = echo ? zeq_link_read_idx(device->link, cmd, index, reply, room)
                 : zeq_link_read(device->link, cmd, reply, room);
    // A negative n fails here too as long as need is not negative. A reply of the echo alone
    // counts as 0 value bytes and fails for need 1.
    if (n - echo < need)
        return -1;
    for (int i = echo; i < n; i++)
        value[i - echo] = reply[i];
    return n - echo;
}

int zeq_param_read(zeq_device *device, uint16_t cmd, int index, uint8_t *value, int need)
{
    // A reply may be longer than need, so it lands in a full-size buffer first; read straight into
    // the single byte of zeq_param_read_u8 it could overrun it.
    uint8_t v[ZEQ_LINK_BUFFER];
    if (zeq_param_read_n(device, cmd, index, v, ZEQ_LINK_BUFFER, need) < 0)
        return ZEQ_ERR_REPLY;
    for (int i = 0; i < need; i++)
        value[i] = v[i];
    return 0;
}

int zeq_param_read_u8(zeq_device *device, uint16_t cmd, int index, int *value)
{
    uint8_t b;
    if (zeq_param_read(device, cmd, index, &b, 1) != 0)
        return ZEQ_ERR_REPLY;
    *value = b;
    return 0;
}

int zeq_param_read_i16(zeq_device *device, uint16_t cmd, int index, int *value)
{
    uint8_t b[2];
    if (zeq_param_read(device, cmd, index, b, 2) != 0)
        return ZEQ_ERR_REPLY;
    *value = zeq_get_i16(b);
    return 0;
}

// Any nonzero byte becomes 1, and *flag keeps its old value when the read fails.
int zeq_param_read_flag(zeq_device *device, uint16_t cmd, int index, int32_t *flag)
{
    int v;
    if (zeq_param_read_u8(device, cmd, index, &v) != 0)
        return ZEQ_ERR_REPLY;
    *flag = v != 0;
    return 0;
}

int zeq_param_read_gain(zeq_device *device, uint16_t cmd, int index, float *dB)
{
    int code;
    if (zeq_param_read_i16(device, cmd, index, &code) != 0)
        return ZEQ_ERR_REPLY;
    *dB = zeq_decode_gain(code);
    return 0;
}

int zeq_param_write(zeq_device *device, uint16_t cmd, int index, const uint8_t *data, int length)
{
    if (!device)
        return ZEQ_LINK_ERR_MODE;
    if (index >= 0)
        return zeq_link_write_idx(device->link, cmd, index, data, length);
    // An empty write without an index sends the command word alone; with an index it has already
    // taken the indexed call above, even when length is 0.
    return length == 0 ? zeq_link_write_cmd(device->link, cmd) : zeq_link_write(device->link, cmd, data, length);
}

// Only the low 8 bits travel: 256 goes out as 0 and -1 as 255, so the caller must keep value in
// range.
int zeq_param_write_u8(zeq_device *device, uint16_t cmd, int index, int value)
{
    const uint8_t b = (uint8_t)value;
    return zeq_param_write(device, cmd, index, &b, 1);
}

int zeq_param_write_16(zeq_device *device, uint16_t cmd, int index, int value)
{
    uint8_t b[2];
    zeq_put_16(b, value);
    return zeq_param_write(device, cmd, index, b, 2);
}

// Reducing the flag to 0 or 1 comes before the cut to 8 bits, which would turn a flag of 256 into
// 0.
int zeq_param_write_flag(zeq_device *device, uint16_t cmd, int index, int32_t flag)
{
    return zeq_param_write_u8(device, cmd, index, flag != 0 ? 1 : 0);
}

// Encodes, then writes 16 or 8 bits; 4 when the value cannot travel.
static int write_encoded(zeq_device *device, uint16_t cmd, int index, float x, int (*encode)(float, int *),
                         int bytes)
{
    int v;
    // A refused value ends here, before any request reaches the link, and v is not read unset.
    if (encode(x, &v) != 0)
        return ZEQ_ERR_ARGUMENT;
    return bytes == 2 ? zeq_param_write_16(device, cmd, index, v) : zeq_param_write_u8(device, cmd, index, v);
}

int zeq_param_write_gain(zeq_device *device, uint16_t cmd, int index, float dB)
{
    return write_encoded(device, cmd, index, dB, zeq_encode_gain, 2);
}

int zeq_param_write_level(zeq_device *device, uint16_t cmd, int index, float x)
{
    return write_encoded(device, cmd, index, x, zeq_encode_level, 1);
}

int zeq_param_write_freq(zeq_device *device, uint16_t cmd, int index, float Hz)
{
    return write_encoded(device, cmd, index, Hz, zeq_encode_freq, 2);
}

int zeq_param_write_slow(zeq_device *device, uint16_t cmd, int value, int timeout_ms)
{
    if (!device)
        return ZEQ_LINK_ERR_MODE;
    // Every path after this push must reach the pop, so the result waits in rc and a failed write
    // restores the time-out as well. The null test stays ahead of both, since they use
    // device->link.
    zeq_link_push_timeout(device->link, timeout_ms);
    int rc = zeq_param_write_u8(device, cmd, ZEQ_NO_INDEX, value);
    zeq_link_pop_timeout(device->link);
    return rc;
}
