// The Misc page against the simulated device, driven through its controls:
// the two text filters, the input and preset lists, volume, the sliders that
// send at the end of a drag, the layout of the 16-output model, and a
// screenshot with a probe of the red text of a hidden current input.
#include "SetwrightSimTest.h"

#include "device/zeq_file.h"
#include "device/zeq_formats.h"
#include "support/Screens.h"
#include "ui/widget_input.h"

using namespace setwrighttest;

namespace {

const juce::Colour red { 0xffff0000 };

// Runs the message loop for a while, because text changes, triggered clicks and menu results
// arrive as messages after the call that caused them has returned.
void pump(int ms = 60)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// Searches direct children only and returns the first one that has both the name and the type T; a
// child with the right name but another type is passed over. The failure it records does not stop
// the test, so callers check the pointer before they rely on it.
template <class T = juce::Component>
T* childNamed(juce::Component& parent, const juce::String& name)
{
    for (auto* c : parent.getChildren())
        if (c->getName() == name)
            if (auto* t = dynamic_cast<T*>(c))
                return t;
    ADD_FAILURE() << "no child named " << name;
    return nullptr;
}

// Counts the logged packets that are writes to one group and id; each match adds 1 because the
// condition converts from bool to int.
int countWrites(const std::vector<bytes>& log, int group, int id)
{
    int n = 0;
    for (const auto& p : log)
        n += isWrite(p) && groupOf(p) == group && idOf(p) == id;
    return n;
}

// The result points into the log that was passed in, or is null when nothing matches. The caller
// has to keep that log in a variable: with the temporary returned by takeRequests() the pointer
// would dangle.
const bytes* lastWrite(const std::vector<bytes>& log, int group, int id)
{
    const bytes* found = nullptr;
    for (const auto& p : log)
        if (isWrite(p) && groupOf(p) == group && idOf(p) == id)
            found = &p;
    return found;
}

// The name "label" and "toggleButton" are each given to a hidden control too.
template <class T = juce::Component>
T* visibleChildNamed(juce::Component& parent, const juce::String& name)
{
    // isVisible() reads the child's own flag, not whether its parents are showing, so this tells
    // apart two children of the same name whatever the state of the window.
    for (auto* c : parent.getChildren())
        if (c->getName() == name && c->isVisible())
            if (auto* t = dynamic_cast<T*>(c))
                return t;
    ADD_FAILURE() << "no visible child named " << name;
    return nullptr;
}

// Every test starts connected to the simulated device with the Misc tab in front. The base class
// sets up first, since the window that main() reads exists only after the start.
class MiscPageTest : public SetwrightSimTest
{
protected:
    void SetUp() override
    {
        SetwrightSimTest::SetUp();
        startOnline();
        main().setCurrentTabIndex(ZEQMainComponent::miscTab);
    }
    // Looked up on each call instead of being stored, because a test may destroy the window and
    // start a new one; a reference kept from before would then be invalid.
    ZEQMainComponent& main() { return *dynamic_cast<ZEQMainComponent*>(window->getContentComponent()); }
    ZEQControlsComponent& page() { return main().getControlsPage(); }
};

// ---- Filters ----

TEST_F(MiscPageTest, RemoteIdTakesOnlyTextThatReadsAsAByteWhereverTheCaretIs)
{
    struct Row
    {
        const char* before;
        int selStart, selEnd; // the caret alone when equal
        const char* typed;
        const char* shown; // after the page's refresh
        int sent;
    };
    const Row rows[] = {
        // A refused insertion leaves the text, which is sent as it stands.
        { "0", 1, 1, "7", "7", 7 },    // "07" is sent as 7, shown as "7"
        { "42", 0, 2, "", "0", 0 },    // cleared: 0
        { "25", 2, 2, "6", "25", 25 }, // 256 is too large
        { "1", 1, 1, "a", "1", 1 },    // letters never
        { "25", 0, 0, "3", "25", 25 }, // 325 at the caret (low byte 69), not 253
        { "255", 0, 3, "3", "3", 3 },  // replaces the selection
    };
    auto* editor = childNamed<juce::TextEditor>(page(), "textEditorRemoteID");
    ASSERT_NE(editor, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.before + juce::String(" + ") + row.typed);
        // The starting text is set without a change message, so it sends nothing itself. The log
        // is cleared just before the insertion, which leaves only that insertion's effect to be
        // checked.
        editor->setText(row.before, false);
        if (row.selStart == row.selEnd)
            editor->setCaretPosition(row.selStart);
        else
            editor->setHighlightedRegion({ row.selStart, row.selEnd });
        sim_.clearLog();
        // This goes through the editor's input filter and replaces the selection, as typing does.
        // The editor reports its change by a posted message, hence the pump before the text and
        // the log are read.
        editor->insertTextAtCaret(row.typed);
        pump();
        EXPECT_EQ(editor->getText(), row.shown);
        const auto log = takeRequests();
        const bytes* w = lastWrite(log, 0, 3);
        ASSERT_NE(w, nullptr);
        // The value follows three leading bytes, so the packet needs at least four before index 3
        // may be read.
        ASSERT_GE(w->size(), 4u);
        EXPECT_EQ((*w)[3], row.sent);
        EXPECT_EQ(delegate().getMirror().setup.remote_id, row.sent);
    }
}

TEST_F(MiscPageTest, APastedNetworkNameKeepsFourteenCharactersInTheDevicesSet)
{
    auto* editor = childNamed<juce::TextEditor>(page(), "textEditorDLNAName");
    ASSERT_NE(editor, nullptr);
    // Letters become capitals, the "@" becomes a space, and the text ends after 14 characters: 6
    // for LIVING, 1, 4 for ROOM, 1 and 2 for TV. The editor is hidden on this model but is still
    // found by name.
    editor->insertTextAtCaret("living room@tv+cinema");
    EXPECT_EQ(editor->getText(), "LIVING ROOM TV");
    pump();
    EXPECT_EQ(takeRequests().size(), 0u); // inert
}

// ---- Lists ----

TEST_F(MiscPageTest, HiddenEntriesAreListedOnlyWhenCurrentAndThenInRed)
{
    // The records are copied, changed and handed over together, so the page sees names, hidden
    // flags and the input's preset in one update.
    zeq_inputs inputs = delegate().getMirror().inputs;
    zeq_presets presets = delegate().getMirror().presets;
    // The simulator's factory names are empty; a list shows named entries.
    for (int i = 0; i < ZEQ_NUM_INPUTS; ++i)
        std::snprintf(inputs.input[i].name, sizeof inputs.input[i].name, "SOURCE %d", i + 1);
    for (int k = 0; k < ZEQ_NUM_PRESETS; ++k)
        std::snprintf(presets.preset[k].name, sizeof presets.preset[k].name, "MODE %d", k + 1);
    inputs.input[5].hide = 1;
    // Input 5 carries preset 2, so making input 5 current also makes the hidden preset 2 current.
    // Input 6 and preset 3 are hidden without being current and serve as the counterexamples.
    inputs.input[5].preset = 2;
    inputs.input[6].hide = 1;
    presets.preset[2].hide = 1;
    presets.preset[3].hide = 1;
    delegate().setPresetsInputsOutputs(&presets, &inputs, nullptr);
    zeq_control control = delegate().getMirror().control;
    control.input = 5;
    delegate().sendControl(control, false);

    auto* inputBox = childNamed<juce::ComboBox>(page(), "comboBoxCurrentInput");
    auto* presetBox = childNamed<juce::ComboBox>(page(), "comboBoxPreset");
    ASSERT_TRUE(inputBox != nullptr && presetBox != nullptr);
    auto listed = [](juce::ComboBox& box, int id) {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemId(i) == id)
                return true;
        return false;
    };
    // Item ids are the zero-based index plus 1, as id 0 means "nothing selected" in a combo box.
    // Input 5 is therefore item 6, and preset 2 is item 3.
    EXPECT_TRUE(listed(*inputBox, 6));
    EXPECT_FALSE(listed(*inputBox, 7));
    EXPECT_EQ(inputBox->getSelectedId(), 6);
    EXPECT_EQ(inputBox->findColour(juce::ComboBox::textColourId), red);
    EXPECT_TRUE(listed(*presetBox, 3));
    EXPECT_FALSE(listed(*presetBox, 4));
    EXPECT_EQ(presetBox->getSelectedId(), 3);
    EXPECT_EQ(presetBox->findColour(juce::ComboBox::textColourId), red);

    page().setSize(1200, 800); // the whole page, not the test window's share of it
    EXPECT_TRUE(screens::save(page(), "setwright_misc"));
    // The colour set on the box is not enough: the snapshot shows that the red is really painted.
    EXPECT_TRUE(screens::hasColour(inputBox->createComponentSnapshot(inputBox->getLocalBounds()), red));

    // Choosing preset 1 from the menu sends input 5 with it, and the list follows.
    sim_.clearLog();
    // The answer has to be scripted before the popup opens. Item id 1 stands for preset index 0.
    dialogs.expectMenu(1);
    presetBox->showPopup();
    pump();
    // The current preset is kept in the input's record, not in the control record, which is why a
    // choice of preset results in a write to group 3.
    EXPECT_EQ(delegate().getMirror().inputs.input[5].preset, 0);
    const auto log = takeRequests();
    bool inputWritten = false;
    for (const auto& p : log)
        inputWritten |= isWrite(p) && groupOf(p) == 3;
    EXPECT_TRUE(inputWritten);
    EXPECT_EQ(presetBox->getSelectedId(), 1);
    EXPECT_FALSE(listed(*presetBox, 3)); // hidden and no longer current
    EXPECT_NE(presetBox->findColour(juce::ComboBox::textColourId), red);
}

// The simulated device starts with blank names: its inputs and presets are
// listed as "Input N" and "Preset N" and can be chosen; the labels stay in
// the lists and never reach the device or a settings file.
TEST_F(MiscPageTest, UnnamedInputsAndPresetsAreListedUnderTheirNumbers)
{
    // This is a reference to the live mirror, so the later checks through it see the values after
    // each choice without fetching it again.
    const auto& mirror = delegate().getMirror();
    for (int i = 0; i < ZEQ_NUM_INPUTS; ++i)
        ASSERT_STREQ(mirror.inputs.input[i].name, "") << i;
    auto* inputBox = childNamed<juce::ComboBox>(page(), "comboBoxCurrentInput");
    auto* presetBox = childNamed<juce::ComboBox>(page(), "comboBoxPreset");
    ASSERT_TRUE(inputBox != nullptr && presetBox != nullptr);
    auto texts = [](juce::ComboBox& box) {
        juce::StringArray t;
        for (int i = 0; i < box.getNumItems(); ++i)
            t.add(box.getItemText(i));
        return t;
    };
    juce::StringArray inputLabels, presetLabels;
    // The expected list follows the page's own rule: a hidden input is left out unless it is the
    // current one.
    for (int i = 0; i < ZEQ_NUM_INPUTS; ++i)
        if (mirror.inputs.input[i].hide == 0 || i == mirror.control.input)
            inputLabels.add("Input " + juce::String(i + 1));
    for (int p = 0; p < ZEQ_NUM_PRESETS; ++p)
        presetLabels.add("Preset " + juce::String(p + 1));
    EXPECT_EQ(texts(*inputBox), inputLabels);
    EXPECT_EQ(texts(*presetBox), presetLabels);
    EXPECT_EQ(inputBox->getText(), "Input " + juce::String(mirror.control.input + 1));

    // Picks an item that is not current already, so that the choice is a real change. Item 3 is
    // index 2; if the device starts on index 2, item 4 is taken instead.
    const int chosen = mirror.control.input == 2 ? 4 : 3;
    dialogs.expectMenu(chosen);
    inputBox->showPopup();
    pump();
    EXPECT_EQ(mirror.control.input, chosen - 1);
    EXPECT_EQ(inputBox->getText(), "Input " + juce::String(chosen));
    const auto log = takeRequests();
    const bytes* control = lastWrite(log, 1, 1);
    ASSERT_NE(control, nullptr);
    // The last byte of the control write is the input as a zero-based index, so item 3 goes out as
    // 2.
    EXPECT_EQ(control->back(), chosen - 1);

    dialogs.expectMenu(2);
    presetBox->showPopup();
    pump();
    EXPECT_EQ(mirror.inputs.input[chosen - 1].preset, 1);
    EXPECT_EQ(presetBox->getText(), "Preset 2");
    // The input goes out whole, with its name as blank as it was.
    for (const auto& p : takeRequests())
        if (isWrite(p) && groupOf(p) == 3 && idOf(p) == 0)
            for (size_t k = 3; k < p.size(); ++k)
                EXPECT_TRUE(p[k] == 0 || p[k] == ' ') << k;

    // A saved file keeps the names blank.
    const juce::File file = juce::File::createTempFile("zeq");
    dialogs.expectFile("Save Setwright settings as...", file);
    delegate().saveSettingsAs();
    zeq_inputs saved {};
    zeq_presets savedPresets {};
    // Reads the file back through the library's own loaders, which return 0 on success, so the
    // names are compared as a later load would deliver them.
    ASSERT_EQ(zeq_inputs_load(&saved, file.getFullPathName().toRawUTF8(), ZEQ_MODEL_4096), 0);
    ASSERT_EQ(zeq_presets_load(&savedPresets, file.getFullPathName().toRawUTF8()), 0);
    for (int i = 0; i < ZEQ_NUM_INPUTS; ++i)
        EXPECT_STREQ(saved.input[i].name, "") << i;
    for (int p = 0; p < ZEQ_NUM_PRESETS; ++p)
        EXPECT_STREQ(savedPresets.preset[p].name, "") << p;
    EXPECT_FALSE(file.loadFileAsString().contains("Input 3"));
    file.deleteFile();
}

// ---- Volume and sliders ----

TEST_F(MiscPageTest, VolumeSendsEveryStepAndAJumpRisesOneDecibel)
{
    auto* volume = childNamed<juce::Slider>(page(), "sliderVolume");
    ASSERT_NE(volume, nullptr);
    const double start = volume->getValue();
    {
        // The scoped object sends the drag's start now and its end when the block closes. Four
        // steps of 0.5 dB must give exactly four writes, so the end of the drag may not add a
        // fifth.
        juce::Slider::ScopedDragNotification drag(*volume);
        for (int step = 1; step <= 4; ++step)
            volume->setValue(start + 0.5 * step, juce::sendNotificationSync);
    }
    EXPECT_EQ(countWrites(takeRequests(), 1, 2), 4);
    EXPECT_EQ(delegate().getMirror().control.volume_dB, (float)(start + 2.0));

    // The volume stands at start + 2 here, so asking for start + 7 is a rise of 5 dB; it is cut to
    // 1 dB and gives start + 3, in the mirror and on the slider.
    volume->setValue(start + 7.0, juce::sendNotificationSync);
    EXPECT_EQ(delegate().getMirror().control.volume_dB, (float)(start + 3.0));
    EXPECT_EQ(volume->getValue(), start + 3.0);
}

// A typed rise is kept to 1 dB, and the field shows the value the device got.
TEST_F(MiscPageTest, ATypedVolumeRiseIsLimitedAndTheFieldShowsWhatWasSet)
{
    zeq_control control = delegate().getMirror().control;
    control.volume_dB = -39.0f;
    delegate().sendControl(control, false);
    auto* volume = childNamed<juce::Slider>(page(), "sliderVolume");
    ASSERT_NE(volume, nullptr);
    auto* box = widget_input::findChild<juce::Label>(*volume);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getText(), "-39.0 dB");
    // Setting the starting volume has written to the device too; clearing the log lets the count
    // below cover the typed value alone.
    sim_.clearLog();

    ASSERT_TRUE(widget_input::type(*box, "-25"));
    pump();
    EXPECT_EQ(delegate().getMirror().control.volume_dB, -38.0f);
    EXPECT_EQ(volume->getValue(), -38.0);
    EXPECT_EQ(box->getText(), "-38.0 dB");
    const auto log = takeRequests();
    ASSERT_NE(lastWrite(log, 1, 2), nullptr);
    // Putting the corrected -38 back into the field must not count as another change, so there is
    // exactly one write.
    EXPECT_EQ(countWrites(log, 1, 2), 1);

    // Typed again, the next step up; a fall is taken whole.
    ASSERT_TRUE(widget_input::type(*box, "-25"));
    pump();
    EXPECT_EQ(box->getText(), "-37.0 dB");
    ASSERT_TRUE(widget_input::type(*box, "-60"));
    pump();
    EXPECT_EQ(delegate().getMirror().control.volume_dB, -60.0f);
    EXPECT_EQ(box->getText(), "-60.0 dB");
}

// Typing -30 at -40 dB sets -39: a note beside "Mute" says why the value
// differs from the one typed, until a change that is taken whole.
TEST_F(MiscPageTest, AVolumeRiseCutToItsLimitSaysWhy)
{
    zeq_control control = delegate().getMirror().control;
    control.volume_dB = -40.0f;
    delegate().sendControl(control, false);
    auto* volume = childNamed<juce::Slider>(page(), "sliderVolume");
    auto* note = childNamed<juce::Label>(page(), "labelVolumeLimited");
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(note, nullptr);
    auto* box = widget_input::findChild<juce::Label>(*volume);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(note->isVisible());

    ASSERT_TRUE(widget_input::type(*box, "-30"));
    pump();
    EXPECT_EQ(box->getText(), "-39.0 dB");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->getText(), "Rises by at most 1 dB per change");
    page().setSize(1200, 800);
    const juce::Image shot = page().createComponentSnapshot(page().getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(screens::save(shot, "setwright_volume_limited"));
    // The note's amber ink lies within its bounds, right of "Mute" and inside the group.
    const juce::Rectangle<int> area = note->getBounds();
    // Counts pixels of the note's colour. The limit on blue leaves out white and grey text, and
    // the one on green leaves out pure red; more than 40 matches mean that text was drawn, not
    // just a stray edge.
    int ink = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x) {
            const juce::Colour c = shot.getPixelAt(x, y);
            ink += c.getRed() > 200 && c.getGreen() > 150 && c.getBlue() < 140;
        }
    EXPECT_GT(ink, 40);
    // Mute, the note and the group are all children of the page, so their bounds share one
    // coordinate system and can be compared directly.
    const juce::Rectangle<int> mute = childNamed<juce::Component>(page(), "toggleButtonMute")->getBounds();
    EXPECT_GE(area.getX(), mute.getRight());
    auto* group = childNamed<juce::Component>(page(), "groupControls");
    ASSERT_NE(group, nullptr);
    EXPECT_LE(area.getRight(), group->getRight());

    // A fall, or a rise within the limit, is taken whole: no note.
    ASSERT_TRUE(widget_input::type(*box, "-45"));
    pump();
    EXPECT_EQ(box->getText(), "-45.0 dB");
    EXPECT_FALSE(note->isVisible());
    // From -45 this is a rise of 0.5 dB, within the limit, so -44.5 is set as typed.
    ASSERT_TRUE(widget_input::type(*box, "-44.5"));
    pump();
    EXPECT_FALSE(note->isVisible());

    // Left alone, the note goes after a few seconds: read a minute later it
    // would seem to be about whatever changed since.
    ASSERT_TRUE(widget_input::type(*box, "-30"));
    pump();
    ASSERT_TRUE(note->isVisible());
    // The 60 seconds only bound the wait; the loop ends as soon as the note is gone. The unsigned
    // difference stays right even if the millisecond counter wraps round in between.
    const juce::uint32 shown = juce::Time::getMillisecondCounter();
    while (note->isVisible() && juce::Time::getMillisecondCounter() - shown < 60000)
        pump(100);
    EXPECT_FALSE(note->isVisible());
    // Only the note disappears: the volume keeps the limited value.
    EXPECT_EQ(box->getText(), "-43.5 dB");
}

TEST_F(MiscPageTest, SetupSlidersSendOnlyAtTheEndOfADrag)
{
    struct Row
    {
        const char* slider;
        double during, end;
        // Reads the setup field that belongs to the row's slider, so one loop can check sliders
        // with different targets. Control names count from 1 and arrays from 0: "slider reverb
        // gain 2" is index 1.
        std::function<float(const zeq_setup&)> field;
    };
    const Row rows[] = {
        { "sliderBrightness", 0.5, 0.75, [](const zeq_setup& s) { return s.display_brightness; } },
        { "sliderStandbyLED", 0.2, 0.3, [](const zeq_setup& s) { return s.standby_led; } },
        { "slider reverb gain 2", -3.0, -7.5, [](const zeq_setup& s) { return s.clarity_r_gain_dB[1]; } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.slider);
        auto* slider = childNamed<juce::Slider>(page(), row.slider);
        ASSERT_NE(slider, nullptr);
        {
            // Both values are set while the drag is open and must send nothing. The write comes
            // when this object is destroyed at the end of the block, and by then the slider holds
            // the second value.
            juce::Slider::ScopedDragNotification drag(*slider);
            slider->setValue(row.during, juce::sendNotificationSync);
            slider->setValue(row.end, juce::sendNotificationSync);
            EXPECT_EQ(takeRequests().size(), 0u);
        }
        EXPECT_GT(takeRequests().size(), 0u);
        EXPECT_FLOAT_EQ(row.field(delegate().getMirror().setup), (float)row.end);
    }

    // A value typed into a clarity value box goes at once.
    auto* er = childNamed<juce::Slider>(page(), "slider ER 3");
    ASSERT_NE(er, nullptr);
    juce::Label* box = nullptr;
    for (auto* c : er->getChildren())
        if (auto* l = dynamic_cast<juce::Label*>(c))
            box = l;
    ASSERT_NE(box, nullptr);
    // A synchronous notification makes the label report the text as an edit would. No drag is
    // open, so the value is sent without waiting for the end of one.
    box->setText("55", juce::sendNotificationSync);
    EXPECT_EQ(delegate().getMirror().setup.clarity_er_ms[2], 55.0f);
    EXPECT_GT(takeRequests().size(), 0u);

    // Forget Changes: the setup goes through the task window.
    auto* forget = visibleChildNamed<juce::Button>(page(), "toggleButton");
    // A hidden control has the name "toggleButton" as well, so the plain search by name could
    // return the wrong one.
    ASSERT_NE(forget, nullptr);
    forget->triggerClick();
    pump();
    EXPECT_EQ(delegate().getMirror().setup.save_off, 1);
    // Checked fatally, because back() on an empty list is undefined.
    ASSERT_FALSE(tasks.runs().empty());
    EXPECT_EQ(tasks.runs().back().title, "Saving ZEQ settings permanently...");
}

TEST_F(MiscPageTest, AStoredValueOutsideTheRangeShowsClampedAndIsSentOnlyAfterADrag)
{
    zeq_setup setup = delegate().getMirror().setup;
    setup.display_brightness = 0.1f;
    delegate().setSetupNoSpkFmt(setup);
    sim_.clearLog();
    auto* slider = childNamed<juce::Slider>(page(), "sliderBrightness");
    ASSERT_NE(slider, nullptr);
    // The stored 0.1 lies below the slider's minimum of 0.25. Showing the clamped value must not
    // write it back, so the mirror still holds 0.1 until the user touches the slider.
    EXPECT_EQ(slider->getValue(), 0.25);
    EXPECT_NEAR(delegate().getMirror().setup.display_brightness, 0.1f, 1e-6);
    { juce::Slider::ScopedDragNotification drag(*slider); }
    // The drag above did not move the slider, yet its end sends the value shown. That is the point
    // at which 0.25 replaces the stored 0.1.
    EXPECT_EQ(delegate().getMirror().setup.display_brightness, 0.25f);
    EXPECT_GT(takeRequests().size(), 0u);
}

// ---- Layout ----

TEST_F(MiscPageTest, SixteenOutputLayoutPacksTheSetupRows)
{
    auto& p = page();
    EXPECT_EQ(childNamed(p, "groupSetup")->getBounds(), juce::Rectangle<int>(8, 148, 364, 224));
    EXPECT_EQ(childNamed(p, "group adhoc")->getBounds(), juce::Rectangle<int>(8, 377, 364, 124));
    EXPECT_EQ(childNamed(p, "groupInfo")->getBounds(), juce::Rectangle<int>(760, 432, 260, 145));
    // Label and control pairs in the order in which they appear. Rows of controls that this model
    // hides leave no gap: the seven rows are 28 pixels apart, from y = 165 to 165 + 6 * 28 = 333.
    const char* rows[][2] = { { "labelDisplaySleep", "toggleButtonDisplaySleep" },
                              { "labelDisplayBrightness", "sliderBrightness" },
                              { "labelStandbyLED", "sliderStandbyLED" },
                              { "labelRemotePairing", "toggleButtonRemotePairing" },
                              { "labelRemoteID", "textEditorRemoteID" },
                              { "labelLockSettings", "toggleButtonLockSettings" },
                              { "label", "toggleButton" } };
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(visibleChildNamed(p, rows[i][0])->getPosition(), juce::Point<int>(20, 165 + 28 * i)) << rows[i][0];
        EXPECT_EQ(visibleChildNamed(p, rows[i][1])->getPosition(), juce::Point<int>(184, 165 + 28 * i)) << rows[i][1];
    }
    const char* adhoc[] = { "slider adhoc balance", "slider adhoc center", "slider adhoc sub" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(childNamed(p, adhoc[i])->getY(), 403 + 26 * i);
    // These controls still exist as children of the page on this model and are only invisible, so
    // the search by name finds them.
    for (const char* hidden : { "labelPhonoType", "comboBoxPhonoType", "textEditorDLNAName", "labelVersionNMR",
                                "textIPAddress", "textMACAddress", "group rooms" })
        EXPECT_FALSE(childNamed(p, hidden)->isVisible()) << hidden;
    EXPECT_TRUE(childNamed(p, "Channel Map")->isVisible());
    EXPECT_EQ(dynamic_cast<juce::Label*>(childNamed(p, "textModel"))->getText(), "ZEQ 16 (wide)");
    EXPECT_EQ(dynamic_cast<juce::Label*>(childNamed(p, "textVersionPIC"))->getText(), "10.1.0");
    EXPECT_EQ(dynamic_cast<juce::Label*>(childNamed(p, "textVersionDSP"))->getText(), "6.2");
}

// The versions are the device's; offline, after "Go to Offline Mode" or from
// the start, the Info group says that no device is connected instead of
// showing the offline record's zeros as versions read from one.
TEST_F(MiscPageTest, InfoSaysWhenNoDeviceIsConnected)
{
    // Calls page() each time, so it also works on the window created later in this test. A missing
    // label gives "(none)", which fails the comparison instead of dereferencing null.
    auto text = [this](const char* name) {
        auto* label = dynamic_cast<juce::Label*>(childNamed(page(), name));
        return label != nullptr ? label->getText() : juce::String("(none)");
    };
    const char* const versions[] = { "textVersionPIC", "textVersionDSP", "textVersionHDMI" };
    const juce::String online[] = { "10.1.0", "6.2", "1.5 (HDMI 2.0b)" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(text(versions[i]), online[i]);

    dialogs.expectAlert("An error occurred while communicating with ZEQ.\n", 0); // "Go to Offline Mode"
    delegate().handleCommError();
    for (const char* name : versions)
        EXPECT_EQ(text(name), juce::String("No ZEQ connected")) << name;
    // Going offline withdraws the versions but keeps the model, which the page still displays.
    EXPECT_EQ(text("textModel"), "ZEQ 16 (wide)");

    // The connected window is destroyed before the simulator stops. The new start then finds no
    // device and takes the offline path from the beginning.
    window.reset();
    sim_.stop();
    dialogs.expectAlert("Can not connect to ZEQ", 0);
    startUp();
    main().setCurrentTabIndex(ZEQMainComponent::miscTab);
    for (const char* name : versions)
        EXPECT_EQ(text(name), juce::String("No ZEQ connected")) << name;
    page().setSize(1200, 800);
    EXPECT_TRUE(screens::save(page(), "setwright_misc_offline"));
}

TEST_F(MiscPageTest, AdhocRowsFollowTheCentreAndTheSubwoofer)
{
    struct Row
    {
        int fmt, sub;
    };
    // Covers formats with the subwoofer on and off. The expected state of the centre row comes
    // from the library's own query on the format, so the table need not repeat it.
    const Row rows[] = { { 0, 0 }, { 13, 1 }, { 4, 0 } };
    for (const Row& row : rows) {
        zeq_speaker_config c {};
        c.speaker_fmt = row.fmt;
        c.sub = row.sub;
        zeq_check_speaker_config(&c, &c, ZEQ_MODEL_4096);
        delegate().setSpeakerConfig(c);
        SCOPED_TRACE(row.fmt);
        EXPECT_EQ(childNamed(page(), "slider adhoc center")->isEnabled(), zeq_speaker_fmt_has_center(row.fmt) != 0);
        EXPECT_EQ(childNamed(page(), "slider adhoc sub")->isEnabled(), row.sub != 0);
    }
    // Sent at the end of a drag.
    auto* balance = childNamed<juce::Slider>(page(), "slider adhoc balance");
    sim_.clearLog();
    {
        juce::Slider::ScopedDragNotification drag(*balance);
        balance->setValue(3.0, juce::sendNotificationSync);
        EXPECT_EQ(takeRequests().size(), 0u);
    }
    EXPECT_EQ(delegate().getMirror().adhoc.balance, 3.0f);
    // One completed drag gives exactly one write of the ad-hoc values, which go to group 1, id 8.
    EXPECT_EQ(countWrites(takeRequests(), 1, 8), 1);
}

// "Revert" sends the ad-hoc values read at the start; the sliders show them.
TEST_F(MiscPageTest, RevertShowsTheAdhocValuesItSends)
{
    // A copy, not a reference: the mirror changes as the sliders move, and the values from the
    // start are needed for the comparison after the revert.
    const zeq_adhoc initial = delegate().getMirror().adhoc;
    const char* names[] = { "slider adhoc balance", "slider adhoc center", "slider adhoc sub" };
    const double moved[] = { initial.balance + 4.0, initial.center_gain_dB - 2.5, initial.sub_gain_dB + 1.5 };
    for (int i = 0; i < 3; ++i) {
        auto* s = childNamed<juce::Slider>(page(), names[i]);
        // Lives for one pass of the loop, so each slider's drag ends, and its value is sent,
        // before the next slider is moved.
        juce::Slider::ScopedDragNotification drag(*s);
        s->setValue(moved[i], juce::sendNotificationSync);
    }
    // Makes sure that the moves reached the mirror; otherwise the revert would have nothing to
    // undo and the checks below would prove nothing.
    ASSERT_EQ(delegate().getMirror().adhoc.sub_gain_dB, (float)moved[2]);
    sim_.clearLog();

    dialogs.expectAlert("Revert Settings", 1);
    delegate().revertToInitial();
    const zeq_adhoc now = delegate().getMirror().adhoc;
    EXPECT_EQ(now.balance, initial.balance);
    EXPECT_EQ(now.center_gain_dB, initial.center_gain_dB);
    EXPECT_EQ(now.sub_gain_dB, initial.sub_gain_dB);
    EXPECT_GE(countWrites(takeRequests(), 1, 8), 1);
    // The page is neither reopened nor refreshed by the test, so the sliders must follow the
    // revert by themselves.
    EXPECT_EQ(childNamed<juce::Slider>(page(), names[0])->getValue(), (double)initial.balance);
    EXPECT_EQ(childNamed<juce::Slider>(page(), names[1])->getValue(), (double)initial.center_gain_dB);
    EXPECT_EQ(childNamed<juce::Slider>(page(), names[2])->getValue(), (double)initial.sub_gain_dB);
}

} // namespace
