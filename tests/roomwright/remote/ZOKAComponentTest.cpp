// The remote-tuning page offline: its ZOKA directory (listing, order, limits,
// the scanned files it loads), the speed list of a road, the volume steps,
// the refresh and the list handlers, a screenshot of the loaded page.
#include "ZokaFixture.h"

#include "support/Screens.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

using pagedriver::choose;
using pagedriver::click;

namespace
{
// Builds the expected texts as a juce::StringArray, so a single EXPECT_EQ against items() checks a
// list's content, length and order together.
juce::StringArray strings(std::initializer_list<const char*> texts)
{
    juce::StringArray out;
    for (const char* t : texts)
        out.add(t);
    return out;
}
} // namespace

// Adds nothing to ZokaFixture; the separate name gives these offline tests their own suite.
class ZokaPageTest : public ZokaFixture
{
};

// Goes through the whole path from files on disk to a ready page: setData() picks the folder, the
// page lists it and then loads the first entry of each kind. The second argument of saveCar()
// comes back as gain_trim[0], so that value tells which car file was really loaded.
TEST_F(ZokaPageTest, ListsCarsSongsAndRoadsOfTheDirectory)
{
    saveCar("C1 Sedan.zeqc", 1.0f);
    saveCar("C2 Coupe.zeqc", 2.0f);
    wav("S1 Song=Artist.wav", 2, kRate);
    // Six channels are three stereo pairs, and each pair is one speed: with "Off" in front the
    // speed list gets four entries, 0, 20 and 40 km/h being the pairs.
    wav("R1 City.wav", 6, kRate / 2);
    setData(dir);

    EXPECT_EQ(page->pageReady, 1);
    EXPECT_EQ(items(*list("car combo box")), strings({"Sedan", "Coupe"}));
    EXPECT_EQ(items(*list("song combo box")), strings({"Song"}));
    // The list shows the text before the "=", while the page keeps the whole name.
    EXPECT_EQ(page->songNames[0], "Song=Artist"); // stored whole
    EXPECT_EQ(items(*list("road combo box")), strings({"City"}));
    EXPECT_EQ(items(*list("speed combo box")), strings({"Off", "0 km/h", "20 km/h", "40 km/h"}));
    EXPECT_EQ(list("car combo box")->getSelectedItemIndex(), 0);
    EXPECT_EQ(list("speed combo box")->getSelectedItemIndex(), 0);
    // The first car, song and road are loaded.
    EXPECT_TRUE(delegate.projectFile.endsWith("C1 Sedan.zeqc"));
    EXPECT_EQ(currentMixer.gain_trim[0], 1.0f);
    EXPECT_EQ(page->loadedSong, 0);
    EXPECT_EQ(playbackLength.load(), kRate);
    EXPECT_EQ(roadChannels.load(), 6);
    EXPECT_EQ(RoomwrightApplication::getPreferences().getLastZOKAdirectory(), dir);
    EXPECT_TRUE(list("car combo box")->isEnabled());
    EXPECT_EQ(dialogs.requests().size(), 3u); // two saves, the folder chooser

    // The transport shows the one-second song.
    EXPECT_EQ(slider("transport slider")->getMaximum(), 1.0);
    // The second time is what remains, not the length: at position 0 of a one-second song that is
    // one second.
    EXPECT_EQ(label("time label")->getText(), "0:00   /   -0:01");

    const juce::Image image = screens::showAndSave(*page, "remote_page");
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 1400);
    // The page's own background where no control lies.
    EXPECT_EQ(image.getPixelAt(700, 650).getARGB(), 0xff222222u);
    EXPECT_EQ(image.getPixelAt(1300, 100).getARGB(), 0xff222222u);
}

// Files are listed by their leading letter and extension, and ordered by number. The decoys
// numbered 0 would sort to the front if they were accepted, so they would shift the names checked
// below.
TEST_F(ZokaPageTest, ListsRegularFilesOfTheFolderInNaturalOrder)
{
    // Created out of order on purpose; a plain text sort would also put C10 before C2.
    for (int n : {10, 9, 2, 1, 3, 8, 7, 4, 6, 5})
        emptyFile("C" + juce::String(n) + " Car" + juce::String(n) + ".zeqc");
    emptyFile("S1 One.wav");
    // Neither a folder, nor a file below one, nor another kind is listed.
    ASSERT_TRUE(dir.getChildFile("C0 Folder.zeqc").createDirectory());
    ASSERT_TRUE(dir.getChildFile("sub").createDirectory());
    ASSERT_TRUE(dir.getChildFile("sub/C0 Nested.zeqc").replaceWithText("x"));
    // A named pipe has a fitting name and extension, so only its file type keeps it out. Opening
    // one for reading can block until a writer appears, which would hang a page that tried to load
    // it.
    ASSERT_EQ(mkfifo(dir.getChildFile("S0 Pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
    emptyFile("X1 Other.zeqc");
    // The name is what follows the first blank. This file has none, so its stored name stays
    // empty, yet it still counts as a car.
    emptyFile("C11.zeqc"); // no blank: no name

    ASSERT_TRUE(page->scanZokaDirectory(dir.getFullPathName()));
    // Ten numbered cars plus the unnamed C11; the folder, the nested file and the X1 file add
    // nothing.
    ASSERT_EQ(page->carCount, 11);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(page->carNames[i], "Car" + juce::String(i + 1));
    EXPECT_EQ(page->carNames[10], "");
    // carFiles runs parallel to carNames: index 9 is the tenth car in natural order, whatever
    // order the files were created in.
    EXPECT_EQ(page->carFiles[9].getFileName(), "C10 Car10.zeqc");
    // An unnamed car shows its file's name in the list.
    EXPECT_EQ(list("car combo box")->getItemText(10), "C11");
    EXPECT_EQ(page->songCount, 1);
    EXPECT_EQ(page->roadCount, 0);
}

// Cars numbered with a gap: the third item loads the file that was listed,
// not one named after its position.
TEST_F(ZokaPageTest, ThirdCarLoadsTheScannedFile)
{
    saveCar("C1 Sedan.zeqc", 1.0f);
    saveCar("C2 Coupe.zeqc", 2.0f);
    saveCar("C10 Van.zeqc", 10.0f);
    wav("S1 Song.wav", 2, kRate / 4);
    setData(dir);
    ASSERT_EQ(page->pageReady, 1);

    // choose() counts items from 1 while carIndex counts from 0, so item 3 is index 2. A file name
    // built from that position would ask for C3, which does not exist.
    choose(dialogs, *list("car combo box"), 3);
    EXPECT_EQ(page->carIndex, 2);
    EXPECT_TRUE(delegate.projectFile.endsWith("C10 Van.zeqc")) << delegate.projectFile;
    // The three cars carry different gains, so 10 can only have come from the C10 file.
    EXPECT_EQ(currentMixer.gain_trim[0], 10.0f);
    EXPECT_EQ(page->pageReady, 1);
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(dialogs.requests().back().kind, ScriptedDialogs::Kind::menu); // no error box
}

// Each kind gets one file more than its table holds: 31 cars for 30 places, 51 songs for 50 and 13
// roads for 12. The surplus must be dropped without writing past the arrays.
TEST_F(ZokaPageTest, ListingsStopAtTheirTables)
{
    for (int n = 1; n <= 31; ++n)
        emptyFile("C" + juce::String(n) + " Car" + juce::String(n) + ".zeqc");
    for (int n = 1; n <= 51; ++n)
        emptyFile("S" + juce::String(n) + " Song" + juce::String(n) + ".wav");
    for (int n = 1; n <= 13; ++n)
        emptyFile("R" + juce::String(n) + " Road" + juce::String(n) + ".wav");

    ASSERT_TRUE(page->scanZokaDirectory(dir.getFullPathName()));
    EXPECT_EQ(page->carCount, 30);
    EXPECT_EQ(page->songCount, 50);
    EXPECT_EQ(page->roadCount, 12);
    EXPECT_EQ(list("car combo box")->getNumItems(), 30);
    // The last place holds Car30, so the files are put in natural order before the cut and the
    // highest number is the one left out.
    EXPECT_EQ(list("car combo box")->getItemText(29), "Car30");
    EXPECT_EQ(list("song combo box")->getNumItems(), 50);
    EXPECT_EQ(list("road combo box")->getItemText(11), "Road12");
}

// A usable directory needs at least one car and one song. When either is missing the page gives
// the directory up, falls back to the user's home folder and stores that as the last directory.
TEST_F(ZokaPageTest, WithoutSongsOrCarsTheControlsAreDisabledAndHomeIsStored)
{
    struct Case
    {
        const char* what;
        bool cars, songs;
    };
    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    for (const Case& c : {Case {"no songs", true, false}, Case {"no cars", false, true}}) {
        SCOPED_TRACE(c.what);
        // Both cases share one folder. Without emptying it, the car left by the first case would
        // join the song of the second, and the directory would be complete.
        dir.deleteRecursively();
        ASSERT_TRUE(dir.createDirectory());
        if (c.cars)
            emptyFile("C1 Sedan.zeqc");
        if (c.songs)
            emptyFile("S1 Song.wav");
        // A road is present in both cases, so a missing road cannot be what makes the page refuse
        // the directory.
        emptyFile("R1 City.wav");
        setData(dir);

        EXPECT_EQ(page->pageReady, 0);
        EXPECT_EQ(page->zokaDirectory, home.getFullPathName());
        EXPECT_EQ(RoomwrightApplication::getPreferences().getValue("lastZOKAdirectory"), home.getFullPathName());
        for (const char* name : {"car combo box", "song combo box", "start stop button", "volume slider",
                                 "remote address label", "output combo box"})
            EXPECT_FALSE(pagedriver::find(*page, name)->isEnabled()) << name;
        // These stay usable so that the user can still choose another directory or edit the
        // addresses.
        for (const char* name : {"set data button", "configuration label", "dsp address label"})
            EXPECT_TRUE(pagedriver::find(*page, name)->isEnabled()) << name;
    }
}

// Roads are optional, unlike cars and songs: the page still becomes ready, and the speed list
// shrinks to "Off" at index 0.
TEST_F(ZokaPageTest, WithoutRoadsTheDirectoryLoads)
{
    saveCar("C1 Sedan.zeqc", 1.0f);
    wav("S1 Song.wav", 2, kRate / 4);
    setData(dir);
    EXPECT_EQ(page->pageReady, 1);
    EXPECT_EQ(page->roadCount, 0);
    EXPECT_EQ(items(*list("speed combo box")), strings({"Off"}));
    EXPECT_EQ(page->speedIndex, 0);
    EXPECT_TRUE(list("car combo box")->isEnabled());
}

// The number of speeds is half the road's channel count plus one for "Off", limited by kMaxSpeeds.
// Speed index n above 0 stands for (n - 1) * 20 km/h.
TEST_F(ZokaPageTest, RoadChannelsGiveTheSpeeds)
{
    emptyFile("C1 Sedan.zeqc");
    emptyFile("S1 Song.wav");
    wav("R1 City.wav", 6, 4800);
    emptyFile("R2 Broken.wav");
    wav("R3 Long.wav", 62, 4800);
    // The directory is scanned directly instead of through setData(), so the test can load each
    // road itself by index and set speedIndex beforehand.
    ASSERT_TRUE(page->scanZokaDirectory(dir.getFullPathName()));
    juce::ComboBox& speeds = *list("speed combo box");

    // An earlier speed beyond the new road's pairs becomes its last.
    page->speedIndex = 5;
    // Six channels give three pairs, so with "Off" the highest index is 3 and the earlier 5 is
    // pulled down to it. The page, the list and roadSource must agree on the new value, since
    // roadSource selects the pair that is played.
    page->loadRoad(0);
    EXPECT_EQ(page->speedCount, 4);
    EXPECT_EQ(page->speedIndex, 3);
    EXPECT_EQ(speeds.getSelectedItemIndex(), 3);
    EXPECT_EQ(roadSource.load(), 3);
    EXPECT_EQ(page->speedNames[3], "40 km/h");

    // A road that fails to load leaves "Off" alone.
    dialogs.expectAlert("Error while loading the file.", 1);
    // The failed load must also reset speedIndex from 3 to 0; otherwise it would point past a list
    // that now has one entry.
    page->loadRoad(1);
    EXPECT_EQ(items(speeds), strings({"Off"}));
    EXPECT_EQ(speeds.getSelectedItemIndex(), 0);
    EXPECT_EQ(page->speedIndex, 0);
    EXPECT_EQ(page->speedCount, 1);

    // 31 pairs: the table holds "Off" and 29 speeds.
    page->loadRoad(2);
    // The file is loaded with its full 62 channels; only the list of speeds is cut. 31 pairs plus
    // "Off" would need 32 places, and the table has 30.
    EXPECT_EQ(roadChannels.load(), 62);
    EXPECT_EQ(page->speedCount, ZOKAComponent::kMaxSpeeds);
    EXPECT_EQ(speeds.getNumItems(), ZOKAComponent::kMaxSpeeds);
    // The last place is index 29, so its speed is (29 - 1) * 20 = 560 km/h.
    EXPECT_EQ(speeds.getItemText(29), "560 km/h");
}

// The curve is two straight lines meeting at step 20, with a jump from -120 to -80 dB between
// steps 0 and 1. The lower line spans 19 intervals, so step 10 lies 9/19 of the way up, about
// -61.05 dB. Step 60 is halfway along the upper line: -40 + 40/80 * 40 = -20 dB. Steps outside 0
// to 100 are held at the ends.
TEST_F(ZokaPageTest, VolumeStepToDb)
{
    // (step, dB): 0 and below silent; 1..20 from -80 to -40 dB, 20..100 from -40 to 0 dB.
    const std::pair<int, float> table[] = {{-5, -120.0f}, {0, -120.0f}, {1, -80.0f}, {20, -40.0f},
                                           {60, -20.0f},  {100, 0.0f},  {120, 0.0f}, {10, -80.0f + 9.0f / 19.0f * 40.0f}};
    for (const auto& [step, dB] : table)
        EXPECT_FLOAT_EQ(ZOKAComponent::volumeStepToDb(step), dB) << step;
}

// Starting close to each end shows that a click stops there instead of overshooting. The step is
// written straight into the page, so the slider catches up only through the click.
TEST_F(ZokaPageTest, PlusAndMinusStopAtTheEnds)
{
    page->updateFromSettings();
    page->volumeStep = 98;
    click(*button("plus button"));
    EXPECT_EQ(page->volumeStep, 100);
    EXPECT_EQ(slider("volume slider")->getValue(), 100.0);
    // The volume has to reach both the working project and the applied one; if they differed, the
    // page would show another level than the one in use.
    EXPECT_EQ(delegate.project.noise.volume_dB, 0.0f);
    EXPECT_EQ(currentProject.noise.volume_dB, 0.0f);
    page->volumeStep = 3;
    click(*button("minus button"));
    EXPECT_EQ(page->volumeStep, 0);
    // Step 0 is silence at -120 dB, not the -80 dB at which the audible range begins.
    EXPECT_EQ(currentProject.noise.volume_dB, -120.0f);
}

// updateFromSettings() refills the lists and the transport from the project, so each change to the
// project below needs another call before the controls show it.
TEST_F(ZokaPageTest, RefreshWithoutDirectoryFillsTheControllerLists)
{
    // Right after construction the empty directory counts as set.
    delegate.project.device_names.output_count = 2;
    std::strcpy(delegate.project.device_names.output_names[0], "card one");
    std::strcpy(delegate.project.device_names.output_names[1], "card two");
    delegate.project.measurement.output_device_index = 1;
    // -1 means that no DSP preset is current; the list then carries an extra item for the main
    // configuration, under id 100.
    delegate.project.display.preset = -1;
    page->updateFromSettings();
    EXPECT_TRUE(list("car combo box")->isEnabled());
    EXPECT_EQ(list("car combo box")->getNumItems(), 0);
    EXPECT_EQ(list("output combo box")->getText(), "card two");
    EXPECT_EQ(list("preset combo box")->getText(), "Auralization Tuning Tool");
    EXPECT_EQ(list("preset combo box")->getSelectedId(), 100);
    EXPECT_EQ(list("seat combo box")->getText(), "Auralization 1");

    // With a DSP preset current the list has no such item.
    delegate.project.display.preset = 2;
    delegate.project.display.preset_on[2] = 1;
    std::strcpy(delegate.project.display.preset_name[2], "Night");
    // Preset 2 is both switched on and named, so it is listed and shown as the current one.
    page->updateFromSettings();
    EXPECT_EQ(list("preset combo box")->getText(), "Night");
    EXPECT_FALSE(items(*list("preset combo box")).contains("Auralization Tuning Tool"));

    // Without a file the transport shows ten seconds.
    juce::Slider& transport = *slider("transport slider");
    // The transport has three thumbs: the two outer ones mark the loop and must span the whole
    // range, while the middle one is the position.
    EXPECT_EQ(transport.getMaximum(), 10.0);
    EXPECT_EQ(transport.getMinValue(), 0.0);
    EXPECT_EQ(transport.getMaxValue(), 10.0);
    EXPECT_EQ(transport.getValue(), 0.0);
    EXPECT_EQ(label("time label")->getText(), "0:00   /   -0:10");
    EXPECT_EQ(label("loop end label")->getText(), "0:10");

    // Both timers stop while nothing plays.
    page->startTimer(ZOKAComponent::PositionTimer, 200);
    page->startTimer(ZOKAComponent::SongPositionTimer, 1000);
    // The timers were started by hand with no stream running, so it is this refresh that has to
    // stop them.
    page->updateFromSettings();
    EXPECT_FALSE(page->isTimerRunning(ZOKAComponent::PositionTimer));
    EXPECT_FALSE(page->isTimerRunning(ZOKAComponent::SongPositionTimer));
}

TEST_F(ZokaPageTest, SameCarLeavesThePageReady)
{
    saveCar("C1 Sedan.zeqc", 1.0f);
    wav("S1 Song.wav", 2, kRate / 4);
    setData(dir);
    const juce::String project = delegate.projectFile;
    // A marker instead of a real path: loading a car would overwrite it, so finding it unchanged
    // proves that choosing the open car again loads nothing.
    delegate.projectFile = "untouched";
    page->comboBoxChanged(list("car combo box"));
    EXPECT_EQ(page->pageReady, 1);
    EXPECT_EQ(delegate.projectFile, "untouched");
}

TEST_F(ZokaPageTest, StartWithFileSongAndNoFileTurnsBackOff)
{
    page->updateFromSettings();
    // The page is told to play the delegate's own file although none is open. The click must end
    // with the button off, no stream and no message.
    page->songIndex = ZOKAComponent::kFileSong;
    // A leftover index, so that the reset to -1 below can be told from a value that was never
    // touched.
    page->loadedSong = 3;
    juce::Button& start = *button("start stop button");
    click(start);
    EXPECT_FALSE(start.getToggleState());
    EXPECT_EQ(page->loadedSong, -1);
    EXPECT_FALSE(delegate.noiseRunning);
    EXPECT_TRUE(dialogs.requests().empty());
}

TEST_F(ZokaPageTest, PresetChoiceSwitchesTheDspPreset)
{
    page->updateFromSettings();
    delegate.project.display.preset_on[1] = 1;
    std::strcpy(delegate.project.display.preset_name[1], "Day");
    // The preset was switched on after the first refresh, so a second one is needed before it
    // appears in the list.
    page->updateFromSettings();
    // The choice must reach the applied project as well as the working one, as preset index 1.
    choose(dialogs, *list("preset combo box"), 2);
    EXPECT_EQ(currentProject.display.preset, 1);
    EXPECT_EQ(delegate.project.display.preset, 1);
    EXPECT_EQ(list("preset combo box")->getText(), "Day");
    // Back to the main configuration is not offered once a preset is current.
    EXPECT_FALSE(items(*list("preset combo box")).contains("Auralization Tuning Tool"));
}

// A list whose selection was cleared reports index -1 (id 0): no handler uses it.
TEST_F(ZokaPageTest, ClearedSelectionChangesNothing)
{
    saveCar("C1 Sedan.zeqc", 1.0f);
    saveCar("C2 Coupe.zeqc", 2.0f);
    wav("S1 Song.wav", 2, kRate / 4);
    wav("S2 Other.wav", 2, kRate / 4);
    wav("R1 City.wav", 4, 4800);
    wav("R2 Town.wav", 4, 4800);
    setData(dir);
    delegate.project.device_names.output_count = 1;
    std::strcpy(delegate.project.device_names.output_names[0], "card");
    page->updateFromSettings();
    const size_t requests = dialogs.requests().size();
    // Whole copies are compared byte by byte later, which catches a write to a field this test
    // does not name.
    const ProjectState applied = currentProject;
    const ProjectState working = delegate.project;
    const juce::String projectFile = delegate.projectFile;

    for (const char* name : {"car combo box", "song combo box", "road combo box", "speed combo box",
                             "seat combo box", "preset combo box", "output combo box"}) {
        SCOPED_TRACE(name);
        juce::ComboBox& box = *list(name);
        // The selection is cleared without a notification, so the handler runs exactly once,
        // through the direct call below.
        box.setSelectedId(0, juce::dontSendNotification);
        page->comboBoxChanged(&box);
        EXPECT_EQ(page->carIndex, 0);
        EXPECT_EQ(page->songIndex, 0);
        EXPECT_EQ(page->roadIndex, 0);
        EXPECT_EQ(page->speedIndex, 0);
        EXPECT_EQ(page->loadedSong, 0);
        EXPECT_EQ(page->pageReady, 1);
        EXPECT_EQ(std::memcmp(&applied, &currentProject, sizeof applied), 0);
        EXPECT_EQ(std::memcmp(&working, &delegate.project, sizeof working), 0);
        EXPECT_EQ(delegate.projectFile, projectFile);
        EXPECT_FALSE(delegate.playbackRunning);
    }
    // No handler asked a question or reported an error for the empty selection.
    EXPECT_EQ(dialogs.requests().size(), requests);
}

TEST_F(ZokaPageTest, SlidersAndSwitchesStoreTheirValues)
{
    page->updateFromSettings();
    // The synchronous notification runs the page's handler before setValue() returns; with an
    // asynchronous one the checks below could come too early.
    slider("balance slider")->setValue(-7.0, juce::sendNotificationSync);
    slider("treble slider")->setValue(4.0, juce::sendNotificationSync);
    slider("yaw slider")->setValue(30.0, juce::sendNotificationSync);
    slider("road trim slider")->setValue(-3.5, juce::sendNotificationSync);
    click(*button("arnc toggle button"));
    click(*button("eco toggle button"));
    EXPECT_EQ(page->balanceValue, -7);
    EXPECT_EQ(page->trebleValue, 4);
    EXPECT_EQ(delegate.headYaw.load(), 30.0f);
    EXPECT_EQ(page->roadTrimDb, -3.5f);
    // The page keeps the trim in dB while the audio side gets a linear factor: 10^(-3.5 / 20) is
    // about 0.668.
    EXPECT_FLOAT_EQ(roadGain.load(), std::pow(10.0f, -3.5f / 20.0f));
    EXPECT_EQ(page->arncOn, 1);
    EXPECT_EQ(page->ecoOn, 1);

    // The headphone equaliser fields and switches reach the noise settings.
    pagedriver::typeInto(*label("low shelf gain label"), "-3.3");
    click(*button("stereo toggle button"));
    click(*button("subwoofer toggle button"));
    // Typing into the field and clicking the switches must reach the applied project directly,
    // without a refresh in between.
    EXPECT_FLOAT_EQ(currentProject.noise.hp_eq_ls_dB, -3.3f);
    EXPECT_EQ(currentProject.noise.reference, 1);
    EXPECT_EQ(currentProject.noise.binaural_sub_on, 1);
    EXPECT_EQ(page->binauralSub[0], 1.0f);
}

TEST_F(ZokaPageTest, SeatRoadOutputAndSkipHandlers)
{
    saveCar("C1 Sedan.zeqc", 1.0f);
    // Thirty seconds leave room for two skips of ten seconds without reaching the end of the song.
    wav("S1 Song.wav", 2, kRate * 30);
    wav("R1 City.wav", 4, 4800);
    wav("R2 Town.wav", 8, 4800);
    setData(dir);

    // Seat: the auralization preset chosen by its id.
    delegate.project.noise.auralization_on[2] = 1;
    page->updateFromSettings();
    // Ids are one above the preset index because juce::ComboBox reserves id 0 for "nothing
    // selected"; id 3 is auralization preset 2.
    choose(dialogs, *list("seat combo box"), 3);
    EXPECT_EQ(currentProject.noise.auralization_select, 2);
    EXPECT_EQ(list("seat combo box")->getSelectedId(), 3);

    // Road: the second road's pairs become the speeds.
    choose(dialogs, *list("road combo box"), 2);
    EXPECT_EQ(page->roadIndex, 1);
    EXPECT_EQ(roadChannels.load(), 8);
    // Eight channels are four pairs, and "Off" makes five entries.
    EXPECT_EQ(list("speed combo box")->getNumItems(), 5);

    // Output device: the list position becomes the applied choice.
    delegate.project.device_names.output_count = 2;
    std::strcpy(delegate.project.device_names.output_names[0], "card one");
    std::strcpy(delegate.project.device_names.output_names[1], "card two");
    page->updateFromSettings();
    choose(dialogs, *list("output combo box"), 2);
    EXPECT_EQ(delegate.project.measurement.output_device_index, 1);
    EXPECT_EQ(currentProject.measurement.output_device_index, 1);

    // ">>" and "<<" move the song's position by ten seconds.
    click(*button("forward button"));
    // playbackPosition counts sample frames, while the slider and the label show seconds.
    EXPECT_EQ(playbackPosition.load(), 10 * kRate);
    EXPECT_EQ(slider("transport slider")->getValue(), 10.0);
    click(*button("forward button"));
    // Forward to 20 seconds and back to 10, so the position ends where the first click left it and
    // 20 of the 30 seconds remain.
    click(*button("back button"));
    EXPECT_EQ(playbackPosition.load(), 10 * kRate);
    EXPECT_EQ(label("time label")->getText(), "0:10   /   -0:20");
}

// Another car, or another directory, replaces the open project: with unsaved
// changes the page asks first, and "Cancel" keeps the project and the car.
TEST_F(ZokaPageTest, AnotherCarOffersToSaveFirst)
{
    saveCar("C1 Sedan.zeqc", 1.0f);
    saveCar("C2 Coupe.zeqc", 2.0f);
    wav("S1 Song.wav", 2, kRate / 4);
    setData(dir);
    ASSERT_EQ(page->pageReady, 1);
    const juce::String sedan = delegate.projectFile;
    ASSERT_TRUE(sedan.endsWith("C1 Sedan.zeqc"));
    // Makes an unsaved change in both the live mixer and the working project. It uses gain_trim[1]
    // because gain_trim[0] identifies the car that is loaded.
    auto editGain = [this] {
        currentMixer.gain_trim[1] = -3.0f;
        delegate.project.mixer = currentMixer;
    };
    const juce::String question = "Do you want to save the changes you made?";
    // The car menu's second item, then the question with its answer.
    auto chooseCoupe = [&](int answer) {
        // The answers are queued before the popup opens, in the order the page asks: first the
        // menu, then the question. settle() then lets the menu's result and the page's reaction
        // run.
        dialogs.expectMenu(2).expectAlert(question, answer);
        list("car combo box")->showPopup();
        pagedriver::settle();
    };

    editGain();
    // Cancelling has to undo the choice in the list as well, since the menu has already moved the
    // selection to the second car.
    chooseCoupe(0); // "Cancel"
    EXPECT_EQ(delegate.projectFile, sedan);
    EXPECT_EQ(currentMixer.gain_trim[1], -3.0f);
    EXPECT_EQ(page->carIndex, 0);
    EXPECT_EQ(list("car combo box")->getSelectedItemIndex(), 0) << "the list shows the open car";
    EXPECT_EQ(page->pageReady, 1);

    dialogs.expectAlert(question, 0);
    pagedriver::click(*button("set data button"));
    // The question is still the latest request, so no folder chooser came after the cancelled
    // answer.
    EXPECT_EQ(dialogs.requests().back().title, question) << "no directory asked for";
    EXPECT_EQ(delegate.projectFile, sedan);

    // The edit survived both cancels, so the page asks again; this time it is discarded and the
    // second car's own gain of 2 takes over.
    chooseCoupe(2); // "Don't Save"
    EXPECT_TRUE(delegate.projectFile.endsWith("C2 Coupe.zeqc")) << delegate.projectFile;
    EXPECT_EQ(currentMixer.gain_trim[0], 2.0f);
    EXPECT_EQ(page->carIndex, 1);
    EXPECT_EQ(dialogs.pending(), 0);
}
