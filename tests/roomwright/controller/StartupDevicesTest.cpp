// The sound-card devices chosen at start-up, on the test JACK server: the
// stored names where they are listed, else the list's default devices.
#include "roomwright/controller/MEZDelegate.h"

#include "common/playrec.h"
#include "device/sim_env.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZPreferences.h"
#include "support/AppServices.h"
#include "support/FatalExitTrap.h"
#include "support/ScriptedDialogs.h"
#include "sim_room.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// List position of the device PortAudio calls the default, -1 none.
int defaultPosition(const playrec_device_list& list)
{
    for (int i = 0; i < list.count; ++i)
        if (list.devices[i].index == list.default_device)
            return i;
    return -1;
}

juce::String nameAt(const playrec_device_list& list, int position)
{
    char name[kDeviceNameSize] {};
    std::snprintf(name, sizeof name, "%s", list.devices[position].info->name);
    return juce::String::fromUTF8(name);
}
} // namespace

TEST(StartupDevices, StoredNamesAreChosenElseTheDefaults)
{
    const std::string socket = zeqtest::prepareDriverEnvironment(); // nobody listens: offline
    // A second client with ports: a second sound card beside the server's
    // own, with a name longer than the 31 characters kept of it.
    zeqtest::SimRoom card(2, 2, "zeq-second-sound-card-with-a-long-name");
    ASSERT_TRUE(card.ok()) << card.error();
    AppServices services;
    ScriptedDialogs dialogs;
    FatalExitTrap trap;
    MEZDelegate delegate;
    dialogs.expectAlert("Can not connect to ZEQ", 0);
    delegate.connect();

    playrec_device_list inputs {};
    playrec_device_list outputs {};
    playrec_list_devices(&inputs, &outputs);
    // The stored choice must differ from what the defaults would give.
    ASSERT_GT(inputs.count, 1);
    ASSERT_GT(outputs.count, 1);
    ASSERT_NE(defaultPosition(inputs), inputs.count - 1);
    ASSERT_NE(defaultPosition(outputs), outputs.count - 1);

    struct Row
    {
        const char* what;
        int input;     // list position stored as the choice, -1 an unknown name
        int output;
        int headphones;
    };
    const Row rows[] = {
        {"stored names", inputs.count - 1, outputs.count - 1, outputs.count - 1},
        {"unknown names", -1, -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MEZPreferences& preferences = services.getPreferences();
        preferences.setSoundInputKey(row.input >= 0 ? nameAt(inputs, row.input) : "No Such Input");
        preferences.setSoundOutputKey(row.output >= 0 ? nameAt(outputs, row.output) : "No Such Output");
        preferences.setSoundOutputHpKey(row.headphones >= 0 ? nameAt(outputs, row.headphones) : "");
        dialogs.expectAlert("Choose Loudspeaker Setup", 1);
        delegate.initStartupState(delegate.project);

        const MeasurementSettings& m = delegate.project.measurement;
        const int input = row.input >= 0 ? row.input : defaultPosition(inputs);
        const int output = row.output >= 0 ? row.output : defaultPosition(outputs);
        const int headphones = row.headphones >= 0 ? row.headphones : defaultPosition(outputs);
        EXPECT_EQ(m.input_device_index, input);
        EXPECT_EQ(m.output_device_index, output);
        EXPECT_EQ(m.hp_output_device_index, headphones);
        EXPECT_EQ(m.input_device_id, input >= 0 ? inputs.devices[input].index : -1);
        EXPECT_EQ(m.output_device_id, output >= 0 ? outputs.devices[output].index : -1);
        EXPECT_EQ(m.hp_output_device_id, headphones >= 0 ? outputs.devices[headphones].index : -1);

        const DeviceNameLists& names = delegate.project.device_names;
        EXPECT_EQ(names.input_count, inputs.count);
        EXPECT_EQ(names.output_count, outputs.count);
        for (int i = 0; i < inputs.count; ++i)
            EXPECT_EQ(juce::String(names.input_names[i]), nameAt(inputs, i));
        for (int i = 0; i < outputs.count; ++i)
            EXPECT_EQ(juce::String(names.output_names[i]), nameAt(outputs, i));
        EXPECT_EQ(std::strlen(names.input_names[inputs.count - 1]), 31u);
    }
    zeqtest::removeSocketDirectory(socket);
}
