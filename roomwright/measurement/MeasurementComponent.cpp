/*
 * Runs the page on which a measurement is set up, from microphone positions and sound-card devices
 * to sweep, gains and room, with a guidance in four steps. The shared state is
 * delegate.project.measurement: refreshPage() copies it into the controls, and the edit callbacks
 * write single fields back and pass them on through applySettings(). A change of position preset,
 * counts or measurement sliders first goes through confirmDiscard(), and a refusal restores the
 * controls from the project. Measuring and the test sweep are started by application commands tied
 * to the buttons, and levels are shown through showPeakLevel().
 */
#include "roomwright/measurement/MeasurementComponent.h"

#include "roomwright/controller/CommandIDs.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/controller/RoomwrightApplication.h"
#include "roomwright/measurement/MeasurementNames.h"
#include "roomwright/measurement/PositionPresetPicture.h"
#include "ui/Dialogs.h"
#include "ui/ExternalText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// ---- Layout: x, y, width, height; right-hand column as offsets from the page's width W ----
constexpr int kWidth = 600, kHeight = 750;
// Fills the page and also the box behind the help text, so that the box does not stand out.
const juce::Colour kBackground(0xff222222);
constexpr float kCaptionFont = 15.0f;
constexpr float kHeadingFont = 20.0f;
constexpr float kHelpFont = 20.0f;
constexpr int kSliderBoxWidth = 55, kSliderBoxHeight = 20;

// Left column, fixed.
const juce::Rectangle<int> kHelpButton {16, 20, 212, 24};
const juce::Rectangle<int> kCancelButton {16, 52, 100, 24};
const juce::Rectangle<int> kNextButton {128, 52, 100, 24};
// Right of the "Measurement Positions" heading, which its fourth line would
// cover, and down to the picture, so that the six lines of step 3 fit.
const juce::Rectangle<int> kHelpText {256, 20, 620, 140};
const juce::Rectangle<int> kPositionsHeading {12, 96, 240, 24};
const juce::Rectangle<int> kPositionsCombo {16, 128, 200, 24};
const juce::Rectangle<int> kMicrophoneEditor {16, 160, 392, 24};
const juce::Rectangle<int> kMicrophoneCount {416, 160, 50, 24};
// Shares its area with the microphone names editor and count, which start at y 160. refreshPage()
// shows either the picture or those two, never both.
const juce::Rectangle<int> kPositionsPicture {12, 164, 860, 450};
// Whole in the smallest window: the page is 651 high there.
const juce::Rectangle<int> kLoadMicCal {28, 620, 160, 24};
const juce::Rectangle<int> kUseMicCal {196, 620, 160, 24};
// Built hidden, never shown.
const juce::Rectangle<int> kLoudspeakerEditor {16, 288, 392, 24};
const juce::Rectangle<int> kLoudspeakerCount {416, 288, 50, 24};
const juce::Rectangle<int> kMicrophonesCombo {172, 160, 236, 24};
const juce::Rectangle<int> kLoudspeakerModeCombo {172, 316, 236, 24};
const juce::Rectangle<int> kLoudspeakerPositions {12, 256, 216, 24};

// Right column: x is W minus the first number.
struct RightBounds
{
    // The distance from the page's right edge to the control's left edge, not to its right edge.
    // On a page 600 wide the input combo, 223 from the right and 200 wide, starts at x 377 and
    // ends at 577, which leaves a margin of 23.
    int fromRight, y, width, height;
    juce::Rectangle<int> at(int w) const { return {w - fromRight, y, width, height}; }
};
constexpr RightBounds kAudioDevicesHeading {362, 16, 136, 24};
constexpr RightBounds kInputCaption {347, 45, 120, 23};
constexpr RightBounds kInputCombo {223, 45, 200, 23};
constexpr RightBounds kOffsetCaption {219, 73, 140, 20};
constexpr RightBounds kOffsetValue {75, 73, 50, 20};
constexpr RightBounds kOutputCaption {347, 97, 120, 23};
constexpr RightBounds kOutputCombo {223, 97, 200, 23};
constexpr RightBounds kHeadphonesCaption {347, 124, 120, 23};
constexpr RightBounds kHeadphoneCombo {223, 125, 200, 23};
constexpr RightBounds kSettingsHeading {355, 164, 100, 24};
constexpr RightBounds kOutGainCaption {329, 192, 100, 24};
constexpr RightBounds kOutGainSlider {223, 192, 204, 24};
constexpr RightBounds kSweepGainCaption {329, 216, 100, 24};
constexpr RightBounds kSweepGainSlider {223, 216, 204, 24};
constexpr RightBounds kSweepLengthCaption {347, 240, 120, 24};
constexpr RightBounds kSweepLengthSlider {223, 240, 204, 24};
constexpr RightBounds kSweepPadCaption {347, 264, 120, 24};
constexpr RightBounds kSweepPadSlider {223, 264, 204, 24};
constexpr RightBounds kWaitTestSweepCaption {311, 284, 84, 32};
constexpr RightBounds kWaitTestSweepSlider {223, 288, 204, 24};
constexpr RightBounds kSubOverheadCaption {347, 313, 120, 24};
constexpr RightBounds kSubOverheadSlider {223, 313, 204, 24};
constexpr RightBounds kLoudspeakerCaption {319, 341, 92, 24};
constexpr RightBounds kLoudspeakerCombo {223, 341, 204, 24};
constexpr RightBounds kLowCutCaption {233, 369, 62, 24};
constexpr RightBounds kLowCutSlider {167, 369, 146, 24};
constexpr RightBounds kGainCaption {233, 397, 62, 24};
constexpr RightBounds kGainSlider {167, 397, 146, 24};
constexpr RightBounds kTestSweepCaption {217, 429, 84, 24};
constexpr RightBounds kStartButton {125, 429, 104, 24};
constexpr RightBounds kPeakLabel {235, 457, 212, 24};
constexpr RightBounds kMeasureHeading {355, 468, 170, 24};
constexpr RightBounds kRoomCaption {311, 504, 84, 24};
constexpr RightBounds kRoomCombo {223, 504, 204, 24};
constexpr RightBounds kWaitCaption {311, 536, 84, 32};
constexpr RightBounds kWaitSlider {223, 540, 204, 24};
constexpr RightBounds kMeasureButton {223, 576, 204, 24};
constexpr RightBounds kMeasurePeakLabel {235, 604, 212, 24};

// ---- Texts ----
const char* const kHelpOff =
    "Help gives you step-by-step guide through the process of making a \nmulti-point measurement.";
// The text at helpStep - 1 is shown while the control group of bit helpStep - 1 is enabled, so the
// order of the texts must match the order of the group bits. A further step also needs the limit
// of 4 in buttonClicked() raised.
const char* const kHelpSteps[] = {
    "Step 1:\nChoose the measurement microphone positions. \nYou can either select one of the presets or set up "
    "custom positions.",
    "Step 2:\nChoose the soundcard input with the microphone connected \nand the soundcard output connecting to ZEQ "
    "analog input.",
    "Step 3:\nUse test sweep to determine ZEQ volume setting and soundcard gains.\nLow cut is only used in the special "
    "case when a loudspeaker driver\ncan not handle low frequencies.",
    "Step 4:\nMake sure your measurement microphone is set up vertically (pointing \ntowards the ceiling). Place it at "
    "the first measurement position and \nstart measuring by clicking the Measure button.",
};
// Said instead of offering the guidance while a measurement exists.
const char* const kHelpAfterMeasurement =
    "Help is for a new measurement. It is offered again once a \nchange of the measurement settings discards this "
    "one.";
// Appended to the four lines of step 3 when there are subwoofers, hence the line break at the
// start. Together they make the six lines the help box has to hold.
const char* const kHelpSubOverhead =
    "\nIf the subwoofer is clearly too loud\nrelative to the other loudspeakers, increase sub overhead.";
const char* const kNoPeak = "Peak: --- dBfs";
// The Measure label keeps this text until the first level of a recording arrives. On the test
// sweep label the refresh at the end of the constructor already replaces it with kNoPeak.
const char* const kInitialPeak = "Peak: - dBfs";

// Means "no level" when passed to setPeakTexts(). It must stay above 96, where the text without a
// number begins, and not exceed 110, where the sound-card message begins.
constexpr float kNoPeak_dB = 100.0f;
// A stored overhead above this marks it as not in use. The slider ends at 20 dB, so an edit cannot
// produce such a value.
constexpr float kSubOverheadUnused_dB = 96.0f; // above: not used
// Gains are floats, so "no individual gain" is tested with a small tolerance instead of a
// comparison with exactly 0.
constexpr float kUnityGainTolerance_dB = 0.01f;

// Positions combo: item id = preset + 1, Custom last.
const char* const kPresetNames[] = {"Standard",
                                    "Sweet Spot at Wall",
                                    "Standard (left open)",
                                    "Standard (right open)",
                                    "Sweet Spot at Wall (left open)",
                                    "Sweet Spot at Wall (right open)"};

// Halves go away from zero in both directions: 0.5 gives 1 and -0.5 gives -1.
int roundHalfAway(float v)
{
    return static_cast<int>(std::lround(v));
}

// Makes an index from the project usable for an array of count entries: -1, as after an empty
// selection, becomes 0, and count becomes count - 1. The count must be at least 1.
int clampIndex(int32_t index, int count)
{
    return juce::jlimit(0, count - 1, static_cast<int>(index));
}

// The loudspeaker combo's text of a loudspeaker: its name and, where set,
// its low cut and gain (whole units, as the user reads them).
juce::String loudspeakerItem(const juce::String& name, float lowCut_Hz, float gain_dB)
{
    // The rounded values decide which parts appear, so a gain of 0.3 dB counts as 0 and is not
    // mentioned. With 80 Hz alone the item ends in "low cut 80 Hz"; with -3 dB as well, the short
    // form "lc 80 Hz, g -3 dB" is used.
    const int l = roundHalfAway(lowCut_Hz);
    const int g = roundHalfAway(gain_dB);
    const juce::String lowCut(static_cast<int>(lowCut_Hz));
    const juce::String gain(static_cast<int>(gain_dB));
    if (l == 0 && g == 0)
        return name;
    if (l >= 1 && g == 0)
        return name + "   low cut " + lowCut + " Hz";
    if (g != 0 && l == 0)
        return name + "   gain " + gain + " dB";
    return name + "   lc " + lowCut + " Hz, g " + gain + " dB";
}

// A question answered by 1 for Continue and 0 for Cancel. Callers compare with 1, so an answer
// other than Continue counts as a refusal.
AlertRequest okCancel(const juce::String& title, const juce::String& message)
{
    AlertRequest r;
    r.icon = juce::MessageBoxIconType::InfoIcon;
    r.title = title;
    r.message = message;
    r.buttons = {{"Continue", 1, juce::KeyPress(juce::KeyPress::returnKey)},
                 {"Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey)}};
    return r;
}

// Nothing is displayed when no item is selected. A stored index without a matching item therefore
// shows as an empty box and not as some other choice.
void setUpCombo(juce::ComboBox& box, const juce::String& name, const juce::String& tooltip = {})
{
    box.setName(name);
    box.setEditableText(false);
    box.setJustificationType(juce::Justification::centredLeft);
    box.setTextWhenNothingSelected({});
    box.setTextWhenNoChoicesAvailable("(no choices)");
    box.setTooltip(tooltip);
}

void setUpEditor(juce::TextEditor& editor, const juce::String& name, const juce::String& tooltip = {})
{
    editor.setName(name);
    editor.setMultiLine(false);
    editor.setScrollbarsShown(false);
    editor.setCaretVisible(true);
    editor.setPopupMenuEnabled(true);
    editor.setTooltip(tooltip);
}

void setUpNumber(LabelValue& value, double minimum, double maximum)
{
    value.setRange(minimum, maximum, 1.0, 1.0);
    value.setFont(juce::Font(kCaptionFont, juce::Font::plain));
    value.setJustificationType(juce::Justification::centred);
    // A single or a double click starts the editing. The last argument keeps typed text when the
    // focus is lost, instead of discarding it.
    value.setEditable(true, true, false);
}
} // namespace

// The delegate must outlive the page, as the destructor still calls it. Children are created
// first, then listeners, fixed bounds and combo items, and only then are the project's values
// filled in.
MeasurementComponent::MeasurementComponent(MEZDelegate& d)
    : delegate(d),
      positionsPicture("positions picture"),
      microphoneCount("microphone count", "1", {}),
      loudspeakerCount("loudspeaker count", "1", {}),
      inputOffset("input offset", "0", {})
{
    setName("measurement page");

    // Children in stacking order: the picture lies behind every other control.
    helpText.setName("help text");
    helpText.setFont(juce::Font(kHelpFont, juce::Font::plain));
    helpText.setJustificationType(juce::Justification::topLeft);
    helpText.setColour(juce::Label::backgroundColourId, kBackground);
    addAndMakeVisible(helpText);
    addAndMakeVisible(positionsPicture);
    addAndMakeVisible(caption(audioDevicesHeading, "Audio Devices", true, kHeadingFont));
    // caption() justifies to the right, so another justification has to be set after it. Headings
    // further down follow the same order.
    audioDevicesHeading.setJustificationType(juce::Justification::centredRight);
    addAndMakeVisible(caption(measureHeading, "Measure", true, kHeadingFont));
    measureHeading.setJustificationType(juce::Justification::centredLeft);
    addAndMakeVisible(caption(inputCaption, "Input"));
    addAndMakeVisible(caption(outputCaption, "Output"));
    setUpCombo(inputCombo, "input combo", "Input device (from microphone)");
    addAndMakeVisible(inputCombo);
    setUpCombo(outputCombo, "output combo");
    addAndMakeVisible(outputCombo);
    measureButton.setName("measure button");
    measureButton.setButtonText("Measure");
    // A button tied to a command gets its enabled state from the command manager.
    // setControlsEnabled() therefore switches the holder, whose disabled state also counts for its
    // child, and the two do not overwrite each other. The start button has a holder for the same
    // reason.
    addAndMakeVisible(measureHolder);
    measureHolder.addAndMakeVisible(measureButton);
    addAndMakeVisible(caption(sweepLengthCaption, "Sweep Length"));
    setUpSlider(sweepLengthSlider, 1.0, 6.0, 0.5, " s");
    sweepLengthSlider.setName("sweep length slider");
    addAndMakeVisible(sweepLengthSlider);
    setUpEditor(loudspeakerNamesEditor, "loudspeaker names editor");
    addAndMakeVisible(loudspeakerNamesEditor);
    setUpEditor(microphoneNamesEditor, "microphone positions editor",
                "Microphone Positions to measure, separated by commas");
    addAndMakeVisible(microphoneNamesEditor);
    startButton.setName("start button");
    startButton.setButtonText("Start");
    addAndMakeVisible(startHolder);
    startHolder.addAndMakeVisible(startButton);
    addAndMakeVisible(caption(testSweepCaption, "Test Sweep", true));
    testSweepCaption.setJustificationType(juce::Justification::centredLeft);
    setUpCombo(loudspeakerCombo, "loudspeaker combo");
    addAndMakeVisible(loudspeakerCombo);
    // Named before caption() is called, which would otherwise make a name out of the peak text.
    peakLabel.setName("peak label");
    addAndMakeVisible(caption(peakLabel, kInitialPeak));
    addAndMakeVisible(caption(settingsHeading, "Settings", true, kHeadingFont));
    settingsHeading.setJustificationType(juce::Justification::centredLeft);
    setUpCombo(microphonesCombo, "microphones combo");
    addAndMakeVisible(microphonesCombo);
    setUpCombo(loudspeakerModeCombo, "loudspeaker mode combo");
    addAndMakeVisible(loudspeakerModeCombo);
    addAndMakeVisible(caption(subOverheadCaption, "Sub Overhead"));
    setUpSlider(subOverheadSlider, -20.0, 20.0, 0.5, " dB");
    subOverheadSlider.setName("sub overhead slider");
    addAndMakeVisible(subOverheadSlider);
    setUpSlider(lowCutSlider, 0.0, 4000.0, 10.0, " Hz");
    lowCutSlider.setName("low cut slider");
    addAndMakeVisible(lowCutSlider);
    addAndMakeVisible(caption(lowCutCaption, "Low Cut"));
    addAndMakeVisible(caption(gainCaption, "Gain"));
    setUpSlider(gainSlider, -30.0, 10.0, 1.0, " dB");
    gainSlider.setName("gain slider");
    addAndMakeVisible(gainSlider);
    addAndMakeVisible(caption(waitCaption, "Wait before\nmeasuring"));
    setUpSlider(waitSlider, 0.0, 10.0, 1.0, " s");
    waitSlider.setName("wait slider");
    addAndMakeVisible(waitSlider);
    addAndMakeVisible(caption(positionsHeading, "Measurement Positions", true, kHeadingFont));
    positionsHeading.setJustificationType(juce::Justification::centredLeft);
    setUpCombo(positionsCombo, "positions combo", "choose measurement positions");
    addAndMakeVisible(positionsCombo);
    addAndMakeVisible(caption(loudspeakerPositionsHeading, "Loudspeaker Positions", true, kHeadingFont));
    loudspeakerPositionsHeading.setJustificationType(juce::Justification::centredLeft);
    // The line break at the end makes caption() use its narrow border. trim() keeps it out of the
    // component's name, which becomes "Loudspeaker label".
    addAndMakeVisible(caption(loudspeakerCaption, "Loudspeaker\n"));
    for (auto* b : {&helpButton, &nextButton, &cancelButton})
        addAndMakeVisible(b);
    helpButton.setName("help button");
    helpButton.setButtonText("Help");
    nextButton.setName("next button");
    nextButton.setButtonText("Next");
    cancelButton.setName("cancel button");
    cancelButton.setButtonText("Cancel");
    addAndMakeVisible(caption(sweepGainCaption, "Sweep Gain"));
    setUpSlider(sweepGainSlider, -40.0, 6.0, 1.0, " dB");
    sweepGainSlider.setName("sweep gain slider");
    addAndMakeVisible(sweepGainSlider);
    setUpCombo(roomCombo, "room combo");
    addAndMakeVisible(roomCombo);
    addAndMakeVisible(caption(roomCaption, "Select room"));
    measurePeakLabel.setName("measure peak label");
    addAndMakeVisible(caption(measurePeakLabel, kInitialPeak));
    addAndMakeVisible(microphoneCount);
    addAndMakeVisible(loudspeakerCount);
    addAndMakeVisible(caption(sweepPadCaption, "Sweep Pad"));
    setUpSlider(sweepPadSlider, 1.0, 4.0, 0.5, " s");
    sweepPadSlider.setName("sweep pad slider");
    addAndMakeVisible(sweepPadSlider);
    addAndMakeVisible(caption(waitTestSweepCaption, "Wait before\ntest sweep"));
    setUpSlider(waitTestSweepSlider, 0.0, 10.0, 1.0, " s");
    waitTestSweepSlider.setName("wait test sweep slider");
    addAndMakeVisible(waitTestSweepSlider);
    addAndMakeVisible(caption(outGainCaption, "Out Gain"));
    setUpSlider(outGainSlider, -60.0, 0.0, 1.0, " dB");
    outGainSlider.setName("out gain slider");
    addAndMakeVisible(outGainSlider);
    addAndMakeVisible(inputOffset);
    addAndMakeVisible(caption(inputOffsetCaption, "Input Channel Offset"));
    addAndMakeVisible(caption(headphonesCaption, "Headphones"));
    setUpCombo(headphoneCombo, "headphone combo", "Output device (to headphones)");
    addAndMakeVisible(headphoneCombo);
    loadMicCalButton.setName("load mic cal button");
    loadMicCalButton.setButtonText("Load mic cal data");
    addAndMakeVisible(loadMicCalButton);
    useMicCalToggle.setName("use mic cal toggle");
    useMicCalToggle.setButtonText("Use mic cal data");
    addAndMakeVisible(useMicCalToggle);

    for (auto* box : {&inputCombo, &outputCombo, &loudspeakerCombo, &microphonesCombo, &loudspeakerModeCombo,
                      &positionsCombo, &roomCombo, &headphoneCombo})
        box->addListener(this);
    for (auto* slider : {&sweepLengthSlider, &subOverheadSlider, &lowCutSlider, &gainSlider, &waitSlider,
                         &sweepGainSlider, &sweepPadSlider, &waitTestSweepSlider, &outGainSlider})
        slider->addListener(this);
    for (juce::Button* button : std::initializer_list<juce::Button*> {
             &measureButton, &startButton, &helpButton, &nextButton, &cancelButton, &loadMicCalButton,
             &useMicCalToggle})
        button->addListener(this);
    for (LabelValue* value : {&microphoneCount, &loudspeakerCount, &inputOffset})
        value->addListener(this);

    // These bounds do not depend on the page's width, so they are set once here. resized() only
    // has to place the right-hand column.
    helpButton.setBounds(kHelpButton);
    cancelButton.setBounds(kCancelButton);
    nextButton.setBounds(kNextButton);
    helpText.setBounds(kHelpText);
    positionsHeading.setBounds(kPositionsHeading);
    positionsCombo.setBounds(kPositionsCombo);
    microphoneNamesEditor.setBounds(kMicrophoneEditor);
    microphoneCount.setBounds(kMicrophoneCount);
    positionsPicture.setBounds(kPositionsPicture);
    loadMicCalButton.setBounds(kLoadMicCal);
    useMicCalToggle.setBounds(kUseMicCal);
    loudspeakerNamesEditor.setBounds(kLoudspeakerEditor);
    loudspeakerCount.setBounds(kLoudspeakerCount);
    microphonesCombo.setBounds(kMicrophonesCombo);
    loudspeakerModeCombo.setBounds(kLoudspeakerModeCombo);
    loudspeakerPositionsHeading.setBounds(kLoudspeakerPositions);

    // The ids are mic_each_position + 1. Stored values are 0 for a single microphone, 1 for one at
    // each position, and from 2 on the number of microphones, so four microphones are stored as 4
    // and have id 5. That is why the ids have gaps.
    microphonesCombo.addItem("1 Measurement Microphone", 1);
    microphonesCombo.addItem("Microphone at each position", 2);
    microphonesCombo.addItem("2 Measurement Microphones", 3);
    microphonesCombo.addItem("4 Measurement Microphones", 5);
    microphonesCombo.addItem("6 Measurement Microphones", 7);
    microphonesCombo.addItem("8 Measurement Microphones", 9);
    // The ids are spk_each_position + 1, so the three modes are stored as 0, 1 and 2.
    loudspeakerModeCombo.addItem("1 Reference Spk", 1);
    loudspeakerModeCombo.addItem("Spk at each position", 2);
    loudspeakerModeCombo.addItem("Spk at each position, measure separately", 3);
    // Presets count from 1 and the names from 0: "Standard" is element 0, preset 1 and id 2.
    // Custom is preset 0 and thus id 1, although it stands last. The limit of 6 recurs in
    // refreshPage() and showPositionsPicture(), and an added preset has to be allowed there too.
    for (int preset = 1; preset <= 6; ++preset)
        positionsCombo.addItem(kPresetNames[preset - 1], preset + 1);
    positionsCombo.addSeparator();
    positionsCombo.addItem("Custom", 1);
    // The device lists are read again when the user releases the mouse on a device combo.
    for (auto* box : {&inputCombo, &outputCombo, &headphoneCombo})
        box->addMouseListener(this, true);
    // The limits are the sizes of the name arrays, so that a typed count does not lead past their
    // end.
    setUpNumber(microphoneCount, 1.0, kMaxMicPositions);
    setUpNumber(loudspeakerCount, 1.0, kMaxSpeakers);
    setUpNumber(inputOffset, 0.0, 128.0);

    // Hidden controls are still filled and read. countsEdited() takes the loudspeaker count from
    // its hidden label, and splitLoudspeakerNames() reads the hidden editor, so they must keep
    // showing the project's values.
    for (juce::Component* hidden :
         std::initializer_list<juce::Component*> {&loudspeakerNamesEditor, &loudspeakerCount, &microphonesCombo,
                                                  &loudspeakerModeCombo, &loudspeakerPositionsHeading,
                                                  &outGainCaption, &outGainSlider, &sweepGainCaption,
                                                  &sweepGainSlider})
        hidden->setVisible(false);
    // The two-output model measures one room; decided once, here.
    if (delegate.project.software_type == 2000) {
        roomCaption.setVisible(false);
        roomCombo.setVisible(false);
    }
    outputCombo.setTooltip("Output device (to ZEQ left input)");

    loudspeakerNamesEditor.addListener(this);
    microphoneNamesEditor.addListener(this);
    auto& commands = RoomwrightApplication::getCommandManager();
    // The click itself runs the command; buttonClicked() has no branch for this button. The last
    // argument lets the command manager provide the tooltip.
    startButton.setCommandToTrigger(&commands, CommandIDs::testSweep, true);
    measureButton.setCommandToTrigger(&commands, CommandIDs::measure, true);
    // refreshPage() picks text and enabled groups by this step, so it has to be set before the
    // first refill.
    helpStep = 0;
    refreshPage();
    setSize(kWidth, kHeight);
    // Registered last, when the controls are filled and placed, so that a call from the delegate
    // does not meet a half-built page.
    delegate.registerComponent(this);
}

// Leaves the delegate first, so that it does not call a page that is being taken apart. The mouse
// listeners added to the device combos are removed while page and combos still exist.
MeasurementComponent::~MeasurementComponent()
{
    delegate.unregisterComponent(this);
    for (auto* box : {&inputCombo, &outputCombo, &headphoneCombo})
        box->removeMouseListener(this);
}

// Gives a label its text and look and returns it, so that it can be added in the same statement. A
// name is only set when there is none: "Input" becomes "Input label", while a label named
// beforehand keeps its name.
juce::Label& MeasurementComponent::caption(juce::Label& label, const juce::String& text, bool bold, float height)
{
    if (label.getName().isEmpty())
        label.setName(text.trim() + " label");
    label.setText(text, juce::dontSendNotification);
    label.setFont(juce::Font(height, bold ? juce::Font::bold : juce::Font::plain));
    label.setJustificationType(juce::Justification::centredRight);
    // Two-line captions need the whole of their narrow box.
    if (text.containsChar('\n'))
        label.setBorderSize(juce::BorderSize<int>(1));
    return label;
}

void MeasurementComponent::setUpSlider(juce::Slider& slider, double minimum, double maximum, double step,
                                       const juce::String& suffix)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, kSliderBoxWidth, kSliderBoxHeight);
    // The slider moves a value it is given to the nearest step and into the range, so it can show
    // something other than the project holds. This is why an edit stores only the slider that was
    // released.
    slider.setRange(minimum, maximum, step);
    slider.setTextValueSuffix(suffix);
}

// ---- Refill ----

void MeasurementComponent::refresh()
{
    refreshPage();
}

// Copies the project into the controls and writes nothing back, so it can be repeated after an
// edit. It also rewrites both name editors, which loses text typed there and not yet taken over,
// and resets the test sweep's peak label.
void MeasurementComponent::refreshPage()
{
    const MeasurementSettings& m = delegate.project.measurement;
    constexpr auto quiet = juce::dontSendNotification;

    // Guidance.
    if (helpStep == 0) {
        helpButton.setEnabled(true);
        nextButton.setVisible(false);
        cancelButton.setVisible(false);
        setControlsEnabled(GroupAll);
        helpText.setText(kHelpOff, quiet);
    } else {
        helpButton.setEnabled(false);
        nextButton.setVisible(true);
        cancelButton.setVisible(true);
        // Step 3 gives 1 << 2 = 4 and leaves only the third group enabled. Shift and text index
        // both need a step from 1 to 4 here; step 0 was handled above.
        setControlsEnabled(1u << (helpStep - 1));
        juce::String text = kHelpSteps[helpStep - 1];
        if (helpStep == 3 && m.subs != 0)
            text += kHelpSubOverhead;
        helpText.setText(text, quiet);
    }
    // The guidance is for a new measurement: while one exists it cannot be
    // started, and the text says so rather than offer it. A guidance under
    // way keeps its step's text, readable.
    if (measurementLoaded != 0) {
        // Must come after the branch above, which enables the Help button at step 0.
        helpButton.setEnabled(false);
        if (helpStep == 0)
            helpText.setText(kHelpAfterMeasurement, quiet);
    }

    // Positions.
    positionsCombo.setSelectedId(m.mic_pos_preset + 1, quiet);
    const bool custom = m.mic_pos_preset == 0;
    // Rendered before it is made visible, so that an older preset's picture does not appear. For
    // Custom the call changes nothing.
    showPositionsPicture(m.mic_pos_preset);
    // A stored preset outside 0 to 6 shows neither the picture nor the names editor.
    positionsPicture.setVisible(!custom && m.mic_pos_preset >= 1 && m.mic_pos_preset <= 6);
    microphoneNamesEditor.setVisible(custom);
    microphoneCount.setVisible(custom);

    // Numbers and sliders.
    inputOffset.setRange(0.0, 128.0, 1.0, 1.0);
    loudspeakerCount.setRange(1.0, kMaxSpeakers, 1.0, 1.0);
    microphoneCount.setRange(1.0, kMaxMicPositions, 1.0, 1.0);
    inputOffset.setValue(m.input_offset);
    loudspeakerCount.setValue(m.nchan_spk);
    microphoneCount.setValue(m.nchan_mic);
    // Low cut and gain have a value for each loudspeaker, and the two sliders stand for the one
    // chosen for the test sweep. measurementSliderReleased() clamps the index in the same way, so
    // the value shown and the value edited belong to the same loudspeaker.
    const int spk = clampIndex(m.spk_test_sweep, kMaxSpeakers);
    sweepLengthSlider.setValue(m.sweep_len_s, quiet);
    sweepPadSlider.setValue(m.sweep_pad_s, quiet);
    waitSlider.setValue(m.wait, quiet);
    waitTestSweepSlider.setValue(m.wait_test_sweep, quiet);
    lowCutSlider.setValue(m.low_cut_spk_Hz[spk], quiet);
    gainSlider.setValue(m.gain_spk_dB[spk], quiet);
    outGainSlider.setValue(m.gain_out_dB, quiet);
    sweepGainSlider.setValue(m.gain_sweep_dB, quiet);

    showLoudspeakerNames();
    showMicrophoneNames();

    // Sound-card devices.
    const DeviceNameLists& names = delegate.project.device_names;
    // Fills a device combo from a fixed array of names. The count is limited to the array's size,
    // and the item id is the device index + 1, so an index of -1 becomes id 0 and selects nothing.
    // Outputs and headphones use the same list with an index of their own.
    auto fill = [](juce::ComboBox& box, const char (*list)[kDeviceNameSize], int32_t count, int32_t index) {
        box.clear(juce::dontSendNotification);
        for (int i = 0; i < juce::jlimit(0, kDeviceNameCount, static_cast<int>(count)); ++i)
            box.addItem(externalText(list[i], kDeviceNameSize), i + 1);
        box.setSelectedId(index + 1, juce::dontSendNotification);
    };
    fill(inputCombo, names.input_names, names.input_count, m.input_device_index);
    fill(outputCombo, names.output_names, names.output_count, m.output_device_index);
    fill(headphoneCombo, names.output_names, names.output_count, m.hp_output_device_index);

    // Loudspeakers of the test sweep.
    loudspeakerCombo.clear(quiet);
    // Limited to the size of the name arrays; the room list below relies on the same number.
    const int speakers = juce::jlimit(0, kMaxSpeakers, static_cast<int>(m.nchan_spk));
    for (int i = 0; i < speakers; ++i) {
        juce::String name = MeasurementNames::nameOf(m.names_spk[i]);
        // JUCE does not accept a combo item with empty text, so the third loudspeaker without a
        // name is listed as "3".
        if (name.isEmpty()) // an unnamed loudspeaker stays selectable
            name = juce::String(i + 1);
        loudspeakerCombo.addItem(loudspeakerItem(name, m.low_cut_spk_Hz[i], m.gain_spk_dB[i]), i + 1);
    }
    loudspeakerCombo.setSelectedId(m.spk_test_sweep + 1, quiet);

    microphonesCombo.setSelectedId(m.mic_each_position + 1, quiet);
    loudspeakerModeCombo.setSelectedId(m.spk_each_position + 1, quiet);

    // Sub overhead, only with subwoofers and while it is in use.
    const bool overhead = m.subs != 0 && m.sub_overhead_dB <= kSubOverheadUnused_dB;
    subOverheadCaption.setVisible(overhead);
    subOverheadSlider.setVisible(overhead);
    // The 0 shown while the overhead is unused is for display only, and the stored marker stays as
    // it is. The asynchronous notification ends in the empty sliderValueChanged(), so nothing is
    // stored by it.
    subOverheadSlider.setValue(overhead ? m.sub_overhead_dB : 0.0, juce::sendNotificationAsync);

    resetPeakLabels();

    // Rooms.
    roomCombo.clear(quiet);
    if (m.nrooms > 1) {
        for (int j = 0; j < juce::jmin(static_cast<int>(m.nrooms), kRooms); ++j) {
            // Bit k of a room's mask stands for loudspeaker k. A mask of 5, binary 101, lists the
            // first and the third loudspeaker, joined by a comma.
            juce::StringArray members;
            for (int k = 0; k < speakers; ++k)
                if ((m.rooms[j] >> k) & 1)
                    members.add(MeasurementNames::nameOf(m.names_spk[k]));
            juce::String text = members.joinIntoString(", ");
            if (text.isEmpty()) // a room without loudspeakers stays selectable
                text = "Room " + juce::String(j + 1);
            roomCombo.addItem(text, j + 1);
        }
        roomCombo.setSelectedId(m.room + 1, quiet);
    } else {
        // With one room or none the box shows a single fixed item, whatever m.room holds.
        // setControlsEnabled() keeps it disabled in that case.
        roomCombo.addItem("Room 1", 1);
        roomCombo.setSelectedId(1, quiet);
    }

    useMicCalToggle.setToggleState(m.mic_cal_on != 0, quiet);
}

// Renders only when the preset differs from the one shown, because refreshPage() calls this after
// many edits that leave the preset alone. For Custom the old picture stays loaded, and going back
// to the same preset needs no new rendering.
void MeasurementComponent::showPositionsPicture(int preset)
{
    if (preset == shownPicture || preset < 1 || preset > 6)
        return;
    const juce::Image image = PositionPresetPicture::render(preset);
    // The same image serves the normal, hover and pressed states without any tint, so the button
    // looks like a plain picture. It is scaled to the button's bounds with its proportions kept,
    // and the button keeps its size.
    positionsPicture.setImages(false, true, true, image, 1.0f, juce::Colours::transparentBlack, image, 1.0f,
                               juce::Colours::transparentBlack, image, 1.0f, juce::Colours::transparentBlack);
    shownPicture = preset;
}

// Each group is enabled or disabled as a whole by its bit in the mask. The headphone and
// microphone calibration controls belong to no group and stay usable during the guidance.
// Visibility is decided separately in refreshPage().
void MeasurementComponent::setControlsEnabled(uint32_t mask)
{
    const bool positions = (mask & GroupPositions) != 0;
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &positionsHeading, &positionsCombo, &positionsPicture, &microphoneNamesEditor, &microphoneCount,
             &loudspeakerNamesEditor, &loudspeakerCount, &microphonesCombo, &loudspeakerModeCombo,
             &loudspeakerPositionsHeading})
        c->setEnabled(positions);
    const bool soundCard = (mask & GroupSoundCard) != 0;
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &audioDevicesHeading, &inputCaption, &inputCombo, &inputOffsetCaption, &inputOffset, &outputCaption,
             &outputCombo})
        c->setEnabled(soundCard);
    const bool testSweep = (mask & GroupTestSweep) != 0;
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &settingsHeading, &sweepLengthCaption, &sweepLengthSlider, &sweepPadCaption, &sweepPadSlider,
             &waitTestSweepCaption, &waitTestSweepSlider, &subOverheadCaption, &subOverheadSlider,
             &loudspeakerCaption, &loudspeakerCombo, &lowCutCaption, &lowCutSlider, &gainCaption, &gainSlider,
             &testSweepCaption, &startHolder, &peakLabel, &outGainCaption, &outGainSlider, &sweepGainCaption,
             &sweepGainSlider})
        c->setEnabled(testSweep);
    const bool measure = (mask & GroupMeasure) != 0;
    for (juce::Component* c :
         std::initializer_list<juce::Component*> {&measureHeading, &measureHolder, &waitCaption, &waitSlider})
        c->setEnabled(measure);
    // Choosing a room takes both the measuring group and more than one room.
    const bool rooms = measure && delegate.project.measurement.nrooms > 1;
    roomCaption.setEnabled(rooms);
    roomCombo.setEnabled(rooms);
}

// ---- Peak labels ----

void MeasurementComponent::showPeakLevel(float peak_dBFS, int mode)
{
    setPeakTexts(peak_dBFS, mode);
}

// Sends the "no level" value in a test sweep mode, which changes only the test sweep's label. The
// Measure label keeps the level of the last recording.
void MeasurementComponent::resetPeakLabels()
{
    setPeakTexts(kNoPeak_dB, PeakTestSweep);
}

// Modes below PeakRecording write the test sweep's label, the others the Measure label. Values
// above 96 are markers and not levels, and have to be sorted out before the level limits are
// applied.
void MeasurementComponent::setPeakTexts(float p, int mode)
{
    const auto with = [p](const char* format) { return juce::String::formatted(format, static_cast<double>(p)); };
    const juce::String plain = with("Peak: %4.1f dBfs");
    juce::String text;
    if (mode < PeakRecording) {
        // The higher marker is tested first, as it also exceeds 96. For a normal test sweep -70
        // reads "NO SIGNAL !", -25 a low level, -12.3 "Peak: -12.3 dBfs" and -2 a high level. The
        // -60 test must precede the -20 test, which would catch the same values. A subwoofer sweep
        // warns only of high levels.
        if (p > 110.0f)
            text = "SOUND CARD ISSUE !";
        else if (p > 96.0f)
            text = kNoPeak;
        else if (mode == PeakTestSweep)
            text = p < -60.0f   ? juce::String("NO SIGNAL !")
                   : p < -20.0f ? with("LOW MIC LEVEL ! (%4.1f dBfs)")
                   : p > -4.0f  ? with("HIGH MIC LEVEL ! (%4.1f dBfs)")
                                : plain;
        else if (mode == PeakTestSweepSub)
            text = p > -4.0f ? with("HIGH MIC LEVEL ! (%4.1f dBfs)") : plain;
        else
            text = plain;
        peakLabel.setText(text, juce::dontSendNotification);
        return;
    }
    // During the run the number is shown without a judgement. Otherwise the limits are wider than
    // for the test sweep: -45 is reported as low and -1 as high, while -30 is shown plainly.
    if (mode == PeakDuringRun)
        text = plain;
    else if (p > 96.0f)
        text = kNoPeak;
    else
        text = p < -40.0f ? with("Peak: low level (%4.1f dBfs)") : p > -2.0f ? with("Peak: high level (%4.1f dBfs)")
                                                                              : plain;
    measurePeakLabel.setText(text, juce::dontSendNotification);
    // A level left from an earlier test sweep is removed, so that it does not stand beside the
    // recording's level as if both were current.
    peakLabel.setText(kNoPeak, juce::dontSendNotification);
}

// ---- Names ----

void MeasurementComponent::applyMicrophoneNames()
{
    splitMicrophoneNames();
}

void MeasurementComponent::applyLoudspeakerNames()
{
    splitLoudspeakerNames();
}

void MeasurementComponent::splitMicrophoneNames()
{
    MeasurementSettings& m = delegate.project.measurement;
    // split() below writes straight into the project, before the user can be asked about the
    // measurement. This copy is what a refusal goes back to.
    char kept[kMaxMicPositions][kNameSize];
    std::memcpy(kept, m.names_mic, sizeof kept);
    // An emptied editor still counts as one position, the lowest count allowed.
    const int typed = std::max(1, MeasurementNames::split(microphoneNamesEditor.getText(), m.names_mic,
                                                          kMaxMicPositions));
    // Custom positions are what the list names: its length is their count.
    if (m.mic_pos_preset == 0 && typed != m.nchan_mic) {
        // countsEdited() reads the count from the label, so the label has to be set first. With
        // five positions stored and "A, B, C" typed, it is set to 3. If the user refuses,
        // nchan_mic is still 5, and that difference is how the refusal is noticed here.
        microphoneCount.setValue(typed);
        countsEdited();
        if (m.nchan_mic != typed) { // the measurement was kept: so are the names
            std::memcpy(m.names_mic, kept, sizeof kept);
            showMicrophoneNames();
        }
        return;
    }
    showMicrophoneNames();
}

void MeasurementComponent::splitLoudspeakerNames()
{
    // Stores the names but leaves the number of loudspeakers alone. As showLoudspeakerNames()
    // joins only as many names as there are loudspeakers, surplus names vanish from the editor.
    MeasurementNames::split(loudspeakerNamesEditor.getText(), delegate.project.measurement.names_spk, kMaxSpeakers);
    // The refresh shows the project's position names: names typed there and
    // not yet taken over stay for applyMicrophoneNames.
    const juce::String typedPositions = microphoneNamesEditor.getText();
    showLoudspeakerNames();
    refreshPage();
    // The false argument sets the text without a change message, as in the other places where the
    // page fills an editor.
    microphoneNamesEditor.setText(typedPositions, false);
    delegate.callListeners(MEZDelegate::ChangeMeasurementSettings);
}

// Shows as many names as there are positions, with the count limited to the array's size in case
// the project holds a larger one.
void MeasurementComponent::showMicrophoneNames()
{
    const MeasurementSettings& m = delegate.project.measurement;
    microphoneNamesEditor.setText(
        MeasurementNames::join(m.names_mic, juce::jlimit(0, kMaxMicPositions, static_cast<int>(m.nchan_mic))), false);
}

void MeasurementComponent::showLoudspeakerNames()
{
    const MeasurementSettings& m = delegate.project.measurement;
    loudspeakerNamesEditor.setText(
        MeasurementNames::join(m.names_spk, juce::jlimit(0, kMaxSpeakers, static_cast<int>(m.nchan_spk))), false);
}

void MeasurementComponent::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    // Return ends the editing through the focus loss.
    editor.moveKeyboardFocusToSibling(true);
}

// The end of editing, however the focus was lost. The text is split and the settings are passed on
// even when nothing was changed.
void MeasurementComponent::textEditorFocusLost(juce::TextEditor& editor)
{
    if (&editor == &loudspeakerNamesEditor)
        splitLoudspeakerNames();
    else if (&editor == &microphoneNamesEditor)
        splitMicrophoneNames();
    else
        return;
    applySettings();
}

// ---- Edits ----

void MeasurementComponent::applySettings()
{
    // Callers write their fields into project.measurement first; this call only passes the result
    // on to the delegate.
    delegate.setMeasurementSettings(delegate.project.measurement);
}

// True when there is no measurement to lose or the user agrees to lose it. It deletes nothing
// itself. On false the caller must put the stored value back, since the control already shows the
// new one.
bool MeasurementComponent::confirmDiscard()
{
    if (measurementLoaded == 0)
        return true;
    return Dialogs::get().alert(okCancel("Measuring", "Are you sure you want to delete existing measurement?")) == 1;
}

// The page listens to the combos' children as well, so an event may come from a part inside the
// box. Hence the test for a parent at any depth besides the one for the box itself.
bool MeasurementComponent::isDeviceCombo(const juce::Component* c) const
{
    for (const juce::ComboBox* box : {&inputCombo, &outputCombo, &headphoneCombo})
        if (c == box || box->isParentOf(c))
            return true;
    return false;
}

void MeasurementComponent::comboBoxChanged(juce::ComboBox* box)
{
    MeasurementSettings& m = delegate.project.measurement;
    // Picks the field that belongs to the device combo; null means that the box is not one of the
    // three. All three then share the code below.
    int32_t* device = box == &inputCombo    ? &m.input_device_index
                      : box == &outputCombo ? &m.output_device_index
                      : box == &headphoneCombo ? &m.hp_output_device_index
                                               : nullptr;
    if (device != nullptr) {
        // Devices cannot change under the running test-signal stream.
        if (delegate.noiseRunning) {
            // The box already shows the new choice and goes back to the stored one. A notification
            // here would bring this callback back for no reason.
            box->setSelectedId(*device + 1, juce::dontSendNotification);
            return;
        }
        *device = box->getSelectedId() - 1;
        delegate.setAudioDevices(m);
        return;
    }
    if (box == &loudspeakerCombo) {
        m.spk_test_sweep = box->getSelectedId() - 1;
        const int spk = clampIndex(m.spk_test_sweep, kMaxSpeakers);
        // The sliders change over to the newly chosen loudspeaker. Their notifications end in the
        // empty sliderValueChanged(), so its stored low cut and gain are not rewritten.
        lowCutSlider.setValue(m.low_cut_spk_Hz[spk], juce::sendNotificationAsync);
        gainSlider.setValue(m.gain_spk_dB[spk], juce::sendNotificationAsync);
        applySettings();
    } else if (box == &positionsCombo) {
        if (confirmDiscard()) {
            m.mic_pos_preset = box->getSelectedId() - 1;
            applySettings();
        } else {
            // Without a notification, as this callback would otherwise run again and repeat the
            // question. The refresh below runs in both cases and matches picture, names editor and
            // count to the preset that finally holds.
            box->setSelectedId(m.mic_pos_preset + 1, juce::dontSendNotification);
        }
        refreshPage();
    } else if (box == &roomCombo) {
        m.room = box->getSelectedId() - 1;
        applySettings();
    }
    // A level measured with the former choice no longer applies. The device branch has returned
    // before this point and leaves the label alone.
    resetPeakLabels();
}

// Values are taken when a drag ends, not at each move. This also means that a setValue() with
// notification elsewhere on the page cannot store anything.
void MeasurementComponent::sliderValueChanged(juce::Slider*) {}

void MeasurementComponent::sliderDragEnded(juce::Slider* slider)
{
    MeasurementSettings& m = delegate.project.measurement;
    // The wait before the test sweep is stored without asking about an existing measurement,
    // unlike the sliders handled by measurementSliderReleased().
    if (slider == &waitTestSweepSlider) {
        m.wait_test_sweep = static_cast<float>(slider->getValue());
        applySettings();
        return;
    }
    if (slider != &sweepLengthSlider && slider != &sweepPadSlider && slider != &waitSlider
        && slider != &subOverheadSlider && slider != &lowCutSlider && slider != &gainSlider)
        return;
    if (slider == &gainSlider) {
        // The question is asked only while no loudspeaker has a gain of its own. Once one of them
        // differs from 0 by more than 0.01 dB, further gain edits go through without it.
        bool allUnity = true;
        for (int i = 0; i < juce::jlimit(0, kMaxSpeakers, static_cast<int>(m.nchan_spk)); ++i)
            allUnity = allUnity && std::abs(m.gain_spk_dB[i]) <= kUnityGainTolerance_dB;
        if (allUnity
            && Dialogs::get().alert(okCancel("Individual Loudspeaker Gains",
                                             "This expert function should usually not be used."))
                   != 1)
            gainSlider.setValue(m.gain_spk_dB[clampIndex(m.spk_test_sweep, kMaxSpeakers)],
                                juce::sendNotificationAsync);
    }
    measurementSliderReleased(slider);
}

// Puts the sliders back to the project's values after a refused edit. The hidden gain sliders are
// included.
void MeasurementComponent::restoreMeasurementSliders()
{
    const MeasurementSettings& m = delegate.project.measurement;
    const int spk = clampIndex(m.spk_test_sweep, kMaxSpeakers);
    sweepLengthSlider.setValue(m.sweep_len_s, juce::dontSendNotification);
    sweepPadSlider.setValue(m.sweep_pad_s, juce::dontSendNotification);
    waitSlider.setValue(m.wait, juce::dontSendNotification);
    subOverheadSlider.setValue(m.sub_overhead_dB, juce::sendNotificationAsync);
    lowCutSlider.setValue(m.low_cut_spk_Hz[spk], juce::sendNotificationAsync);
    gainSlider.setValue(m.gain_spk_dB[spk], juce::sendNotificationAsync);
    outGainSlider.setValue(m.gain_out_dB, juce::sendNotificationAsync);
    sweepGainSlider.setValue(m.gain_sweep_dB, juce::sendNotificationAsync);
}

void MeasurementComponent::measurementSliderReleased(juce::Slider* slider)
{
    // Asked before anything is written, so a refusal only has to reset the controls and the
    // project needs no undoing.
    if (!confirmDiscard()) {
        restoreMeasurementSliders();
        // Follows the restore because an unused sub overhead, stored above 96 dB, was just clipped
        // to the slider's end at 20 dB. The refresh shows it as 0 and hides it.
        refreshPage();
        resetPeakLabels();
        return;
    }
    // Only the released slider's field: a slider's range and step must not
    // rewrite settings the user did not touch (a sweep gain of -3.4 dB, an
    // out gain above 0 dB, the sub overhead of a set-up without subwoofers).
    MeasurementSettings& m = delegate.project.measurement;
    // Low cut and gain go to the loudspeaker of the test sweep, the same one refreshPage() used to
    // set the two sliders.
    const int spk = clampIndex(m.spk_test_sweep, kMaxSpeakers);
    const float value = static_cast<float>(slider->getValue());
    if (slider == &sweepLengthSlider)
        m.sweep_len_s = value;
    else if (slider == &sweepPadSlider)
        m.sweep_pad_s = value;
    else if (slider == &waitSlider)
        m.wait = value;
    else if (slider == &subOverheadSlider)
        m.sub_overhead_dB = value;
    else if (slider == &lowCutSlider)
        m.low_cut_spk_Hz[spk] = value;
    else if (slider == &gainSlider)
        m.gain_spk_dB[spk] = value;
    applySettings();
    refreshPage();
    showLoudspeakerNames();
    showMicrophoneNames();
    // Sent after the settings have been passed on, so that listeners find the new values. The
    // second refresh shows whatever the listeners changed in the project.
    delegate.callListeners(MEZDelegate::ChangeChannelLayout);
    refreshPage();
    resetPeakLabels();
}

void MeasurementComponent::labelTextChanged(juce::Label* label)
{
    MeasurementSettings& m = delegate.project.measurement;
    if (label == &inputOffset) {
        // The offset is stored without a question about the measurement, whereas the two counts go
        // through countsEdited(), which asks.
        m.input_offset = static_cast<int32_t>(inputOffset.getValue());
        applySettings();
    } else if (label == &microphoneCount || label == &loudspeakerCount) {
        countsEdited();
    }
}

// Reads both labels whichever was edited; the other one still holds the project's value from the
// last refresh. splitMicrophoneNames() also comes here after setting the label. Equal counts raise
// no question, but the settings are passed on all the same.
void MeasurementComponent::countsEdited()
{
    MeasurementSettings& m = delegate.project.measurement;
    const auto speakers = static_cast<int32_t>(loudspeakerCount.getValue());
    const auto positions = static_cast<int32_t>(microphoneCount.getValue());
    // A new count discards the measurement: ask first, as the other set-up edits do.
    if ((speakers != m.nchan_spk || positions != m.nchan_mic) && !confirmDiscard()) {
        // Both labels go back and the project stays untouched. splitMicrophoneNames() relies on
        // nchan_mic being unchanged here.
        loudspeakerCount.setValue(m.nchan_spk);
        microphoneCount.setValue(m.nchan_mic);
        return;
    }
    m.nchan_spk = speakers;
    m.nchan_mic = positions;
    applySettings();
    // The editors list as many names as the counts say, so they are filled after the counts are
    // stored and before the listeners hear of the new layout.
    showLoudspeakerNames();
    showMicrophoneNames();
    delegate.callListeners(MEZDelegate::ChangeChannelLayout);
    refreshPage();
    resetPeakLabels();
}

void MeasurementComponent::buttonClicked(juce::Button* button)
{
    if (button == &measureButton) {
        helpStep = 0; // shown at the refresh the command makes
    } else if (button == &helpButton || button == &nextButton || button == &cancelButton) {
        // Help starts at step 1, Next leads through 2, 3 and 4 and from there to 0, which ends the
        // guidance, and Cancel goes to 0 from any step. The refresh then shows the step's text and
        // enables its group.
        if (button == &helpButton)
            helpStep = 1;
        else if (button == &nextButton)
            helpStep = helpStep >= 4 ? 0 : helpStep + 1;
        else
            helpStep = 0;
        refreshPage();
        resetPeakLabels();
    } else if (button == &loadMicCalButton) {
        loadMicCalibration();
    } else if (button == &useMicCalToggle) {
        useMicCalibrationClicked();
    }
}

void MeasurementComponent::loadMicCalibration()
{
    MEZPreferences& preferences = RoomwrightApplication::getPreferences();
    FileRequest request;
    request.title = "Please select microphone data file...";
    request.start = preferences.getLastDataFileDirectory();
    request.pattern = "*.txt";
    request.kind = FileRequest::Kind::open;
    const juce::File file = Dialogs::get().chooseFile(request);
    // An empty File means that the user cancelled; the remembered directory, the calibration and
    // its switch then stay as they were.
    if (file == juce::File())
        return;
    preferences.setLastDataFileDirectory(file.getParentDirectory());
    // The path text exists only until this call ends, so the delegate has to read the file or copy
    // the path before it returns.
    delegate.readMicCalibrationFile(file.getFullPathName().toRawUTF8());
    // Loaded, not yet in use.
    delegate.project.measurement.mic_cal_on = 0;
    useMicCalToggle.setToggleState(false, juce::dontSendNotification);
    applySettings();
}

// The toggle has already changed when this is called. The setting follows it, except that it can
// be switched on only with calibration data loaded; otherwise the user is told and both setting
// and toggle go back to off.
void MeasurementComponent::useMicCalibrationClicked()
{
    MeasurementSettings& m = delegate.project.measurement;
    if (!useMicCalToggle.getToggleState()) {
        m.mic_cal_on = 0;
    } else if (m.mic_cal_loaded != 0) {
        m.mic_cal_on = 1;
    } else {
        AlertRequest info;
        info.icon = juce::MessageBoxIconType::InfoIcon;
        info.title = "INFO";
        info.message = "No microphone calibration data loaded.";
        info.buttons = {{"OK", 1, juce::KeyPress(juce::KeyPress::returnKey)}};
        Dialogs::get().alert(info);
        m.mic_cal_on = 0;
        useMicCalToggle.setToggleState(false, juce::dontSendNotification);
    }
    applySettings();
}

void MeasurementComponent::mouseUp(const juce::MouseEvent& e)
{
    // The page also receives its own mouse events here, and only those of a device combo call for
    // a new reading of the device names.
    if (!isDeviceCombo(e.eventComponent))
        return;
    delegate.getAudioDeviceNames(delegate.project.device_names);
    // The refill selects each device again by its stored index in the new list.
    refreshPage();
}

// ---- Painting and layout ----

void MeasurementComponent::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
}

void MeasurementComponent::resized()
{
    // Only the width matters: the right-hand column moves with the right edge, while heights and
    // vertical positions are fixed. Hidden controls are placed as well.
    const int w = getWidth();
    const std::pair<juce::Component*, RightBounds> right[] = {
        {&audioDevicesHeading, kAudioDevicesHeading},
        {&inputCaption, kInputCaption},
        {&inputCombo, kInputCombo},
        {&inputOffsetCaption, kOffsetCaption},
        {&inputOffset, kOffsetValue},
        {&outputCaption, kOutputCaption},
        {&outputCombo, kOutputCombo},
        {&headphonesCaption, kHeadphonesCaption},
        {&headphoneCombo, kHeadphoneCombo},
        {&settingsHeading, kSettingsHeading},
        {&outGainCaption, kOutGainCaption},
        {&outGainSlider, kOutGainSlider},
        {&sweepGainCaption, kSweepGainCaption},
        {&sweepGainSlider, kSweepGainSlider},
        {&sweepLengthCaption, kSweepLengthCaption},
        {&sweepLengthSlider, kSweepLengthSlider},
        {&sweepPadCaption, kSweepPadCaption},
        {&sweepPadSlider, kSweepPadSlider},
        {&waitTestSweepCaption, kWaitTestSweepCaption},
        {&waitTestSweepSlider, kWaitTestSweepSlider},
        {&subOverheadCaption, kSubOverheadCaption},
        {&subOverheadSlider, kSubOverheadSlider},
        {&loudspeakerCaption, kLoudspeakerCaption},
        {&loudspeakerCombo, kLoudspeakerCombo},
        {&lowCutCaption, kLowCutCaption},
        {&lowCutSlider, kLowCutSlider},
        {&gainCaption, kGainCaption},
        {&gainSlider, kGainSlider},
        {&testSweepCaption, kTestSweepCaption},
        {&startHolder, kStartButton},
        {&peakLabel, kPeakLabel},
        {&measureHeading, kMeasureHeading},
        {&roomCaption, kRoomCaption},
        {&roomCombo, kRoomCombo},
        {&waitCaption, kWaitCaption},
        {&waitSlider, kWaitSlider},
        {&measureHolder, kMeasureButton},
        {&measurePeakLabel, kMeasurePeakLabel},
    };
    for (const auto& [component, bounds] : right)
        component->setBounds(bounds.at(w));
    // Each button fills its holder, so the holders must have their new bounds first. Local bounds
    // start at 0, 0, as a child's position is relative to its parent.
    startButton.setBounds(startHolder.getLocalBounds());
    measureButton.setBounds(measureHolder.getLocalBounds());
}
