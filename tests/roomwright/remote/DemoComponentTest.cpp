// The demo page offline: the song scan and what it loads, the presets, the
// volume steps, the input toggle, refused starts, the controller's Start/Stop
// on the pages' main tabs, and the page's picture.
#include "DemoFixture.h"

#include "roomwright/controller/CommandIDs.h"
#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/controller/MainComponent.h"
#include "support/Screens.h"

#include <cstring>

namespace
{
using juce::File;

// Drives a real demo page through its named buttons, labels and boxes and checks what reaches the
// controller, the project settings and the playback globals. The base fixture gives each test a
// fresh page and songs folder; the helpers here write songs, switch presets on or issue the
// Start/Stop command. A click that opens a dialog needs its answer scripted before it. Settings
// live in two copies, delegate.project and currentProject, and several tests compare both. With no
// output device set, a start that gets as far as the controller is refused, so loading can be
// checked without sound.
class DemoPage : public DemoFixture
{
protected:
    // Three songs numbered with a gap; each length tells which one was loaded.
    void threeSongs()
    {
        // The numbers tell natural order from plain text order, which would put S10 before S2.
        song("S1 Alpha.wav", 1000);
        song("S2 Beta.wav", 2000);
        song("S10 Gamma.wav", 3000);
    }

    // Indices count from 0 while the names count from 1, so index 2 becomes "Preset 3". Both
    // project copies get the same presets, since the tests read the result from either one.
    void presetsOn(std::initializer_list<int> indices)
    {
        for (ProjectState* state : {&delegate.project, &currentProject}) {
            for (int i : indices) {
                state->display.preset_on[i] = 1;
                std::snprintf(state->display.preset_name[i], kNameSize, "Preset %d", i + 1);
            }
            // No preset is current to begin with, so a current one found later was chosen by the
            // page.
            state->display.preset = -1;
        }
    }

    // Hands the command straight to the controller, without the page's own button, so what happens
    // depends on the main tab that is current.
    void startStopCommand()
    {
        delegate.perform(juce::ApplicationCommandTarget::InvocationInfo(CommandIDs::startStop));
    }
};
} // namespace

TEST_F(DemoPage, ScanListsSongsInNaturalOrderAndLoadsTheScannedFiles)
{
    threeSongs();
    songs.getChildFile("S7 Folder.wav").createDirectory(); // a folder is no song
    song("T1 Other.wav", 10);                                // nor another prefix
    setSongs();

    EXPECT_EQ(page->getSongCount(), 3);
    EXPECT_EQ(shown("song"), juce::StringArray({"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(label("song label").getText(), "Song");
    EXPECT_EQ(services.getPreferences().getLastDEMOdirectory(), songs);

    // The third button loads S10 Gamma, the file that was scanned.
    pagedriver::click(button("song 3"));
    // Song indices count from 0 and button names from 1. The click makes the song current;
    // ensureCurrentSong below then has to load it, and the length of 3000 frames belongs to S10
    // alone.
    EXPECT_EQ(page->getCurrentSong(), 2);
    EXPECT_TRUE(button("song 3").getToggleState());
    page->ensureCurrentSong();
    EXPECT_EQ(page->getLoadedSong(), 2);
    EXPECT_EQ(playbackLength.load(), 3000);
    EXPECT_TRUE(dialogs.requests().size() == 1u); // the folder chooser only
}

TEST_F(DemoPage, ScanTitlesAndLimit)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> files;
        std::vector<const char*> titles;
    };
    const Case cases[] = {
        {"no blank: empty title", {"S1.wav"}, {""}},
        {"title after the first blank", {"S1 A Song.wav"}, {"A Song"}},
        {"a ninth song is ignored",
         {"S1 a.wav", "S2 b.wav", "S3 c.wav", "S4 d.wav", "S5 e.wav", "S6 f.wav", "S7 g.wav", "S8 h.wav", "S9 i.wav"},
         {"a", "b", "c", "d", "e", "f", "g", "h"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so the songs of the case before must go first. A leftover
        // S1.wav, for example, would make the second case find two songs instead of one.
        for (const File& f : songs.findChildFiles(File::findFiles, false))
            f.deleteFile();
        for (const char* name : c.files)
            song(name, 100);
        // Scanning directly needs no scripted folder dialog.
        EXPECT_TRUE(page->scanSongs(songs));
        // A wrong count ends the test here, before the loop below could index past the expected
        // titles.
        ASSERT_EQ(page->getSongCount(), (int)c.titles.size());
        for (int k = 0; k < page->getSongCount(); ++k)
            EXPECT_EQ(page->getSongTitle(k), juce::String(c.titles[(size_t)k])) << k;
    }
}

TEST_F(DemoPage, EmptyFolderNeedsSongsAndStoresTheHomeFolder)
{
    threeSongs();
    setSongs();
    // Three songs must be showing first, or the empty list further down would prove nothing.
    ASSERT_EQ(shown("song").size(), 3);

    // It lies inside the songs folder, so the recursive delete in TearDown removes it too.
    const File empty = songs.getChildFile("empty");
    ASSERT_TRUE(empty.createDirectory());
    dialogs.expectFile("Please select songs directory...", empty);
    pagedriver::click(button("Set Songs"));

    EXPECT_EQ(page->getSongCount(), 0);
    EXPECT_EQ(page->getCurrentSong(), DemoComponent::kAudioFileSong);
    EXPECT_TRUE(shown("song").isEmpty());
    EXPECT_EQ(label("song label").getText(), "Need to set songs...");
    const File home = File::getSpecialLocation(File::userHomeDirectory);
    // The home folder is stored, not the empty folder that was just picked.
    EXPECT_EQ(services.getPreferences().getValue("lastDEMOdirectory"), home.getFullPathName());
    EXPECT_EQ(page->getSongsFolder(), home);
}

TEST_F(DemoPage, PresetsShowTheActiveOnesAndMakeTheFirstCurrent)
{
    presetsOn({2, 5, 9});
    page->updateView();
    EXPECT_EQ(shown("preset"), juce::StringArray({"Preset 3", "Preset 6", "Preset 10"}));
    EXPECT_EQ(label("preset label").getText(), "Preset");
    // The page replaced the -1 from presetsOn with the first active index, in both copies.
    EXPECT_EQ(delegate.project.display.preset, 2);
    EXPECT_EQ(currentProject.display.preset, 2);
    EXPECT_TRUE(button("preset 1").getToggleState());

    // Button numbers count the active presets, not the preset slots: the third button stands for
    // index 9, the last of 2, 5 and 9.
    pagedriver::click(button("preset 3"));
    EXPECT_EQ(currentProject.display.preset, 9);
    EXPECT_TRUE(button("preset 3").getToggleState());
    EXPECT_FALSE(button("preset 1").getToggleState());
}

TEST_F(DemoPage, NoPresetOnShowsNoButtons)
{
    page->updateView();
    EXPECT_TRUE(shown("preset").isEmpty());
    EXPECT_EQ(label("preset label").getText(), "No presets found...");
    EXPECT_EQ(currentProject.display.preset, -1);
}

TEST_F(DemoPage, VolumeStepsStopAtTheLimitsAndReachTheAppliedSettings)
{
    struct Step
    {
        const char* button;
        float from, to;
    };
    // A single sign moves by 1 dB and a double one by 3 dB, held between -80 and 10. So "++" from
    // 8 would reach 11 and stops at 10, and "--" from -78 would reach -81 and stops at -80.
    const Step steps[] = {
        {"+", -20, -19}, {"++", -20, -17}, {"-", -20, -21}, {"--", -20, -23},
        {"++", 8, 10},   {"+", 10, 10},    {"--", -78, -80}, {"-", -80, -80},
    };
    page->updateView();
    for (const Step& s : steps) {
        SCOPED_TRACE(juce::String(s.button) + " from " + juce::String(s.from));
        // The start value goes into delegate.project alone; the click has to carry the new value
        // over to currentProject. Whole dB values are exact as floats, so comparing them with
        // EXPECT_EQ is sound.
        delegate.project.noise.volume_dB = s.from;
        pagedriver::click(button(s.button));
        EXPECT_EQ(delegate.project.noise.volume_dB, s.to);
        EXPECT_EQ(currentProject.noise.volume_dB, s.to);
        EXPECT_EQ(label("volume value").getText(), juce::String((int)s.to) + " dB");
    }
}

TEST_F(DemoPage, ToggleItemSwitchesWavAndRealtimeAndKeepsTheDevice)
{
    DeviceNameLists& names = delegate.project.device_names;
    names.output_count = names.input_count = 2;
    for (int i = 0; i < 2; ++i) {
        std::snprintf(names.output_names[i], kDeviceNameSize, "Out %d", i + 1);
        std::snprintf(names.input_names[i], kDeviceNameSize, "In %d", i + 1);
    }
    delegate.project.measurement.output_device_index = 1;
    delegate.project.measurement.input_device_index = 0;
    page->updateView();
    juce::ComboBox& output = box("output box");
    // Item ids are the device index plus one, because a JUCE combo box keeps id 0 for no
    // selection. Output index 1 is therefore id 2.
    EXPECT_EQ(output.getSelectedId(), 2);
    EXPECT_EQ(label("output label").getText(), "Audio Output / Input");
    EXPECT_EQ(output.getItemText(output.indexOfItemId(DemoComponent::kToggleInputId)),
              "Input: Toggle WAV - Realtime");

    struct Expect
    {
        int type;
        const char* songLabel;
        bool inputShown;
    };
    // The order matters: the fixture starts with type 13, so the first choice switches to 17 and
    // the second one back. No songs were set, hence the label text in the second case.
    for (const Expect& e : {Expect{17, "Realtime Input", true}, Expect{13, "Need to set songs...", false}}) {
        SCOPED_TRACE(e.type);
        pagedriver::choose(dialogs, output, DemoComponent::kToggleInputId);
        EXPECT_EQ(delegate.project.noise.type, e.type);
        EXPECT_EQ(currentProject.noise.type, e.type);
        // The toggle entry sits in the device list but is no device: after it is chosen, the box
        // shows the output in use again and the stored index is unchanged.
        EXPECT_EQ(output.getSelectedId(), 2);
        EXPECT_EQ(delegate.project.measurement.output_device_index, 1);
        EXPECT_EQ(label("song label").getText(), e.songLabel);
        EXPECT_EQ(box("input box").isVisible(), e.inputShown);
        EXPECT_EQ(button("Audio File").isEnabled(), !e.inputShown);
        EXPECT_EQ(button("Set Songs").isEnabled(), !e.inputShown);
    }
}

TEST_F(DemoPage, StartWithoutTheChosenFileReleasesTheButton)
{
    // No stored songs folder: the page falls back on a chosen file, none loaded.
    EXPECT_FALSE(page->reloadSongs());
    ASSERT_EQ(page->getCurrentSong(), DemoComponent::kAudioFileSong);
    page->updateView();
    EXPECT_TRUE(button("Audio File").getToggleState());

    pagedriver::click(button("Start/Stop"));
    EXPECT_FALSE(button("Start/Stop").getToggleState());
    EXPECT_EQ(page->getLoadedSong(), -1);
    EXPECT_FALSE(delegate.noiseRunning);
    // No alert either: the page gave up before asking the controller, which would have refused
    // with a box for want of an output device.
    EXPECT_TRUE(dialogs.requests().empty());
}

TEST_F(DemoPage, FailedStartReleasesTheButtonAndTheDeviceControls)
{
    threeSongs();
    setSongs();
    pagedriver::click(button("song 2"));
    // Without an output device the controller refuses.
    dialogs.expectAlert("ERROR!", 1);
    pagedriver::click(button("Start/Stop"));
    EXPECT_FALSE(delegate.noiseRunning);
    EXPECT_FALSE(button("Start/Stop").getToggleState());
    // Index 1 is song 2, the one with 2000 frames. The refusal leaves it loaded.
    EXPECT_EQ(page->getLoadedSong(), 1); // loaded before the start
    EXPECT_EQ(playbackLength.load(), 2000);
    for (const char* name : {"output box", "input box"})
        EXPECT_TRUE(box(name).isEnabled()) << name;
    EXPECT_TRUE(label("output label").isEnabled());
}

TEST_F(DemoPage, StartStopCommandOnThePagesMainTabs)
{
    MainComponent main(delegate);
    main.setSize(1402, 877);
    // The two pages the main component builds are never tabs; stand-ins make
    // tabs 3 and 4 reachable.
    main.addTab("demo", juce::Colours::black, new juce::Component(), true);
    main.addTab("remote", juce::Colours::black, new juce::Component(), true);
    // This is the page the main component built, not the fixture's own, so the fixture's button
    // and label helpers do not reach it.
    DemoComponent& demo = *delegate.demoComponent;
    ASSERT_NE(&demo, page.get());
    threeSongs();
    ASSERT_TRUE(demo.scanSongs(songs));

    // Tab 4: neither a start (it would be refused with a box) nor a stop.
    main.setCurrentTabIndex(4);
    startStopCommand();
    EXPECT_FALSE(delegate.noiseRunning);
    EXPECT_EQ(demo.getLoadedSong(), -1);
    EXPECT_TRUE(dialogs.requests().empty());

    // Tab 3 with another song loaded: the page's current song is loaded first.
    demo.selectSong(0);
    pagedriver::click(*pagedriver::find<juce::Button>(demo, "song 3"));
    ASSERT_EQ(demo.getCurrentSong(), 2);
    ASSERT_EQ(demo.getLoadedSong(), 0);
    main.setCurrentTabIndex(3);
    dialogs.expectAlert("ERROR!", 1); // no output device
    startStopCommand();
    EXPECT_EQ(demo.getLoadedSong(), 2);
    EXPECT_EQ(playbackLength.load(), 3000);
    // One request in the whole test: the refused start on tab 3, with nothing added by tab 4.
    EXPECT_EQ(dialogs.requests().size(), 1u);
}

TEST_F(DemoPage, PictureWithThreeSongsAndThreePresets)
{
    threeSongs();
    presetsOn({0, 3, 4});
    setSongs();
    // Wider than the page's own 600 pixels, so the volume column shows too.
    page->setSize(680, 750);
    const juce::Image image = screens::showAndSave(*page, "demo_page");
    ASSERT_TRUE(image.isValid());
    // Two points, near the bottom and near the top, must both show the same opaque dark grey.
    EXPECT_EQ(image.getPixelAt(590, 740).getARGB(), 0xff222222u);
    EXPECT_EQ(image.getPixelAt(560, 5).getARGB(), 0xff222222u);
}

TEST_F(DemoPage, TransportShowsTheLoadedFileAndSkips)
{
    struct Case
    {
        int frames;
        float position, loopStart, loopEnd; // s, as set
        double maximum;                     // the slider's range
        const char *time, *first, *last;
    };
    // The times count from the loop start: position 61 less start 1 gives 1:00 played, and end 62
    // less 61 leaves 0:01. In the second case 3000 frames at 48000 Hz are 0.0625 s, so the labels
    // read 0:00 although the slider's range is 1.
    const Case cases[] = {
        {62 * kRate, 61.0f, 1.0f, 62.0f, 62.0, "1:00   /   -0:01", "0:01", "1:02"},
        // Shorter than half a second: a range of one second still.
        {3000, 0.0f, 0.0f, 1.0f, 1.0, "0:00   /   -0:00", "0:00", "0:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        ASSERT_TRUE(delegate.wavLoad(song("S1 Long.wav", c.frames, 1)));
        delegate.setPlaybackRange(c.loopStart, c.loopStart, c.loopEnd); // the loop first,
        delegate.setPlaybackRange(c.position, c.loopStart, c.loopEnd);  // then the position in it
        page->updateView();
        auto& transport = *pagedriver::find<juce::Slider>(*page, "transport");
        EXPECT_EQ(transport.getMaximum(), c.maximum);
        // The slider holds whole seconds.
        EXPECT_EQ(transport.getValue(), std::round(c.position));
        EXPECT_EQ(label("time label").getText(), c.time);
        EXPECT_EQ(label("loop start label").getText(), c.first);
        EXPECT_EQ(label("loop end label").getText(), c.last);
    }

    // The last case left the 3000-frame file loaded, too short to skip in, so the 62 s file is
    // written and loaded again.
    ASSERT_TRUE(delegate.wavLoad(song("S1 Long.wav", 62 * kRate, 1)));
    delegate.setPlaybackRange(30.0f, 0.0f, 62.0f);
    page->updateView();
    pagedriver::click(button(">>"));
    // Positions are counted in frames and a skip is 10 s: 30 to 40, then back over 30 to 20. The
    // loop spans the whole 62 s, so no skip meets an end.
    EXPECT_EQ(playbackPosition.load(), 40 * kRate);
    pagedriver::click(button("<<"));
    pagedriver::click(button("<<"));
    EXPECT_EQ(playbackPosition.load(), 20 * kRate);
}
