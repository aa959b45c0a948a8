// The main component without a window: the preset combo, the tabs, the
// hidden controls and the tuning tab's splitter, driven through the tree.
#include "roomwright/controller/MainComponent.h"

#include "roomwright/controller/CalibrateLayoutComponent.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/measurement/AnalysisView.h"
#include "roomwright/testing/NoiseComponent.h"
#include "roomwright/measurement/MeasurementComponent.h"
#include "roomwright/testing/AudioComponent.h"
#include "roomwright/tuning/EQPaneComponent.h"
#include "ui/GraphDisplay.h"
#include "support/AppServices.h"
#include "support/InlineTaskRunner.h"
#include "support/PageDriver.h"
#include "support/SyntheticMeasurement.h"
#include "support/RecordingListener.h"
#include "support/RefreshProbe.h"
#include "support/Screens.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Searches depth first: a child is compared, then its whole subtree, before the next sibling. The
// root's own name is not compared. With duplicate names the first one met wins, so a test that
// wants a certain page's control passes that page as root. Returns null when nothing matches.
juce::Component* findByName(juce::Component& root, const juce::String& name)
{
    for (juce::Component* child : root.getChildren()) {
        if (child->getName() == name)
            return child;
        if (juce::Component* found = findByName(*child, name))
            return found;
    }
    return nullptr;
}

// The mixer pane's width for a channel strip (528), the strips' scroll bar
// (10), the gain and delay panel's frame (16) and the pane's margin (10).
constexpr int kPaneWidth = 528 + 10 + 16 + 10;

// Dispatches messages for 50 ms. Posted work, such as a triggerClick() or an asynchronous update,
// takes effect only here, so a test calls this before it checks the outcome.
void runMessageLoop()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

class MainComponentTest : public ::testing::Test
{
protected:
    // Brings the controller up as far as a shown main component. The alerts are scripted before
    // connect(), and the start-up state is set before MainComponent is built from the delegate.
    // The size fixes the layout that the bounds, splitter and pixel checks count on.
    MainComponentTest()
    {
        // No device: offline, with the loudspeaker setup dialog's default.
        dialogs.expectAlert("Can not connect to ZEQ", 0).expectAlert("Choose Loudspeaker Setup", 1);
        delegate.connect();
        delegate.initStartupState(delegate.project);
        main = std::make_unique<MainComponent>(delegate);
        main->setSize(1402, 877);
        // Stays null if the name or the type does not match, which the first test asserts against.
        combo = dynamic_cast<juce::ComboBox*>(findByName(*main, "preset combo box"));
    }

    // The component goes first, while the delegate it was built from still exists; combo dangles
    // from here on.
    ~MainComponentTest() override { main.reset(); }

    // The combo's items as "id text".
    juce::StringArray items() const
    {
        // getNumItems() does not count separators or headings, so neither turns up in the list.
        juce::StringArray out;
        for (int i = 0; i < combo->getNumItems(); ++i)
            out.add(juce::String(combo->getItemId(i)) + " " + combo->getItemText(i));
        return out;
    }

    // Writes only the project's arrays; the combo shows the change after refreshPresetMenu() or a
    // ChangePresetList notification. The name must fit its slot, terminator included, since strcpy
    // does not check. A preset at index i is offered under combo id i + 2.
    void setPreset(int index, bool on, const char* name)
    {
        delegate.project.display.preset_on[index] = on ? 1 : 0;
        std::strcpy(delegate.project.display.preset_name[index], name);
    }

    // Members are destroyed in reverse order, so the services and the scripted dialogs outlast the
    // delegate and the component. The combo belongs to main's tree and is not owned here.
    AppServices services;
    ScriptedDialogs dialogs;
    MEZDelegate delegate;
    std::unique_ptr<MainComponent> main;
    juce::ComboBox* combo = nullptr;
};
} // namespace

TEST_F(MainComponentTest, PresetComboWithoutActivePresets)
{
    ASSERT_NE(combo, nullptr);
    // Id 1 is the default configuration and 12 and 13 are actions, which leaves ids 2 to 11 for
    // presets 0 to 9.
    EXPECT_EQ(items(), juce::StringArray({"1 Default DSP Config", "12 Edit Presets...", "13 Copy Presets..."}));
    EXPECT_EQ(combo->getSelectedId(), 1);
    EXPECT_EQ(combo->getText(), "Default DSP Config");
    EXPECT_EQ(combo->getTooltip(), "Presets");
}

TEST_F(MainComponentTest, PresetComboListsActiveNamedPresets)
{
    setPreset(0, true, "Cinema");
    setPreset(3, true, "Music");
    setPreset(5, true, "");        // no name: not offered
    setPreset(7, false, "Night");  // off
    delegate.project.display.preset = 3;
    main->refreshPresetMenu();
    // Ids follow the preset's index and not its place in the list: index 3 is "5 Music" although
    // it is only the second preset offered. The inactive and the nameless one leave gaps.
    EXPECT_EQ(items(), juce::StringArray({"1 Default DSP Config", "2 Cinema", "5 Music", "12 Edit Presets...",
                                          "13 Copy Presets..."}));
    EXPECT_EQ(combo->getSelectedId(), 5);
}

TEST_F(MainComponentTest, ChoosingAPresetSelectsIt)
{
    setPreset(2, true, "Late");
    main->refreshPresetMenu();
    // Id 4 stands for preset 2. The synchronous notification runs the combo's handler inside this
    // call, so the project can be checked without the message loop.
    combo->setSelectedId(4, juce::sendNotificationSync);
    EXPECT_EQ(delegate.project.display.preset, 2);
}

TEST_F(MainComponentTest, EditPresetsKeepsTheSelection)
{
    setPreset(1, true, "Cinema");
    delegate.project.display.preset = 1;
    main->refreshPresetMenu();
    dialogs.expectAlert("Edit Presets", 0);
    // Choosing the action makes 12 the combo's selected id. The component has to put back id 3,
    // for preset 1, and must not store the action as a preset.
    combo->setSelectedId(MainComponent::editPresetsId, juce::sendNotificationSync);
    runMessageLoop();
    EXPECT_EQ(combo->getSelectedId(), 3);
    EXPECT_EQ(delegate.project.display.preset, 1);
}

TEST_F(MainComponentTest, ComboDisabledWhileTheMixerIsLockedUnlessTheProjectIs)
{
    struct Case { bool mixerLocked; int lock; bool enabled; };
    // All four combinations: only a locked mixer in a project with lock 0 disables the combo.
    const Case cases[] = {{false, 0, true}, {true, 0, false}, {true, 1, true}, {false, 1, true}};
    for (const Case& c : cases) {
        delegate.mixerLocked = c.mixerLocked;
        delegate.project.display.lock = c.lock;
        main->refreshPresetMenu();
        EXPECT_EQ(combo->isEnabled(), c.enabled) << c.mixerLocked << " " << c.lock;
    }
}

TEST_F(MainComponentTest, SelectedPresetSwitchedOffLeavesTheSelectionAlone)
{
    setPreset(4, true, "Party");
    delegate.project.display.preset = 4;
    main->refreshPresetMenu();
    ASSERT_EQ(combo->getSelectedId(), 6);
    // The combo can no longer offer id 6, but refilling it must not write another choice into the
    // project. The message loop runs before the check so that a change notification posted by the
    // refill would have done its damage by then.
    setPreset(4, false, "Party");
    main->refreshPresetMenu();
    runMessageLoop();
    EXPECT_EQ(delegate.project.display.preset, 4);
    setPreset(4, true, "");  // lost its name
    main->refreshPresetMenu();
    runMessageLoop();
    EXPECT_EQ(delegate.project.display.preset, 4);
}

TEST_F(MainComponentTest, ChangePresetListRefillsTheCombo)
{
    setPreset(9, true, "Last");
    // Unlike the tests above, this one never calls refreshPresetMenu(): the component has to
    // refill the combo as a listener. Index 9 gives id 11, the last one below the actions.
    delegate.callListeners(MEZDelegate::ChangePresetList);
    EXPECT_TRUE(items().contains("11 Last"));
}

TEST_F(MainComponentTest, HiddenControlsAndBoundsAtWidth1402)
{
    struct Case { const char* name; juce::Rectangle<int> bounds; bool visible; };
    // Bounds are x, y, width and height within the parent. Hidden controls are still laid out, and
    // the confidential label and the button occupy nearly the same place.
    const Case cases[] = {
        {"confidential label", {432, 4, 220, 24}, false},
        {"volume label", {913, 4, 58, 24}, false},
        {"volume slider", {975, 5, 290, 24}, false},
        {"preset combo box", {657, 3, 240, 24}, true},
        {"button", {432, 3, 220, 24}, false},
    };
    for (const Case& c : cases) {
        juce::Component* control = findByName(*main, c.name);
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(control->getBounds(), c.bounds) << c.name;
        EXPECT_EQ(control->isVisible(), c.visible) << c.name;
    }
    auto* send = dynamic_cast<juce::TextButton*>(findByName(*main, "button"));
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->getButtonText(), "Send to ZOKA DSP PC Application");
}

TEST_F(MainComponentTest, TabsAndWhatSwitchingAsksOfThePages)
{
    ASSERT_EQ(main->getNumTabs(), 3);
    EXPECT_EQ(main->getTabNames(), juce::StringArray({"Measurement", "Tuning", "Testing"}));
    EXPECT_EQ(main->getCurrentTabIndex(), 0);
    // 564 for the mixer pane plus 716 makes 1280.
    EXPECT_EQ(main->getRequiredWidth(), kPaneWidth + 716);

    RecordingListener listener;
    // Added after start-up, so it records only what the tab switch announces. It lives on the
    // stack and has to be removed before the test ends.
    delegate.addListener(&listener);
    // Each probe pairs a page's slider with a value in the project. arm() comes before the tab
    // switch and refreshed() is asked after it.
    RefreshProbe testingPage(dynamic_cast<juce::Slider*>(findByName(*delegate.audioComponent, "gain slider")),
                             [this] { return (double)delegate.project.mixer.gain_dB; });
    RefreshProbe measurementPage(
        dynamic_cast<juce::Slider*>(findByName(*delegate.measurementComponent, "wait test sweep slider")),
        [this] { return (double)delegate.project.measurement.wait_test_sweep; });
    ASSERT_TRUE(testingPage.valid() && measurementPage.valid());
    // Names typed on the measurement page but not yet taken over.
    auto* speakerNames = dynamic_cast<juce::TextEditor*>(findByName(*main, "loudspeaker names editor"));
    auto* micNames = dynamic_cast<juce::TextEditor*>(findByName(*main, "microphone positions editor"));
    ASSERT_TRUE(speakerNames != nullptr && micNames != nullptr);
    // The false suppresses the editor's change message, so the text stays untaken until the tab is
    // switched.
    speakerNames->setText("Left, Right", false);
    micNames->setText("Sofa, Desk", false);
    testingPage.arm();

    main->setCurrentTabIndex(2);
    // The testing page reads the project; the measurement page takes the
    // names over, which announces the measurement settings.
    EXPECT_TRUE(testingPage.refreshed());
    // The list is split at the commas and the blank after a comma is dropped: "Left, Right"
    // becomes "Left" and "Right".
    const MeasurementSettings& m = delegate.project.measurement;
    EXPECT_EQ(juce::String(m.names_spk[0]) + "|" + m.names_spk[1], "Left|Right");
    EXPECT_EQ(juce::String(m.names_mic[0]) + "|" + m.names_mic[1], "Sofa|Desk");
    // The whole list is compared, so an extra, missing or reordered announcement fails too.
    EXPECT_EQ(listener.changes,
              (std::vector<int> {MEZDelegate::ChangeMeasurementSettings, MEZDelegate::ChangeDisplay}));
    EXPECT_EQ(main->getTabBackgroundColour(2), juce::Colour(0xff63a8ff));
    EXPECT_EQ(main->getTabBackgroundColour(0), juce::Colours::white);

    measurementPage.arm();
    // This goes from Testing to Tuning, and the measurement page has to read the project again
    // although its own tab is not the one chosen.
    main->setCurrentTabIndex(1);
    EXPECT_TRUE(measurementPage.refreshed());
    delegate.removeListener(&listener);
}

TEST_F(MainComponentTest, SplitterSwitchesTheMixerPane)
{
    auto* layout = delegate.calibrateLayoutComponent;
    ASSERT_NE(layout, nullptr);
    main->setCurrentTabIndex(1);
    ASSERT_EQ(layout->getWidth(), 1402);
    auto* splitter = dynamic_cast<juce::Button*>(findByName(*layout, "Splitter Bar"));
    juce::TabbedComponent* pane = nullptr; // the layout's own, not a page's
    // Only direct children are looked at, because a recursive search could end up in the tabs of a
    // page inside the layout.
    for (juce::Component* child : layout->getChildren())
        if (auto* tabs = dynamic_cast<juce::TabbedComponent*>(child))
            pane = tabs;
    ASSERT_NE(splitter, nullptr);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->getWidth(), kPaneWidth);
    EXPECT_EQ(pane->getRight(), 1402);

    struct Step { bool minimised; int width; const char* tab; };
    // The first click minimises and the second restores. The right edge stays at 1402, so the
    // pane's left edge goes from 838 to 1258 and back.
    for (const Step& s : {Step{true, 144, "small"}, Step{false, kPaneWidth, "large"}}) {
        // triggerClick() only posts the click, so nothing has changed until the message loop has
        // run.
        splitter->triggerClick();
        runMessageLoop();
        EXPECT_EQ(layout->isMinimised(), s.minimised);
        EXPECT_EQ(splitter->getToggleState(), s.minimised);
        EXPECT_EQ(pane->getWidth(), s.width);
        EXPECT_EQ(pane->getRight(), 1402);
        EXPECT_EQ(pane->getCurrentTabName(), s.tab);
    }
    // The direct call acts at once, without the message loop, and has to bring the splitter's
    // toggle state along.
    layout->setMinimised(true);
    EXPECT_EQ(pane->getWidth(), 144);
    EXPECT_TRUE(splitter->getToggleState());
}

TEST_F(MainComponentTest, ScreenshotWithTheWordmark)
{
    // Paints the component into an image without a window. At scale 1 an image pixel is a
    // component coordinate, which the lookups below rely on.
    juce::Image image = main->createComponentSnapshot(main->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(screens::save(image, "main-component"));
    // The wordmark's bars are the accent blue, at the right end of the tab bar.
    int blue = 0;
    // Covers x from 1234 to 1393 and y from 4 to 24.
    for (int x = main->getWidth() - 168; x < main->getWidth() - 8; ++x)
        for (int y = 4; y < 25; ++y) {
            const juce::Colour c = image.getPixelAt(x, y);
            // The condition adds 0 or 1. A blue such as 0xff63a8ff (red 99, green 168, blue 255)
            // counts, while white fails on its red and a dark grey on its blue.
            blue += c.getBlue() > 200 && c.getRed() < 140 && c.getGreen() > 130 && c.getGreen() < 200;
        }
    EXPECT_GT(blue, 20);
    // Below the tab bar and the measurement page's controls: its dark background.
    EXPECT_EQ(image.getPixelAt(500, 700), juce::Colour(0xff222222));
}

// A project with a measurement, then one without, loaded the way the remote
// page loads (no command): no view keeps the first one's curves, and every
// readout shows the second.
TEST_F(MainComponentTest, AProjectWithoutAMeasurementLeavesNothingOfTheOneBefore)
{
    InlineTaskRunner tasks;
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    const juce::File without = folder.getFile().getChildFile("without.zeqc");
    const juce::File with = folder.getFile().getChildFile("with.zeqc");
    // The dialog's answer has to be queued before the save asks for it. A failed ASSERT returns
    // from the lambda only, so the test itself would go on.
    auto saveAs = [this](const juce::File& file) {
        dialogs.expectFile("Save measurement data as...", file);
        ASSERT_TRUE(delegate.saveMeasurementAs());
    };
    // B: the start-up project, rotation off.
    delegate.project.noise.rotation = 0;
    // currentProject and the delegate's project are separate copies. They are made equal before
    // each save: here from the delegate's, further down from the global one that was edited.
    currentProject = delegate.project;
    saveAs(without);
    const int32_t speakersWithout = currentProject.measurement.nchan_spk;
    // A: three loudspeakers at two positions, rotation on, a DSP preset "Night".
    SyntheticRoom room;
    room.speakers = 3;
    room.positions = 2;
    room.sweep_len_s = 0.25f;
    synthetic::makeMeasurement(delegate, room);
    currentProject.noise.rotation = 1;
    currentProject.display.preset_on[2] = 1;
    std::strcpy(currentProject.display.preset_name[2], "Night");
    delegate.project = currentProject;
    saveAs(with);
    // With equal counts the loudspeaker readout could not tell the two projects apart at the end.
    ASSERT_NE(speakersWithout, 3);

    ASSERT_TRUE(delegate.loadMeasurement(with.getFullPathName()));
    // A yaw other than zero, so that the reset by the second load can be seen.
    delegate.setHeadOrientation(-90.0f, 0.0f, 0.0f); // the yaw slider, turned
    main->setCurrentTabIndex(1);
    auto* views = pagedriver::find<juce::TabbedComponent>(*main, "display component");
    ASSERT_NE(views, nullptr);
    auto view = [views](int v) { return dynamic_cast<AnalysisView*>(views->getTabContentComponent(v)); };
    // The Distortion view shows a measurement only when asked for its positions.
    const int kDistortionTab = 5;
    // Every view is shown once, with the message loop run, so that it has had its chance to fill
    // with the first project's curves before the second is loaded.
    for (int v = 0; v < views->getNumTabs(); ++v) {
        views->setCurrentTabIndex(v);
        runMessageLoop();
        ASSERT_NE(view(v), nullptr);
        if (v != kDistortionTab)
            EXPECT_GT(view(v)->getNumCurves(), 0) << views->getTabNames()[v];
    }
    views->setCurrentTabIndex(3); // Time Domain, where the curves stayed
    EXPECT_TRUE(items().contains("4 Night"));

    ASSERT_TRUE(delegate.loadMeasurement(without.getFullPathName()));
    runMessageLoop();
    // The view on show is checked before any tab is switched, since switching could itself make a
    // view recompute and hide curves left behind by the load.
    EXPECT_EQ(view(3)->getNumCurves(), 0);
    EXPECT_TRUE(view(3)->getGraph()->curves.isEmpty());
    for (int v = 0; v < views->getNumTabs(); ++v) {
        views->setCurrentTabIndex(v);
        runMessageLoop();
        // Adds the view's name to a failure message, as the checks in the loop are the same for
        // each view.
        SCOPED_TRACE(views->getTabNames()[v].toStdString());
        EXPECT_EQ(view(v)->getNumCurves(), 0);
        EXPECT_TRUE(view(v)->getGraph()->curves.isEmpty());
    }
    // The readouts: presets, loudspeaker count, the head's orientation.
    EXPECT_FALSE(items().contains("4 Night")) << items().joinIntoString(", ").toStdString();
    auto* count = pagedriver::find<juce::Label>(*main, "loudspeaker count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->getText(), juce::String(speakersWithout));
    main->setCurrentTabIndex(2);
    runMessageLoop();
    ASSERT_NE(delegate.noiseComponent, nullptr);
    // On this page the control named "volume slider" holds the yaw. The search starts at the page
    // because the main component has a control of the same name.
    auto* yaw = pagedriver::find<juce::Slider>(*delegate.noiseComponent, "volume slider");
    ASSERT_NE(yaw, nullptr);
    EXPECT_EQ(delegate.headYaw.load(), 0.0f);
    EXPECT_EQ(yaw->getValue(), 0.0);
    delegate.initCalibrationLibrary(nullptr, 0, true);
}

// A project whose first loudspeaker carries a gain trim, opened while the
// Measurement tab is shown and the Distortion view is the Tuning tab's: that
// view computes first after the open, and draws the white "Fundamental" at
// the trimmed level, as it does after any other view.
TEST_F(MainComponentTest, TheDistortionViewDrawsTheFundamentalAtItsTrimmedLevelAfterAnOpen)
{
    InlineTaskRunner tasks;
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    const juce::File project = folder.getFile().getChildFile("trimmed.zeqc");
    const int kDistortionTab = 5;
    const float kTrimDb = 7.0f;

    SyntheticRoom room;
    room.speakers = 2;
    room.sweep_len_s = 0.25f;
    synthetic::makeMeasurement(delegate, room);
    DistortionSettings& ds = currentProject.distortion;
    ds.spk = 0;
    ds.mic = 0;
    ds.type = 0;
    ds.n_harmonics = 1;
    // The trim is zero for this first computation, so the level read from it is the baseline that
    // the trimmed one is measured against.
    currentMixer.gain_trim[0] = 0.0f;
    // The untrimmed fundamental in the band nearest 1 kHz.
    const float* axis = nullptr;
    const float* curves[MEZDelegate::kMaxDistortionCurves] {};
    const char* names[MEZDelegate::kMaxDistortionCurves] {};
    const int *points = nullptr, *kinds = nullptr;
    int count = 0;
    float rangeDb = 0.0f, maxDb = 0.0f;
    // The settings were written directly, so the flag asks for a fresh computation instead of
    // curves kept from earlier ones.
    delegate.recomputeDistortion = true;
    delegate.getDistortionCurves(axis, curves, count, points, kinds, names, rangeDb, maxDb);
    ASSERT_GT(count, 0);
    ASSERT_STREQ(names[0], "Fundamental");
    int band = 0;
    // The axis is in kHz and log(1) is 0, so the smallest absolute logarithm marks the band
    // nearest 1 kHz by ratio: 0.9 (0.105) beats 1.2 (0.182). On a tie the lower index stays.
    for (int b = 1; b < points[0]; ++b)
        if (std::fabs(std::log(axis[b])) < std::fabs(std::log(axis[band])))
            band = b;
    // Copied out as plain numbers, because the recomputing and loading below may replace what the
    // curve pointers refer to.
    const float bandKHz = axis[band], untrimmedDb = curves[0][band];
    // Both levels well inside the plot, below the impulse response's top tenth.
    ds.max_dB = untrimmedDb + 20.0f;
    // The plot then reaches from 30 dB below the untrimmed level to 20 dB above it. That level
    // lies 20/50 of the way down and the trimmed one 13/50, both below the top tenth.
    ds.range_dB = 50.0f;
    currentMixer.gain_trim[0] = kTrimDb;
    delegate.project = currentProject;
    // Saved with the Distortion view chosen and the Measurement tab shown.
    main->setCurrentTabIndex(1);
    auto* views = pagedriver::find<juce::TabbedComponent>(*main, "display component");
    ASSERT_NE(views, nullptr);
    // The inner tab is chosen while Tuning is shown, and the outer one then goes back to
    // Measurement, so the saved project holds both choices.
    views->setCurrentTabIndex(kDistortionTab);
    runMessageLoop();
    main->setCurrentTabIndex(0);
    dialogs.expectFile("Save measurement data as...", project);
    ASSERT_TRUE(delegate.saveMeasurementAs());

    ASSERT_TRUE(delegate.loadMeasurement(project.getFullPathName()));
    runMessageLoop();
    // Had the load left the Tuning tab showing, the view would already have computed, and the next
    // step would not be its first time.
    ASSERT_EQ(main->getCurrentTabIndex(), 0);
    main->setCurrentTabIndex(1);
    runMessageLoop();
    ASSERT_EQ(views->getCurrentTabIndex(), kDistortionTab);
    auto* view = dynamic_cast<AnalysisView*>(views->getTabContentComponent(kDistortionTab));
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->getNumCurves(), 0);
    ASSERT_EQ(view->getCurve(0).name, "Fundamental");

    const juce::Image image = main->createComponentSnapshot(main->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(screens::save(image, "distortion-after-open"));
    const GraphDisplay& plot = *view->getGraph();
    // Turns a level at the chosen band into a pixel of the snapshot: from plot units to the plot's
    // own pixels, then to the main component's coordinates.
    const auto at = [&](float db) {
        return main->getLocalPoint(&plot, juce::Point<float>(plot.xToPixel(bandKHz), plot.yToPixel(db))).toInt();
    };
    // White pixels of the column, near a level.
    const auto whiteNear = [&](juce::Point<int> p) {
        int n = 0;
        for (int y = p.y - 3; y <= p.y + 3; ++y) {
            const juce::Colour c = image.getPixelAt(p.x, y);
            n += c.getRed() > 0xe0 && c.getGreen() > 0xe0 && c.getBlue() > 0xe0;
        }
        return n;
    };
    EXPECT_GT(whiteNear(at(untrimmedDb + kTrimDb)), 0) << "no fundamental at its trimmed level";
    // Needed beside the check above, which would also pass if the curve were drawn at both levels.
    EXPECT_EQ(whiteNear(at(untrimmedDb)), 0) << "the fundamental without its trim";
    delegate.initCalibrationLibrary(nullptr, 0, true);
}
