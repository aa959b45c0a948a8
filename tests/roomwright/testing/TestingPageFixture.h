// The Testing tab against the real controller at its offline start-up
// state, with the program's look-and-feel, scripted dialogs and the
// simulated MIDI head tracker behind the auralization panel's driver.
#pragma once

#include "SimulatedMidiTracker.h"

#include "common/wav_io.h"
#include "roomwright/audio/AudioState.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/controller/OfflineController.h"
#include "roomwright/testing/AudioComponent.h"
#include "support/AppServices.h"
#include "support/PageDriver.h"
#include "support/ScriptedDialogs.h"
#include "ui/CORVASTICLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Writes a 16-bit WAV file of a quiet sine; false when it failed.
inline bool writeTestWav(const juce::File& file, int channels, int frames, float rate)
{
    wav_info info {};
    info.channels = channels;
    info.sample_rate = rate;
    info.sample_type = WAV_S16;
    wav_file* out = wav_open(file.getFullPathName().toRawUTF8(), WAV_WRITE, &info);
    if (out == nullptr)
        return false;
    std::vector<float> samples((size_t)channels * (size_t)frames);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.1f * std::sin(0.05f * (float)(i / (size_t)channels));
    const bool written = wav_write_frames(out, samples.data(), frames) == frames;
    return wav_close(out) == 0 && written;
}

class TestingPageTest : public ::testing::Test
{
protected:
    TestingPageTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        startOffline(delegate);
        playbackLength = 0; // no WAV file
    }

    ~TestingPageTest() override
    {
        page.reset();
        playbackLength = 0;
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    // n loudspeakers named "S1".. in the working and applied state.
    void setSpeakers(int n)
    {
        for (ProjectState* p : { &delegate.project, &currentProject }) {
            p->measurement.nchan_spk = n;
            for (int i = 0; i < n; ++i)
                std::snprintf(p->measurement.names_spk[i], kNameSize, "S%d", i + 1);
        }
    }

    AudioComponent& makePage()
    {
        page = std::make_unique<AudioComponent>(&delegate, tracker);
        return *page;
    }

    template <typename T = juce::Component>
    T& child(const char* name, int nth = 0)
    {
        auto* c = pagedriver::find<T>(*page, name, nth);
        if (c == nullptr)
            throw std::runtime_error(std::string("no child ") + name);
        return *c;
    }

    // Opens a multi-select box's popup and answers it with an item.
    void choose(MultiselectComboBox& box, int id)
    {
        dialogs.expectMenu(id);
        box.showPopup();
        pagedriver::settle();
    }

    AppServices services;
    ScriptedDialogs dialogs;
    CORVASTICLookAndFeel lookAndFeel;
    MEZDelegate delegate;
    SimulatedMidiTracker tracker; // unplugged unless a test plugs it in
    std::unique_ptr<AudioComponent> page;
};
