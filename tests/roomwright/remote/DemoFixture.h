// The demo page against the real controller, as an offline start-up leaves
// it, with a songs folder of WAV files written by the standard library's
// own writer at the project's rate.
#pragma once

#include "roomwright/audio/AudioState.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/remote/DemoComponent.h"
#include "../controller/OfflineController.h"
#include "support/AppServices.h"
#include "support/InlineTaskRunner.h"
#include "support/PageDriver.h"
#include "support/PythonOracle.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <memory>

class DemoFixture : public ::testing::Test
{
protected:
    static constexpr int kRate = 48000;

    void SetUp() override
    {
        startOffline(delegate);
        for (ProjectState* state : {&delegate.project, &currentProject}) {
            state->measurement.sfreq_Hz = (float)kRate;
            state->noise.type = 13;
            // No output device: a start that gets past the page is refused.
            state->measurement.output_device_id = state->measurement.hp_output_device_id = -1;
        }
        mezState.fs = (float)kRate;
        songs = juce::File::createTempFile("songs");
        ASSERT_TRUE(songs.createDirectory());
        page = std::make_unique<DemoComponent>(&delegate);
    }

    void TearDown() override
    {
        delegate.stopNoise();
        page.reset();
        std::free(withdrawBuffer(wavBuffer, wavReading));
        playbackLength = 0;
        playbackPosition = loopStart = loopEnd = 0;
        songs.deleteRecursively();
    }

    // A song of `frames` frames in the songs folder; a mono file plays on both channels.
    juce::File song(const juce::String& name, int frames, int channels = 2)
    {
        const juce::File f = songs.getChildFile(name);
        runPythonOracle("tests/roomwright/controller/wav_oracle.py",
                        "write '" + f.getFullPathName().toStdString() + "' " + std::to_string(kRate) + " "
                            + std::to_string(channels) + " " + std::to_string(frames));
        return f;
    }

    // "Set Songs" as the user clicks it, answered with the songs folder.
    void setSongs()
    {
        dialogs.expectFile("Please select songs directory...", songs);
        pagedriver::click(button("Set Songs"));
    }

    juce::Button& button(const juce::String& name)
    {
        juce::Button* b = pagedriver::find<juce::Button>(*page, name);
        if (b == nullptr)
            throw std::runtime_error(("no button " + name).toStdString());
        return *b;
    }

    juce::Label& label(const juce::String& name) { return *pagedriver::find<juce::Label>(*page, name); }
    juce::ComboBox& box(const juce::String& name) { return *pagedriver::find<juce::ComboBox>(*page, name); }

    // The texts of the visible buttons named prefix 1..8.
    juce::StringArray shown(const juce::String& prefix)
    {
        juce::StringArray texts;
        for (int k = 1; k <= 8; ++k)
            if (juce::Button& b = button(prefix + " " + juce::String(k)); b.isVisible())
                texts.add(b.getButtonText());
        return texts;
    }

    AppServices services;
    ScriptedDialogs dialogs;
    InlineTaskRunner tasks;
    MEZDelegate delegate;
    juce::File songs;
    std::unique_ptr<DemoComponent> page;
};
