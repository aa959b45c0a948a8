// The auralization panel against the real controller, offline: its children,
// the enable rules, what each kind of edit stores and applies, the refresh,
// the per-preset fields and the registry's way to its MIDI tracker driver.
#include "roomwright/testing/NoiseComponent.h"

#include "PanelFixture.h"
#include "SimulatedMidiTracker.h"
#include "simulated_imu.h"

#include "platform/comport/comport.h"
#include "render/head_tracker.h"
#include "render/ht_packet.h"

#include "ui/DoubleSlider.h"
#include "ui/LabelValue.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <set>
#include <stdexcept>

namespace
{
using panelprobe::Counts;
// Held as ints because the justification test compares them with Justification::getFlags(), which
// returns an int.
const int kRight = juce::Justification::centredRight;
const int kLeft = juce::Justification::centredLeft;
const int kCentred = juce::Justification::centred;

// Every test has its own controller (delegate), scripted dialogs and change listener from the base
// fixture, plus a simulated MIDI tracker. A test edits the working record or drives a child, then
// compares the working record, the applied record in currentProject and the broadcast changes.
class NoisePanelTest : public PanelTest<NoiseComponent>
{
protected:
    // The panel is built by the test body and not by the fixture, so a test can fill the working
    // record first. The returned pointer dies at the end of the body, before the delegate and the
    // tracker that the panel was given.
    std::unique_ptr<NoiseComponent> makePanel() { return std::make_unique<NoiseComponent>(&delegate, tracker); }

    // The record the panel edits and shows. It differs from currentProject.noise, the applied one,
    // until something applies it; many checks below rest on telling the two apart.
    NoiseSettings& working() { return delegate.project.noise; }

    // Finds a child by component name and type. Several children share a name, so nth picks among
    // them: "volume slider" 0, 1 and 2 are yaw, pitch and roll.
    template <typename T = juce::Component>
    static T& child(NoiseComponent& panel, const char* name, int nth = 0)
    {
        auto* c = pagedriver::find<T>(panel, name, nth);
        // Throwing ends the test with the missing name in the message; returning a null reference
        // target would crash the whole test program instead.
        if (c == nullptr)
            throw std::runtime_error(std::string("no child ") + name);
        return *c;
    }

    // Applies the working record, as the controller's own edits leave it.
    void applyWorking() { delegate.setNoiseSettings(delegate.project.noise); }

    SimulatedMidiTracker tracker; // unplugged unless a test plugs it in
};

// ---- Children ----

TEST_F(NoisePanelTest, ChildrenInMemberOrderWithTheirTextsAndBounds)
{
    // No refreshPresets here, so everything checked in this test is the state the constructor
    // leaves: default texts, no selected items, the widest window limits.
    auto panel = makePanel();
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 1200, 500));
    // Labels count the 15 value fields; the window slider is the one "other".
    EXPECT_EQ(panelprobe::count(*panel), (Counts{0, 55, 11, 3, 0, 6, 6, 1}));
    // The total agrees with the counts above: 55 + 11 + 3 + 6 + 6 + 1 = 82. A new child has to be
    // entered in both places.
    ASSERT_EQ(panel->getNumChildComponents(), 82);

    // The first number is the child's index in the panel. Inserting a child in the middle shifts
    // every later index, here and in the visibility check at the end of this test.
    expectSamples(*panel, {
                              {0, "mic L combo box", "", {155, 61, 80, 24}},
                              {1, "reference toggle button", "Stereo Reference", {31, 141, 140, 24}},
                              {8, "auralization combo box", "", {77, 21, 308, 24}},
                              {18, "tracking port", "6", {135, 303, 32, 19}},
                              {21, "text Tracker 3", "0", {291, 303, 40, 19}},
                              {22, "Min/Max Freq", "", {513, 20, 240, 24}},
                              {25, "ls gain value", "-6.2 dB", {208, 188, 60, 20}},
                              {29, "hs freq value", "2500 Hz", {272, 212, 60, 20}},
                              {30, "mic LR distance value", "200 mm", {155, 93, 60, 24}},
                              {31, "mic R delay value", "-1.3 ms", {307, 93, 60, 24}},
                              {42, "sub ratio value", "3.0", {567, 297, 50, 20}},
                              {60, "sub road label", "Roadnoise\nGain", {436, 344, 68, 28}},
                              {63, "pitch label", "pitch", {751, 108, 40, 20}},
                              {69, "rotation toggle button", "Rotation", {728, 62, 100, 24}},
                              {70, "sub peak meter", "Peak: 0 dB", {536, 174, 96, 24}},
                              {75, "sub2 limiter meter", "Gain: 0 dB", {916, 294, 96, 24}},
                              {80, "text Tracker 4", "0", {336, 303, 40, 19}},
                              {81, "tuning label", "yaw        pitch        roll        rate", {172, 320, 208, 23}},
                          });

    auto& presets = child<juce::ComboBox>(*panel, "auralization combo box");
    ASSERT_EQ(presets.getNumItems(), 4);
    EXPECT_EQ(presets.getItemText(3), "Auralization 4");
    EXPECT_EQ(presets.getItemId(3), 4);
    EXPECT_EQ(presets.getTooltip(), "Select auralization preset");
    // Selected id 0 means no selection in a JUCE combo box: the boxes have no current item until
    // the first refresh.
    for (auto* box : panelprobe::childrenOf<juce::ComboBox>(*panel))
    {
        EXPECT_FALSE(box->isTextEditable());
        EXPECT_EQ(box->getTextWhenNoChoicesAvailable(), "(no choices)");
        EXPECT_EQ(box->getSelectedId(), 0);
    }

    expectLabels(*panel, {
                             {"mic L label", 0, "Ear Pos L", 15.0f, kRight},
                             {"preset label", 0, "Preset", 15.0f, kLeft},
                             {"tuning label", 0, "Tuning", 13.0f, kRight},
                             {"tuning label", 1, "yaw        pitch        roll        rate", 13.0f, kCentred},
                             {"com port", 0, "COM port", 15.0f, kLeft},
                             {"range label", 0, "Range", 13.0f, kRight},
                             {"sub limiter label", 0, "Limiter Thr", 13.0f, kRight},
                             {"sub2 compressor meter", 0, "Gain: 0 dB", 13.0f, kLeft},
                             {"yaw label", 0, "yaw", 15.0f, kRight},
                         });

    // The suffix is given as UTF-8 bytes, so it has to go through fromUTF8; the plain const char*
    // constructor of juce::String expects ASCII.
    const juce::String degrees = juce::String::fromUTF8("\xcb\x9a");
    expectSliders(*panel, {
                              {"reference gain slider", 0, -30, 10, 0.5, " dB", 60},
                              {"range slider", 0, 0, 180, 1, " deg", 60},
                              {"tuning slider", 0, 0, 1, 0.1, "", 60},
                              {"sub gain slider", 0, -21, 12, 1, " dB", 60},
                              {"sub2 road gain slider", 0, -13, 12, 1, " dB", 60},
                              {"sub delay slider", 0, -400, 0, 1, " ms", 60},
                          });
    for (int nth = 0; nth < 3; ++nth)
    {
        // All three sliders have the same name, so their rows tell them apart: nth 0, 1 and 2 lie
        // at y = 90, 110 and 130.
        auto& rotation = child<juce::Slider>(*panel, "volume slider", nth);
        EXPECT_EQ(rotation.getTextValueSuffix(), degrees);
        EXPECT_EQ(rotation.getTextBoxWidth(), 55);
        EXPECT_DOUBLE_EQ(rotation.getMinimum(), -180.0);
        EXPECT_EQ(rotation.getY(), 90 + 20 * nth); // yaw, pitch, roll
    }
    // The four subwoofer level sliders show a word instead of a number at their lowest position.
    // The delay slider, checked after the loop, has no such text, since its minimum is an ordinary
    // delay.
    for (const char* name : {"sub gain slider", "sub2 gain slider", "sub road gain slider", "sub2 road gain slider"})
        EXPECT_EQ(child<SliderWithEndPoints>(*panel, name).textAtMinimum, juce::String("Off")) << name;
    EXPECT_FALSE(child<SliderWithEndPoints>(*panel, "sub delay slider").textAtMinimum.has_value());

    // Value fields: range, step, unit, font; editable by a single click, left-aligned.
    struct ValueSpec
    {
        const char* name;
        double minimum, maximum, step;
        const char* unit;
        float height;
    };
    // The step also decides the decimals shown: 0.1 gives texts like "3.0", while 1 and 10 give
    // whole numbers.
    for (const auto& v : std::vector<ValueSpec>{
             {"tracking port", 0, 65, 1, "", 15},         {"ls gain value", -12, 12, 0.1, " dB", 15},
             {"ls freq value", 40, 500, 1, " Hz", 15},    {"hs freq value", 1000, 10000, 10, " Hz", 15},
             {"mic LR distance value", 0, 400, 1, " mm", 15}, {"mic R delay value", -10, 10, 0.1, " ms", 15},
             {"sub ratio value", 1, 9, 0.1, "", 13},      {"sub2 threshold value", -80, 0, 1, " dB", 13},
             {"sub2 lowpass value", 20, 200, 1, " Hz", 13}})
    {
        SCOPED_TRACE(v.name);
        auto& value = child<LabelValue>(*panel, v.name);
        EXPECT_DOUBLE_EQ(value.minimum, v.minimum);
        EXPECT_DOUBLE_EQ(value.maximum, v.maximum);
        EXPECT_DOUBLE_EQ(value.interval, v.step);
        EXPECT_EQ(value.unit, v.unit);
        EXPECT_FLOAT_EQ(value.getFont().getHeight(), v.height);
        EXPECT_TRUE(value.isEditableOnSingleClick());
        EXPECT_EQ(value.getJustificationType().getFlags(), kLeft);
    }
    // A distance of 0 mm is shown as a question mark and not as "0 mm"; the refresh and typing
    // tests rely on this text.
    EXPECT_EQ(child<LabelValue>(*panel, "mic LR distance value").textAtMinimum, "?");

    // The window: lower thumb -20..300, upper -19..L (600 by default), 0.1 steps, 1 apart.
    auto& window = child<DoubleSlider>(*panel, "Min/Max Freq");
    // The slider's own range has to cover both thumbs, so it runs from the lower thumb's minimum,
    // -20, to the upper thumb's maximum, 600. The separate minimums, -20 and -19, leave room for
    // the gap of 1 at the left end.
    EXPECT_DOUBLE_EQ(window.slider.getMinimum(), -20.0);
    EXPECT_DOUBLE_EQ(window.slider.getMaximum(), 600.0);
    EXPECT_DOUBLE_EQ(window.lowerMin, -20.0);
    EXPECT_DOUBLE_EQ(window.lowerMax, 300.0);
    EXPECT_DOUBLE_EQ(window.upperMin, -19.0);
    EXPECT_DOUBLE_EQ(window.upperMax, 600.0);
    EXPECT_DOUBLE_EQ(window.lowerInterval, 0.1);
    EXPECT_DOUBLE_EQ(window.thumbGap, 1.0);
    EXPECT_EQ(window.lowerLabel.unit, " ms");
    EXPECT_EQ(window.upperLabel.unit, " ms");

    // Hidden: the subwoofer blocks, "LR Swap", "BRIR", "BRIR adv nrm" and the tracker readout.
    const std::set<juce::String> hidden = {
        "lr swap toggle button", "brir toggle button", "brir nrm toggle button", "text Tracker 1", "text Tracker 2",
        "text Tracker 3",        "text Tracker 4"};
    // isVisible gives the child's own flag, so this works although the panel was never put on
    // screen.
    for (int i = 0; i < panel->getNumChildComponents(); ++i)
    {
        auto* c = panel->getChildComponent(i);
        // Child indices 37 to 62 and 76 to 79 are the controls and meters of both subwoofers. They
        // go by index because they are hidden as whole blocks.
        const bool subwoofer = (i >= 37 && i <= 62) || (i >= 76 && i <= 79);
        // Index 81 is the second "tuning label", the heading of the tracker readout. It can't go
        // into the name set, because the first label of that name, "Tuning", is visible.
        const bool expectHidden = subwoofer || hidden.count(c->getName()) > 0 || i == 81;
        EXPECT_EQ(c->isVisible(), !expectHidden) << i << " " << c->getName();
    }
}

// Covers the panel's lifetime as the controller sees it: construction registers it in the
// delegate, the delegate then connects through the panel's driver, and destruction must undo both.
TEST_F(NoisePanelTest, RegistersItselfAndTheControllerReachesItsDriver)
{
    auto panel = makePanel();
    EXPECT_EQ(delegate.noiseComponent, panel.get());
    EXPECT_EQ(panel->midiConnectionState, 0);

    // The simulated device has to be plugged in before the connect call, which looks for a port of
    // this name.
    tracker.plugIn(Midi::TrackerDriver::primaryPortName);
    ASSERT_TRUE(delegate.connectHeadTracker());
    EXPECT_EQ(panel->getTrackerDriver().getConnectionState(), Midi::MidiDuplex::openPrimary);
    // Opening the port already sends something to the tracker, so later tests compare message
    // counts and don't expect an empty list after connecting.
    EXPECT_FALSE(tracker.sent().empty());
    EXPECT_TRUE(listener.changes.empty());

    // Destroying the panel must clear the delegate's pointer to it, or the controller would be
    // left with a dangling one, and must close the driver's output port.
    panel.reset();
    EXPECT_EQ(delegate.noiseComponent, nullptr);
    EXPECT_EQ(tracker.openOutputs(), 0);
}

// ---- Enable rules ----

// The panel's groups by component name; a group reports one state or "mixed".
const std::map<std::string, std::vector<std::pair<const char*, int>>>& groups()
{
    // std::map iterates in key order, and the expected strings in EnableRules depend on that
    // order. Plain character comparison puts sub1, sub2 and sub2Toggle before subToggle, and
    // trackerTexts before trackingToggle. The number after each child name is the nth passed to
    // find: "tuning label" 0 belongs to the tuning slider, 1 to the readout.
    static const std::map<std::string, std::vector<std::pair<const char*, int>>> g = {
        {"ear",
         {{"reference toggle button", 0}, {"mic L combo box", 0}, {"mic R combo box", 0}, {"mic L label", 0},
          {"mic R label", 0}}},
        {"rightDelay", {{"mic R delay label", 0}, {"mic R delay value", 0}}},
        {"earDistance", {{"mic LR distance label", 0}, {"mic LR distance value", 0}}},
        {"rendering",
         {{"reference gain slider", 0}, {"hrtf bypass toggle button", 0}, {"hrtf label", 0},
          {"hrtf eq toggle button", 0}, {"lr swap toggle button", 0}, {"brir toggle button", 0},
          {"brir nrm toggle button", 0}, {"hp eq toggle button", 0}}},
        {"preset", {{"preset label", 0}, {"auralization combo box", 0}}},
        {"shelves",
         {{"ls label", 0}, {"hs label", 0}, {"ls gain value", 0}, {"ls freq value", 0}, {"hs gain value", 0},
          {"hs freq value", 0}}},
        {"window", {{"rir window label", 0}, {"Min/Max Freq", 0}}},
        {"trackingToggle", {{"tracking toggle button", 0}}},
        {"trackerTexts",
         {{"tuning label", 1}, {"text Tracker 1", 0}, {"text Tracker 2", 0}, {"text Tracker 3", 0},
          {"text Tracker 4", 0}}},
        {"range", {{"range label", 0}, {"range slider", 0}}},
        {"tuning", {{"tuning label", 0}, {"tuning slider", 0}}},
        {"rotation",
         {{"rotation toggle button", 0}, {"yaw label", 0}, {"pitch label", 0}, {"roll label", 0},
          {"volume slider", 0}, {"volume slider", 1}, {"volume slider", 2}}},
        {"subToggle", {{"sub toggle button", 0}}},
        {"sub1",
         {{"sub gain slider", 0}, {"sub gain label", 0}, {"sub delay slider", 0}, {"sub delay label", 0},
          {"sub road gain slider", 0}, {"sub road label", 0}, {"sub lowpass value", 0}, {"sub lowpass label", 0},
          {"sub threshold value", 0}, {"sub threshold label", 0}, {"sub ratio value", 0}, {"sub ratio label", 0},
          {"sub limiter value", 0}, {"sub limiter label", 0}, {"sub peak meter", 0}, {"sub compressor meter", 0},
          {"sub limiter meter", 0}}},
        {"sub2Toggle", {{"sub2 toggle button", 0}}},
        {"sub2",
         {{"sub2 gain slider", 0}, {"sub2 gain label", 0}, {"sub2 delay slider", 0}, {"sub2 delay label", 0},
          {"sub2 road gain slider", 0}, {"sub2 road label", 0}, {"sub2 lowpass value", 0},
          {"sub2 lowpass label", 0}, {"sub2 threshold value", 0}, {"sub2 threshold label", 0},
          {"sub2 ratio value", 0}, {"sub2 ratio label", 0}, {"sub2 limiter value", 0}, {"sub2 limiter label", 0},
          {"sub2 peak meter", 0}, {"sub2 compressor meter", 0}, {"sub2 limiter meter", 0}}},
        {"com", {{"com port", 0}, {"tracking port", 0}}},
    };
    return g;
}

// The enabled groups, in name order; in mode 1 the subwoofer blocks keep
// whatever state they had and are left out.
std::string enabledGroups(NoiseComponent& panel, bool leaveOutSubwoofers)
{
    // Builds a list such as "com ear preset". A fully enabled group adds its name, a partly
    // enabled one adds its name with "(mixed)", and a disabled one adds nothing, so a rule that
    // misses one child of a group shows up in the comparison.
    std::string out;
    for (const auto& [name, members] : groups())
    {
        // rfind with position 0 can match at the start only, so this is a prefix test. It drops
        // sub1, sub2, subToggle and sub2Toggle together.
        if (leaveOutSubwoofers && name.rfind("sub", 0) == 0)
            continue;
        int on = 0;
        for (const auto& [childName, nth] : members)
        {
            // A renamed or removed child returns a text that matches no expected list, so the
            // failure message names the child.
            auto* c = pagedriver::find(panel, childName, nth);
            if (c == nullptr)
                return "missing " + std::string(childName);
            // isEnabled also takes the parents into account, so the panel itself has to stay
            // enabled for these counts to mean anything.
            on += c->isEnabled() ? 1 : 0;
        }
        if (on == (int)members.size())
            out += (out.empty() ? "" : " ") + name;
        else if (on != 0)
            out += (out.empty() ? "" : " ") + name + "(mixed)";
    }
    return out;
}

// One row of the rule table: the switches to set, the groups that must then be enabled, and
// whether the COM port can be edited.
struct EnableCase
{
    int mode;
    bool binauralize, tracking, rotation, headphonesEq, sameMics, sub, sub2, playing, locked;
    const char* enabled; // groups in name order
    bool comEditable;
};

// One panel goes through all rows in order, so a row also checks that the controls left over from
// the row before are switched back. Patterns to keep: the shelves follow the headphones EQ, equal
// ear microphones remove earDistance and rightDelay, and the second subwoofer's switch follows the
// first subwoofer, while its controls follow its own flag. In mode 1 tracking and rotation shut
// each other out, so with both set neither control is enabled.
TEST_F(NoisePanelTest, EnableRules)
{
    // Columns: mode, binauralize, tracking, rotation, headphones EQ, same
    // microphones, subwoofer, 2nd subwoofer, playing, locked.
    const std::vector<EnableCase> cases = {
        // Mode 0: only the COM port, whatever else is set.
        {0, false, false, false, false, false, false, false, false, false, "com", true},
        {0, true, true, true, true, false, true, true, true, true, "com", false},
        // Mode 2 without binauralizing is mode 0.
        {2, false, true, false, true, false, true, true, false, false, "com", true},
        // Mode 2 binauralized: rendering on, range and tuning never; subwoofer blocks follow their switches.
        {2, true, false, false, true, false, false, false, false, false,
         "com ear earDistance preset rendering rightDelay rotation shelves subToggle trackingToggle window", true},
        {2, true, true, false, false, true, true, true, false, false,
         "com ear preset rendering sub1 sub2 sub2Toggle subToggle trackerTexts trackingToggle window", true},
        {2, true, false, false, false, true, false, true, false, false,
         "com ear preset rendering rotation sub2 subToggle trackingToggle window", true},
        {2, true, false, false, false, false, true, false, true, false,
         "com ear earDistance preset rendering rotation sub1 sub2Toggle subToggle trackingToggle window", false},
        // Mode 1.
        {1, false, true, false, true, false, false, false, false, false,
         "com ear earDistance preset range rendering rightDelay shelves trackerTexts trackingToggle tuning window",
         true},
        {1, false, false, true, false, false, false, false, false, false,
         "com ear earDistance preset rendering rightDelay rotation window", true},
        {1, false, true, true, false, true, false, false, false, false,
         "com ear preset range rendering trackerTexts tuning window", true},
        {1, false, false, false, true, false, false, false, true, true,
         "com ear earDistance rendering rightDelay rotation shelves trackingToggle window", false},
    };

    // Made once, outside the loop; each row changes the working record and the delegate's state,
    // and the refresh alone has to bring the controls into line.
    auto panel = makePanel();
    int row = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(row++);
        auto& n = working();
        n.mode = c.mode;
        n.save_binaural = c.binauralize;
        n.tracking = c.tracking;
        n.rotation = c.rotation;
        n.hp_eq = c.headphonesEq;
        n.mic_L[n.auralization_select] = 0;
        // The microphone indices are stored per preset, so the row writes to the preset that is
        // current. The left ear stays on microphone 0, and the right ear takes 0 for "same" or 1
        // for "different".
        n.mic_R[n.auralization_select] = c.sameMics ? 0 : 1;
        n.binaural_sub_on = c.sub;
        n.binaural_sub2_on = c.sub2;
        delegate.noiseRunning = c.playing;
        delegate.mixerLocked = c.locked;
        // The refresh runs the enable rules from the values just set; without it the row would see
        // the state of the row before.
        panel->refreshPresets();
        // For mode 1 the subwoofer groups are left out, because their state there depends on the
        // earlier rows.
        EXPECT_EQ(enabledGroups(*panel, c.mode == 1), c.enabled);
        // While playing, the port field stays enabled, as "com" in every list shows, but can't be
        // edited. The two properties are therefore checked separately.
        EXPECT_EQ(child<juce::Label>(*panel, "tracking port").isEditableOnSingleClick(), c.comEditable);
    }
    delegate.noiseRunning = false;
    delegate.mixerLocked = false;
}

// A click on a toggle must do three things in one go: store the flag in the working record, apply
// it to the project, and run the enable rules again. No refreshPresets is called after the first
// one, so the changes seen here come from the clicks.
TEST_F(NoisePanelTest, TogglesStoreApplyAndReenable)
{
    working().mode = 1;
    working().hp_eq = 0;
    auto panel = makePanel();
    panel->refreshPresets();
    // The shelf fields start disabled because the headphones EQ is off; this makes the change
    // after the click visible.
    EXPECT_FALSE(child(*panel, "ls gain value").isEnabled());

    pagedriver::click(child<juce::Button>(*panel, "hp eq toggle button"));
    EXPECT_EQ(currentProject.noise.hp_eq, 1);
    EXPECT_EQ(working().hp_eq, 1);
    EXPECT_TRUE(child(*panel, "ls gain value").isEnabled());

    // "Rotation" on: "Head Tracking" can no longer be switched on.
    pagedriver::click(child<juce::Button>(*panel, "rotation toggle button"));
    EXPECT_EQ(currentProject.noise.rotation, 1);
    EXPECT_FALSE(child(*panel, "tracking toggle button").isEnabled());
    // Rotation has to go off again first, because the tracking toggle is disabled while rotation
    // is on.
    pagedriver::click(child<juce::Button>(*panel, "rotation toggle button"));
    EXPECT_EQ(currentProject.noise.rotation, 0);
    pagedriver::click(child<juce::Button>(*panel, "tracking toggle button"));
    EXPECT_EQ(currentProject.noise.tracking, 1);
    EXPECT_FALSE(child(*panel, "rotation toggle button").isEnabled());
    // The range slider is the reverse case: it becomes usable through tracking, while the rotation
    // toggle is lost to it.
    EXPECT_TRUE(child(*panel, "range slider").isEnabled());
    EXPECT_TRUE(listener.changes.empty());
}

// ---- Stored values ----

TEST_F(NoisePanelTest, LevelSlidersStoreOffAsMinus120)
{
    // The level sliders have no number for "off": their lowest position stands for it and is
    // stored as -120 dB, far below their range. One step higher, -20 or -12, is stored as it is.
    auto panel = makePanel();
    panel->refreshPresets();
    struct Case
    {
        const char* slider;
        // A pointer to member lets one loop read the same field from both the working and the
        // applied record.
        float NoiseSettings::*field;
        double moved;
        float stored;
    };
    // The last two rows are the counterexamples. The delay slider stands at its minimum and still
    // stores -400, and the reference gain stores -29.5, one half-dB step above its minimum of -30.
    const std::vector<Case> cases = {
        {"sub gain slider", &NoiseSettings::binaural_sub_dB, -21, -120},
        {"sub gain slider", &NoiseSettings::binaural_sub_dB, -20, -20},
        {"sub2 gain slider", &NoiseSettings::binaural_sub2_dB, -21, -120},
        {"sub2 gain slider", &NoiseSettings::binaural_sub2_dB, 5, 5},
        {"sub road gain slider", &NoiseSettings::binaural_sub_ext_dB, -13, -120},
        {"sub road gain slider", &NoiseSettings::binaural_sub_ext_dB, -12, -12},
        {"sub2 road gain slider", &NoiseSettings::binaural_sub2_ext_dB, -13, -120},
        {"sub2 road gain slider", &NoiseSettings::binaural_sub2_ext_dB, -12, -12},
        {"sub delay slider", &NoiseSettings::binaural_sub_ms, -400, -400},
        {"reference gain slider", &NoiseSettings::reference_gain_dB, -29.5, -29.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.slider) + " " + juce::String(c.moved));
        auto& s = child<juce::Slider>(*panel, c.slider);
        // JUCE sends no notification when the value doesn't change, so the slider is first moved
        // elsewhere in silence. It goes to 0, or to 1 if 0 is the target, so the next call is a
        // real change.
        s.setValue(c.moved == 0 ? 1 : 0, juce::dontSendNotification);
        s.setValue(c.moved, juce::sendNotificationSync);
        EXPECT_EQ(working().*c.field, c.stored);
        EXPECT_EQ(currentProject.noise.*c.field, c.stored);
    }

    // A project holding -120 shows "Off" at the minimum.
    working().binaural_sub2_dB = -120.0f;
    // The way back: both values lie below their sliders' ranges, so after the refresh the sliders
    // must rest at their minimums, -21 and -13, and read "Off".
    working().binaural_sub_ext_dB = -120.0f;
    panel->refreshPresets();
    EXPECT_EQ(pagedriver::textOf(child<juce::Slider>(*panel, "sub2 gain slider")), "Off");
    EXPECT_DOUBLE_EQ(child<juce::Slider>(*panel, "sub2 gain slider").getValue(), -21.0);
    EXPECT_EQ(pagedriver::textOf(child<juce::Slider>(*panel, "sub road gain slider")), "Off");
    // Level edits are applied without telling the listeners.
    EXPECT_TRUE(listener.changes.empty());
}

// What is stored is the value the field shows after limiting and rounding, not the text typed.
// With step 1, "7.9" becomes 8; "70" is held at 65 and "-3" at 0. With step 0.1, "3.14" becomes
// 3.1, and with step 10, "1234" becomes 1230.
TEST_F(NoisePanelTest, ValueFieldsStoreTheShownValueAndRefresh)
{
    auto panel = makePanel();
    panel->refreshPresets();
    struct Case
    {
        const char* field;
        const char* typed;
        const char* shown;
        int32_t comPort; // 0: not the COM port
        double stored;
    };
    const std::vector<Case> cases = {
        {"tracking port", "7.9", "8", 8, 0},
        {"tracking port", "70", "65", 65, 0},
        {"tracking port", "-3", "0", 0, 0},
        {"ls gain value", "3.14", "3.1 dB", 0, 3.1},
        {"hs freq value", "1234", "1230 Hz", 0, 1230},
        {"sub ratio value", "12", "9.0", 0, 9},
        {"mic LR distance value", "0", "?", 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.field) + " " + c.typed);
        // Typing goes through the label's editor as a user would do it, so parsing, limiting and
        // the change callback all take part.
        pagedriver::typeInto(child<juce::Label>(*panel, c.field), c.typed);
        EXPECT_EQ(child<juce::Label>(*panel, c.field).getText(), c.shown);
        const NoiseSettings& applied = currentProject.noise;
        // The port is checked inside the loop because three rows write to the same field; after
        // the loop only the last value, 0, would be left.
        if (juce::String(c.field) == "tracking port")
            EXPECT_EQ(applied.tracker_com_port, c.comPort);
    }
    // The other fields are each edited once, so their applied values can be read together at the
    // end. The ear distance is in slot 0 because preset 1 is current.
    const NoiseSettings& applied = currentProject.noise;
    EXPECT_FLOAT_EQ(applied.hp_eq_ls_dB, 3.1f);
    EXPECT_FLOAT_EQ(applied.hp_eq_hs_Hz, 1230.0f);
    EXPECT_FLOAT_EQ(applied.binaural_sub_Cratio, 9.0f);
    EXPECT_FLOAT_EQ(applied.mic_LR_dist[0], 0.0f);

    // A value edit refreshes the panel: a change of the working record made
    // meanwhile shows.
    working().hp_eq_ls_Hz = 333.0f;
    // The low shelf frequency was changed behind the panel's back, and no refresh is called. That
    // it shows after an edit of another field proves that the edit refreshes the whole panel.
    pagedriver::typeInto(child<juce::Label>(*panel, "hs gain value"), "-2");
    EXPECT_EQ(child<juce::Label>(*panel, "ls freq value").getText(), "333 Hz");
    EXPECT_FLOAT_EQ(currentProject.noise.hp_eq_hs_dB, -2.0f);
}

// The window from start to stop may not be longer than ir_len_max_ms. When a move would make it
// too long, the thumb that was moved keeps its place and the other one follows.
TEST_F(NoisePanelTest, ImpulseResponseWindowNeverExceedsTheLongestResponse)
{
    // Set before the panel is made and before each refresh, so a length of 100 ms applies to every
    // case in the table.
    delegate.project.display.ir_len_max_ms = 100.0f;
    auto panel = makePanel();
    auto& window = child<DoubleSlider>(*panel, "Min/Max Freq");
    struct Case
    {
        float start, stop;     // stored before
        bool upper;            // the thumb moved
        double to;
        float wantStart, wantStop;
    };
    // First row: from -20 to 100 would be 120 ms, so the start moves to 100 - 100 = 0. Second row:
    // from -20 to 100 is again too long, so the stop moves to -20 + 100 = 80. The last two
    // windows, 90 and 45 ms long, fit and stay as moved.
    for (const auto& c : std::vector<Case>{
             {-20, 50, true, 100, 0, 100},  // upper moved: the start gives way
             {0, 100, false, -20, -20, 80}, // lower moved: the stop gives way
             {0, 50, true, 90, 0, 90},      // within the length: as moved
             {10, 50, false, 5, 5, 50}})
    {
        SCOPED_TRACE(juce::String(c.start) + ".." + juce::String(c.stop));
        working().auralization_ir_start_ms = c.start;
        working().auralization_ir_stop_ms = c.stop;
        // Puts the stored window on the slider, so that the thumb starts from the row's values and
        // not from the result of the row before.
        panel->refreshPresets();
        // Each thumb is moved with its own setter and a synchronous notification, so the
        // correction has been stored and applied when the call returns.
        if (c.upper)
            window.slider.setMaxValue(c.to, juce::sendNotificationSync);
        else
            window.slider.setMinValue(c.to, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ(currentProject.noise.auralization_ir_start_ms, c.wantStart);
        EXPECT_FLOAT_EQ(currentProject.noise.auralization_ir_stop_ms, c.wantStop);
        // The slider has to follow the correction too; otherwise the thumbs would show a window
        // that differs from the stored one.
        EXPECT_DOUBLE_EQ(window.slider.getMinValue(), c.wantStart);
        EXPECT_DOUBLE_EQ(window.slider.getMaxValue(), c.wantStop);
    }

    // A longer maximum opens both thumbs' limits up again.
    delegate.project.display.ir_len_max_ms = 500.0f;
    panel->refreshPresets();
    // The lower thumb keeps its own ceiling of 300 although the length is now 500, while the upper
    // thumb's limit follows the length.
    EXPECT_DOUBLE_EQ(window.lowerMax, 300.0);
    EXPECT_DOUBLE_EQ(window.upperMax, 500.0);
}

// ---- Refresh ----

TEST_F(NoisePanelTest, RefreshShowsTheWorkingRecordAndNeverApplies)
{
    // The refresh goes one way, from the working record to the controls. The danger is that
    // setting a control triggers its change callback, which would store and apply values; the
    // comparison below would catch that.
    auto panel = makePanel();
    auto& n = working();
    n.mode = 1;
    n.reference = 1;
    n.reference_gain_dB = -7.5f;
    n.hp_eq_ls_dB = 5.0f;
    n.hp_eq_hs_Hz = 4000.0f;
    n.tracker_com_port = 12;
    n.tracking_range_deg[0] = 90.0f;
    n.binaural_sub_Hz = 80.0f;
    n.mic_LR_dist[0] = 0.0f;
    n.auralization_ir_start_ms = -5.0f;
    n.auralization_ir_stop_ms = 250.0f;
    // The head angles live in the delegate, not in the noise record, and the rotation sliders read
    // them from there.
    delegate.headYaw = 30.0f;
    delegate.headRoll = -12.0f;
    // A copy taken after the working record was changed and before the refresh. Comparing the
    // whole record afterwards also catches a field that this test doesn't name.
    const NoiseSettings applied = currentProject.noise;

    panel->refreshPresets();

    EXPECT_EQ(std::memcmp(&applied, &currentProject.noise, sizeof applied), 0);
    EXPECT_TRUE(listener.changes.empty());
    EXPECT_TRUE(child<juce::Button>(*panel, "reference toggle button").getToggleState());
    EXPECT_EQ(pagedriver::textOf(child<juce::Slider>(*panel, "reference gain slider")), "-7.5 dB");
    EXPECT_EQ(child<juce::Label>(*panel, "ls gain value").getText(), "5.0 dB");
    EXPECT_EQ(child<juce::Label>(*panel, "hs freq value").getText(), "4000 Hz");
    EXPECT_EQ(child<juce::Label>(*panel, "tracking port").getText(), "12");
    EXPECT_DOUBLE_EQ(child<juce::Slider>(*panel, "range slider").getValue(), 90.0);
    EXPECT_EQ(child<juce::Label>(*panel, "sub lowpass value").getText(), "80 Hz");
    EXPECT_EQ(child<juce::Label>(*panel, "mic LR distance value").getText(), "?");
    auto& window = child<DoubleSlider>(*panel, "Min/Max Freq");
    EXPECT_DOUBLE_EQ(window.slider.getMinValue(), -5.0);
    EXPECT_DOUBLE_EQ(window.slider.getMaxValue(), 250.0);
    EXPECT_DOUBLE_EQ(child<juce::Slider>(*panel, "volume slider", 0).getValue(), 30.0);
    EXPECT_DOUBLE_EQ(child<juce::Slider>(*panel, "volume slider", 2).getValue(), -12.0);
    // The stored preset index is 0 and the ids in the box are index + 1, so id 1 is selected.
    EXPECT_EQ(child<juce::ComboBox>(*panel, "auralization combo box").getSelectedId(), 1);
    delegate.headYaw = 0.0f;
    delegate.headRoll = 0.0f;
}

// The boxes are filled again at each refresh from the measurement's microphone names. An item's id
// is the microphone's index + 1, because JUCE reserves id 0 for "nothing selected".
TEST_F(NoisePanelTest, MicrophoneBoxesListTheNamedMicrophones)
{
    auto panel = makePanel();
    auto& m = delegate.project.measurement;
    auto& n = working();

    // With no microphones the lists must end up empty, and the boxes have to cope with stored
    // indices that have no item.
    m.nchan_mic = 0;
    panel->refreshPresets();
    for (const char* name : {"mic L combo box", "mic R combo box"})
    {
        auto& box = child<juce::ComboBox>(*panel, name);
        EXPECT_EQ(box.getNumItems(), 0) << name;
        EXPECT_EQ(box.getText(), "") << name;
        EXPECT_EQ(box.getTextWhenNoChoicesAvailable(), "(no choices)");
    }

    // Three microphones, the second without a name: ids are index + 1.
    m.nchan_mic = 3;
    std::strcpy(m.names_mic[0], "Left ear");
    m.names_mic[1][0] = '\0';
    std::strcpy(m.names_mic[2], "Right ear");
    // Index 2 is "Right ear" and gets id 3. Index 1 is the microphone without a name, so the right
    // box has nothing to select.
    n.mic_L[0] = 2;
    n.mic_R[0] = 1;
    panel->refreshPresets();
    auto& left = child<juce::ComboBox>(*panel, "mic L combo box");
    auto& right = child<juce::ComboBox>(*panel, "mic R combo box");
    ASSERT_EQ(left.getNumItems(), 2);
    // The second item has id 3, not 2: leaving out the unnamed microphone must not renumber the
    // others, or the stored indices would point to the wrong ones.
    EXPECT_EQ(left.getItemId(1), 3);
    EXPECT_EQ(left.getText(), "Right ear");
    EXPECT_EQ(left.getSelectedId(), 3);
    EXPECT_EQ(right.getNumItems(), 2);
    EXPECT_EQ(right.getSelectedId(), 0); // the unnamed microphone has no item
    EXPECT_EQ(right.getText(), "");
    EXPECT_TRUE(listener.changes.empty());
}

// Distance, delay, swap and range are arrays with one slot per preset. An edit must go to the slot
// of the current preset and leave the others alone, which is checked with slots 2 and 0.
TEST_F(NoisePanelTest, PerPresetFieldsFollowTheCurrentPreset)
{
    auto& n = working();
    n.mode = 1;
    // Preset 3 has to be switched on to be listed in the box; the check of the selected id below
    // needs that item.
    n.auralization_on[2] = 1;
    n.auralization_select = 2;
    n.mic_LR_dist[0] = 180.0f;
    n.mic_LR_dist[2] = 160.0f;
    applyWorking();
    auto panel = makePanel();
    panel->refreshPresets();
    EXPECT_EQ(child<juce::Label>(*panel, "mic LR distance value").getText(), "160 mm");
    EXPECT_EQ(child<juce::ComboBox>(*panel, "auralization combo box").getSelectedId(), 3);

    // Four kinds of control follow: two value fields, a toggle and a slider. The swap toggle is
    // hidden on the panel but is still wired to its setting.
    pagedriver::typeInto(child<juce::Label>(*panel, "mic LR distance value"), "150");
    pagedriver::typeInto(child<juce::Label>(*panel, "mic R delay value"), "0.4");
    pagedriver::click(child<juce::Button>(*panel, "lr swap toggle button"));
    child<juce::Slider>(*panel, "range slider").setValue(45, juce::sendNotificationSync);
    const NoiseSettings& applied = currentProject.noise;
    EXPECT_FLOAT_EQ(applied.mic_LR_dist[2], 150.0f);
    EXPECT_FLOAT_EQ(applied.mic_R_delay[2], 0.4f);
    EXPECT_EQ(applied.bin_LR_swap[2], 1);
    EXPECT_FLOAT_EQ(applied.tracking_range_deg[2], 45.0f);
    // Slot 0 still holds the 180 mm set above and the defaults for the other three fields.
    EXPECT_FLOAT_EQ(applied.mic_LR_dist[0], 180.0f);
    EXPECT_FLOAT_EQ(applied.mic_R_delay[0], 0.0f);
    EXPECT_EQ(applied.bin_LR_swap[0], 0);
    EXPECT_FLOAT_EQ(applied.tracking_range_deg[0], 180.0f);

    // Back on preset 1 the panel shows preset 1's values.
    n.auralization_select = 0;
    // Changing the index in the working record shows nothing by itself; the refresh reads the
    // values again from the new slot.
    panel->refreshPresets();
    EXPECT_EQ(child<juce::Label>(*panel, "mic LR distance value").getText(), "180 mm");
    EXPECT_DOUBLE_EQ(child<juce::Slider>(*panel, "range slider").getValue(), 180.0);
    EXPECT_FALSE(child<juce::Button>(*panel, "lr swap toggle button").getToggleState());
}

// ---- Preset box ----

constexpr int kOk = 1, kCancel = 0;

// Presets 1, 3 and 4 active and named, 2 active without a name, the rest off;
// preset 3 differs from 1 in its ear distance.
void presetsForTheBox(NoiseSettings& n)
{
    // Presets 1 to 4 are switched on and every preset gets a name first; the exceptions are made
    // after the loop.
    for (int p = 0; p < kAuralizationPresets; ++p)
    {
        n.auralization_on[p] = p < 4 ? 1 : 0;
        std::snprintf(n.auralization_name[p], kNameSize, "Seat %d", p + 1);
    }
    // Two different reasons to be left out of the box: index 1 is on but has no name, and index 6
    // has a name but is off.
    n.auralization_name[1][0] = '\0';
    std::strcpy(n.auralization_name[6], "Off seat");
    n.mic_LR_dist[0] = 180.0f;
    n.mic_LR_dist[2] = 160.0f;
    n.auralization_select = 0;
}

// Ids are preset index + 1, so gaps in the list are normal: the third item, "Seat 4", has id 4.
// Code that uses the item's position instead of its id would pick the wrong preset.
TEST_F(NoisePanelTest, PresetBoxListsTheActiveNamedPresetsThenTheTwoDialogs)
{
    presetsForTheBox(working());
    working().auralization_select = 3;
    applyWorking();
    auto panel = makePanel();
    panel->refreshPresets();
    auto& box = child<juce::ComboBox>(*panel, "auralization combo box");
    std::vector<std::pair<int, juce::String>> items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.emplace_back(box.getItemId(i), box.getItemText(i));
    // "Seat 2" is missing because its name is empty, and "Off seat" because its preset is off. The
    // two dialogs use ids of their own, after those of the presets.
    EXPECT_EQ(items, (std::vector<std::pair<int, juce::String>>{
                         {1, "Seat 1"}, {3, "Seat 3"}, {4, "Seat 4"}, {11, "Edit Presets..."}, {12, "Copy Presets..."}}));
    EXPECT_EQ(box.getSelectedId(), 4);

    // No separator between the presets and the dialogs.
    dialogs.expectMenu(0);
    box.showPopup();
    // A combo box opens its popup asynchronously, so the recorded menu can be read only after the
    // messages have been handled.
    pagedriver::settle();
    const auto menu = dialogs.last().items;
    ASSERT_EQ(menu.size(), 5u);
    for (const auto& item : menu)
        EXPECT_FALSE(item.separator) << item.text;
    EXPECT_TRUE(listener.changes.empty());
}

// Choosing a preset differs from the other edits: it also sends ChangeDisplay to the listeners,
// exactly once. Playback must not start through it.
TEST_F(NoisePanelTest, AnotherPresetWhileStoppedAppliesRefreshesAndBroadcasts)
{
    presetsForTheBox(working());
    working().mode = 1;
    applyWorking();
    auto panel = makePanel();
    panel->refreshPresets();
    auto& box = child<juce::ComboBox>(*panel, "auralization combo box");
    EXPECT_EQ(child<juce::Label>(*panel, "mic LR distance value").getText(), "180 mm");

    // Item id 3 is preset index 2, the one with the 160 mm ear distance, so the label shows
    // whether the panel was refreshed.
    pagedriver::choose(dialogs, box, 3);
    EXPECT_EQ(currentProject.noise.auralization_select, 2);
    EXPECT_EQ(working().auralization_select, 2);
    EXPECT_EQ(child<juce::Label>(*panel, "mic LR distance value").getText(), "160 mm");
    EXPECT_EQ(box.getSelectedId(), 3);
    EXPECT_EQ(listener.changes, std::vector<int>({MEZDelegate::ChangeDisplay}));
    EXPECT_FALSE(delegate.noiseRunning);

    // The current preset again: nothing happens.
    listener.changes.clear();
    pagedriver::choose(dialogs, box, 3);
    EXPECT_TRUE(listener.changes.empty());
    EXPECT_EQ(currentProject.noise.auralization_select, 2);
}

// Switching off the current preset in the dialog would leave the selection on a preset that is no
// longer listed. The selection must then move to the first active one, here from index 2 to index
// 0.
TEST_F(NoisePanelTest, EditPresetsSwitchingTheCurrentOneOffShowsTheFirstActive)
{
    presetsForTheBox(working());
    working().mode = 1;
    working().auralization_select = 2;
    applyWorking();
    auto panel = makePanel();
    panel->refreshPresets();
    auto& box = child<juce::ComboBox>(*panel, "auralization combo box");

    // Both answers are queued in the order in which they will be asked for: first the menu item,
    // then the dialog it opens. The callback acts on the dialog's content before OK is given.
    dialogs.expectMenu(NoiseComponent::editPresetsId);
    dialogs.expectAlert("Edit Presets", kOk, [](const ScriptedDialogs::Request& r) {
        ASSERT_NE(r.custom, nullptr);
        // The switches in the dialog are found by component id, numbered from 1, so "on 3" belongs
        // to index 2. An ASSERT in here leaves only the lambda; the checks after the popup still
        // run.
        auto* on = dynamic_cast<juce::Button*>(r.custom->findChildWithID("on 3"));
        ASSERT_NE(on, nullptr);
        on->setToggleState(false, juce::sendNotificationSync);
    });
    box.showPopup();
    pagedriver::settle();
    EXPECT_EQ(currentProject.noise.auralization_on[2], 0);
    EXPECT_EQ(currentProject.noise.auralization_select, 0);
    EXPECT_EQ(box.getSelectedId(), 1);
    EXPECT_EQ(box.getNumItems(), 4); // Seat 1, Seat 4 and the two dialogs
    EXPECT_EQ(child<juce::Label>(*panel, "mic LR distance value").getText(), "180 mm");
    // Neither dialog broadcasts a change.
    EXPECT_TRUE(listener.changes.empty());
}

// Cancel is not a way back for edits already in the working record: after either dialog the panel
// refreshes, applies and runs the enable rules as it does after OK.
TEST_F(NoisePanelTest, CancelInEitherDialogStillRefreshesAppliesAndReenables)
{
    struct Case
    {
        int id;
        const char* title;
    };
    for (const Case c : {Case{NoiseComponent::editPresetsId, "Edit Presets"},
                         Case{NoiseComponent::copyPresetsId, "Copy Auralization Presets:"}})
    {
        SCOPED_TRACE(c.title);
        // Started again for each dialog, because the first pass leaves the EQ on and a distance of
        // 150 mm behind, and the second would then prove nothing.
        startOffline(delegate);
        presetsForTheBox(working());
        working().mode = 1;
        working().auralization_select = 2;
        working().hp_eq = 0;
        applyWorking();
        auto panel = makePanel();
        panel->refreshPresets();
        auto& box = child<juce::ComboBox>(*panel, "auralization combo box");

        // Edits the dialog did not make are applied too, and the enable
        // rules follow them.
        working().hp_eq = 1;
        // Only the working record changes here, so the shelf field on the next line is still
        // disabled. Whatever differs after the popup was brought about by the cancelled dialog.
        working().mic_LR_dist[2] = 150.0f;
        EXPECT_FALSE(child<juce::Label>(*panel, "ls gain value").isEnabled());
        dialogs.expectMenu(c.id);
        dialogs.expectAlert(c.title, kCancel);
        box.showPopup();
        pagedriver::settle();
        EXPECT_EQ(currentProject.noise.hp_eq, 1);
        EXPECT_FLOAT_EQ(currentProject.noise.mic_LR_dist[2], 150.0f);
        EXPECT_EQ(child<juce::Label>(*panel, "mic LR distance value").getText(), "150 mm");
        EXPECT_TRUE(child<juce::Label>(*panel, "ls gain value").isEnabled());
        // The box must go back to the preset. Without that it would keep showing the dialog's own
        // item as if it were the selected preset.
        EXPECT_EQ(box.getSelectedId(), 3);
        EXPECT_TRUE(listener.changes.empty());
        // Both queued answers were used, so the menu and the dialog did open.
        EXPECT_EQ(dialogs.pending(), 0);
    }
}

// ---- Ear microphones ----

TEST_F(NoisePanelTest, EarChangeWhileStoppedAppliesAndReenablesWithoutABroadcast)
{
    // Choosing an ear microphone applies the change and runs the enable rules, but unlike a change
    // of preset it sends no broadcast.
    auto& m = delegate.project.measurement;
    m.nchan_mic = 3;
    for (int i = 0; i < 3; ++i)
        std::snprintf(m.names_mic[i], kNameSize, "Mic %d", i + 1);
    // The microphone list goes into the applied project as well, so both records agree on the
    // three microphones before the panel applies anything.
    currentProject.measurement = m;
    working().mode = 1;
    // Both ears start on the same microphone, which disables the ear distance; the first choice
    // below must enable it.
    working().mic_L[0] = 0;
    working().mic_R[0] = 0;
    applyWorking();
    auto panel = makePanel();
    panel->refreshPresets();
    EXPECT_FALSE(child<juce::Label>(*panel, "mic LR distance value").isEnabled());

    // Id 3 stands for microphone index 2. The left ear has to stay at 0, which shows that each box
    // writes to its own field.
    pagedriver::choose(dialogs, child<juce::ComboBox>(*panel, "mic R combo box"), 3);
    EXPECT_EQ(currentProject.noise.mic_R[0], 2);
    EXPECT_EQ(currentProject.noise.mic_L[0], 0);
    // The two ears differ now: their offsets are enabled.
    EXPECT_TRUE(child<juce::Label>(*panel, "mic LR distance value").isEnabled());

    pagedriver::choose(dialogs, child<juce::ComboBox>(*panel, "mic L combo box"), 2);
    EXPECT_EQ(currentProject.noise.mic_L[0], 1);
    EXPECT_TRUE(listener.changes.empty());
    EXPECT_FALSE(delegate.noiseRunning);
}

// ---- Head tracking ----

// Waits for the driver's port check to report a state.
bool waitForState(NoiseComponent& panel, int state)
{
    // Polls for at most 100 times 50 ms, about 5 seconds. The message loop has to run in between,
    // as a plain sleep would block the thread that handles the messages.
    for (int k = 0; k < 100 && panel.midiConnectionState != state; ++k)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    return panel.midiConnectionState == state;
}

// Runs through the states in order: nothing, ports listed after plugging in, open after
// connecting, no ports right after disconnecting, and listed again because the device is still
// plugged in. The listed state comes from a periodic check and has to be waited for; the other two
// are there when the call returns.
TEST_F(NoisePanelTest, ConnectionStateFollowsTheDriver)
{
    auto panel = makePanel();
    EXPECT_EQ(panel->midiConnectionState, 0);
    tracker.plugIn(Midi::TrackerDriver::primaryPortName);
    EXPECT_TRUE(waitForState(*panel, Midi::MidiDuplex::portsListed));
    ASSERT_TRUE(delegate.connectHeadTracker());
    EXPECT_EQ(panel->midiConnectionState, Midi::MidiDuplex::openPrimary);
    // The Testing tab's stop closes the driver.
    panel->getTrackerDriver().disconnect();
    EXPECT_EQ(panel->midiConnectionState, Midi::MidiDuplex::noPorts);
    EXPECT_TRUE(waitForState(*panel, Midi::MidiDuplex::portsListed));
}

// A tracker of the head-tracking module that takes its orientation from
// ht_set_orientation, as while a stream runs with rotation or tracking.
class ExternalTracker
{
public:
    // Connects with external set, so no serial port is needed. A failure is kept in connected,
    // since a constructor can't use ASSERT; the tests check it before they go on.
    ExternalTracker()
    {
        ImuConnectParams params;
        ImuTrackerSettings settings;
        ht_default_settings(&params, &settings);
        params.external = 1;
        connected = ht_connect(&params, &settings) == 0;
    }
    // serialHeadTracker is global and outlives the test. Clearing it after the close keeps later
    // tests, such as the readout without a tracker, from finding a closed one.
    ~ExternalTracker()
    {
        ht_close();
        serialHeadTracker = nullptr;
    }
    // The orientation the next audio block takes (degrees; yaw mirrored).
    std::vector<float> euler() const
    {
        // The update has to come first: it takes over the orientation set last, which is then read
        // as angles.
        ht_update();
        float e[3] {};
        ht_get_euler(serialHeadTracker, e);
        return {e[0], e[1], e[2]};
    }
    bool connected = false;
};

// One report has to reach two places, the delegate's head angles and the head-tracking module,
// with opposite signs for the yaw. The module is declared before the panel, so it is closed after
// the panel is gone.
TEST_F(NoisePanelTest, OrientationReportsTurnTheHead)
{
    ExternalTracker module;
    ASSERT_TRUE(module.connected);
    auto panel = makePanel();
    tracker.plugIn(Midi::TrackerDriver::primaryPortName);
    ASSERT_TRUE(delegate.connectHeadTracker());

    // Radians exact in the report's 1/2048 steps.
    ASSERT_TRUE(tracker.sendReport(SimulatedMidiTracker::orientationReport(0.5f, -0.25f, 0.125f)));
    // 0.5 rad is 28.648 degrees and is stored negated as yaw; -0.25 rad gives -14.324 and 0.125
    // rad gives 7.162 with their signs kept. In 1/2048 steps the three are 1024, -512 and 256, so
    // the report adds no rounding error.
    EXPECT_NEAR(delegate.headYaw.load(), -28.648f, 0.01f);
    EXPECT_NEAR(delegate.headPitch.load(), -14.324f, 0.01f);
    EXPECT_NEAR(delegate.headRoll.load(), 7.162f, 0.01f);
    // The module got the same angles: it gives the yaw back mirrored.
    const auto e = module.euler();
    EXPECT_NEAR(e[0], 28.648f, 0.01f);
    EXPECT_NEAR(e[1], -14.324f, 0.01f);
    EXPECT_NEAR(e[2], 7.162f, 0.01f);

    // The refresh shows the stored, negated yaw on the slider.
    panel->refreshPresets();
    // The slider moves in whole degrees, so the stored -28.648 shows as -29.
    EXPECT_DOUBLE_EQ(child<juce::Slider>(*panel, "volume slider", 0).getValue(), -29.0);
    EXPECT_TRUE(listener.changes.empty());
}

// Counts its paints.
class CountingPanel : public NoiseComponent
{
public:
    using NoiseComponent::NoiseComponent;
    // Counts before drawing as usual, so the panel behaves like the real one.
    void paint(juce::Graphics& g) override
    {
        ++paints;
        NoiseComponent::paint(g);
    }
    std::atomic<int> paints { 0 };
};

// Reports arrive faster than the panel should be drawn, so the repaints they ask for have to be
// limited. At one per 20 ms, a second allows about 51 paints for 200 reports.
TEST_F(NoisePanelTest, ReportsRepaintAtMostOncePer20Ms)
{
    CountingPanel panel(&delegate, tracker);
    // A component is painted only when it is showing in a window, so this test needs a real one.
    juce::DocumentWindow window("panel", juce::Colours::black, 0, true);
    window.setContentNonOwned(&panel, true);
    window.setVisible(true);
    pagedriver::settle();
    // Lets the paints caused by opening the window, and below by connecting, pass before the
    // counter is set to zero.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    tracker.plugIn(Midi::TrackerDriver::primaryPortName);
    ASSERT_TRUE(delegate.connectHeadTracker());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    panel.paints = 0;
    const auto start = std::chrono::steady_clock::now();

    // Every 5 ms for a second, from a thread of their own.
    std::atomic<int> sent { 0 };
    // The reports come from another thread, while this one runs the message loop that does the
    // painting. The counters are atomic for that reason.
    std::thread reports([&] {
        for (int i = 0; i < 200; ++i)
        {
            if (tracker.sendReport(SimulatedMidiTracker::orientationReport(0.001f * (float)i, 0.0f, 0.0f)))
                ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Ends at 190 reports and not at 200; the join below waits for the rest, and the loop after it
    // handles the last repaints.
    while (sent.load() < 200 && reports.joinable())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        if (sent.load() >= 190)
            break;
    }
    // The thread uses sent and tracker by reference, so it has to end before they are read for the
    // result or go out of scope.
    reports.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    const int paints = panel.paints.load();
    const auto span_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(sent.load(), 200);
    // At least one paint is required, since a panel that never repaints would also meet the upper
    // bound.
    EXPECT_GE(paints, 1);
    // A busy machine stretches the reports; the bound is the time that passed.
    EXPECT_LE(paints, span_ms / 20 + 1) << "over " << span_ms << " ms";
    // The window doesn't own the panel, so it lets go of it before both are destroyed.
    window.clearContentComponent();
}

// The setting is stored and applied whether or not a device is there; the message needs an open
// port. Once the port is open, switching off and switching on both send the same message.
TEST_F(NoisePanelTest, HeadTrackingSendsTheTrackingMessageOnlyWhileThePortIsOpen)
{
    working().mode = 1;
    applyWorking();
    auto panel = makePanel();
    panel->refreshPresets();
    auto& toggle = child<juce::Button>(*panel, "tracking toggle button");
    const SimulatedMidiTracker::Bytes trackingMessage {0xF0, 0x00, 0x21, 0x42, 0x01, 0x00, 0x01, 0xF7};

    pagedriver::click(toggle);
    EXPECT_EQ(currentProject.noise.tracking, 1);
    EXPECT_TRUE(tracker.sent().empty());

    tracker.plugIn(Midi::TrackerDriver::primaryPortName);
    ASSERT_TRUE(delegate.connectHeadTracker());
    // Tracking is on from the first click, so the next two clicks give 0 and then 1.
    for (int state : {0, 1})
    {
        // Connecting has already sent messages, so the check is for exactly one more than before
        // the click.
        const size_t before = tracker.sent().size();
        pagedriver::click(toggle);
        EXPECT_EQ(currentProject.noise.tracking, state);
        const auto sent = tracker.sent();
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back(), trackingMessage);
    }
    // Tracking on: the rotation controls give way to it.
    EXPECT_FALSE(child<juce::Button>(*panel, "rotation toggle button").isEnabled());
}

// Switching rotation on must take over the sliders' present positions at once, for the delegate
// and the head-tracking module alike; after that each slider movement is passed on directly.
TEST_F(NoisePanelTest, RotationTurnsTheHeadFromTheSliders)
{
    ExternalTracker module;
    ASSERT_TRUE(module.connected);
    working().mode = 1;
    applyWorking();
    auto panel = makePanel();
    panel->refreshPresets();
    // Set without notification, so the angles can reach the delegate only through the click below.
    child<juce::Slider>(*panel, "volume slider", 0).setValue(30, juce::dontSendNotification);
    child<juce::Slider>(*panel, "volume slider", 1).setValue(-10, juce::dontSendNotification);
    child<juce::Slider>(*panel, "volume slider", 2).setValue(5, juce::dontSendNotification);

    pagedriver::click(child<juce::Button>(*panel, "rotation toggle button"));
    EXPECT_EQ(currentProject.noise.rotation, 1);
    EXPECT_EQ(std::vector<float>({delegate.headYaw, delegate.headPitch, delegate.headRoll}),
              std::vector<float>({30, -10, 5}));
    auto e = module.euler();
    // The module gives the yaw mirrored: 30 on the slider comes back as -30, while pitch and roll
    // keep their signs.
    EXPECT_NEAR(e[0], -30.0f, 1e-3f);
    EXPECT_NEAR(e[1], -10.0f, 1e-3f);
    EXPECT_NEAR(e[2], 5.0f, 1e-3f);
    // Rotation on: head tracking gives way to it.
    EXPECT_FALSE(child<juce::Button>(*panel, "tracking toggle button").isEnabled());

    // A slider turns the head and applies nothing.
    const NoiseSettings applied = currentProject.noise;
    // Moving the roll must leave the yaw at 30. The angles are not part of the noise settings, so
    // the applied record has to stay the same byte for byte.
    child<juce::Slider>(*panel, "volume slider", 2).setValue(-45, juce::sendNotificationSync);
    EXPECT_EQ(delegate.headRoll.load(), -45.0f);
    EXPECT_EQ(delegate.headYaw.load(), 30.0f);
    EXPECT_NEAR(module.euler()[2], -45.0f, 1e-3f);
    EXPECT_EQ(std::memcmp(&applied, &currentProject.noise, sizeof applied), 0);
    EXPECT_TRUE(listener.changes.empty());
}

// ---- Readout and meters ----

TEST_F(NoisePanelTest, ReadoutWithoutASerialTrackerShowsZeros)
{
    auto panel = makePanel();
    // Filled with "7" first, because "0" is also the text the labels start with and would prove
    // nothing.
    for (const char* name : {"text Tracker 1", "text Tracker 2", "text Tracker 3", "text Tracker 4"})
        child<juce::Label>(*panel, name).setText("7", juce::dontSendNotification);
    // The callback is called directly with the timer's id, so the test needs neither a running
    // timer nor a wait.
    panel->timerCallback(NoiseComponent::readoutTimer);
    for (const char* name : {"text Tracker 1", "text Tracker 2", "text Tracker 3", "text Tracker 4"})
        EXPECT_EQ(child<juce::Label>(*panel, name).getText(), "0") << name;
    // Not playing: the meters keep their texts.
    EXPECT_EQ(child<juce::Label>(*panel, "sub peak meter").getText(), "Peak: 0 dB");
}

// Feeds one known turn through the serial path and reads it on the panel. The angle is chosen so
// that cutting off the decimals and rounding give different texts.
TEST_F(NoisePanelTest, ReadoutShowsTheSerialTrackerTruncated)
{
    constexpr int kPort = 23;
    SimulatedImu imu;
    imu.attach(kPort);
    // The simulated device streams during the connect and stops right after it, before the result
    // is checked, so that the packet sent below is the only motion.
    imu.startStreaming(0, 0, 0);
    ImuConnectParams params;
    ImuTrackerSettings settings;
    ht_default_settings(&params, &settings);
    params.port = kPort;
    settings.max_rate = 2000.0f; // the turn below counts as read
    const int connected = ht_connect(&params, &settings);
    imu.stopStreaming();
    ASSERT_EQ(connected, 0);
    uint8_t drain[2048];
    // Bytes left over from the stream would turn the head further. They are read away here, and
    // the parser is cleared next, in case it holds part of a packet.
    while (ReadCOMDevice(kPort, drain, sizeof drain) > 0)
    {
    }
    ht_parse_packets_clear();
    // The identity quaternion, so the turn starts from zero on all three axes. The reset and the
    // update then take this over as the starting position.
    serialHeadTracker.load()->orientation = {1.0f, 0.0f, 0.0f, 0.0f};
    ht_reset(serialHeadTracker);
    ht_update();

    // One block of 10 ms turning at -1290 deg/s: a yaw of -12.9 degrees.
    const auto packet = SimulatedImu::gyroPacket(0, 0, SimulatedImu::countsForDegPerSec(-1290.0));
    imu.send(packet);
    // Waits up to about 2 seconds until the whole packet can be read at the port; an update made
    // too early would find part of it or nothing.
    size_t unread = 0;
    for (int i = 0; i < 2000 && unread < packet.size(); ++i)
    {
        comport_stats(kPort, &unread, nullptr);
        if (unread < packet.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ht_update();

    auto panel = makePanel();
    panel->timerCallback(NoiseComponent::readoutTimer);
    // -1290 deg/s for 0.01 s is -12.9 degrees. The label shows -12, cut towards zero, where
    // rounding would give -13.
    EXPECT_EQ(child<juce::Label>(*panel, "text Tracker 1").getText(), "-12");
    EXPECT_EQ(child<juce::Label>(*panel, "text Tracker 2").getText(), "0");
    EXPECT_EQ(child<juce::Label>(*panel, "text Tracker 3").getText(), "0");
    ht_close();
    serialHeadTracker = nullptr;
}

// ---- Screenshot ----

TEST_F(NoisePanelTest, ScreenshotInHeadphoneModeWithHeadTracking)
{
    // Mode 1 with tracking on: the range and tuning controls are enabled, and the rotation
    // controls are disabled.
    working().mode = 1;
    working().tracking = 1;
    applyWorking();
    auto panel = makePanel();
    panel->refreshPresets();
    const auto image = showAndSave(*panel, "auralization_panel");
    ASSERT_TRUE(image.isValid());
    // Two points near the lower corners, clear of the visible controls, have to show the plain
    // opaque background.
    EXPECT_EQ(image.getPixelAt(5, 490).getARGB(), 0xff333333u);
    EXPECT_EQ(image.getPixelAt(1100, 450).getARGB(), 0xff333333u);
    // White text on the labels ("Preset" at the top left).
    EXPECT_GT(countPixels(image, {25, 21, 50, 24}, isWhiteText), 0);
}
} // namespace
