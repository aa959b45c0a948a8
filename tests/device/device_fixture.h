// Test fixture: an open zeq_device on the simulated device, at a firmware
// version the test chooses, with the request log and stderr at hand.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/zeq_device.h"
#include "sim_fixture.h"

namespace zeqtest {

using bytes = std::vector<uint8_t>;

class DeviceSimTest : public SimTest
{
protected:
    void TearDown() override
    {
        zeq_close(&device_);
        SimTest::TearDown();
    }

    // Starts the simulator at firmware `version` (major * 100 + minor) and
    // opens the device on it; the log starts empty.
    void open(int version = 1001)
    {
        ZeqSimConfig config;
        config.fw_major = version / 100;
        config.fw_minor = version % 100;
        startSim(config);
        ASSERT_EQ(zeq_open(&device_, ZEQ_OPEN_BAUD), 0);
        ASSERT_EQ(zeq_firmware_version(&device_), version);
        settle(device_.link);
    }

    // Both sides pretend to another firmware from now on.
    void setFirmware(int version)
    {
        sim_.withDevice([&](ZeqSimDevice &d) {
            d.config.fw_major = version / 100;
            d.config.fw_minor = version % 100;
        });
        device_.fw_major = (uint8_t)(version / 100);
        device_.fw_minor = (uint8_t)(version % 100);
    }

    // Payloads of the requests since the last call (or clearLog).
    std::vector<bytes> takeRequests()
    {
        std::vector<bytes> out;
        for (const ZeqSimRequest &r : sim_.requests())
            out.push_back(r.payload);
        sim_.clearLog();
        return out;
    }

    ZeqSimParams params() const { return sim_.device().params; }

    void store(int group, int id, const bytes &index, const bytes &value)
    {
        sim_.withDevice([&](ZeqSimDevice &d) { d.params.set(group, id, index, value); });
    }

    zeq_device device_ = {};
};

// Runs `call` with stderr captured; returns what it printed.
template <class F> std::string stderrOf(F call)
{
    ::testing::internal::CaptureStderr();
    call();
    return ::testing::internal::GetCapturedStderr();
}

} // namespace zeqtest
