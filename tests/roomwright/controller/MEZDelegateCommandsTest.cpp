// The controller's command table, its keys through the real command manager
// and the main component, what each command does, and the before/after
// comparison.
#include "roomwright/controller/CommandIDs.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MainComponent.h"
#include "roomwright/measurement/MeasurementComponent.h"
#include "roomwright/remote/DemoComponent.h"
#include "roomwright/testing/AudioComponent.h"
#include "roomwright/tuning/CalibrateComponent.h"
#include "OfflineController.h"
#include "support/AppServices.h"
#include "device/sim_env.h"
#include "device/zeq_device.h"
#include "support/InlineTaskRunner.h"
#include "support/PageDriver.h"
#include "support/RecordingListener.h"
#include "support/RefreshProbe.h"
#include "support/ScriptedDialogs.h"
#include "zeq_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

namespace
{
using pagedriver::find;
using ID = juce::CommandID;
using juce::KeyPress;
// JUCE's commandModifier is the Ctrl key on Windows and Linux and the Command key on a Mac, so one
// key table serves these platforms.
constexpr int kCtrl = juce::ModifierKeys::commandModifier;
constexpr int kCtrlShift = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier;
constexpr ID kQuit = juce::StandardApplicationCommandIDs::quit;

// A recording store of a few samples, or none.
void holdRecording(bool measured)
{
    // The old store goes before the pointer is replaced, so a test can switch back and forth
    // without leaking. free takes null, and the new store comes from calloc, so it must be
    // released with free and not with delete.
    std::free(measurementRecording);
    measurementRecording = measured ? static_cast<float*>(std::calloc(64, sizeof(float))) : nullptr;
}

// The last argument 0 leaves the text character open: JUCE then compares key code and modifiers
// alone, with letters matched regardless of case. A key built here therefore equals the one a
// command declares, with or without a character in it.
KeyPress ctrl(char key)
{
    return KeyPress(key, kCtrl, 0);
}

KeyPress ctrlShift(char key)
{
    return KeyPress(key, kCtrlShift, 0);
}

// Records which commands the manager invoked.
struct InvokedCommands : juce::ApplicationCommandManagerListener
{
    void applicationCommandInvoked(const juce::ApplicationCommandTarget::InvocationInfo& info) override
    {
        // The manager tells its listeners before it hands the command to its target. An ID in the
        // list shows which command a key was resolved to, not that the command succeeded.
        ids.push_back(info.commandID);
    }
    void applicationCommandListChanged() override {}

    std::vector<ID> ids;
};

// The order of the members matters. The services come first because the registration needs their
// command manager, and the delegate precedes the registration that lists its commands. Destruction
// runs in reverse, so the registration goes while both still exist.
class CommandsTest : public ::testing::Test
{
protected:
    CommandsTest()
    {
        startOffline(delegate);
        // "Start / Stop" then starts no stream: a file type without a file
        // is refused without a box.
        delegate.project.noise.type = 13;
        // The working, applied and saved projects get the same type, so a revert or a reload
        // between them does not bring back a type that would play.
        currentProject.noise.type = 13;
        savedProject.noise.type = 13;
    }

    ~CommandsTest() override
    {
        // The listener is the last member and would be destroyed first, while the manager lives
        // on, so it is taken off the manager here. Removing one that was not added does nothing,
        // which covers the tests without a main component. The component then goes while the
        // delegate it refers to is still whole.
        manager().removeListener(&invoked);
        main.reset();
    }

    juce::ApplicationCommandManager& manager() { return services.getCommandManager(); }

    // Tests that press keys or look into the pages call this first, since it creates the component
    // the keys are sent from and the pages they search. The other tests use the delegate with no
    // component at all.
    void buildMainComponent()
    {
        main = std::make_unique<MainComponent>(delegate);
        main->setSize(1402, 877);
        manager().addListener(&invoked);
    }

    // Asks the delegate directly with a fresh record, so the flags reflect the state at this
    // moment and not what was stored when the commands were registered.
    juce::ApplicationCommandInfo info(ID id)
    {
        juce::ApplicationCommandInfo result(id);
        delegate.getCommandInfo(id, result);
        return result;
    }

    AppServices services;
    MEZDelegate delegate;
    RegisteredCommands commands { services.getCommandManager(), delegate };
    std::unique_ptr<MainComponent> main;
    InvokedCommands invoked;
};

struct Description
{
    ID id;
    const char* name;
    const char* description;
    const char* category;
    std::vector<KeyPress> keys;
};

// The table drives both the description test and the state test, so a new row is checked by both
// and may need adding to the disabled sets. It has 22 rows, two more than the delegate's share of
// the registered commands: the Demo and ZOKA tabs are described with keys, yet Ctrl+D and Ctrl+F
// find no command.
const Description kDescriptions[] = {
    {CommandIDs::openMeasurement, "Open Measurement ...", "Open measurement data", "General", {ctrl('o')}},
    {CommandIDs::saveMeasurement, "Save Measurement ...", "Save measurement data", "General", {ctrl('s')}},
    {CommandIDs::saveMeasurementAs, "Save Measurement As ...",
     "Save measurement data. Always create a new measurement file.", "General", {ctrlShift('s')}},
    {CommandIDs::saveReport, "Save Report ...", "Save report data", "General", {ctrl('r')}},
    {CommandIDs::revertToSaved, "Revert to Saved", "Revert to saved state.", "Editing", {}},
    {CommandIDs::exportZeq, "Export .zeq", "Export calibration parameters as .zeq file", "Editing", {}},
    {CommandIDs::importZeq, "Import .zeq", "Import tuning parameters of a .zeq file", "Editing", {}},
    {CommandIDs::showAbout, "About ...", "", "General", {}},
    {CommandIDs::resetMixer, "Reset", "Reset mixer.", "Editing", {}},
    {CommandIDs::revertMixer, "Revert to Saved", "Revert mixer to saved state.", "Editing", {}},
    {CommandIDs::revertMixerToZeq, "Revert to ZEQ", "Revert mixer to ZEQ state.", "Editing", {}},
    {CommandIDs::computeGainsDelays, "Compute Gains & Delays",
     "Compute gain and delays for a given microphone position.", "Editing", {}},
    {CommandIDs::showMeasurementTab, "Measurement", "Measurement Tab", "Windows", {ctrl('m')}},
    {CommandIDs::showCalibrationTab, "Calibration", "Calibration Tab", "Windows", {ctrl('k')}},
    {CommandIDs::showTestingTab, "Testing", "Testing Tab", "Windows", {ctrl('a')}},
    {CommandIDs::showDemoTab, "Demo", "Demo Tab", "Windows", {ctrl('d')}},
    {CommandIDs::showZokaTab, "ZOKA", "ZOKA Tab", "Windows", {ctrl('f')}},
    {CommandIDs::testSweep, "Test Sweep", "Test Sweep", "General", {ctrl('t')}},
    {CommandIDs::measure, "Measure", "Measure", "General", {}}, // Ctrl+M is the Measurement tab's
    {CommandIDs::verification, "Verification", "Verification Measurement", "General", {ctrlShift('m')}},
    {CommandIDs::beforeAfter, "Before", "Before / After comparison", "General", {KeyPress('\\', 0, 0)}},
    {CommandIDs::startStop, "Start / Stop", "Start and stop audio playback", "General",
     {KeyPress(KeyPress::spaceKey, 0, 0)}},
};
} // namespace

// Order is compared as well as content, because a key claimed by two commands goes to the mapping
// that is found first.
TEST_F(CommandsTest, RegistersInTableOrderAfterTheApplicationsQuit)
{
    juce::Array<ID> ids;
    delegate.getAllCommands(ids);
    const std::vector<ID> expected = {
        0x1001,   0x200010, 0x200020, 0x200021, 0x200022, 0x200030, 0x200050, 0x200051, 0x200023, 0x200024,
        0x200025, 0x200052, 0x200060, 0x200070, 0x200080, 0x200090, 0x2000c0, 0x2000c1, 0x2000c2, 0x2000c3,
        0x2000c4,
    };
    EXPECT_EQ(std::vector<ID>(ids.begin(), ids.end()), expected);
    // The manager keeps one entry per ID, so a count of 21, quit plus 20 of the delegate's own,
    // also means that no ID is listed twice and nothing else was registered.
    EXPECT_EQ(manager().getNumCommands(), (int)expected.size());
    EXPECT_EQ(delegate.getNextCommandTarget(), nullptr);
    // The report is registered: its menu item and key reach it.
    ASSERT_NE(manager().getCommandForID(CommandIDs::saveReport), nullptr);
    EXPECT_EQ(manager().getCommandForID(CommandIDs::saveReport)->shortName, "Save Report ...");

    // Quit has no row in kDescriptions, so its name and key are checked here.
    juce::ApplicationCommandInfo quit = info(kQuit);
    EXPECT_EQ(quit.shortName, "Quit");
    EXPECT_EQ(quit.defaultKeypresses, juce::Array<KeyPress>({ctrl('q')}));
}

TEST_F(CommandsTest, DescribesEveryCommand)
{
    for (const Description& d : kDescriptions) {
        const juce::ApplicationCommandInfo i = info(d.id);
        SCOPED_TRACE(d.name);
        EXPECT_EQ(i.commandID, d.id);
        EXPECT_EQ(i.shortName, d.name);
        EXPECT_EQ(i.description, d.description);
        EXPECT_EQ(i.categoryName, d.category);
        // Both lists become vectors so that they compare element by element: a missing key, an
        // additional one or a changed order fails.
        EXPECT_EQ(std::vector<KeyPress>(i.defaultKeypresses.begin(), i.defaultKeypresses.end()), d.keys);
    }
}

TEST_F(CommandsTest, DisabledAndTickedByState)
{
    // Rows are filled by position: saved, mixer locked, project locked, online, measured, then the
    // two position settings. "saved, online" is thus true, false, false, true, false, 1, 0. The
    // disabled set must be complete, since a command that is not in it is expected to be enabled.
    struct State
    {
        const char* name;
        bool saved, mixerLocked, projectLocked, online, measured;
        int spkEachPosition, micEachPosition;
        std::set<ID> disabled;
        bool beforeTicked;
    };
    using namespace CommandIDs;
    // Neighbouring rows often differ in one field, which isolates a rule. From "measured, before"
    // to "measured, locked project, before" just the project lock changes: saving and the report
    // become available again, while "Save As" stays disabled. The last three rows show that
    // verification needs loudspeakers at each position and microphones not. Start / Stop is in no
    // set because no main component, and so no Measurement tab, exists here.
    const State states[] = {
        // Without a measurement there is nothing to report and no gain or delay to compute.
        {"nothing saved", false, false, false, false, false, 1, 0,
         {revertToSaved, revertMixer, beforeAfter, revertMixerToZeq, verification, saveReport, computeGainsDelays},
         false},
        {"saved", true, false, false, false, false, 1, 0,
         {revertMixerToZeq, verification, saveReport, computeGainsDelays}, false},
        {"saved, online", true, false, false, true, false, 1, 0, {verification, saveReport, computeGainsDelays},
         false},
        {"before", true, true, false, true, false, 1, 0,
         {saveMeasurement, saveReport, saveMeasurementAs, resetMixer, revertMixerToZeq, computeGainsDelays,
          verification},
         true},
        {"measured, before", true, true, false, true, true, 1, 0,
         {saveMeasurement, saveReport, saveMeasurementAs, resetMixer, revertMixerToZeq, computeGainsDelays}, true},
        {"locked project, before", true, true, true, true, false, 1, 0,
         {saveMeasurementAs, resetMixer, revertMixerToZeq, computeGainsDelays, verification, saveReport}, true},
        {"measured, locked project, before", true, true, true, true, true, 1, 0,
         {saveMeasurementAs, resetMixer, revertMixerToZeq, computeGainsDelays}, true},
        {"measured, loudspeakers each position", true, false, false, true, true, 1, 0, {}, false},
        {"measured, microphones each position", true, false, false, true, true, 1, 1, {verification}, false},
        {"measured, loudspeakers not each position", true, false, false, true, true, 0, 0, {verification}, false},
    };

    for (const State& s : states) {
        SCOPED_TRACE(s.name);
        // Each pass writes all the state a row names, so the rows do not depend on their order.
        delegate.hasSavedProject = s.saved;
        delegate.mixerLocked = s.mixerLocked;
        currentProject.display.lock = s.projectLocked ? 1 : 0;
        currentProject.measurement.spk_each_position = s.spkEachPosition;
        currentProject.measurement.mic_each_position = s.micEachPosition;
        holdRecording(s.measured);
        // The object lives until the end of this pass, so it has to stay in scope while the flags
        // are read below, and the next row begins without it.
        std::unique_ptr<PretendOnline> online = s.online ? std::make_unique<PretendOnline>() : nullptr;

        for (const Description& d : kDescriptions) {
            const juce::ApplicationCommandInfo i = info(d.id);
            const bool disabled = (i.flags & juce::ApplicationCommandInfo::isDisabled) != 0;
            const bool ticked = (i.flags & juce::ApplicationCommandInfo::isTicked) != 0;
            // Compared in both directions: a command disabled without being listed fails just as a
            // listed one that is enabled does.
            EXPECT_EQ(disabled, s.disabled.count(d.id) == 1) << d.name;
            EXPECT_EQ(ticked, d.id == beforeAfter && s.beforeTicked) << d.name;
        }
    }
}

TEST_F(CommandsTest, KeysResolveInRegistrationOrderAndReachTheirCommands)
{
    buildMainComponent();
    // Saved project, recording and position settings together enable the commands behind the keys
    // below. A disabled command would not be invoked by its key, and the test would then fail for
    // a reason unrelated to the mapping.
    delegate.hasSavedProject = true;
    holdRecording(true);
    currentProject.measurement.spk_each_position = 1;
    currentProject.measurement.mic_each_position = 0;
    // Open and save-as are cancelled; save writes into a file of its own.
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    delegate.projectFile = folder.getFile().getChildFile("keys.zeqc").getFullPathName();
    ScriptedDialogs dialogs;
    // The answers stand in the order in which the keys below raise the dialogs: Ctrl+O,
    // Ctrl+Shift+S, Ctrl+R, Ctrl+T. A key added or moved in the table that opens a dialog needs
    // its answer in the matching place.
    dialogs.expectFile("Please select measurement data...", juce::File());
    dialogs.expectFile("Save measurement data as...", juce::File());
    dialogs.expectFile("Save report as...", juce::File());
    dialogs.expectAlert("Alert", 1); // "Test Sweep" offline

    struct Key
    {
        KeyPress key;
        ID command; // 0: no command has it
    };
    // The order of the rows counts, as the keys really run their commands. Backslash switches to
    // "before" and locks the mixer, which disables saving and the report, so it follows those
    // keys. Space comes after Ctrl+A, which leaves the Testing tab in front; on the Measurement
    // tab "Start / Stop" is disabled and would not be invoked.
    const Key keys[] = {
        {ctrl('o'), CommandIDs::openMeasurement},
        {ctrl('s'), CommandIDs::saveMeasurement},
        {ctrlShift('s'), CommandIDs::saveMeasurementAs},
        {ctrl('r'), CommandIDs::saveReport},
        {ctrl('m'), CommandIDs::showMeasurementTab},
        {ctrl('k'), CommandIDs::showCalibrationTab},
        {ctrl('a'), CommandIDs::showTestingTab},
        {ctrl('d'), 0},
        {ctrl('f'), 0},
        {ctrl('t'), CommandIDs::testSweep},
        {ctrlShift('m'), CommandIDs::verification},
        {KeyPress('\\', 0, 0), CommandIDs::beforeAfter},
        {KeyPress(KeyPress::spaceKey, 0, 0), CommandIDs::startStop},
        {ctrl('q'), kQuit},
    };
    juce::KeyPressMappingSet& mappings = *manager().getKeyMappings();
    for (const Key& k : keys) {
        SCOPED_TRACE(k.key.getTextDescription());
        EXPECT_EQ(mappings.findCommandForKeyPress(k.key), k.command);
        if (k.command == kQuit)
            continue; // would end the message loop
        // Cleared for each key, so the exact comparison below also catches a key that invokes two
        // commands.
        invoked.ids.clear();
        EXPECT_EQ(mappings.keyPressed(k.key, main.get()), k.command != 0);
        EXPECT_EQ(invoked.ids, k.command != 0 ? std::vector<ID>{k.command} : std::vector<ID>{});
    }
    folder.getFile().deleteRecursively();
}

// Entering the Measurement tab stops the test signal: Space starts none there.
// On the other tabs it reaches "Start / Stop" as before.
TEST_F(CommandsTest, SpaceStartsNoSignalOnTheMeasurementTab)
{
    buildMainComponent();
    juce::KeyPressMappingSet& mappings = *manager().getKeyMappings();
    const KeyPress space(KeyPress::spaceKey, 0, 0);
    // Starts away from the Measurement tab, index 0, so that both visits to it are real changes,
    // once from tab 2 and once from tab 1.
    for (const int tab : {2, 0, 1, 0}) {
        SCOPED_TRACE(tab);
        main->setCurrentTabIndex(tab);
        // Holds in later passes too, although Space has reached "Start / Stop" by then: the
        // fixture's noise type has no file, so nothing starts.
        ASSERT_FALSE(delegate.noiseRunning);
        const bool measurementTab = tab == 0;
        EXPECT_EQ((info(CommandIDs::startStop).flags & juce::ApplicationCommandInfo::isDisabled) != 0, measurementTab);
        invoked.ids.clear();
        mappings.keyPressed(space, main.get());
        // On the Measurement tab the key is still mapped, but the mapping set does not invoke a
        // disabled command, so the listener hears nothing.
        EXPECT_EQ(invoked.ids, measurementTab ? std::vector<ID>{} : std::vector<ID>{CommandIDs::startStop});
    }
}

TEST_F(CommandsTest, TabKeysSelectTheMainComponentsTabs)
{
    buildMainComponent();
    juce::KeyPressMappingSet& mappings = *manager().getKeyMappings();
    // Begins on tab 2 so that the first Ctrl+M has something to change. The steps then go 0, 1, 2,
    // 0: each differs from the tab before it, and a key without effect cannot pass.
    main->setCurrentTabIndex(2);
    struct Step
    {
        KeyPress key;
        int tab;
    };
    for (const Step& s : {Step{ctrl('m'), 0}, Step{ctrl('k'), 1}, Step{ctrl('a'), 2}, Step{ctrl('m'), 0}}) {
        EXPECT_TRUE(mappings.keyPressed(s.key, main.get()));
        EXPECT_EQ(main->getCurrentTabIndex(), s.tab) << s.key.getTextDescription();
    }
    // The remote page's command selects no tab.
    juce::ApplicationCommandTarget::InvocationInfo zoka(CommandIDs::showZokaTab);
    // The command counts as handled even though the tab stays where the last step left it, at 0.
    EXPECT_TRUE(delegate.perform(zoka));
    EXPECT_EQ(main->getCurrentTabIndex(), 0);
}

TEST_F(CommandsTest, WhatEachCommandDoes)
{
    buildMainComponent();
    RecordingListener listener;
    delegate.addListener(&listener);
    delegate.hasSavedProject = true;
    // The choosers and the reset box are cancelled; tasks run inline.
    // "Save Measurement" writes into a project file of its own.
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    delegate.projectFile = folder.getFile().getChildFile("commands.zeqc").getFullPathName();
    ScriptedDialogs dialogs;
    // Listed in the order in which the rows below run their commands, from "Open" to "Measure". A
    // new row that raises a dialog needs its answer in the matching place.
    dialogs.expectFile("Please select measurement data...", juce::File());
    dialogs.expectFile("Export config data as...", juce::File());
    dialogs.expectFile("Please select a .zeq settings file...", juce::File());
    dialogs.expectAlert("Reset Mixer", 0);
    dialogs.expectAlert("Gain/Delay", 0); // "Compute Gains & Delays" asks for a position
    dialogs.expectAlert("ERROR!", 1);     // "Test Sweep" finds no input device (below)
    dialogs.expectAlert("Measuring", 0);   // "Measure" asks before overwriting the measurement
    InlineTaskRunner tasks;
    // A simulated device, so the commands' device writes go through.
    const std::string socket = zeqtest::prepareDriverEnvironment();
    // The steps depend on each other: the environment supplies the socket the simulator listens
    // on, the device is switched to running power before the start, and the driver can open a
    // connection only once the simulator runs.
    zeqtest::ZeqSim sim;
    sim.withDevice([](zeqtest::ZeqSimDevice& d) { d.power = d.running_power(); });
    ASSERT_TRUE(sim.start(socket)) << sim.error();
    ASSERT_EQ(zeq_open(&deviceRecord, ZEQ_OPEN_BAUD), 0);
    attachConnectedDevice();
    // Loudspeakers count from 0 in the bit mask: 0b100 has bit 2 set, so loudspeaker 2, the one
    // chosen for the test sweep, is a subwoofer.
    delegate.project.measurement.spk_test_sweep = 2;
    delegate.project.measurement.subs = 0b100;
    // "Save Measurement" snapshots the applied project, and "Revert to Saved"
    // brings that back.
    currentProject.measurement.spk_test_sweep = 2;
    currentProject.measurement.subs = 0b100;

    struct Row
    {
        ID id;
        std::vector<int> changes;
        bool measurementRefreshed; // the measurement page read the project again
        const char* peak;          // what its peak label shows then; null: left as it was
        bool testingRefreshed;     // the testing page was refreshed by the command itself
    };
    const std::vector<int> mixerChanged = {MEZDelegate::ChangeMixer, MEZDelegate::ChangeDisplay};
    const char* const noPeak = "Peak: --- dBfs";
    // The rows run one after another on the same delegate, so each starts from what the previous
    // one left. The two "before / after" rows at the end are a pair: the first locks the mixer on
    // the saved state, the second releases it. A save or reset placed between them would be
    // disabled.
    const Row rows[] = {
        {CommandIDs::openMeasurement, {}, false, nullptr, false}, // cancelled: nothing refreshed
        {CommandIDs::saveMeasurement, {}, false, nullptr, false},
        {CommandIDs::revertToSaved, mixerChanged, true, noPeak, false},
        {CommandIDs::exportZeq, {}, false, nullptr, false},
        {CommandIDs::importZeq, mixerChanged, false, nullptr, false},
        {CommandIDs::resetMixer, mixerChanged, false, nullptr, false},
        // The mixer goes back through setMixerState, which broadcasts too.
        {CommandIDs::revertMixer, {MEZDelegate::ChangeDisplay, MEZDelegate::ChangeMixer, MEZDelegate::ChangeMixer,
                                   MEZDelegate::ChangeDisplay}, false, nullptr, false},
        {CommandIDs::revertMixerToZeq, mixerChanged, false, nullptr, false},
        {CommandIDs::computeGainsDelays, mixerChanged, false, nullptr, false},
        // Loudspeaker 2 is a subwoofer; the sweep refreshes the device lists on
        // the page first, then shows that nothing was measured.
        {CommandIDs::testSweep, {}, true, noPeak, false},
        // The run refreshes the device lists on the page first, the command the page after.
        {CommandIDs::measure,
         {MEZDelegate::ChangeMeasurementSettings, MEZDelegate::ChangeChannelLayout, MEZDelegate::ChangeMixer,
          MEZDelegate::ChangeDisplay},
         true, noPeak, false},
        {CommandIDs::startStop, {}, false, nullptr, true},
        {CommandIDs::beforeAfter, mixerChanged, false, nullptr, false},
        {CommandIDs::beforeAfter, mixerChanged, false, nullptr, false},
    };
    // Each page shows the working project again after a refresh: the
    // testing page also after each ChangeDisplay it hears.
    RefreshProbe measurementPage(find<juce::Slider>(*delegate.measurementComponent, "wait test sweep slider"),
                                 [this] { return (double)delegate.project.measurement.wait_test_sweep; });
    RefreshProbe testingPage(find<juce::Slider>(*delegate.audioComponent, "gain slider"),
                             [this] { return (double)delegate.project.mixer.gain_dB; });
    ASSERT_TRUE(measurementPage.valid() && testingPage.valid());
    auto* peakLabel = find<juce::Label>(*delegate.measurementComponent, "peak label");
    ASSERT_NE(peakLabel, nullptr);
    // A text the page does not produce itself. Without it, a label rewritten with the "no peak"
    // text it already had would look the same as one left alone.
    const juce::String untouched = "(untouched)";
    for (const Row& r : rows) {
        SCOPED_TRACE(juce::String::toHexString(r.id).toStdString());
        // "Start / Stop" plays nothing on the Measurement tab.
        if (r.id == CommandIDs::startStop)
            main->setCurrentTabIndex(2);
        // Changes, probes and label are reset just before the command, so what is found afterwards
        // is its own doing. The tab switch above comes earlier so that its refresh is not counted.
        listener.changes.clear();
        measurementPage.arm();
        testingPage.arm();
        peakLabel->setText(untouched, juce::dontSendNotification);
        // Without an input device the test sweep stops at its check: no audio here.
        const int32_t input = currentProject.measurement.input_device_id;
        if (r.id == CommandIDs::testSweep)
            currentProject.measurement.input_device_id = -1;
        // "Compute Gains & Delays" is offered only with a measurement.
        const bool lent = r.id == CommandIDs::computeGainsDelays && measurementRecording == nullptr;
        // A recording is lent only when there is none, so that giving it back frees the lent one
        // and never a store that was there before.
        if (lent)
            holdRecording(true);
        // The false asks for a synchronous call, so the effects are complete when it returns. JUCE
        // does not perform a command that is disabled and then returns false, so this also checks
        // that the row's command is available.
        EXPECT_TRUE(manager().invokeDirectly(r.id, false));
        if (lent)
            holdRecording(false);
        // Put back at once, because "Measure" follows the test sweep and must see the real
        // setting.
        currentProject.measurement.input_device_id = input;
        EXPECT_EQ(listener.changes, r.changes);
        EXPECT_EQ(measurementPage.refreshed(), r.measurementRefreshed);
        EXPECT_EQ(peakLabel->getText(), r.peak != nullptr ? juce::String(r.peak) : untouched);
        // The testing page has two reasons to refresh. "Reset" does not refresh it itself but
        // sends ChangeDisplay, so a refresh is expected; "Start / Stop" sends no change and
        // refreshes it directly; "Export .zeq" does neither.
        const bool displayChanged
            = std::find(r.changes.begin(), r.changes.end(), (int)MEZDelegate::ChangeDisplay) != r.changes.end();
        EXPECT_EQ(testingPage.refreshed(), r.testingRefreshed || displayChanged);
    }
    // The listener is a local object, so the delegate must let go of it before the test returns.
    delegate.removeListener(&listener);
    EXPECT_TRUE(juce::File(delegate.projectFile).existsAsFile());
    folder.getFile().deleteRecursively();
    // Taken down in reverse: first the connection, then the simulator it talks to, then the
    // directory of their socket.
    closeConnectedDevice();
    sim.stop();
    zeqtest::removeSocketDirectory(socket);
}

// Follows channel 0's trim, edited to 4.5 dB. With the main configuration it goes to -3 and back
// to 4.5, with preset 3 to -6 and back to 4.5, and in a locked project to -3, where the second
// press leaves it.
TEST_F(CommandsTest, BeforeTwiceRestoresTheEditedMixer)
{
    struct Case
    {
        const char* name;
        int preset; // main:preset
        bool projectLocked;
    };
    // Presets are numbered from 0 in the project, so "preset 3" is index 2; -1 selects the main
    // configuration.
    for (const Case& c : {Case{"main configuration", -1, false}, Case{"preset 3", 2, false},
                          Case{"locked project", -1, true}}) {
        SCOPED_TRACE(c.name);
        startOffline(delegate);
        delegate.hasSavedProject = true;
        currentProject.display.preset = c.preset;
        currentProject.display.lock = c.projectLocked ? 1 : 0;
        delegate.mixerLocked = c.projectLocked; // as a locked project is loaded
        // The two saved mixers get different trims, so a comparison fails if the command takes the
        // wrong one.
        savedProject.mixer.gain_trim[0] = -3.0f;
        savedProject.dsp_presets[2].gain_trim[0] = -6.0f;
        currentMixer.gain_trim[0] = 4.5f;
        currentMixer.eq[1][3] = EqSlot{5, 125.0f, -2.5f, 3.0f};
        // A copy and not a reference, since the first press overwrites the current mixer. The
        // reference to the saved mixer below can stay one, as it is the source.
        const MixerState edited = currentMixer;
        const MixerState& saved = c.preset >= 0 ? savedProject.dsp_presets[c.preset] : savedProject.mixer;
        // Cleared first, so that the check after the first press tells whether the command set it:
        // a switch of mixer recomputes the other views but leaves distortion alone.
        delegate.recomputeDistortion = false;

        juce::ApplicationCommandTarget::InvocationInfo before(CommandIDs::beforeAfter);
        ASSERT_TRUE(delegate.perform(before));
        EXPECT_TRUE(delegate.mixerLocked);
        // Compares the whole structure byte by byte, so a field added to MixerState later is
        // covered without a change here.
        EXPECT_EQ(std::memcmp(&currentMixer, &saved, sizeof(MixerState)), 0);
        EXPECT_EQ(std::memcmp(&delegate.project.mixer, &currentMixer, sizeof(MixerState)), 0);
        EXPECT_TRUE(delegate.recomputeOverview && delegate.recomputeWaterfall && delegate.recomputeDetail
                    && delegate.recomputeTimeDomain && delegate.recomputeClarity);
        EXPECT_FALSE(delegate.recomputeDistortion);

        ASSERT_TRUE(delegate.perform(before));
        if (c.projectLocked) {
            EXPECT_TRUE(delegate.mixerLocked); // stays on the saved mixer
            EXPECT_EQ(std::memcmp(&currentMixer, &saved, sizeof(MixerState)), 0);
        } else {
            EXPECT_FALSE(delegate.mixerLocked);
            EXPECT_EQ(std::memcmp(&currentMixer, &edited, sizeof(MixerState)), 0);
            EXPECT_EQ(std::memcmp(&delegate.project.mixer, &edited, sizeof(MixerState)), 0);
        }
    }
}

TEST_F(CommandsTest, OtherIdsGoToTheApplication)
{
    juce::ApplicationCommandTarget::InvocationInfo unknown(0x200100);
    // False tells the caller that the command was not handled here, so that it can be offered to
    // another target.
    EXPECT_FALSE(delegate.perform(unknown));
    juce::ApplicationCommandInfo i(0x200100);
    i.flags = 1 << 31; // what the command manager sets before asking
    delegate.getCommandInfo(0x200100, i);
    EXPECT_TRUE(i.shortName.isEmpty());
    // JUCE starts from a disabled description and lets the target fill it in. The delegate leaves
    // an unknown ID untouched, so it stays inactive.
    EXPECT_FALSE(delegate.isCommandActive(0x200100));
}

// Every way that opens another project asks first, as quitting does, when
// the open one has unsaved changes: "Cancel" keeps everything as it was,
// "Don't Save" opens the other, "Save" saves, then opens it.
TEST_F(CommandsTest, OpeningAnotherProjectOffersToSaveFirst)
{
    buildMainComponent();
    InlineTaskRunner tasks;
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    const juce::File other = folder.getFile().getChildFile("other.zeqc");
    const juce::File saved = folder.getFile().getChildFile("saved.zeqc");
    ScriptedDialogs dialogs;
    // The other project: gain 1 of -7 dB.
    currentMixer.gain_trim[1] = -7.0f;
    // The value -7 occurs nowhere else in the test, so finding it later proves that the other
    // project was loaded.
    delegate.project = currentProject;
    dialogs.expectFile("Save measurement data as...", other);
    ASSERT_TRUE(delegate.saveMeasurementAs());

    juce::KeyPressMappingSet& mappings = *manager().getKeyMappings();
    juce::Button* demoOpen = find<juce::Button>(*delegate.demoComponent, "Open project");
    ASSERT_NE(demoOpen, nullptr);
    struct Way
    {
        const char* name;
        std::function<void()> open;
    };
    const Way ways[] = {
        {"Ctrl+O", [&] { EXPECT_TRUE(mappings.keyPressed(ctrl('o'), main.get())); }},
        {"the demo page's button", [&] { pagedriver::click(*demoOpen); }},
    };
    constexpr int kSave = 1, kDontSave = 2, kCancel = 0;
    struct Answer
    {
        int button;
        const char* name;
    };
    // Two ways and three answers give six passes, each of which sets up its own unsaved edit.
    for (const Way& way : ways)
        for (const Answer a : {Answer {kCancel, "Cancel"}, Answer {kDontSave, "Don't Save"}, Answer {kSave, "Save"}}) {
            SCOPED_TRACE(juce::String(way.name) + ", " + a.name);
            // An unsaved gain edit in a project of its own.
            delegate.projectFile = saved.getFullPathName();
            delegate.hasSavedProject = true;
            currentMixer.gain_trim[1] = 0.0f;
            // The baseline is taken at 0 dB and the edit to 2.5 dB follows. In the opposite order
            // the edit would belong to the saved state and no question would come up.
            delegate.markProjectSaved();
            currentMixer.gain_trim[1] = 2.5f;
            delegate.project.mixer = currentMixer;
            // Removed in each pass, so that the file exists afterwards only if this pass saved it.
            saved.deleteFile();

            dialogs.expectAlert("Do you want to save the changes you made?", a.button);
            // After "Cancel" no chooser may open, so none is expected then.
            if (a.button != kCancel)
                dialogs.expectFile("Please select measurement data...", other);
            way.open();
            EXPECT_EQ(dialogs.pending(), 0);
            // The last request shows the order: the chooser comes after the question, and after
            // "Cancel" the question is the end of it.
            EXPECT_EQ(dialogs.requests().back().title,
                      a.button == kCancel ? "Do you want to save the changes you made?"
                                          : "Please select measurement data...");
            EXPECT_EQ(saved.existsAsFile(), a.button == kSave) << "saved into its own file";
            EXPECT_EQ(delegate.projectFile, (a.button == kCancel ? saved : other).getFullPathName());
            // After "Cancel" the edit of 2.5 dB is still there; after the other two answers the
            // gain is the opened project's -7 dB. With "Save" the edit is in its own file by then.
            EXPECT_EQ(currentMixer.gain_trim[1], a.button == kCancel ? 2.5f : -7.0f);
            EXPECT_EQ(delegate.project.mixer.gain_trim[1], currentMixer.gain_trim[1]);
        }

    // Nothing unsaved: nothing to ask.
    dialogs.expectFile("Please select measurement data...", juce::File());
    // The last pass ended with the other project freshly opened and unedited, so the chooser
    // appears without a question before it.
    EXPECT_TRUE(mappings.keyPressed(ctrl('o'), main.get()));
    EXPECT_EQ(dialogs.requests().back().title, "Please select measurement data...");
    EXPECT_EQ(dialogs.pending(), 0);
}
