// The "Measurement" tab against the real controller at its offline start-up
// state, driven through its component tree with scripted dialogs: peak texts,
// loudspeaker and room lists, names, guidance, the confirmation before a
// measurement is discarded, and the microphone calibration controls.
#include "roomwright/measurement/MeasurementComponent.h"

#include "roomwright/controller/CommandIDs.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/OfflineController.h"
#include "support/AppServices.h"
#include "support/InlineTaskRunner.h"
#include "support/PageDriver.h"
#include "support/RecordingListener.h"
#include "support/Screens.h"
#include "support/ScriptedDialogs.h"
#include "support/SyntheticMeasurement.h"
#include "ui/CORVASTICLookAndFeel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <memory>

using namespace pagedriver;

namespace
{
// Opaque, so it can be compared directly with pixels read from a snapshot.
const juce::Colour kPageBackground(0xff222222);

// The recording is a global allocated with malloc, so it outlives a test unless freed here.
// Clearing the pointer makes a second call harmless, since free() accepts null.
void dropMeasurement()
{
    std::free(measurementRecording);
    measurementRecording = nullptr;
    measurementLoaded = 0;
}

// Brings up the controller without audio and with scripted dialogs for each test. Tests mostly
// edit delegate.project, the working settings, and look in currentProject for what was applied. A
// direct write to either is not seen by a page until refresh().
class MeasurementPageTest : public ::testing::Test
{
protected:
    // The measurement is dropped before startOffline(), so the controller starts without one even
    // if earlier code left the globals set. The listener is added last and therefore does not
    // record the start-up's own broadcasts.
    MeasurementPageTest() : commands(services.getCommandManager(), delegate)
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        dropMeasurement();
        startOffline(delegate);
        delegate.addListener(&listener);
    }

    ~MeasurementPageTest() override
    {
        // This body runs before the members are destroyed, so the listener is taken out and the
        // default look and feel reset while both objects still exist.
        delegate.removeListener(&listener);
        dropMeasurement();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    // A page as the main window shows it, with the command manager's first
    // notifications behind it.
    std::unique_ptr<MeasurementComponent> make(int width = 1024)
    {
        auto page = std::make_unique<MeasurementComponent>(delegate);
        page->setSize(width, 700);
        settle();
        return page;
    }

    // A processed measurement; loudspeaker 1 is a subwoofer.
    void measure()
    {
        // The rest of the room keeps its defaults. Bit 1 of subs marks the subwoofer, which also
        // makes the page show its sub overhead slider.
        SyntheticRoom room;
        room.positions = 2;
        room.subs = 0b10;
        synthetic::makeMeasurement(delegate, room);
        ASSERT_NE(measurementLoaded, 0);
    }

    // Finds a control by component name and type. A wrong name or a wrong type both give null,
    // which is reported under the name.
    template <typename T = juce::Component>
    static T& child(MeasurementComponent& page, const juce::String& name)
    {
        T* c = find<T>(page, name);
        EXPECT_NE(c, nullptr) << name;
        // A fatal googletest assertion cannot be used in a function that returns a value. The
        // exception ends the test instead, before a null pointer is dereferenced.
        if (c == nullptr)
            throw std::runtime_error(name.toStdString());
        return *c;
    }

    // What the controls show, control by control.
    static juce::StringArray shown(MeasurementComponent& page)
    {
        // One line of text per control, so that two states compare with a single == and a failure
        // names the control that differs.
        juce::StringArray lines;
        for (const char* name : {"positions combo", "loudspeaker combo", "room combo", "input combo"})
            lines.add(juce::String(name) + " " + juce::String(child<juce::ComboBox>(page, name).getSelectedId()));
        for (const char* name : {"sweep length slider", "sweep pad slider", "wait slider", "wait test sweep slider",
                                 "sub overhead slider", "low cut slider", "gain slider", "out gain slider",
                                 "sweep gain slider"})
            lines.add(juce::String(name) + " " + juce::String(child<juce::Slider>(page, name).getValue()));
        for (const char* name : {"microphone count", "loudspeaker count", "input offset"})
            lines.add(juce::String(name) + " " + child<juce::Label>(page, name).getText());
        lines.add(child<juce::TextEditor>(page, "microphone positions editor").getText());
        return lines;
    }

    // Shows the page in a window of its own, saves it under the given name and returns a snapshot
    // for pixel checks.
    static juce::Image showAndSave(juce::Component& page, const juce::String& name)
    {
        // No buttons, no native title bar and a title height of 0 leave the window's area to the
        // page.
        juce::DocumentWindow window(name, juce::Colours::black, 0, true);
        window.setUsingNativeTitleBar(false);
        window.setTitleBarHeight(0);
        // The caller keeps ownership, so the window must not delete the page. The second argument
        // makes the window take the page's size.
        window.setContentNonOwned(&page, true);
        window.setVisible(true);
        settle();
        EXPECT_TRUE(screens::save(page, name));
        // At scale 1 a pixel of the image has the same coordinates as the point on the page.
        auto image = page.createComponentSnapshot(page.getLocalBounds(), true, 1.0f);
        // Detaches the page before the window goes, so the caller can go on using it or show it
        // again.
        window.clearContentComponent();
        return image;
    }

    // The order matters: members are built from top to bottom and destroyed in reverse. commands
    // is built from the services and the delegate, so both have to stand above it.
    AppServices services;
    ScriptedDialogs dialogs;
    InlineTaskRunner runner;
    CORVASTICLookAndFeel lookAndFeel;
    MEZDelegate delegate;
    RegisteredCommands commands;
    RecordingListener listener;
};
} // namespace

// Three rounds show that a page which goes away clears the controller's pointer and that the next
// one can register again.
TEST_F(MeasurementPageTest, RegistersForItsLifetimeAndBindsTheCommands)
{
    for (int round = 0; round < 3; ++round) {
        auto page = make();
        EXPECT_EQ(delegate.measurementComponent, page.get());
        EXPECT_EQ(child<juce::Button>(*page, "start button").getCommandID(), CommandIDs::testSweep);
        EXPECT_EQ(child<juce::Button>(*page, "measure button").getCommandID(), CommandIDs::measure);
        page.reset();
        EXPECT_EQ(delegate.measurementComponent, nullptr);
    }
}

TEST_F(MeasurementPageTest, PeakTexts)
{
    struct Case
    {
        // In decibels below full scale, but large positive values are no levels: 97 and 100 show
        // dashes and 111 reports the sound card.
        float peak;
        // Modes 0, 1 and 2 write the first label and leave the second alone; 10 and 11 write the
        // second and put dashes into the first. The warning for a weak signal depends on the mode
        // too: -65 is "NO SIGNAL !" in mode 0 and a plain peak in mode 1, as -41 is low in mode 10
        // and plain in 11.
        int mode;
        const char* first;
        const char* second; // null: keeps its text
    } cases[] = {
        {-65.0f, 0, "NO SIGNAL !", nullptr},
        {-65.0f, 1, "Peak: -65.0 dBfs", nullptr},
        {-30.0f, 0, "LOW MIC LEVEL ! (-30.0 dBfs)", nullptr},
        {-3.0f, 0, "HIGH MIC LEVEL ! (-3.0 dBfs)", nullptr},
        {-3.0f, 1, "HIGH MIC LEVEL ! (-3.0 dBfs)", nullptr},
        {-20.0f, 0, "Peak: -20.0 dBfs", nullptr}, // the low-level test is strict
        {-12.34f, 2, "Peak: -12.3 dBfs", nullptr},
        {97.0f, 0, "Peak: --- dBfs", nullptr},
        {111.0f, 0, "SOUND CARD ISSUE !", nullptr},
        {111.0f, 2, "SOUND CARD ISSUE !", nullptr},
        {-41.0f, 10, "Peak: --- dBfs", "Peak: low level (-41.0 dBfs)"},
        {-1.0f, 10, "Peak: --- dBfs", "Peak: high level (-1.0 dBfs)"},
        {-10.0f, 10, "Peak: --- dBfs", "Peak: -10.0 dBfs"},
        {100.0f, 10, "Peak: --- dBfs", "Peak: --- dBfs"},
        {-41.0f, 11, "Peak: --- dBfs", "Peak: -41.0 dBfs"},
    };
    auto page = make();
    auto& first = child<juce::Label>(*page, "peak label");
    auto& second = child<juce::Label>(*page, "measure peak label");
    EXPECT_EQ(first.getText(), "Peak: --- dBfs"); // the refresh reset it
    EXPECT_EQ(second.getText(), "Peak: - dBfs");
    for (const Case& c : cases) {
        SCOPED_TRACE(juce::String(c.peak) + " " + juce::String(c.mode));
        // A marker in both labels tells a text that was written from one that was left as it
        // stood.
        first.setText("before", juce::dontSendNotification);
        second.setText("before", juce::dontSendNotification);
        page->showPeakLevel(c.peak, c.mode);
        EXPECT_EQ(first.getText(), c.first);
        // A null in the table means that the marker has to be there still.
        EXPECT_EQ(second.getText(), c.second != nullptr ? c.second : "before");
    }
}

TEST_F(MeasurementPageTest, LoudspeakerItemsShowLowCutAndGain)
{
    struct Case
    {
        // Fractions are cut off, not rounded: 3.7 reads 3. A gain of -0.6 is still listed, though
        // it prints as 0, while 0.4 is left out for the gain and the low cut alike. With both
        // present the short forms "lc" and "g" are used.
        float lowCut, gain;
        const char* text;
    } cases[] = {
        {0.0f, 0.0f, "FL"},
        {80.0f, 0.0f, "FL   low cut 80 Hz"},
        {0.0f, -2.0f, "FL   gain -2 dB"},
        {80.0f, -2.0f, "FL   lc 80 Hz, g -2 dB"},
        {0.0f, 0.4f, "FL"},
        {0.0f, -0.6f, "FL   gain 0 dB"},
        {0.4f, 3.7f, "FL   gain 3 dB"},
    };
    auto page = make();
    auto& combo = child<juce::ComboBox>(*page, "loudspeaker combo");
    MeasurementSettings& m = delegate.project.measurement;
    // Slot 1 is the second loudspeaker, so its item has index 1 and id 2.
    std::strcpy(m.names_spk[1], "FL");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m.low_cut_spk_Hz[1] = c.lowCut;
        m.gain_spk_dB[1] = c.gain;
        // The settings were written directly, so the page has to be told to rebuild the list.
        page->refresh();
        ASSERT_EQ(combo.getNumItems(), 2);
        EXPECT_EQ(combo.getItemText(1), c.text);
        EXPECT_EQ(combo.getItemId(1), 2);
    }
}

TEST_F(MeasurementPageTest, ChoosingALoudspeakerMovesItsSlidersWithoutChangingThem)
{
    MeasurementSettings& m = delegate.project.measurement;
    m.low_cut_spk_Hz[1] = 120.0f;
    m.gain_spk_dB[1] = -4.0f;
    // Both copies start equal, so a later difference can only come from the choice.
    currentProject.measurement = m;
    auto page = make();
    // Item id 2 stands for loudspeaker 1, which becomes the test-sweep loudspeaker in both copies.
    choose(dialogs, child<juce::ComboBox>(*page, "loudspeaker combo"), 2);
    EXPECT_EQ(m.spk_test_sweep, 1);
    EXPECT_EQ(currentProject.measurement.spk_test_sweep, 1);
    EXPECT_EQ(child<juce::Slider>(*page, "low cut slider").getValue(), 120.0);
    EXPECT_EQ(child<juce::Slider>(*page, "gain slider").getValue(), -4.0);
    // The page itself moved the sliders, and that must not be taken for an edit: the loudspeaker's
    // values stay as they were.
    EXPECT_EQ(m.low_cut_spk_Hz[1], 120.0f);
    EXPECT_EQ(m.gain_spk_dB[1], -4.0f);
}

// Follows a typed line from the editor into fixed-size name slots, first for the microphone
// positions, which apply at once, then for the loudspeakers, which are only stored.
TEST_F(MeasurementPageTest, NameLinesSplitIntoSlots)
{
    MeasurementSettings& m = delegate.project.measurement;
    // Preset 0 is Custom, the case in which the typed list also decides the number of positions.
    m.mic_pos_preset = 0;
    m.nchan_mic = 3;
    currentProject.measurement = m;
    // This slot lies behind the four that are typed and must survive the edit. It is written after
    // the copy above, so currentProject can only have it once the edit is applied.
    std::strcpy(m.names_mic[4], "keep");
    auto page = make();
    auto& editor = child<juce::TextEditor>(*page, "microphone positions editor");
    // The gap between two commas is an entry of its own: four slots are filled, the third with an
    // empty name, and the count goes from 3 to 4.
    typeInto(editor, "A, B, , D");
    const char* want[] = {"A", "B", "", "D", "keep"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(m.names_mic[i], want[i]) << i;
        EXPECT_STREQ(currentProject.measurement.names_mic[i], want[i]) << i; // applied
    }
    // Custom positions: their count follows the list.
    EXPECT_EQ(m.nchan_mic, 4);
    EXPECT_EQ(currentProject.measurement.nchan_mic, 4);
    EXPECT_EQ(editor.getText(), "A, B, , D");

    // At most 23 bytes, never inside a character.
    struct Case
    {
        // The first name is cut after 23 letters. Of the two-byte characters 11 fit, 22 bytes, as
        // a twelfth would end at byte 24. "a" and seven three-byte characters also make 22, as an
        // eighth would end at 25.
        const char* typed;
        const char* stored;
    } cases[] = {
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvw"},
        {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"
         "\xc3\xa4\xc3\xa4", // 15 two-byte characters
         "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"},
        {"a\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"
         "\xe2\x82\xac\xe2\x82\xac", // "a" and ten three-byte characters
         "a\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        // The second entry shows that the cut-off rest of a long name does not run into the next
        // slot.
        typeInto(editor, juce::String::fromUTF8(c.typed) + ", x");
        EXPECT_STREQ(m.names_mic[0], c.stored);
        EXPECT_STREQ(m.names_mic[1], "x");
    }

    // The loudspeaker line, which the main window applies on a tab change:
    // stored and announced, not applied.
    const MeasurementSettings applied = currentProject.measurement;
    // Set without a change message and followed by a direct call, so what is seen below is the
    // work of applyLoudspeakerNames() alone.
    child<juce::TextEditor>(*page, "loudspeaker names editor").setText("FL, FR, SUB", false);
    listener.changes.clear();
    page->applyLoudspeakerNames();
    EXPECT_STREQ(m.names_spk[0], "FL");
    EXPECT_STREQ(m.names_spk[1], "FR");
    EXPECT_STREQ(m.names_spk[2], "SUB");
    // Compares the whole applied struct, so that no other field may have been carried over either.
    EXPECT_EQ(std::memcmp(&applied, &currentProject.measurement, sizeof applied), 0);
    EXPECT_EQ(listener.changes, std::vector<int>({MEZDelegate::ChangeMeasurementSettings}));
    // The third name stays stored in its slot, but the editor lists only as many names as there
    // are loudspeakers.
    EXPECT_EQ(child<juce::TextEditor>(*page, "loudspeaker names editor").getText(), "FL, FR"); // two loudspeakers
    EXPECT_EQ(child<juce::ComboBox>(*page, "loudspeaker combo").getItemText(0), "FL");
}

// A list of custom positions typed and confirmed sets their count; with a
// measurement that a new count discards, "Cancel" keeps count and names.
TEST_F(MeasurementPageTest, TypedCustomPositionsSetTheirCount)
{
    MeasurementSettings& m = delegate.project.measurement;
    m.mic_pos_preset = 0;
    m.nchan_mic = 9;
    const char* nine[] = {"S", "SL", "SR", "L", "R", "FL", "FR", "RL", "RR"};
    for (int i = 0; i < 9; ++i)
        std::strcpy(m.names_mic[i], nine[i]);
    currentProject.measurement = m;
    auto page = make();
    // The editor and the count label are two views of one setting, so both are checked after each
    // edit.
    auto& editor = child<juce::TextEditor>(*page, "microphone positions editor");
    auto& count = child<juce::Label>(*page, "microphone count");
    ASSERT_EQ(count.getText(), "9");

    struct Case
    {
        const char* typed;
        bool measured;
        // 0 cancels and 1 continues. In the rows without a measurement no box is expected, and the
        // number is not used.
        int answer; // to "Measuring", when asked
        int positions;
        const char* shown;
    };
    // The rows build on each other on one page: the cancelled second row has to fall back to the
    // three positions of the first, and the last row starts from the five of the third.
    const Case cases[] = {
        {"S, L, R", false, 0, 3, "S, L, R"},
        {"S, L, R, FL, FR", true, 0, 3, "S, L, R"},       // cancelled: the measurement stays
        {"S, L, R, FL, FR", true, 1, 5, "S, L, R, FL, FR"}, // the measurement goes
        {"A, B, C, D, E", false, 0, 5, "A, B, C, D, E"},    // the same count: names only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Only the flag is set, without a recording, which is enough for the page to ask.
        measurementLoaded = c.measured ? 1 : 0;
        if (c.measured)
            dialogs.expectAlert("Measuring", c.answer);
        typeInto(editor, c.typed); // Return ends the editing as this focus loss does
        // An expected box that never came would still be pending here.
        EXPECT_EQ(dialogs.pending(), 0);
        EXPECT_EQ(m.nchan_mic, c.positions);
        EXPECT_EQ(currentProject.measurement.nchan_mic, c.positions);
        EXPECT_EQ(count.getText(), juce::String(c.positions));
        EXPECT_EQ(editor.getText(), c.shown);
        // The first slot is compared with the text before the first comma, "S" for "S, L, R".
        EXPECT_STREQ(m.names_mic[0], juce::String(c.shown).upToFirstOccurrenceOf(",", false, false).toRawUTF8());
    }
    measurementLoaded = 0;
}

// A room is a bit mask of loudspeakers and is listed by their names: 0b101 has bits 0 and 2 and
// reads "FL, SUB", 0b110 reads "FR, SUB". With fewer than two rooms the masks are not shown and
// the list has the single entry "Room 1".
TEST_F(MeasurementPageTest, RoomList)
{
    MeasurementSettings& m = delegate.project.measurement;
    m.nchan_spk = 3;
    std::strcpy(m.names_spk[0], "FL");
    std::strcpy(m.names_spk[1], "FR");
    std::strcpy(m.names_spk[2], "SUB");
    m.rooms[0] = 0b101;
    m.rooms[1] = 0b110;
    struct Case
    {
        int rooms;
        juce::StringArray items;
    } cases[] = {
        {0, {"Room 1"}},
        {1, {"Room 1"}},
        {2, {"FL, SUB", "FR, SUB"}},
    };
    auto page = make();
    auto& combo = child<juce::ComboBox>(*page, "room combo");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rooms);
        m.nrooms = c.rooms;
        // For no rooms this gives -1, and the list still has to select its only item.
        m.room = c.rooms - 1;
        page->refresh();
        juce::StringArray items;
        for (int i = 0; i < combo.getNumItems(); ++i)
            items.add(combo.getItemText(i));
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(combo.getSelectedId(), c.rooms > 1 ? c.rooms : 1);
        // With a single entry there is nothing to choose, so the box is disabled.
        EXPECT_EQ(combo.isEnabled(), c.rooms > 1);
    }
}

// Walks through the guidance with Help and Next, comparing at each step which controls can be
// used, then checks how a measurement that exists or appears meanwhile affects it.
TEST_F(MeasurementPageTest, GuidanceEnablesOneGroupPerStep)
{
    MeasurementSettings& m = delegate.project.measurement;
    // The room combo is enabled only with a choice of rooms, so two are needed for it to serve as
    // a probe.
    m.nrooms = 2;
    m.rooms[0] = 1;
    m.rooms[1] = 2;
    auto page = make();
    auto& help = child<juce::Button>(*page, "help button");
    auto& next = child<juce::Button>(*page, "next button");
    auto& cancel = child<juce::Button>(*page, "cancel button");
    auto& text = child<juce::Label>(*page, "help text");
    // One control of each group, and the room combo (group 4 with two rooms).
    const char* probes[] = {"positions combo", "input combo", "start button", "measure button", "room combo"};
    struct Step
    {
        int step;
        // The lowest bit is the first probe. Step 4 has 0b11000, bits 3 and 4: the measure button
        // and the room combo.
        unsigned enabled; // bit per probe
        const char* textStart;
    } steps[] = {
        {0, 0b11111, "Help gives you step-by-step guide"},
        {1, 0b00001, "Step 1:\nChoose the measurement microphone positions."},
        {2, 0b00010, "Step 2:\nChoose the soundcard input"},
        {3, 0b00100, "Step 3:\nUse test sweep"},
        {4, 0b11000, "Step 4:\nMake sure your measurement microphone"},
        {0, 0b11111, "Help gives you step-by-step guide"},
    };
    // The first row is the state before any click, the second is reached with Help and the others
    // with Next. Next at step 4 leads back to step 0.
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(s.step);
        if (i > 0)
            click(i == 1 ? help : next);
        EXPECT_EQ(page->getHelpStep(), s.step);
        for (int p = 0; p < 5; ++p)
            EXPECT_EQ(child(*page, probes[p]).isEnabled(), ((s.enabled >> p) & 1) != 0) << probes[p];
        EXPECT_TRUE(text.getText().startsWith(s.textStart)) << text.getText();
        EXPECT_EQ(help.isEnabled(), s.step == 0);
        EXPECT_EQ(next.isVisible(), s.step != 0);
        EXPECT_EQ(cancel.isVisible(), s.step != 0);
    }

    // Step 3 tells about sub overhead only with subwoofers; Cancel ends the guidance.
    click(help);
    click(next);
    click(next);
    EXPECT_FALSE(text.getText().contains("sub overhead"));
    // The page stays at step 3, and refresh() has to rebuild the text of the current step from the
    // new setting.
    m.subs = 0b10;
    page->refresh();
    EXPECT_TRUE(text.getText().endsWith("If the subwoofer is clearly too loud\nrelative to the other loudspeakers, "
                                        "increase sub overhead."));
    // A text of its own makes visible that Cancel resets the peak label as well.
    child<juce::Label>(*page, "peak label").setText("x", juce::dontSendNotification);
    click(cancel);
    EXPECT_EQ(page->getHelpStep(), 0);
    EXPECT_EQ(child<juce::Label>(*page, "peak label").getText(), "Peak: --- dBfs");

    // While a measurement exists the guidance cannot be started, and the
    // text, readable, says so instead of offering it; a guidance under way
    // keeps its step's text, readable. Before, both showed greyed and the
    // text still offered the guidance.
    measurementLoaded = 1;
    page->refresh();
    EXPECT_FALSE(help.isEnabled());
    EXPECT_TRUE(text.isEnabled());
    EXPECT_TRUE(text.getText().startsWith("Help is for a new measurement. It is offered again"))
        << text.getText();
    page->setSize(1280, page->getHeight()); // as in the smallest window
    showAndSave(*page, "measurement_page_help_after_measurement");
    measurementLoaded = 0;
    page->refresh();
    // The flag was cleared first because Help cannot be clicked while a measurement exists; it is
    // set again once the guidance runs.
    click(help);
    measurementLoaded = 1;
    page->refresh();
    EXPECT_TRUE(text.isEnabled());
    EXPECT_TRUE(text.getText().startsWith("Step 1:")) << text.getText();
    // Cancel has to work even though a measurement exists by now.
    click(cancel);
    measurementLoaded = 0;
    page->refresh();
    EXPECT_TRUE(help.isEnabled());
    EXPECT_TRUE(text.getText().startsWith("Help gives you step-by-step guide")) << text.getText();
}

// The counterpart of the cancel test below: with nothing to lose, each edit reaches currentProject
// without a question.
TEST_F(MeasurementPageTest, WithoutAMeasurementEditsApplyAtOnce)
{
    auto page = make();
    // Choice 1 is stored as preset 0. It swaps the picture of the positions for the editor.
    choose(dialogs, child<juce::ComboBox>(*page, "positions combo"), 1); // Custom
    EXPECT_EQ(currentProject.measurement.mic_pos_preset, 0);
    EXPECT_TRUE(child(*page, "microphone positions editor").isVisible());
    EXPECT_FALSE(child(*page, "positions picture").isVisible());
    typeInto(child<juce::Slider>(*page, "wait slider"), "3");
    EXPECT_EQ(currentProject.measurement.wait, 3.0f);
    listener.changes.clear();
    typeInto(child<juce::Label>(*page, "microphone count"), "5");
    EXPECT_EQ(currentProject.measurement.nchan_mic, 5);
    // A new number of positions also changes the channel layout, so two changes are announced, in
    // this order.
    EXPECT_EQ(listener.changes, std::vector<int>({MEZDelegate::ChangeMeasurementSettings,
                                                  MEZDelegate::ChangeChannelLayout}));
    // Choosing in the combo box opens a scripted menu, and that is the only kind of request
    // allowed here.
    for (const auto& r : dialogs.requests())
        EXPECT_EQ(r.kind, ScriptedDialogs::Kind::menu);
}

// Tries each edit that would discard the measurement and answers "Cancel". Working settings,
// applied settings, the measurement flag and the controls all have to be as before.
TEST_F(MeasurementPageTest, CancelKeepsTheMeasurementAndTheSettings)
{
    measure();
    // Custom positions, so that the microphone count is shown.
    delegate.project.measurement.mic_pos_preset = 0;
    // Set in both copies, so that the page starts without a difference between working and applied
    // settings.
    currentProject.measurement.mic_pos_preset = 0;
    auto page = make();
    const juce::StringArray before = shown(*page);
    // Answers are queued before the edit, because the box opens and is answered while the edit is
    // still running.
    const auto cancel = [&] { dialogs.expectAlert("Measuring", 0); };
    struct Case
    {
        const char* control;
        std::function<void()> edit;
    } cases[] = {
        {"positions combo",
         [&] {
             // The menu comes first and the confirmation follows from its choice, so the answers
             // are queued in that order.
             dialogs.expectMenu(3);
             cancel();
             child<juce::ComboBox>(*page, "positions combo").showPopup();
         }},
        {"sweep length", [&] { cancel(); typeInto(child<juce::Slider>(*page, "sweep length slider"), "4"); }},
        {"sweep pad", [&] { cancel(); typeInto(child<juce::Slider>(*page, "sweep pad slider"), "3"); }},
        {"wait", [&] { cancel(); typeInto(child<juce::Slider>(*page, "wait slider"), "5"); }},
        {"sub overhead", [&] { cancel(); typeInto(child<juce::Slider>(*page, "sub overhead slider"), "6"); }},
        {"low cut", [&] { cancel(); typeInto(child<juce::Slider>(*page, "low cut slider"), "100"); }},
        {"gain",
         [&] {
             // The first individual gain brings a warning of its own. It is accepted here so that
             // the question about the measurement is reached.
             dialogs.expectAlert("Individual Loudspeaker Gains", 1);
             cancel();
             typeInto(child<juce::Slider>(*page, "gain slider"), "-5");
         }},
        {"microphone count", [&] { cancel(); typeInto(child<juce::Label>(*page, "microphone count"), "5"); }},
    };
    // The slider is visible only with a subwoofer, which measure() provides.
    ASSERT_TRUE(child(*page, "sub overhead slider").isVisible());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        // Copied again for each row, so a failure is blamed on the edit that caused it and not on
        // an earlier one.
        const MeasurementSettings working = delegate.project.measurement;
        const MeasurementSettings applied = currentProject.measurement;
        c.edit();
        settle();
        EXPECT_EQ(dialogs.pending(), 0);
        EXPECT_EQ(dialogs.last().message, "Are you sure you want to delete existing measurement?");
        EXPECT_EQ(std::memcmp(&working, &delegate.project.measurement, sizeof working), 0);
        EXPECT_EQ(std::memcmp(&applied, &currentProject.measurement, sizeof applied), 0);
        EXPECT_NE(measurementLoaded, 0);
        // The edited control has to jump back as well, or it would show a value that is not set.
        EXPECT_EQ(shown(*page), before);
    }

    // Continue discards it.
    dialogs.expectAlert("Measuring", 1);
    typeInto(child<juce::Slider>(*page, "sweep length slider"), "4");
    EXPECT_EQ(measurementLoaded, 0);
    EXPECT_EQ(currentProject.measurement.sweep_len_s, 4.0f);
}

TEST_F(MeasurementPageTest, ASliderWritesOnlyItsOwnField)
{
    for (MeasurementSettings* m : {&delegate.project.measurement, &currentProject.measurement}) {
        // Each field gets a value of its own, so that an edit which also wrote back other sliders,
        // perhaps rounded to their steps, would show.
        m->gain_sweep_dB = -3.4f;
        m->gain_out_dB = 5.0f;
        m->sub_overhead_dB = 3.0f;
        // Without a subwoofer the sub overhead slider is hidden; its stored 3 dB still has to
        // survive the edit.
        m->subs = 0;
    }
    auto page = make();
    EXPECT_FALSE(child(*page, "sub overhead slider").isVisible());
    typeInto(child<juce::Slider>(*page, "sweep length slider"), "3");
    for (const MeasurementSettings* m : {&delegate.project.measurement, &currentProject.measurement}) {
        EXPECT_EQ(m->sweep_len_s, 3.0f);
        EXPECT_EQ(m->gain_sweep_dB, -3.4f);
        EXPECT_EQ(m->gain_out_dB, 5.0f);
        EXPECT_EQ(m->sub_overhead_dB, 3.0f);
    }
    // The low cut and gain belong to the test-sweep loudspeaker only.
    delegate.project.measurement.spk_test_sweep = 1;
    // Makes the two sliders show loudspeaker 1, so the edits below must land in slot 1 and leave
    // slot 0 alone.
    page->refresh();
    typeInto(child<juce::Slider>(*page, "low cut slider"), "150");
    EXPECT_EQ(currentProject.measurement.low_cut_spk_Hz[1], 150.0f);
    EXPECT_EQ(currentProject.measurement.low_cut_spk_Hz[0], 0.0f);
    // The gain is still 0, so the first change asks for confirmation; the answer 1 lets it
    // through.
    dialogs.expectAlert("Individual Loudspeaker Gains", 1);
    typeInto(child<juce::Slider>(*page, "gain slider"), "-6");
    EXPECT_EQ(currentProject.measurement.gain_spk_dB[1], -6.0f);
    // With a gain set already, no expert box.
    typeInto(child<juce::Slider>(*page, "gain slider"), "-7");
    EXPECT_EQ(currentProject.measurement.gain_spk_dB[1], -7.0f);
    EXPECT_EQ(currentProject.measurement.gain_sweep_dB, -3.4f);
}

// A device cannot be changed while the test signal plays: the box returns to the device in use and
// no setting is touched.
TEST_F(MeasurementPageTest, DeviceChoiceSnapsBackWhileTheTestSignalRuns)
{
    DeviceNameLists& names = delegate.project.device_names;
    names.input_count = 2;
    std::strcpy(names.input_names[0], "card A");
    std::strcpy(names.input_names[1], "card B");
    delegate.project.measurement.input_device_index = 0;
    auto page = make();
    auto& combo = child<juce::ComboBox>(*page, "input combo");
    EXPECT_EQ(combo.getText(), "card A");
    const MeasurementSettings before = delegate.project.measurement;
    // The flag is set directly, so no signal has to be started.
    delegate.noiseRunning = true;
    choose(dialogs, combo, 2);
    delegate.noiseRunning = false;
    // Id 1 is device index 0, "card A", the one set before.
    EXPECT_EQ(combo.getSelectedId(), 1);
    EXPECT_EQ(std::memcmp(&before, &delegate.project.measurement, sizeof before), 0);
}

// Goes through the order a user meets: the toggle without data, a cancelled chooser, a loaded file
// and at last the toggle with data.
TEST_F(MeasurementPageTest, MicrophoneCalibrationControls)
{
    auto page = make();
    auto& toggle = child<juce::ToggleButton>(*page, "use mic cal toggle");
    auto& load = child<juce::Button>(*page, "load mic cal button");
    MeasurementSettings& m = delegate.project.measurement;

    // Ticked without data: told so, and left unticked.
    dialogs.expectAlert("INFO", 1);
    click(toggle);
    EXPECT_EQ(dialogs.last().message, "No microphone calibration data loaded.");
    EXPECT_FALSE(toggle.getToggleState());
    EXPECT_EQ(m.mic_cal_on, 0);
    EXPECT_EQ(currentProject.measurement.mic_cal_on, 0);

    // A cancelled chooser changes nothing.
    const ProjectState working = delegate.project;
    const ProjectState applied = currentProject;
    // An empty File is the chooser's answer for a cancel.
    dialogs.expectFile("Please select microphone data file...", juce::File());
    click(load);
    EXPECT_EQ(dialogs.last().file.pattern, "*.txt");
    // The whole project is compared, not just the calibration, so a cancel may leave no trace
    // anywhere in it.
    EXPECT_EQ(std::memcmp(&working, &delegate.project, sizeof working), 0);
    EXPECT_EQ(std::memcmp(&applied, &currentProject, sizeof applied), 0);

    // A chosen file is loaded, not used; its folder is remembered.
    const juce::File folder = services.getHome().getChildFile("calibration");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File file = folder.getChildFile("mic.txt");
    // A heading line marked with # and five pairs of frequency and level, in rising order of
    // frequency.
    ASSERT_TRUE(file.replaceWithText("# frequency level\n20 -1.5\n100 0.0\n1000 0.0\n10000 1.0\n20000 -2.0\n"));
    dialogs.expectFile("Please select microphone data file...", file);
    click(load);
    EXPECT_EQ(m.mic_cal_loaded, 1);
    // Loading and using are separate: the data is there, but the user still has to tick the
    // toggle.
    EXPECT_EQ(m.mic_cal_on, 0);
    EXPECT_FALSE(toggle.getToggleState());
    EXPECT_EQ(RoomwrightApplication::getPreferences().getLastDataFileDirectory(), folder);

    // Now the toggle takes.
    click(toggle);
    EXPECT_TRUE(toggle.getToggleState());
    EXPECT_EQ(currentProject.measurement.mic_cal_on, 1);
    click(toggle);
    EXPECT_EQ(currentProject.measurement.mic_cal_on, 0);
}

// Stands in for the controller as the command target: records what the
// buttons invoke, so the binding is seen apart from what the commands do.
class RecordingTarget : public juce::ApplicationCommandTarget
{
public:
    // Ends the chain of targets here, so that no command is passed on to the real controller.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands(juce::Array<juce::CommandID>& ids) override
    {
        ids.add(CommandIDs::testSweep);
        ids.add(CommandIDs::measure);
    }
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        // No flags are given, so both commands count as enabled and only the page decides whether
        // its buttons can be used.
        info.setInfo(id == CommandIDs::measure ? "Measure" : "Test Sweep", "", "Measurement", 0);
    }
    bool perform(const InvocationInfo& info) override
    {
        invoked.push_back(info.commandID);
        // Reports the command as handled.
        return true;
    }
    std::vector<int> invoked;
};

// Clicks both buttons in the guidance steps that enable them and checks the commands sent, along
// with what each click does to the guidance.
TEST_F(MeasurementPageTest, StartAndMeasureInvokeTheirCommands)
{
    RecordingTarget target;
    // Done before the page is built, so its buttons meet this target from the start.
    services.getCommandManager().setFirstCommandTarget(&target);
    auto page = make();
    click(child<juce::Button>(*page, "help button"));
    click(child<juce::Button>(*page, "next button"));
    click(child<juce::Button>(*page, "next button"));
    click(child<juce::Button>(*page, "start button"));
    // JUCE buttons invoke their command through the message queue, so it has to be emptied before
    // the result is looked at.
    settle();
    EXPECT_EQ(page->getHelpStep(), 3); // Start leaves the guidance alone
    click(child<juce::Button>(*page, "next button"));
    click(child<juce::Button>(*page, "measure button"));
    settle();
    // One entry per click, in order, so a command sent twice would show as well.
    EXPECT_EQ(target.invoked, std::vector<int>({CommandIDs::testSweep, CommandIDs::measure}));
    EXPECT_EQ(page->getHelpStep(), 0); // Measure ends it
    // target is a local object, so the manager must not keep pointing at it after the test.
    services.getCommandManager().setFirstCommandTarget(&delegate);
}

// Saves the page at two widths and probes a few pixels and positions, mainly to see that the help
// text stays inside its box and that the buttons keep to the right edge.
TEST_F(MeasurementPageTest, Screenshots)
{
    {
        // Each block destroys its page before the next one registers with the controller.
        auto page = make(1024);
        click(child<juce::Button>(*page, "help button"));
        click(child<juce::Button>(*page, "next button"));
        click(child<juce::Button>(*page, "next button"));
        ASSERT_EQ(page->getHelpStep(), 3);
        const juce::Image image = showAndSave(*page, "measurement_page_1024_step3");
        EXPECT_EQ(image.getPixelAt(4, 4), kPageBackground);
        EXPECT_EQ(image.getPixelAt(4, 690), kPageBackground);
        // Below the help text's last line, inside its box.
        EXPECT_EQ(image.getPixelAt(260, 145), kPageBackground);
        EXPECT_EQ(child(*page, "help text").getBounds(), juce::Rectangle<int>(256, 20, 620, 140));
        // The guidance's longest step (with subwoofers) draws nothing where
        // the "Measurement Positions" heading is: it looks the same without it.
        delegate.project.measurement.subs = 0b10;
        page->refresh();
        const juce::Image step3 = showAndSave(*page, "measurement_page_1024_step3_subs");
        // Hiding the label gives a reference picture that differs from the last one only by the
        // help text.
        child(*page, "help text").setVisible(false);
        const juce::Image without = showAndSave(*page, "measurement_page_1024_step3_no_help");
        child(*page, "help text").setVisible(true);
        const juce::Rectangle<int> heading = child(*page, "Measurement Positions label").getBounds();
        // Pixel by pixel over the heading; the fatal check stops at the first difference instead
        // of reporting thousands.
        for (int y = heading.getY(); y < heading.getBottom(); ++y)
            for (int x = heading.getX(); x < heading.getRight(); ++x)
                ASSERT_EQ(step3.getPixelAt(x, y), without.getPixelAt(x, y)) << x << ", " << y;
        auto& start = child(*page, "start button");
        // The bounds are converted to the page's coordinates, so the check does not depend on
        // which component holds the button. At this width the left edge is at 1024 - 125 = 899.
        EXPECT_EQ(page->getLocalArea(&start, start.getLocalBounds()), juce::Rectangle<int>(1024 - 125, 429, 104, 24));
        // The guidance keeps Measure disabled whatever the command manager does.
        EXPECT_FALSE(child(*page, "measure button").isEnabled());
    }
    {
        // Set before the page is built, so it comes up with the Custom positions editor.
        delegate.project.measurement.mic_pos_preset = 0;
        auto page = make(1400);
        const juce::Image image = showAndSave(*page, "measurement_page_1400_custom");
        EXPECT_EQ(image.getPixelAt(700, 400), kPageBackground);
        auto& measure = child(*page, "measure button");
        // At the greater width the button keeps its distance of 223 from the right edge and starts
        // at 1177.
        EXPECT_EQ(page->getLocalArea(&measure, measure.getLocalBounds()),
                  juce::Rectangle<int>(1400 - 223, 576, 204, 24));
    }
}
