// The remote-tuning page against the real controller offline, with a ZOKA
// directory the test fills: car projects saved through the controller from
// a synthetic measurement, songs and roads written by Python's wave module.
#pragma once

#include "common/calib_api.h"
#include "roomwright/audio/AudioState.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/remote/ZOKAComponent.h"
#include "support/AppServices.h"
#include "support/InlineTaskRunner.h"
#include "support/PageDriver.h"
#include "support/PythonOracle.h"
#include "support/ScriptedDialogs.h"
#include "support/SyntheticMeasurement.h"
#include "roomwright/controller/OfflineController.h"
#include "OscPeer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

class ZokaFixture : public ::testing::Test
{
protected:
    static constexpr int kRate = 48000;

    void SetUp() override
    {
        startOffline(delegate);
        currentProject.measurement.sfreq_Hz = (float)kRate;
        delegate.project.measurement.sfreq_Hz = (float)kRate;
        mainConfigBackup = currentMixer;
        // As the start-up does: nothing is unsaved, whatever other tests measured.
        delegate.markProjectSaved();
        dir = juce::File::createTempFile("zoka");
        ASSERT_TRUE(dir.createDirectory());
        // A loaded directory binds the receive ports; tests run side by side.
        oscpeer::freePorts(delegate.receivePort, delegate.receivePort2);
        page = std::make_unique<ZOKAComponent>(&delegate);
    }

    void TearDown() override
    {
        page.reset();
        delegate.stopNoise();
        delegate.stopPlayback();
        std::free(withdrawBuffer(roadBuffer, roadReading));
        roadLength = roadChannels = 0;
        std::free(withdrawBuffer(wavBuffer, wavReading));
        playbackLength = wavChannels = 0;
        delegate.initCalibrationLibrary(nullptr, 0, true);
        dir.deleteRecursively();
    }

    // A WAV file in the directory: 16-bit PCM, a sine per channel.
    juce::File wav(const juce::String& name, int channels, int frames, int rate = kRate)
    {
        // The oracle's arguments are not quoted: write without blanks, then rename.
        const juce::File plain = dir.getChildFile("written.wav");
        runPythonOracle("tests/roomwright/controller/wav_oracle.py",
                        "write " + plain.getFullPathName().toStdString() + " " + std::to_string(rate) + " "
                            + std::to_string(channels) + " " + std::to_string(frames));
        const juce::File target = dir.getChildFile(name);
        EXPECT_TRUE(plain.moveFileTo(target)) << name;
        return target;
    }

    juce::File emptyFile(const juce::String& name)
    {
        const juce::File f = dir.getChildFile(name);
        EXPECT_TRUE(f.replaceWithText("not audio"));
        return f;
    }

    // A car project saved through the controller; its first loudspeaker's
    // trim tells the cars apart once loaded.
    void saveCar(const juce::String& name, float trim)
    {
        if (!measured) {
            SyntheticRoom room;
            room.speakers = 2;
            room.positions = 1;
            room.sweep_len_s = 0.25f;
            synthetic::makeMeasurement(delegate, room);
            measured = true;
        }
        currentMixer.gain_trim[0] = trim;
        delegate.project = currentProject;
        dialogs.expectFile("Save measurement data as...", dir.getChildFile(name));
        ASSERT_TRUE(delegate.saveMeasurementAs()) << name;
    }

    // "Set Data" with the directory chosen.
    void setData(const juce::File& folder)
    {
        dialogs.expectFile("Please select input directory...", folder);
        pagedriver::click(*button("set data button"));
    }

    juce::ComboBox* list(const char* name) { return pagedriver::find<juce::ComboBox>(*page, name); }
    juce::Button* button(const char* name) { return pagedriver::find<juce::Button>(*page, name); }
    juce::Slider* slider(const char* name) { return pagedriver::find<juce::Slider>(*page, name); }
    juce::Label* label(const char* name) { return pagedriver::find<juce::Label>(*page, name); }

    static juce::StringArray items(const juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add(box.getItemText(i));
        return texts;
    }

    AppServices services;
    ScriptedDialogs dialogs;
    InlineTaskRunner tasks;
    MEZDelegate delegate;
    juce::File dir;
    std::unique_ptr<ZOKAComponent> page;
    bool measured = false;
};
