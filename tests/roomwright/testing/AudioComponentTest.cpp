// The Testing tab and its tab holder against the real controller, offline:
// the transport texts, the enable rules, the loudspeaker and routing boxes,
// the balance ends, a project in stereo playback, and the holder's one tab.
#include "TestingPageFixture.h"

#include "roomwright/controller/MainComponent.h"
#include "roomwright/testing/DisplayComponentAudio.h"
#include "support/Screens.h"
#include "support/RecordingListener.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace
{
using pagedriver::settle;

// ---- Transport texts ----

TEST(TransportDisplay, ElapsedAndRemainingOfTheLoopInWholeSeconds)
{
    // The centre text counts from the loop start, not from the file start: position 75 in a loop
    // from 12 to 100 gives 63 s elapsed, 1:03, and 25 s left. With 11.5 and 99.5 the end texts
    // show rounding, as cutting off would give 0:11 and 1:39.
    struct Row
    {
        float position, loopStart, loopEnd;
        const char *centre, *start, *end;
    } rows[] = {
        {0.0f, 0.0f, 10.0f, "0:00   /   -0:10", "0:00", "0:10"},     // no file: the stand-in
        {75.0f, 12.0f, 100.0f, "1:03   /   -0:25", "0:12", "1:40"},
        {74.6f, 11.5f, 99.5f, "1:03   /   -0:25", "0:12", "1:40"},    // each rounds to the nearest
        {74.4f, 12.4f, 100.4f, "1:02   /   -0:26", "0:12", "1:40"},
        {3723.0f, 0.0f, 3725.0f, "62:03   /   -0:02", "0:00", "62:05"}, // minutes do not wrap
    };
    for (const Row& r : rows) {
        const auto t = TransportDisplay::texts(r.position, r.loopStart, r.loopEnd);
        EXPECT_EQ(t.centre, r.centre) << r.position;
        EXPECT_EQ(t.start, r.start) << r.position;
        EXPECT_EQ(t.end, r.end) << r.position;
    }
}

TEST_F(TestingPageTest, WithoutAFileTheTransportShowsTenSecondsDisabled)
{
    AudioComponent& p = makePage();
    auto& transport = child<juce::Slider>("transport slider");
    // One slider carries three values: the outer two are the loop's ends and the middle one is the
    // playback position.
    EXPECT_EQ(transport.getSliderStyle(), juce::Slider::ThreeValueHorizontal);
    EXPECT_DOUBLE_EQ(transport.getMaximum(), 10.0);
    EXPECT_DOUBLE_EQ(transport.getMinValue(), 0.0);
    EXPECT_DOUBLE_EQ(transport.getMaxValue(), 10.0);
    EXPECT_DOUBLE_EQ(transport.getValue(), 0.0);
    EXPECT_EQ(child<juce::Label>("elapsed time").getText(), "0:00   /   -0:10");
    EXPECT_EQ(child<juce::Label>("loop start time").getText(), "0:00");
    EXPECT_EQ(child<juce::Label>("loop end time").getText(), "0:10");
    for (const char* name : { "transport slider", "elapsed time", "loop start time", "loop end time" })
        EXPECT_FALSE(child(name).isEnabled()) << name;
    // The component's name stays "Choose..." while its text changes to "Change..." once a file is
    // loaded, so lookups by name work in both states.
    EXPECT_EQ(child<juce::Button>("Choose...").getButtonText(), "Choose...");
    EXPECT_EQ(p.getBounds(), juce::Rectangle<int>(0, 0, 1000, 400));
}

// 0.3 s rounds to 0 whole seconds, which would leave the slider with equal ends. The maximum is
// therefore held at one second, while the loop's end keeps the rounded 0.
TEST_F(TestingPageTest, AFileShorterThanHalfASecondStillGivesTheTransportARange)
{
    const float rate = currentProject.measurement.sfreq_Hz;
    const juce::File wav = juce::File::createTempFile(".wav");
    ASSERT_TRUE(writeTestWav(wav, 2, (int)(rate * 0.3f), rate));
    ASSERT_TRUE(delegate.wavLoad(wav));
    wav.deleteFile();
    makePage();
    auto& transport = child<juce::Slider>("transport slider");
    EXPECT_TRUE(transport.isEnabled());
    // One second to move in, the loop over the file (0.3 s rounds to 0).
    EXPECT_DOUBLE_EQ(transport.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ(transport.getMaximum(), 1.0);
    EXPECT_DOUBLE_EQ(transport.getMinValue(), 0.0);
    EXPECT_DOUBLE_EQ(transport.getMaxValue(), 0.0);
    EXPECT_DOUBLE_EQ(transport.getValue(), 0.0);
    EXPECT_EQ(child<juce::Label>("elapsed time").getText(), "0:00   /   -0:00");
    // The buffer and its length are globals that outlast the page. The length goes to 0 first, so
    // that no nonzero length is left beside a freed buffer.
    playbackLength = 0;
    std::free(withdrawBuffer(wavBuffer, wavReading));
}

// The size differs from the default 1000 x 400 in both directions, so a control that ignores
// either one lands in the wrong place. The upper rows keep a fixed distance from the top and the
// lower ones from the bottom. The display component takes what lies between: it starts at 99 and
// ends 166 above the bottom, hence 700 - 265.
TEST_F(TestingPageTest, LayoutFollowsThePageSize)
{
    AudioComponent& p = makePage();
    p.setSize(1200, 700);
    struct Row
    {
        const char* name;
        juce::Rectangle<int> bounds;
    } rows[] = {
        {"mode combo box", {52, 6, 200, 24}},
        {"loudspeaker combo box", {373, 6, 300, 24}},
        {"routing R combo box", {375, 70, 300, 24}},
        {"loudspeaker data combo box", {756, 6, 364, 24}},
        {"display component", {0, 99, 1200, 700 - 265}},
        {"signal combo box", {60, 700 - 150, 300, 24}},
        {"balance slider", {462, 700 - 116, 200, 24}},
        {"time slider", {632, 700 - 91, 200, 24}},
        {"transport slider", {12, 700 - 54, 1200 - 124, 24}},
        {"Start/Stop", {1200 - 104, 700 - 54, 88, 24}},
        {"loop end time", {1200 - 170, 700 - 30, 52, 20}},
        {"Save...", {1200 - 104, 700 - 26, 88, 20}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(child(r.name).getBounds(), r.bounds) << r.name;
    // The click itself flips the button, before it is known whether the start succeeds. A start
    // that fails has to flip it back.
    EXPECT_TRUE(child<juce::Button>("Start/Stop").getClickingTogglesState());
}

// ---- Enable rules ----

TEST_F(TestingPageTest, EnableRulesOverModesTypesFileAndState)
{
    setSpeakers(4);
    AudioComponent& p = makePage();
    // The file is a plain array on the stack, two channels of 48000 frames, lent to the global
    // wavBuffer. It must not be freed, and the global has to be cleared before the test returns.
    float file[2 * 48000] {};
    // Mode 0 shows the test loudspeaker box and turns off routing, loudspeaker data and the signal
    // sliders. Modes 1 and 2 turn these on, with the sliders depending on the type. Mode 2 also
    // shows the binaural switch, and the azimuth stays off there until that switch is set, as rows
    // three and four show.
    struct Row
    {
        int mode, binauralize, type;
        bool wav, playing, locked;
        // What shows: the test loudspeaker box, "Binauralize Playback";
        // what is enabled: routing, loudspeaker box, azimuth, loudspeaker
        // gain field, frequency, bandwidth, time, transport, mode box, file
        // button, "Save...", gain slider.
        bool testBox, binaural;
        bool routing, speakers, azimuth, gainField, frequency, bandwidth, time, transport, modeBox, fileButton, save, gain;
    } rows[] = {
        {0, 0, 0, false, false, false, true, false, false, false, false, false, false, false, false, false, true, true, false, true},
        {1, 0, 0, false, false, false, false, false, true, true, true, true, false, false, false, false, true, true, false, true},
        {2, 0, 6, false, false, false, false, true, true, true, false, true, true, true, false, false, true, true, false, true},
        {2, 1, 11, false, false, false, false, true, true, true, true, true, true, true, true, false, true, true, false, true},
        {1, 0, 10, false, false, false, false, false, true, true, true, true, true, true, true, false, true, true, false, true},
        {1, 0, 13, true, false, false, false, false, true, true, true, true, false, false, false, true, true, true, true, true},
        {2, 0, 16, true, false, false, false, true, true, true, false, true, true, true, false, true, true, true, true, true},
        {0, 0, 13, true, false, false, true, false, false, false, false, false, false, false, false, true, true, true, false, true},
        {1, 0, 13, true, true, false, false, false, true, true, true, true, false, false, false, true, false, false, false, true},
        {1, 0, 7, false, false, true, false, false, false, true, true, false, false, false, true, false, true, true, false, false},
    };
    // Two states cut across the modes. Playing turns off the mode box, the file button and
    // "Save...", but leaves the gain usable, as the ninth row shows. The mixer lock in the last
    // row turns off routing, the loudspeaker gain field and the gain slider, while the azimuth and
    // the loudspeaker box stay on.
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " type " << r.type << " wav " << r.wav << " playing "
                                        << r.playing << " locked " << r.locked);
        // "Save..." looks at the applied settings, so a row that set the working ones alone would
        // keep testing the row before it.
        for (NoiseSettings* n : { &delegate.project.noise, &currentProject.noise }) {
            n->mode = r.mode;
            n->save_binaural = r.binauralize;
            n->type = r.type;
        }
        wavBuffer = r.wav ? file : nullptr;
        wavChannels = r.wav ? 2 : 0;
        playbackLength = r.wav ? 48000 : 0;
        // The state is set directly, with no real start or lock, so updateEnabled has to be called
        // by hand for the page to notice.
        delegate.noiseRunning = r.playing;
        delegate.mixerLocked = r.locked;
        p.updateEnabled();

        EXPECT_EQ(child("test loudspeaker combo box").isVisible(), r.testBox);
        EXPECT_EQ(child("Binauralize Playback").isVisible(), r.binaural);
        EXPECT_EQ(child("routing L combo box").isEnabled(), r.routing);
        EXPECT_EQ(child("routing R combo box").isEnabled(), r.routing);
        EXPECT_EQ(child("Stereo Routing L").isEnabled(), r.routing);
        EXPECT_EQ(child("loudspeaker combo box").isEnabled(), r.speakers);
        EXPECT_EQ(child("Loudspeakers").isEnabled(), r.speakers);
        EXPECT_EQ(child("azimuth value").isEnabled(), r.azimuth);
        EXPECT_EQ(child("elevation value").isEnabled(), r.azimuth);
        EXPECT_EQ(child("loudspeaker gain value").isEnabled(), r.gainField);
        EXPECT_EQ(child("loudspeaker data combo box").isEnabled(), r.gainField);
        EXPECT_EQ(child("frequency slider").isEnabled(), r.frequency);
        EXPECT_EQ(child("Frequency").isEnabled(), r.frequency);
        EXPECT_EQ(child("bandwidth slider").isEnabled(), r.bandwidth);
        EXPECT_EQ(child("time slider").isEnabled(), r.time);
        EXPECT_EQ(child("transport slider").isEnabled(), r.transport);
        EXPECT_EQ(child("loop end time").isEnabled(), r.transport);
        EXPECT_EQ(child("mode combo box").isEnabled(), r.modeBox);
        EXPECT_EQ(child("Binauralize Playback").isEnabled(), r.modeBox);
        EXPECT_EQ(child("Choose...").isEnabled(), r.fileButton);
        EXPECT_EQ(child<juce::Button>("Choose...").getButtonText(), r.wav ? "Change..." : "Choose...");
        EXPECT_EQ(child("Save...").isEnabled(), r.save);
        EXPECT_EQ(child("gain slider").isEnabled(), r.gain);
        EXPECT_EQ(child("Gain").isEnabled(), r.gain);
    }
    // The page and the delegate outlive this body, so the faked states are taken back and the
    // pointer to the local array is dropped. The last row has no file, which has already left
    // playbackLength at 0.
    delegate.noiseRunning = false;
    delegate.mixerLocked = false;
    wavBuffer = nullptr;
    wavChannels = 0;
}

TEST_F(TestingPageTest, SaveFollowsTheAppliedSettingsNotTheWorkingOnes)
{
    AudioComponent& p = makePage();
    float file[2 * 480] {};
    wavBuffer = file;
    wavChannels = 2;
    playbackLength = 480;
    // The file and the type fit in both projects, so the mode is the one difference: 1 in the
    // working settings, 0 in the applied ones. Once setNoiseSettings has applied the working ones,
    // the same call to updateEnabled turns the button on.
    delegate.project.noise.mode = 1;
    delegate.project.noise.type = 13;
    currentProject.noise.mode = 0;
    currentProject.noise.type = 13;
    p.updateEnabled();
    EXPECT_FALSE(child("Save...").isEnabled());
    delegate.setNoiseSettings(delegate.project.noise);
    p.updateEnabled();
    EXPECT_TRUE(child("Save...").isEnabled());
    wavBuffer = nullptr;
    wavChannels = 0;
}

TEST_F(TestingPageTest, SignalBoxChangesTheEnabledSliders)
{
    makePage();
    auto& signal = child<juce::ComboBox>("signal combo box");
    // The list holds types 0 to 20 in order, so a type is its item's index and the id is one more.
    // Choosing id 7 therefore stores type 6.
    ASSERT_EQ(signal.getNumItems(), 21);
    EXPECT_EQ(signal.getItemText(13), "Wav File");
    EXPECT_EQ(signal.getItemText(20), "Soundcard Bandpass");
    EXPECT_EQ(signal.getText(), "Pink Noise");
    pagedriver::choose(dialogs, signal, 7); // "Bandpass Noise"
    EXPECT_EQ(currentProject.noise.type, 6);
    EXPECT_TRUE(child("frequency slider").isEnabled());
    EXPECT_TRUE(child("bandwidth slider").isEnabled());
    EXPECT_FALSE(child("time slider").isEnabled());
    pagedriver::choose(dialogs, signal, 12); // "Tone"
    EXPECT_EQ(currentProject.noise.type, 11);
    EXPECT_TRUE(child("time slider").isEnabled());
}

// ---- Loudspeaker and routing boxes ----

TEST_F(TestingPageTest, GroupItemsFromFourLoudspeakersOn)
{
    // Three loudspeakers give just their own items, although two groups are defined. From four on,
    // the groups and the edit item follow: 4 + 2 + 1 = 7 items.
    for (int n : { 3, 4 }) {
        SCOPED_TRACE(n);
        setSpeakers(n);
        DisplayState& d = delegate.project.display;
        std::fill(std::begin(d.spk_group_on), std::end(d.spk_group_on), 0);
        // Slots 0 and 2 are used and slot 1 is left off, which shows that a group's id follows its
        // slot and not its place in the list. The id is the loudspeaker count plus the slot plus
        // 1, so 5 and 7 here, with 6 unused.
        d.spk_group_on[0] = 1;
        std::strcpy(d.spk_group_name[0], "Front");
        d.spk_group_on[2] = 1;
        std::strcpy(d.spk_group_name[2], "Rear");
        makePage();
        auto& box = child<MultiselectComboBox>("loudspeaker combo box");
        EXPECT_FALSE(box.allowEmptySelection);
        if (n == 3) {
            EXPECT_EQ(box.getNumItems(), 3);
            continue;
        }
        ASSERT_EQ(box.getNumItems(), 7);
        EXPECT_EQ(box.getItemText(4), "-- Select Front --");
        EXPECT_EQ(box.getItemId(4), 5);
        EXPECT_EQ(box.getItemText(5), "-- Select Rear --");
        EXPECT_EQ(box.getItemId(5), 7);
        EXPECT_EQ(box.getItemText(6), "Edit Loudspeaker Groups...");
        EXPECT_EQ(box.getItemId(6), 33);
    }
}

// Names read from a project reach the Testing page's lists through the one
// safe conversion: bytes that are not UTF-8 show as U+FFFD, and a name that
// fills its slot without a terminator ends with its slot. Before, the lists
// took the bytes as UTF-8 and read on into the next name.
TEST_F(TestingPageTest, LoudspeakerNamesFromAFileShowAsTextInEveryList)
{
    setSpeakers(4);
    // As long as the slot itself, so copying it leaves no room for a terminator. Code that looks
    // for one would run on into the next loudspeaker's name.
    const std::string full(kNameSize, 'F'); // no terminator in its slot
    // The first literal is split because c, a and f are hex digits and would otherwise be read as
    // part of the \x80 escape.
    const char* const names[] = { "\x80" "caf\xE9", "S\xC0\xAF", "\xF0\x9F\x98" };
    // The number of U+FFFD marks depends on the bytes. C0 cannot start a character, so C0 and AF
    // give one mark each. F0 9F 98 is the beginning of a valid four-byte character that is cut
    // short, and the three bytes together give a single mark.
    const juce::String shown[] = { juce::String(full.substr(0, kNameSize)),
                                   juce::CharPointer_UTF8("\xEF\xBF\xBD" "caf\xEF\xBF\xBD"),
                                   juce::CharPointer_UTF8("S\xEF\xBF\xBD\xEF\xBF\xBD"),
                                   juce::CharPointer_UTF8("\xEF\xBF\xBD") };
    for (ProjectState* p : { &delegate.project, &currentProject }) {
        // memcpy fills the slot to its last byte. The snprintf used for the other names would cut
        // this one short to fit a terminator.
        std::memcpy(p->measurement.names_spk[0], full.data(), kNameSize);
        for (int i = 0; i < 3; ++i)
            std::snprintf(p->measurement.names_spk[i + 1], kNameSize, "%s", names[i]);
        // The test loudspeaker box lists the selected loudspeakers, so all four have to be
        // selected for their names to appear there.
        p->display.spk_include = 0b1111;
    }
    makePage();
    auto& speakers = child<MultiselectComboBox>("loudspeaker combo box");
    auto& left = child<MultiselectComboBox>("routing L combo box");
    auto& test = child<juce::ComboBox>("test loudspeaker combo box");
    // The two multiselect boxes may hold further items after the loudspeakers, so they need at
    // least four, while the test box has to hold exactly four.
    ASSERT_GE(speakers.getNumItems(), 4);
    ASSERT_GE(left.getNumItems(), 4);
    ASSERT_EQ(test.getNumItems(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(speakers.getItemText(i), shown[i]);
        EXPECT_EQ(left.getItemText(i), shown[i]);
        EXPECT_EQ(test.getItemText(i), shown[i]);
    }
}

TEST_F(TestingPageTest, AGroupItemSelectsExactlyThatGroup)
{
    setSpeakers(6);
    DisplayState& d = delegate.project.display;
    // Loudspeakers 1 and 2 start selected and neither belongs to the group, so a choice that
    // merged the group into the selection would give 0b110111 instead of 0b110100.
    d.spk_include = 0b000011;
    d.spk_group_on[1] = 1;
    std::strcpy(d.spk_group_name[1], "Rear");
    d.spk_group[1] = 0b110100;
    delegate.setDisplayState(d);
    makePage();
    auto& box = child<MultiselectComboBox>("loudspeaker combo box");
    // The group's item id is six loudspeakers plus slot 1 plus 1, which makes 8.
    choose(box, 6 + 1 + 1);
    EXPECT_EQ(currentProject.display.spk_include, 0b110100u);
    EXPECT_EQ(delegate.project.display.spk_include, 0b110100u);
    EXPECT_FALSE(box.isItemTicked(8)); // the group item comes back unticked
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(box.isItemTicked(i + 1), ((0b110100 >> i) & 1) != 0) << i;
    // The test loudspeaker box lists the selected ones only.
    auto& test = child<juce::ComboBox>("test loudspeaker combo box");
    // Bits 2, 4 and 5 are set, so the box holds S3, S5 and S6. An id stays the loudspeaker's index
    // plus 1, so the first item has id 3 and not 1.
    ASSERT_EQ(test.getNumItems(), 3);
    EXPECT_EQ(test.getItemId(0), 3);
    EXPECT_EQ(test.getItemText(2), "S6");
}

TEST_F(TestingPageTest, LinkPresetTicksAndUnticksTheWholeGroup)
{
    setSpeakers(6);
    DisplayState& d = delegate.project.display;
    d.spk_include = 0b000001;
    // The preset number counts from 1, with 0 for no preset, so 3 uses row 2 of the link table.
    // Its group 7 holds indices 1, 3 and 5, the bits 0b101010.
    d.spk_auto_link_on = 3;
    const int links[6] = {0, 7, 0, 7, 2, 7};
    std::memcpy(d.spk_auto_link[2], links, sizeof links);
    delegate.setDisplayState(d);
    makePage();
    auto& box = child<MultiselectComboBox>("loudspeaker combo box");
    // Choosing id 4, index 3, adds the whole of group 7 to bit 0: 0b000001 | 0b101010 = 0b101011.
    // The next choice unticks index 1, another member, and takes the same three bits away again.
    choose(box, 4); // loudspeaker 3, link group 7
    EXPECT_EQ(currentProject.display.spk_include, 0b101011u);
    choose(box, 2); // loudspeaker 1 leaves, and group 7 with it
    EXPECT_EQ(currentProject.display.spk_include, 0b000001u);
    choose(box, 5); // group 2 holds loudspeaker 4 alone
    EXPECT_EQ(currentProject.display.spk_include, 0b010001u);

    // Without a link preset only the ticked loudspeaker changes.
    delegate.project.display.spk_auto_link_on = 0;
    // Index 1 still has link number 7 in the table, but with the preset off just its own bit is
    // added: 0b010001 becomes 0b010011.
    choose(box, 2);
    EXPECT_EQ(currentProject.display.spk_include, 0b010011u);
}

TEST_F(TestingPageTest, TheLastTickStaysWhileRoutingMayEmpty)
{
    setSpeakers(4);
    DisplayState& d = delegate.project.display;
    // One loudspeaker is selected, so choosing it again would untick the last one. The box
    // refuses, keeps the tick and leaves the stored bits alone.
    d.spk_include = 0b0100;
    delegate.setDisplayState(d);
    MixerState& m = delegate.project.mixer;
    m.spk_L = 0b0001 | (1ULL << 10); // a bit beyond the loudspeakers stays
    m.spk_R = 0b0110;
    makePage();
    auto& box = child<MultiselectComboBox>("loudspeaker combo box");
    choose(box, 3);
    EXPECT_TRUE(box.isItemTicked(3));
    EXPECT_EQ(currentProject.display.spk_include, 0b0100u);

    // Unticks the one loudspeaker shown on the left, which a routing box allows. Bit 10 has no
    // item in a list of four, so it has to be carried over from the old value and not rebuilt from
    // the ticks.
    choose(child<MultiselectComboBox>("routing L combo box"), 1);
    EXPECT_EQ(currentProject.mixer.spk_L, 1ULL << 10);
    EXPECT_EQ(delegate.project.mixer.spk_L, 1ULL << 10);
    // Id 4 stands for bit 3, which joins bits 1 and 2: 0b0110 becomes 0b1110.
    choose(child<MultiselectComboBox>("routing R combo box"), 4);
    EXPECT_EQ(currentProject.mixer.spk_R, 0b1110u);
    EXPECT_TRUE(child<MultiselectComboBox>("routing R combo box").isItemTicked(4));
}

// ---- Values ----

TEST_F(TestingPageTest, BalanceEndsShowASideAndStoreNinety)
{
    makePage();
    auto& balance = child<juce::Slider>("balance slider");
    // The slider's ends at -11 and 11 are not decibel values. They stand for one side alone and
    // are stored as -90 and 90, while -10 and 4 are stored as they are.
    struct Row
    {
        double value;
        const char* text;
        float stored;
    } rows[] = {{-11, "L", -90.0f}, {11, "R", 90.0f}, {-10, "-10 dB", -10.0f}, {4, "4 dB", 4.0f}};
    for (const Row& r : rows) {
        // The synchronous notification runs the page's callback inside setValue, so both projects
        // can be checked on the next lines without running the message loop.
        balance.setValue(r.value, juce::sendNotificationSync);
        EXPECT_EQ(pagedriver::textOf(balance), r.text) << r.value;
        EXPECT_EQ(currentProject.noise.balance_dB, r.stored) << r.value;
        EXPECT_EQ(delegate.project.noise.balance_dB, r.stored) << r.value;
    }
    // A stored side puts the slider at its end.
    delegate.project.noise.balance_dB = 90.0f;
    // The way back needs its own rule: a stored 90 lies outside the slider's values and has to
    // become 11, not 90.
    page->refresh();
    EXPECT_DOUBLE_EQ(balance.getValue(), 11.0);
    EXPECT_EQ(pagedriver::textOf(balance), "R");
}

TEST_F(TestingPageTest, SpeakerDataFieldsEditTheCurrentPreset)
{
    setSpeakers(3);
    NoiseSettings& n = delegate.project.noise;
    // The angles are indexed by loudspeaker first and preset second, so spk_azi[1][2] belongs to
    // the second loudspeaker in preset 2. The gain comes from the mixer and has no preset index.
    n.spk_select = 1;
    n.auralization_on[2] = 1;
    n.auralization_select = 2;
    n.spk_azi[1][2] = 30.0f;
    n.spk_ele[1][2] = 12.5f;
    delegate.project.mixer.spk_gain[1] = -3.0f;
    delegate.setNoiseSettings(n);
    makePage();
    auto& data = child<juce::ComboBox>("loudspeaker data combo box");
    ASSERT_EQ(data.getNumItems(), 3);
    EXPECT_EQ(data.getSelectedId(), 2);
    // The azimuth is shown without decimals and padded to two characters, which explains the
    // double blank in "azi  0". Elevation and gain have one decimal.
    EXPECT_EQ(data.getItemText(1), "S2   azi 30, ele 12.5, gain -3.0");
    EXPECT_EQ(data.getItemText(0), "S1   azi  0, ele 0.0, gain 0.0");
    EXPECT_EQ(child<juce::Label>("azimuth value").getText(), "30 deg");

    pagedriver::typeInto(child<juce::Label>("azimuth value"), "-45");
    EXPECT_EQ(currentProject.noise.spk_azi[1][2], -45.0f);
    // Preset 0 of the same loudspeaker keeps its angle, so the edit went to the selected preset
    // alone.
    EXPECT_EQ(currentProject.noise.spk_azi[1][0], 0.0f);
    pagedriver::typeInto(child<juce::Label>("loudspeaker gain value"), "-7.5");
    EXPECT_EQ(currentProject.mixer.spk_gain[1], -7.5f);
    EXPECT_EQ(data.getItemText(1), "S2   azi -45, ele 12.5, gain -7.5");

    // The fields follow the chosen loudspeaker: the third one has no azimuth set, so the label
    // goes from -45 back to 0.
    pagedriver::choose(dialogs, data, 3);
    EXPECT_EQ(currentProject.noise.spk_select, 2);
    EXPECT_EQ(child<juce::Label>("azimuth value").getText(), "0 deg");
}

TEST_F(TestingPageTest, StereoPlaybackProjectShowsAnEmptyModeBox)
{
    // The box offers modes 0 and 1, so a project in mode 2 matches no item. JUCE reports that as
    // id 0 with an empty text, and the page has to show it that way without changing the mode.
    delegate.project.noise.mode = 2;
    delegate.project.noise.save_binaural = 1;
    makePage();
    auto& mode = child<juce::ComboBox>("mode combo box");
    ASSERT_EQ(mode.getNumItems(), 2);
    EXPECT_EQ(mode.getItemText(0), "One Loudspeaker");
    EXPECT_EQ(mode.getItemText(1), "Auralization (Headphones)");
    EXPECT_EQ(mode.getSelectedId(), 0);
    EXPECT_EQ(mode.getText(), "");
    auto& binauralize = child<juce::ToggleButton>("Binauralize Playback");
    EXPECT_TRUE(binauralize.isVisible());
    EXPECT_TRUE(binauralize.getToggleState());
    EXPECT_FALSE(child("test loudspeaker combo box").isVisible());

    // Leaving mode 2 swaps the two controls: the binaural switch disappears and the test
    // loudspeaker box takes over.
    pagedriver::choose(dialogs, mode, 1);
    EXPECT_EQ(currentProject.noise.mode, 0);
    EXPECT_FALSE(binauralize.isVisible());
    EXPECT_TRUE(child("test loudspeaker combo box").isVisible());
}

TEST_F(TestingPageTest, OnlyTheDisplayCodeRefreshes)
{
    AudioComponent& p = makePage();
    auto& gain = child<juce::Slider>("gain slider");
    // Written straight into the working project, which tells no listener. The slider stays at 0.0
    // through the eight codes in the loop and takes the 7.0 with ChangeDisplay.
    delegate.project.mixer.gain_dB = 7.0f;
    for (int code : { 1, 3, 4, 5, 6, 7, 8, 9 })
        delegate.callListeners(code);
    EXPECT_DOUBLE_EQ(gain.getValue(), 0.0);
    delegate.callListeners(MEZDelegate::ChangeDisplay);
    EXPECT_DOUBLE_EQ(gain.getValue(), 7.0);
    EXPECT_EQ(p.getDisplayTab(), 0);
    p.setDisplayTab(1); // no such tab
    EXPECT_EQ(p.getDisplayTab(), 0);
}

TEST_F(TestingPageTest, HiddenControlsStayHidden)
{
    makePage();
    for (const char* name : { "icon button", "centre gain label", "centre gain value", "upmix gain label",
                              "upmix gain value" }) {
        EXPECT_FALSE(child(name).isVisible()) << name;
    }
    EXPECT_EQ(child("icon button").getBounds(), juce::Rectangle<int>(1000 - 141, 8, 96, 96));
    // Hidden controls can still be reached from code. Typing a value must not touch the working
    // settings, so their bytes have to stay equal to the applied ones.
    pagedriver::typeInto(child<juce::Label>("upmix gain value"), "3");
    EXPECT_EQ(std::memcmp(&delegate.project.noise, &currentProject.noise, sizeof(NoiseSettings)), 0);
}

// ---- Tab holder ----

TEST_F(TestingPageTest, HolderHasOneAccentTabAndRefreshesOnFourCodes)
{
    // The holder is made directly, without the page around it, so the refreshes seen below are its
    // own and not passed on by AudioComponent.
    DisplayComponentAudio holder(&delegate, tracker);
    ASSERT_EQ(holder.getNumTabs(), 1);
    EXPECT_EQ(holder.getTabNames(), juce::StringArray("Auralization"));
    EXPECT_EQ(holder.getCurrentTabIndex(), 0);
    EXPECT_EQ(holder.getTabBackgroundColour(0), juce::Colour(0xff63a8ff));
    EXPECT_EQ(holder.getTabBarDepth(), 30);
    EXPECT_EQ(holder.getBounds(), juce::Rectangle<int>(0, 0, 600, 400));
    EXPECT_EQ(holder.getTabContentComponent(0), &holder.getNoiseComponent());
    // Building the holder also registers its noise panel with the delegate, which is how other
    // code reaches it.
    EXPECT_EQ(delegate.noiseComponent, &holder.getNoiseComponent());

    auto& lsGain = *pagedriver::find<juce::Label>(holder.getNoiseComponent(), "ls gain value");
    const juce::String before = lsGain.getText();
    // The value drops by 1 in each round, so a refresh cannot go unnoticed: code 1 sets -2 and the
    // text stays, code 2 sets -3 and the text changes. With a constant value, a later refresh
    // would look like none.
    float value = -2.0f;
    for (int code : { 1, 2, 3, 4, 5, 6, 7, 8, 9 }) {
        SCOPED_TRACE(code);
        delegate.project.noise.hp_eq_ls_dB = value;
        const juce::String old = lsGain.getText();
        delegate.callListeners(code);
        const bool refreshes = code == 2 || code == 4 || code == 8 || code == 9;
        EXPECT_EQ(lsGain.getText() != old, refreshes) << lsGain.getText();
        value -= 1.0f;
        if (refreshes)
            continue;
        delegate.project.noise.hp_eq_ls_dB = value + 1.0f; // left for the next refreshing code
    }
    juce::ignoreUnused(before);
}

TEST_F(TestingPageTest, TheFiveOtherPanelsAreNeverShown)
{
    AudioComponent& p = makePage();
    juce::DocumentWindow window("testing", juce::Colours::black, 0);
    // The window does not take ownership, since the page belongs to the fixture. The second
    // argument sizes the window to its content.
    window.setContentNonOwned(&p, true);
    // isShowing needs a visible chain of parents up to the desktop, so without this window it
    // would be false for the noise panel too and the checks on the hidden ones would mean nothing.
    window.setVisible(true);
    DisplayComponentAudio& holder = p.getDisplayComponent();
    for (int mode : { 0, 1, 2 }) {
        delegate.project.noise.mode = mode;
        p.refresh();
        EXPECT_TRUE(holder.getNoiseComponent().isShowing());
        for (int i = 0; i < DisplayComponentAudio::hiddenPanelCount; ++i) {
            EXPECT_EQ(holder.getHiddenPanel(i).getParentComponent(), nullptr) << i;
            EXPECT_FALSE(holder.getHiddenPanel(i).isShowing()) << i;
        }
    }
    // Takes the page out before the window is destroyed, so the fixture gets it back without a
    // parent.
    window.clearContentComponent();
}
} // namespace

// ---- In the main window ----

namespace
{
// Goes through a whole start offline. The alerts are scripted before connect asks for them, and
// the startup state is set before MainComponent is built on the delegate.
class TestingTabInMainWindow : public ::testing::Test
{
protected:
    TestingTabInMainWindow()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        // No device: offline, with the loudspeaker setup dialog's default.
        dialogs.expectAlert("Can not connect to ZEQ", 0).expectAlert("Choose Loudspeaker Setup", 1);
        delegate.connect();
        delegate.initStartupState(delegate.project);
        main = std::make_unique<MainComponent>(delegate);
        main->setSize(1402, 877);
    }

    ~TestingTabInMainWindow() override
    {
        // The window goes first, while the delegate and the look and feel it uses still exist. The
        // default look and feel is then reset before the member behind it is destroyed, which
        // happens after this body.
        main.reset();
        playbackLength = 0;
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    AppServices services;
    ScriptedDialogs dialogs;
    CORVASTICLookAndFeel lookAndFeel;
    MEZDelegate delegate;
    std::unique_ptr<MainComponent> main;
};

TEST_F(TestingTabInMainWindow, ScreenshotWithAWavFileInHeadphoneMode)
{
    const float rate = currentProject.measurement.sfreq_Hz;
    const juce::File wav = juce::File::createTempFile(".wav");
    ASSERT_TRUE(writeTestWav(wav, 2, (int)rate * 95, rate)); // 1:35
    ASSERT_TRUE(delegate.wavLoad(wav));
    wav.deleteFile();
    // The same call is made twice on purpose: when the loop differs from the current one, the call
    // takes the new loop, and the position is taken once the loop matches.
    delegate.setPlaybackRange(42.0f, 12.0f, 80.0f); // the loop moves
    delegate.setPlaybackRange(42.0f, 12.0f, 80.0f); // then the position
    delegate.project.noise.mode = 1;
    delegate.project.noise.type = 13;
    delegate.setNoiseSettings(delegate.project.noise);

    // The delegate's page pointer is read after the tab has been selected and pending messages
    // have run.
    main->setCurrentTabIndex(2);
    settle();
    AudioComponent* page = delegate.audioComponent;
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    // Position 42 in the loop from 12 to 80 gives 42 - 12 = 30 s elapsed and 80 - 42 = 38 s left.
    // The file's own 95 s appear nowhere in these texts.
    EXPECT_EQ(pagedriver::find<juce::Label>(*page, "elapsed time")->getText(), "0:30   /   -0:38");
    EXPECT_EQ(pagedriver::find<juce::Label>(*page, "loop start time")->getText(), "0:12");
    EXPECT_EQ(pagedriver::find<juce::Label>(*page, "loop end time")->getText(), "1:20");
    EXPECT_EQ(pagedriver::find<juce::Button>(*page, "Choose...")->getButtonText(), "Change...");
    EXPECT_TRUE(pagedriver::find<juce::Button>(*page, "Save...")->isEnabled());
    EXPECT_TRUE(pagedriver::find<juce::Slider>(*page, "transport slider")->isEnabled());

    // At scale 1.0 one image pixel is one component unit, so the points converted below can be
    // used directly as pixel positions.
    const juce::Image image = main->createComponentSnapshot(main->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(screens::save(image, "testing"));
    // The page's own background, left of the routing boxes and above the tabs.
    for (juce::Point<int> p : { juce::Point<int>(5, 80), juce::Point<int>(700, 90), juce::Point<int>(990, 60) }) {
        // The points are given in the page's coordinates, but the image covers the whole window,
        // so each is shifted by the page's place inside it.
        const juce::Point<int> at = main->getLocalPoint(page, p);
        EXPECT_EQ(image.getPixelAt(at.x, at.y).getARGB(), 0xff222222u) << p.toString();
    }
    // The auralization tab in its accent colour.
    EXPECT_EQ(page->getDisplayComponent().getTabBackgroundColour(0), juce::Colour(0xff63a8ff));
}
} // namespace
