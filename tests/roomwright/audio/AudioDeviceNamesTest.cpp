// The sound card's device lists on the harness's JACK server: refreshed into
// the name lists with '0' in every unused slot, left alone while a stream
// runs, and a chosen position applied with its device number and remembered.
#include "roomwright/controller/MEZDelegate.h"

#include "common/playrec.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "support/AppServices.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class AudioDeviceNamesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here makes GoogleTest skip the test body, so no test runs without the
        // engine.
        ASSERT_EQ(playrec_init(&noiseContext), 0);
        initProjectState(currentProject, 16000);
        // The delegate works on a project copy of its own; both start out equal, so a later
        // difference comes from the call under test.
        std::memcpy(&delegate.project, &currentProject, sizeof currentProject);
    }

    // Declared before the delegate because members are destroyed in reverse order: the services
    // outlive the delegate's destructor.
    AppServices services;
    MEZDelegate delegate; // its destructor closes the engine
};

// Every slot from `count` on holds only '0' characters.
void expectUnusedSlotsFilled(const char (&names)[kDeviceNameCount][kDeviceNameSize], int count)
{
    for (int k = count; k < kDeviceNameCount; ++k)
        for (int c = 0; c < kDeviceNameSize; ++c)
            ASSERT_EQ(names[k][c], '0') << "slot " << k << " byte " << c;
}
} // namespace

TEST_F(AudioDeviceNamesTest, NamesAreRefreshedFromPortAudio)
{
    DeviceNameLists& names = delegate.project.device_names;
    // The lists and counts start as 'x' bytes, so whatever the refresh fails to write shows up in
    // the comparisons below.
    std::memset(&names, 'x', sizeof names);
    delegate.getAudioDeviceNames(names);

    // PortAudio itself, asked after the refresh, is the independent account.
    std::vector<std::string> inputs, outputs;
    // The loop stops at PLAYREC_MAX_DEVICES, and names are cut one short of the slot to leave room
    // for the terminator. A device with inputs and outputs belongs in both lists.
    for (int d = 0; d < std::min(Pa_GetDeviceCount(), PLAYREC_MAX_DEVICES); ++d) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(d);
        const std::string name = std::string(info->name).substr(0, kDeviceNameSize - 1);
        if (info->maxInputChannels > 0)
            inputs.push_back(name);
        if (info->maxOutputChannels > 0)
            outputs.push_back(name);
    }
    ASSERT_GT(outputs.size(), 0u) << "the JACK server lists no device";
    ASSERT_EQ(names.input_count, (int)inputs.size());
    ASSERT_EQ(names.output_count, (int)outputs.size());
    for (int k = 0; k < names.input_count; ++k)
        EXPECT_EQ(names.input_names[k], inputs[k]) << k;
    for (int k = 0; k < names.output_count; ++k)
        EXPECT_EQ(names.output_names[k], outputs[k]) << k;
    expectUnusedSlotsFilled(names.input_names, names.input_count);
    expectUnusedSlotsFilled(names.output_names, names.output_count);
}

TEST_F(AudioDeviceNamesTest, NothingWhileEitherStreamRuns)
{
    // Each flag is raised alone, so either one must be enough to block the refresh. It is lowered
    // before the checks, so a failure leaves no stream marked as running.
    for (bool* running : { &delegate.noiseRunning, &delegate.playbackRunning }) {
        DeviceNameLists names;
        std::memset(&names, 'x', sizeof names);
        names.input_count = 77;
        *running = true;
        delegate.getAudioDeviceNames(names);
        *running = false;
        EXPECT_EQ(names.input_count, 77);
        EXPECT_EQ(names.output_names[0][0], 'x');
    }
}

TEST_F(AudioDeviceNamesTest, ChosenPositionsAreAppliedAndRemembered)
{
    delegate.getAudioDeviceNames(delegate.project.device_names);
    const DeviceNameLists& names = delegate.project.device_names;
    ASSERT_GT(names.output_count, 0);
    const int last = names.output_count - 1;

    MeasurementSettings edited = delegate.project.measurement;
    edited.input_device_index = -1;
    edited.output_device_index = last;
    edited.hp_output_device_index = 0;
    // 42 is a marker put into the global project, not into the edited settings. Finding it in the
    // delegate's copy afterwards shows that the applied settings are carried back to the delegate,
    // not the edited ones.
    currentProject.measurement.input_device_id = 42;
    delegate.setAudioDevices(edited);

    playrec_device_list in {}, out {};
    playrec_list_devices(&in, &out);
    const MeasurementSettings& applied = currentProject.measurement;
    EXPECT_EQ(applied.output_device_index, last);
    // A position counts within the output list, while the stored id is PortAudio's device number,
    // so the two can differ.
    EXPECT_EQ(applied.output_device_id, out.devices[last].index);
    EXPECT_EQ(applied.hp_output_device_id, out.devices[0].index);
    EXPECT_EQ(applied.input_device_index, -1);
    EXPECT_EQ(applied.input_device_id, 42) << "no choice leaves the device";
    EXPECT_EQ(delegate.project.measurement.output_device_id, applied.output_device_id);
    EXPECT_EQ(delegate.project.measurement.input_device_id, 42);

    MEZPreferences& preferences = services.getPreferences();
    // Preferences keep the device's name, which still identifies it when its list position
    // changes.
    EXPECT_EQ(preferences.getSoundOutputKey(), juce::String(names.output_names[last]));
    EXPECT_EQ(preferences.getSoundOutputHpKey(), juce::String(names.output_names[0]));
    EXPECT_EQ(preferences.getSoundInputKey(), juce::String());
}
