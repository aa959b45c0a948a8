// A controller with the dialogs scripted and tasks run inline, a simulated
// device that it can open, and the controller's globals at start-up values:
// 16 loudspeakers on outputs 0..15 of the 16-output model.
#pragma once

#include "device/sim_env.h"
#include "device/zeq_device.h"
#include "OfflineController.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/DeviceLink.h"
#include "roomwright/controller/MEZDelegate.h"
#include "support/AppServices.h"
#include "support/InlineTaskRunner.h"
#include "support/ScriptedDialogs.h"
#include "zeq_sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace transfertest
{
using bytes = std::vector<uint8_t>;

// Gain code of the device: 0.05 dB steps, 1920 for 0 dB, low byte first.
inline bytes gainBytes(float dB)
{
    const int code = (int)std::lround(dB * 20.0f + 1920.0f);
    return {(uint8_t)(code & 0xFF), (uint8_t)(code >> 8)};
}

// The four writes of one output's settings: gain, delay (0.01 ms), polarity, size.
inline std::vector<bytes> outputWrites(int output, float gain_dB, float delay_ms, int polarity, int size)
{
    const bytes g = gainBytes(gain_dB);
    const int d = (int)std::lround(delay_ms * 100.0f);
    return {{0x44, 0, (uint8_t)output, g[0], g[1]},
            {0x44, 1, (uint8_t)output, (uint8_t)(d & 0xFF), (uint8_t)((d >> 8) & 0xFF)},
            {0x44, 5, (uint8_t)output, (uint8_t)polarity},
            {0x45, 0, (uint8_t)output, (uint8_t)size}};
}

// One equaliser cell: frequency Hz, Q x 100, gain code, device type.
inline bytes cellWrite(int output, int cell, int freq, int q100, float gain_dB, int type)
{
    const bytes g = gainBytes(gain_dB);
    return {0x46, 0, (uint8_t)output, (uint8_t)cell, (uint8_t)(freq & 0xFF), (uint8_t)(freq >> 8),
            (uint8_t)(q100 & 0xFF), (uint8_t)(q100 >> 8), g[0], g[1], (uint8_t)type};
}

const juce::String kCommError = "An error occurred while communicating with ZEQ.\n";
constexpr int kRetry = 1;

class ControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        socket = zeqtest::prepareDriverEnvironment();
        ASSERT_FALSE(socket.empty());
        sim.withDevice([](zeqtest::ZeqSimDevice& d) { d.power = d.running_power(); });
        ASSERT_TRUE(sim.start(socket)) << sim.error();

        resetOfflineDevice();
        initProjectState(currentProject, softwareType);
        currentProject.measurement.nchan_spk = 16;
        for (int i = 0; i < kMaxSpeakers; ++i)
            currentProject.measurement.chmap_spk[i] = i;
        savedProject = currentProject;
        mainConfigBackup = currentMixer;
        std::memset(&sentMixer, 0, sizeof sentMixer);

        delegate = std::make_unique<MEZDelegate>();
        delegate->project = currentProject;
    }

    void TearDown() override
    {
        closeConnectedDevice();
        delegate.reset();
        sim.stop();
        zeqtest::removeSocketDirectory(socket);
    }

    // Opens the device, reads it as the start-up does and empties the log.
    void goOnline()
    {
        ASSERT_EQ(zeq_open(&deviceRecord, ZEQ_OPEN_BAUD), 0);
        attachConnectedDevice();
        delegate->readFromZEQ();
        ASSERT_NE(connectedDevice, nullptr);
        sim.clearLog();
    }

    // The requests the device received since the log was last emptied.
    std::vector<bytes> requests() const
    {
        std::vector<bytes> out;
        for (const auto& r : sim.requests())
            out.push_back(r.payload);
        return out;
    }

    // Only the writes (bit 6 of the group byte), without the calibration-mode switch.
    std::vector<bytes> writes() const
    {
        std::vector<bytes> out;
        for (const bytes& b : requests())
            if (b.size() >= 2 && (b[0] & 0x40) != 0 && !(b[0] == 0x42 && b[1] == 20))
                out.push_back(b);
        return out;
    }

    static bool same(const MixerState& a, const MixerState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    AppServices services;
    ScriptedDialogs dialogs;
    InlineTaskRunner tasks;
    std::string socket;
    zeqtest::ZeqSim sim;
    std::unique_ptr<MEZDelegate> delegate;
};

// Standard error of a block, flushed; standard output stays empty.
template <class F> std::string stderrOf(F&& block)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    block();
    std::fflush(stdout);
    std::fflush(stderr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    return err;
}
} // namespace transfertest
