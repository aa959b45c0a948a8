// What Setwright believes the device holds: one copy of every settings group,
// the open device record and its handle. Written by the start-up read and by
// every send; the pages read it only through ZEQDelegate's accessors.
#pragma once

#include "device/zeq_device.h"
#include "device/zeq_settings.h"

#include <cstring>

struct ZEQDeviceMirror
{
    zeq_control control {};
    zeq_adhoc adhoc {};
    zeq_device version {};         // version bytes and model code of the last read
    zeq_device device {};          // the open device, filled by zeq_open
    zeq_device* handle = nullptr;  // &device while online; null offline
    zeq_presets presets {};
    zeq_setup setup {};
    zeq_inputs inputs {};
    zeq_calibration calibration {};
};

// Settings records are made of 4-byte words without padding: the same bytes,
// the same settings.
template <class Record> bool recordsDiffer(const Record& a, const Record& b)
{
    return std::memcmp(&a, &b, sizeof a) != 0;
}

// Versions as the start-up check compares them: major * 1000 + minor.
inline int zeqVersionNumber(int major, int minor) { return major * 1000 + minor; }
inline int zeqFirmwareOf(const zeq_device& v) { return zeqVersionNumber(v.fw_major, v.fw_minor); }
inline int zeqDspOf(const zeq_device& v) { return zeqVersionNumber(v.dsp_major, v.dsp_minor); }

// Firmware 10.1 (patch 0) with DSP 6.2 is the latest, the one Setwright carries.
constexpr int zeqLatestFirmware = 10001;
constexpr int zeqLatestDsp = 6002;
// Setwright's own version, which its boxes name as the firmware to change to.
constexpr const char* zeqOwnVersion = "9.1.1";
