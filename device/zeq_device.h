// The open ZEQ device: its link and what it told about itself (firmware
// versions, model). Opening, closing, the version record, the boot loader's
// information, and the commands that act on the device as a whole: power,
// storing the settings, reset and the measurement routing mode.
//
// A program holds one zeq_device; a null pointer stands for offline work.
// The record and its link are used by one thread at a time.
#pragma once

#include <stdint.h>

#include "device/zeq_link.h"

enum {
    ZEQ_MODEL_16 = 4096,          // the 16-output model; every version read sets it
    ZEQ_VERSION_MIN_BYTES = 7,    // shortest version record accepted
    ZEQ_VERSION_MAX_BYTES = 32,   // longest version record read
    ZEQ_MEASUREMENT_MODES = 18,   // measurement routing modes 0..17
    ZEQ_OPEN_BAUD = 115200        // baud rate both programs open at
};

// 32 bytes, zero-filled when opened or closed.
typedef struct zeq_device {
    uint8_t loader_info[2];   // boot loader only: [reply byte 3, reply byte 2] of the loader information
    uint8_t fw_major;         // microcontroller firmware major (version byte 0)
    uint8_t fw_minor;         // microcontroller firmware minor (byte 1)
    uint8_t fw_patch;         // patch number (byte 13) from firmware 9.00, else 0
    uint8_t dsp_major;        // DSP firmware major (byte 2)
    uint8_t dsp_minor;        // DSP firmware minor (byte 3)
    uint8_t hdmi_hw;          // HDMI hardware code (byte 4): 0x0B 1.4, 0x2C 2.0, 0x38 2.0b
    uint8_t hdmi_major;       // HDMI firmware major (byte 5)
    uint8_t hdmi_minor;       // HDMI firmware minor (byte 6)
    uint8_t version_extra[6]; // version bytes 7..12; 0 when the record is shorter than 13
    int32_t model;            // 4096 after a version read; 0 while only the loader answered
    int32_t num_outputs;      // 16 for model 4096, else 0
    zeq_link *link;           // owned link; null when closed or offline
} zeq_device;

// Firmware version number the library gates features on: major * 100 + minor.
int zeq_firmware_version(const zeq_device *device);

// ---- Life cycle ----

// Opens the link at `baud` and reads the version in application mode; when
// the application does not answer, restarts the device into its boot loader
// and reads the loader information instead (firmware 0.0, model 0).
// 0 open; 1 the device cannot be reached (nothing stays allocated);
// 4 null device; 5 no memory for the link.
int zeq_open(zeq_device *device, int baud);

// Offline record: every version field and loader_info 0, model 4096;
// num_outputs and link are left as they are.
void zeq_device_init_offline(zeq_device *device);

// Returns the device to its application, closes and frees the link and
// clears the record. A record without link is only cleared; null is ignored.
void zeq_close(zeq_device *device);

// ---- Version and loader ----

// Application mode (under a 1000 ms time-out) and version read into the
// device; sets num_outputs. 0, or 1 when the switch or the read failed.
int zeq_read_version_app(zeq_device *device);

// Loader mode (under 1000 ms) and loader information. 0 or 1.
int zeq_read_loader_info(zeq_device *device);

// Loader request 00 02: the reply must be exactly 4 bytes starting 00 02.
// 0; the mode switch's code; -1 failed transaction; -7 a wrong reply.
int zeq_loader_info(zeq_device *device);

// Reads the version record (0.6, 7..32 bytes) into the version fields of
// `destination` (which may be another record; its num_outputs and link stay).
// 0, or 1 for a failed or short read.
int zeq_read_version(zeq_device *device, zeq_device *destination);

// ---- Whole-device commands ----

// Power state (1.0): 0 standby; 2 running (1 below firmware 8.07). 0 or 1.
int zeq_get_power_state(zeq_device *device, int *state);

// Writes power on (1) or standby (0) under a 5100 ms time-out.
// 0 or the link code of the write.
int zeq_set_power_state(zeq_device *device, int on);

// Makes the current settings permanent (0.18 = 0) under a 3000 ms time-out.
int zeq_store_settings(zeq_device *device);

// Sends the reset command (0.5). 0 or the link code.
int zeq_send_reset(zeq_device *device);

// Measurement routing (0.4): `mode` 0..17 as index byte, `on` as flag byte;
// the pair measurement_mode, measurement_on of the setup record.
// Mode 18 or more: "Error: invalid measurement mode (%d)." and 1, unsent.
int zeq_set_measurement_mode(zeq_device *device, int32_t mode, int32_t on);
