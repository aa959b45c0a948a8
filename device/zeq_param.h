// Parameter access shared by the command set and the record exchange.
//
// One request reads or writes one parameter, named by its command word
// (zeq_cmd) and, where it has one, an index byte. Reads answer
// [index echo, value...]; these helpers hand back the value alone. Reads give
// 0 or ZEQ_ERR_REPLY (failed or short reply); writes give 0 or the link's
// negative code, or ZEQ_ERR_ARGUMENT when the value cannot be encoded.
// A null device fails like a missing link.
#pragma once

#include <stdint.h>

#include "device/zeq_device.h"

enum { ZEQ_NO_INDEX = -1 }; // the parameter has no index byte

// Firmware number major * 100 + minor; a null device passes every gate
// (its requests then fail).
int zeq_param_firmware(const zeq_device *device);

// 1 when `supported`; else prints `warning` (when not null) to stderr and
// returns 0.
int zeq_param_gate(int supported, const char *warning);

// Reads parameter `cmd` (index byte when index >= 0) into value, room `ask`
// value bytes; returns the number of value bytes (at least `need`), or -1.
int zeq_param_read_n(zeq_device *device, uint16_t cmd, int index, uint8_t *value, int ask, int need);

// Reads `need` value bytes into value: 0 or ZEQ_ERR_REPLY.
int zeq_param_read(zeq_device *device, uint16_t cmd, int index, uint8_t *value, int need);
int zeq_param_read_u8(zeq_device *device, uint16_t cmd, int index, int *value);
int zeq_param_read_i16(zeq_device *device, uint16_t cmd, int index, int *value);
int zeq_param_read_flag(zeq_device *device, uint16_t cmd, int index, int32_t *flag);
int zeq_param_read_gain(zeq_device *device, uint16_t cmd, int index, float *dB);

// Writes `length` data bytes behind the index byte (when index >= 0).
int zeq_param_write(zeq_device *device, uint16_t cmd, int index, const uint8_t *data, int length);
int zeq_param_write_u8(zeq_device *device, uint16_t cmd, int index, int value);
int zeq_param_write_16(zeq_device *device, uint16_t cmd, int index, int value);
int zeq_param_write_flag(zeq_device *device, uint16_t cmd, int index, int32_t flag);
int zeq_param_write_gain(zeq_device *device, uint16_t cmd, int index, float dB);
int zeq_param_write_level(zeq_device *device, uint16_t cmd, int index, float x);
int zeq_param_write_freq(zeq_device *device, uint16_t cmd, int index, float Hz);

// Writes under a longer read time-out, restored before the result returns.
int zeq_param_write_slow(zeq_device *device, uint16_t cmd, int value, int timeout_ms);

// Runs one step of a sequence and returns its result from the calling
// function when it is not 0.
#define ZEQ_STEP(call)              \
    do {                            \
        int zeq_step_rc_ = (call);  \
        if (zeq_step_rc_ != 0)      \
            return zeq_step_rc_;    \
    } while (0)
