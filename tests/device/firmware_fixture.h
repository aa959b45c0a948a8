// Test fixture for firmware uploads: a device opened on the simulator, whose
// boot loader and flash memories the test reads and spoils; deterministic
// stand-in images; the progress text a whole upload loop prints.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "device/zeq_debug.h"
#include "device/zeq_device.h"
#include "device/zeq_status.h"
#include "sim_fixture.h"
#include "zeq_sim_flash.h"
#include "zeq_sim_images.h"

namespace zeqtest {

using bytes = std::vector<uint8_t>;

// An image of `size` bytes from a xorshift generator: the same for the same
// seed, never real firmware.
inline bytes testImage(size_t size, uint32_t seed) { return zeqSimImage(size, seed); }

// The output of a progress loop that passes every whole percentage from 1
// to 100: the title with 0, seven backspaces and each new percentage, then
// the end of the line. `title` is the text before the bracket.
inline std::string everyPercentLine(const std::string &title)
{
    std::string line = title + "[  0 %]";
    char step[16];
    for (int p = 1; p <= 100; p++) {
        std::snprintf(step, sizeof step, "\b\b\b\b\b\b\b[%3d %%]", p);
        line += step;
    }
    return line + "\n";
}

class FirmwareTest : public SimTest
{
protected:
    // The uploads show their progress only where asked to: here on standard
    // output, which the tests read.
    void SetUp() override
    {
        SimTest::SetUp();
        zeq_set_progress_stream(stdout);
    }

    void TearDown() override
    {
        zeq_set_progress_stream(nullptr);
        zeq_close(&device_);
        SimTest::TearDown();
    }

    // Starts the simulator and opens the device in application mode.
    void open(const ZeqSimConfig &config = ZeqSimConfig())
    {
        startSim(config);
        ASSERT_EQ(zeq_open(&device_, ZEQ_OPEN_BAUD), 0);
        ASSERT_EQ(device_.link->mode, ZEQ_MODE_APPLICATION);
        settle(device_.link);
    }

    // Payloads of the requests whose first byte is `first`, in order.
    std::vector<bytes> requestsStarting(uint8_t first) const
    {
        std::vector<bytes> out;
        for (const ZeqSimRequest &r : sim_.requests()) {
            if (!r.payload.empty() && r.payload[0] == first)
                out.push_back(r.payload);
        }
        return out;
    }

    // Read time-outs the driver was told, in order (they arrive after the
    // calls that sent them; wait for `at_least`).
    std::vector<uint32_t> timeoutsTold(size_t at_least) const
    {
        std::vector<uint32_t> told;
        eventually([&] {
            told.clear();
            for (const ZeqSimControl &c : sim_.controls()) {
                if (c.type == ZEQ_WIRE_TIMEOUTS)
                    told.push_back(zeq_wire_get_u32(c.bytes.data()));
            }
            return told.size() >= at_least;
        });
        return told;
    }

    zeq_device device_ = {};
    ZeqSimFlash flash_{sim_};
};

} // namespace zeqtest
