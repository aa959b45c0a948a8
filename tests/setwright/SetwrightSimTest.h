// Test fixture for Setwright against the simulated device: a main window with
// its delegate, scripted box answers, inline tasks and the simulator's
// request log.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "device/same_record.h"
#include "device/sim_fixture.h"
#include "device/zeq_formats.h"
#include "setwright/ZEQControllerApplication.h"
#include "setwright/ZEQMainComponent.h"
#include "support/InlineTaskRunner.h"
#include "support/ScriptedDialogs.h"

namespace setwrighttest {

using bytes = std::vector<uint8_t>;

// Group and id of a request payload (bit 6 of byte 0 marks a write).
inline int groupOf(const bytes& p) { return p.empty() ? -1 : (p[0] & 0x3f); }
inline int idOf(const bytes& p) { return p.size() < 2 ? -1 : p[1]; }
inline bool isWrite(const bytes& p) { return !p.empty() && (p[0] & 0x40); }

using zeqtest::sameRecord;

class SetwrightSimTest : public zeqtest::SimTest
{
protected:
    void TearDown() override
    {
        window.reset();
        zeqtest::SimTest::TearDown();
    }

    // A simulator with microcontroller firmware major.minor.patch and DSP dspMajor.dspMinor.
    void startDevice(int major, int minor, int patch = 0, int dspMajor = 6, int dspMinor = 2)
    {
        zeqtest::ZeqSimConfig config;
        config.fw_major = major;
        config.fw_minor = minor;
        config.fw_patch = patch;
        config.dsp_major = dspMajor;
        config.dsp_minor = dspMinor;
        startSim(config);
    }

    ZEQControllerApplication::MainWindow& makeWindow()
    {
        window = std::make_unique<ZEQControllerApplication::MainWindow>("Setwright", commands);
        return *window;
    }

    ZEQDelegate& delegate() { return window->getDelegate(); }

    // The start-up from sizing to showing, with the boxes the test scripted.
    void startUp()
    {
        if (window == nullptr)
            makeWindow();
        ASSERT_TRUE(window->connectAndShow({ 800, 700 }));
    }

    // Starts online on a device with the latest firmware; no box, empty log.
    void startOnline()
    {
        startDevice(10, 1);
        startUp();
        ASSERT_TRUE(delegate().isOnline());
        sim_.clearLog();
    }

    // "5-I + 4H" with the subwoofer: ten listed outputs, SUB last.
    void useFiveIPlusFourH()
    {
        zeq_speaker_config c {};
        c.speaker_fmt = 13;
        c.sub = 1;
        zeq_check_speaker_config(&c, &c, ZEQ_MODEL_4096);
        delegate().setSpeakerConfig(c);
    }

    // Online on "5-I + 4H" with the subwoofer, empty log.
    void startOnlineFiveIPlusFourH()
    {
        startOnline();
        useFiveIPlusFourH();
        sim_.clearLog();
    }

    ZEQMainComponent& mainComponent() { return *dynamic_cast<ZEQMainComponent*>(window->getContentComponent()); }

    std::vector<bytes> takeRequests()
    {
        std::vector<bytes> out;
        for (const auto& r : sim_.requests())
            out.push_back(r.payload);
        sim_.clearLog();
        return out;
    }

    ScriptedDialogs dialogs;
    InlineTaskRunner tasks;
    juce::ApplicationCommandManager commands;
    std::unique_ptr<ZEQControllerApplication::MainWindow> window;
};

} // namespace setwrighttest
