/*
 * Builds the page on which a user picks a playback mode, loudspeakers, routing and a test signal,
 * then starts, stops or saves the result. The project held by the controller is the one store:
 * refreshPage copies it into the controls, and the listener callbacks write an edited value back
 * into it. An apply method then hands the changed mixer, noise or display part to the controller.
 * Sliders, buttons and plain combo boxes are filled without notification, so a refresh does not
 * come back as an edit. updateEnabled closes a refresh by deriving what is enabled or visible.
 * While noise runs, a timer redraws the transport.
 */
#include "roomwright/testing/AudioComponent.h"

#include "roomwright/controller/ControllerGlobals.h"
#include "ui/ExternalText.h"

#include <cmath>

namespace
{
// ---- Layout (x, y, width, height; w and h are the page's size) ----
const juce::Colour kBackground(0xff222222);
constexpr float kLabelFontHeight = 15.0f;
constexpr int kSliderBoxWidth = 55;
constexpr int kSliderBoxHeight = 20;
constexpr int kPageWidth = 1000;
constexpr int kPageHeight = 400;
constexpr int kIconSize = 512;

// Fixed bounds, set once.
const juce::Rectangle<int> kModeLabel(0, 6, 50, 24);
const juce::Rectangle<int> kModeBox(52, 6, 200, 24);
const juce::Rectangle<int> kTestSpeakerBox(92, 38, 160, 24); // shared with "Binauralize Playback"
const juce::Rectangle<int> kSpeakersLabel(260, 6, 110, 24);
const juce::Rectangle<int> kSpeakerBox(373, 6, 300, 24);
const juce::Rectangle<int> kRoutingLeftLabel(260, 38, 110, 24);
const juce::Rectangle<int> kRoutingRightLabel(260, 70, 110, 24);
const juce::Rectangle<int> kRoutingLeftBox(374, 38, 300, 24);
const juce::Rectangle<int> kRoutingRightBox(375, 70, 300, 24);
const juce::Rectangle<int> kSpeakerDataLabel(680, 6, 70, 24);
const juce::Rectangle<int> kSpeakerDataBox(756, 6, 364, 24);
const juce::Rectangle<int> kAzimuthLabel(743, 40, 40, 24);
const juce::Rectangle<int> kElevationLabel(743, 60, 40, 24);
const juce::Rectangle<int> kSpeakerGainLabel(839, 40, 40, 24);

// Bounds set on every resize.
const juce::Rectangle<int> kAzimuthValue(783, 40, 60, 24);
const juce::Rectangle<int> kElevationValue(783, 60, 60, 24);
const juce::Rectangle<int> kSpeakerGainValue(879, 40, 60, 24);
constexpr int kDisplayTop = 99;
constexpr int kDisplayHeightLess = 265; // the tab holder ends this far above the bottom
// From the bottom (y = h - value).
const juce::Rectangle<int> kSignalLabel(8, 150, 50, 24);
const juce::Rectangle<int> kSignalBox(60, 150, 300, 24);
const juce::Rectangle<int> kWavFileLabel(368, 151, 100, 24);
const juce::Rectangle<int> kFileButton(468, 151, 92, 24);
const juce::Rectangle<int> kGainLabel(44, 120, 50, 24);
const juce::Rectangle<int> kGainSlider(92, 118, 200, 24);
const juce::Rectangle<int> kMonoToggle(300, 118, 96, 24);
const juce::Rectangle<int> kBalanceLabel(403, 118, 60, 24);
const juce::Rectangle<int> kBalanceSlider(462, 116, 200, 24);
const juce::Rectangle<int> kFrequencyLabel(8, 93, 80, 24);
const juce::Rectangle<int> kFrequencySlider(92, 92, 200, 24);
const juce::Rectangle<int> kBandwidthLabel(296, 93, 80, 24);
const juce::Rectangle<int> kBandwidthSlider(380, 92, 200, 24);
const juce::Rectangle<int> kTimeLabel(584, 93, 50, 24);
const juce::Rectangle<int> kTimeSlider(632, 91, 200, 24);
const juce::Rectangle<int> kElapsedLabel(364, 33, 248, 20);
// From the bottom, x from the left; width less a right margin.
constexpr int kTransportX = 12, kTransportFromBottom = 54, kTransportWidthLess = 124, kTransportHeight = 24;
constexpr int kLoopStartX = 14, kLoopLabelsFromBottom = 30, kLoopLabelWidth = 52, kLoopLabelHeight = 20;
// From the bottom-right corner (x = w - value).
constexpr int kLoopEndFromRight = 170;
const juce::Rectangle<int> kStartStopButton(104, 54, 88, 24);
const juce::Rectangle<int> kSaveButton(104, 26, 88, 20);
const juce::Rectangle<int> kIconButton(141, 8, 96, 96); // x from the right, y from the top

// ---- Values ----
const char* const kSignalTypes[] = {
    "Pink Noise",     "White Noise",      "Dolby Noise",       "THX Noise",         "Lowpass Noise",
    "Highpass Noise", "Bandpass Noise",   "Pulse",             "Lowpass Pulse",     "Highpass Pulse",
    "Bandpass Pulse", "Tone",             "Tone Burst",        "Wav File",          "Wav File Lowpass",
    "Wav File Highpass", "Wav File Bandpass", "Soundcard",     "Soundcard Lowpass", "Soundcard Highpass",
    "Soundcard Bandpass",
};
// The slider moves in whole steps from -11 to 11. Positions -10 to 10 are stored as they are, and
// the outermost step is stored as -90 or 90. sliderValueChanged and refreshPage convert in
// opposite directions, so both must keep using these same constants.
constexpr int kBalanceEnd = 11;          // slider ends: one side only
constexpr float kBalanceOneSide = 90.0f; // what an end stores
constexpr float kBalanceRange = 10.0f;   // dB either side
constexpr int kMinGroupSpeakers = 4;     // fewer loudspeakers get no group items
// Item ids in the loudspeaker box depend on the loudspeaker count n: 1 to n are loudspeakers, n +
// 1 to n + kGroups are groups, and this item follows. With n = 8 the first group is item 9 and the
// editor is item 37.
constexpr int kEditGroupsOffset = kGroups + 1; // "Edit Loudspeaker Groups..." is item n + 29

// Types whose filter, band or timing each slider sets.
bool usesFrequency(int type)
{
    // The numbers are positions in kSignalTypes: the lowpass, highpass and bandpass variants of
    // each source plus the two tones. A new entry in the middle of that table would shift them
    // here, in the two tests below and in stored projects.
    switch (type) {
    case 4: case 5: case 6: case 8: case 9: case 10: case 11: case 12:
    case 14: case 15: case 16: case 18: case 19: case 20:
        return true;
    default:
        return false;
    }
}

// The four bandpass types and the two tones, 11 and 12. Each of them also passes usesFrequency, so
// the bandwidth slider is not enabled without a frequency to centre on.
bool usesBandwidth(int type)
{
    return type == 6 || type == 10 || type == 11 || type == 12 || type == 16 || type == 20;
}

// The range covers the pulse types 7 to 10 and the tones 11 and 12, which works because they sit
// next to each other in kSignalTypes.
bool usesTime(int type)
{
    return type >= 7 && type <= 12;
}

void setUpLabel(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(juce::Font(kLabelFontHeight, juce::Font::plain));
}

void setUpSlider(juce::Slider& slider, double minimum, double maximum, double step, const juce::String& suffix)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    // The false means not read-only, so a value can also be typed into the box.
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, kSliderBoxWidth, kSliderBoxHeight);
    slider.setRange(minimum, maximum, step);
    slider.setTextValueSuffix(suffix);
}

void setUpLevelField(LabelValue& field, double minimum, double maximum, double step)
{
    field.setRange(minimum, maximum, step, 1.0);
    field.setEditable(true);
}

// The y of r holds the distance from the page's bottom edge up to the component's top edge. For
// kSignalBox, y = 150 on a page 400 high gives a top edge at 250.
juce::Rectangle<int> fromBottom(juce::Rectangle<int> r, int h)
{
    return r.withY(h - r.getY());
}

// Both coordinates of r are distances to the top-left corner of the component. kStartStopButton
// (104, 54) on a 1000 by 400 page lands at (896, 346).
juce::Rectangle<int> fromBottomRight(juce::Rectangle<int> r, int w, int h)
{
    return r.withPosition(w - r.getX(), h - r.getY());
}
} // namespace

// The delegate must not be null, since the base class initialiser already reads its projectGate.
// The project must also be readable by now, because the body fills the page from it.
AudioComponent::AudioComponent(MEZDelegate* d, Midi::MidiPorts& ports)
    : ProjectTimer(d->projectGate),
      delegate(d),
      modeLabel("Mode"),
      modeBox("mode combo box"),
      testSpeakerBox("test loudspeaker combo box"),
      binauralizeToggle("Binauralize Playback"),
      speakersLabel("Loudspeakers"),
      speakerBox("loudspeaker combo box"),
      routingLeftLabel("Stereo Routing L"),
      routingRightLabel("Stereo Routing R"),
      routingLeftBox("routing L combo box"),
      routingRightBox("routing R combo box"),
      speakerDataLabel("Spk Data"),
      speakerDataBox("loudspeaker data combo box"),
      azimuthLabel("azi"),
      elevationLabel("ele"),
      speakerGainLabel("gain"),
      azimuthValue("azimuth value", "0 deg", " deg"),
      elevationValue("elevation value", "0 deg", " deg"),
      speakerGainValue("loudspeaker gain value", "0 dB", " dB"),
      displayComponent(d, ports),
      signalLabel("Signal"),
      signalBox("signal combo box"),
      wavFileLabel("Input Wav File"),
      fileButton("Choose..."),
      gainLabel("Gain"),
      gainSlider("gain slider"),
      monoToggle("Make Mono"),
      balanceLabel("Balance"),
      balanceSlider("balance slider"),
      frequencyLabel("Frequency"),
      frequencySlider("frequency slider"),
      bandwidthLabel("Bandwidth"),
      bandwidthSlider("bandwidth slider"),
      timeLabel("Time"),
      timeSlider("time slider"),
      transportSlider("transport slider"),
      startStopButton("Start/Stop"),
      loopStartLabel("loop start time"),
      elapsedLabel("elapsed time"),
      loopEndLabel("loop end time"),
      saveButton("Save..."),
      iconButton("icon button"),
      centreGainLabel("centre gain label"),
      centreGainValue("centre gain value", "0 dB", " dB"),
      upmixGainLabel("upmix gain label"),
      upmixGainValue("upmix gain value", "0 dB", " dB")
{
    setUpLabel(modeLabel, "Mode");
    addAndMakeVisible(modeLabel);
    modeLabel.setBounds(kModeLabel);
    addAndMakeVisible(modeBox);
    modeBox.setBounds(kModeBox);
    testSpeakerBox.setTooltip("Play test signal to this loudspeaker");
    addAndMakeVisible(testSpeakerBox);
    testSpeakerBox.setBounds(kTestSpeakerBox);
    addAndMakeVisible(binauralizeToggle);
    binauralizeToggle.setBounds(kTestSpeakerBox);
    setUpLabel(speakersLabel, "Loudspeakers");
    addAndMakeVisible(speakersLabel);
    speakersLabel.setBounds(kSpeakersLabel);
    speakerBox.allowEmptySelection = false;
    addAndMakeVisible(speakerBox);
    speakerBox.setBounds(kSpeakerBox);
    setUpLabel(routingLeftLabel, "Stereo Routing L");
    addAndMakeVisible(routingLeftLabel);
    routingLeftLabel.setBounds(kRoutingLeftLabel);
    setUpLabel(routingRightLabel, "Stereo Routing R");
    addAndMakeVisible(routingRightLabel);
    routingRightLabel.setBounds(kRoutingRightLabel);
    addAndMakeVisible(routingLeftBox);
    routingLeftBox.setBounds(kRoutingLeftBox);
    addAndMakeVisible(routingRightBox);
    routingRightBox.setBounds(kRoutingRightBox);
    setUpLabel(speakerDataLabel, "Spk Data");
    addAndMakeVisible(speakerDataLabel);
    speakerDataLabel.setBounds(kSpeakerDataLabel);
    addAndMakeVisible(speakerDataBox);
    speakerDataBox.setBounds(kSpeakerDataBox);
    setUpLabel(azimuthLabel, "azi");
    addAndMakeVisible(azimuthLabel);
    azimuthLabel.setBounds(kAzimuthLabel);
    setUpLabel(elevationLabel, "ele");
    addAndMakeVisible(elevationLabel);
    elevationLabel.setBounds(kElevationLabel);
    setUpLabel(speakerGainLabel, "gain");
    addAndMakeVisible(speakerGainLabel);
    speakerGainLabel.setBounds(kSpeakerGainLabel);
    setUpLevelField(azimuthValue, -180.0, 180.0, 1.0);
    addAndMakeVisible(azimuthValue);
    setUpLevelField(elevationValue, -180.0, 180.0, 1.0);
    addAndMakeVisible(elevationValue);
    setUpLevelField(speakerGainValue, -20.0, 6.0, 0.1);
    addAndMakeVisible(speakerGainValue);

    displayComponent.setName("display component");
    addAndMakeVisible(displayComponent);

    setUpLabel(signalLabel, "Signal");
    addAndMakeVisible(signalLabel);
    // Ids are the type number plus one, because JUCE keeps id 0 for "nothing selected". Type 11,
    // "Tone", becomes item 12, and comboBoxChanged subtracts the one again.
    for (int type = 0; type < (int)std::size(kSignalTypes); ++type)
        signalBox.addItem(kSignalTypes[type], type + 1);
    addAndMakeVisible(signalBox);
    setUpLabel(wavFileLabel, "Input Wav File");
    wavFileLabel.setTooltip("Input Wav file");
    addAndMakeVisible(wavFileLabel);
    addAndMakeVisible(fileButton);
    setUpLabel(gainLabel, "Gain");
    addAndMakeVisible(gainLabel);
    setUpSlider(gainSlider, -20.0, 20.0, 0.1, " dB");
    addAndMakeVisible(gainSlider);
    addAndMakeVisible(monoToggle);
    setUpLabel(balanceLabel, "Balance");
    addAndMakeVisible(balanceLabel);
    setUpSlider(balanceSlider, -kBalanceEnd, kBalanceEnd, 1.0, " dB");
    balanceSlider.setTextAtMinimum(juce::String("L"));
    balanceSlider.setTextAtMaximum(juce::String("R"));
    addAndMakeVisible(balanceSlider);
    setUpLabel(frequencyLabel, "Frequency");
    addAndMakeVisible(frequencyLabel);
    setUpSlider(frequencySlider, 20.0, 16000.0, 1.0, " Hz");
    // Puts 2000 Hz at the middle of the track. On a linear scale from 20 to 16000 Hz the middle
    // would be 8010 Hz, leaving little travel for the low frequencies.
    frequencySlider.setSkewFactorFromMidPoint(2000.0);
    // This sets the feel of velocity dragging without switching it on. By default JUCE uses that
    // mode while the user holds a modifier key such as Ctrl or Cmd.
    frequencySlider.setVelocityModeParameters(0.3, 1, 0.05);
    addAndMakeVisible(frequencySlider);
    setUpLabel(bandwidthLabel, "Bandwidth");
    addAndMakeVisible(bandwidthLabel);
    setUpSlider(bandwidthSlider, 0.0, 5.0, 0.1, " oct");
    addAndMakeVisible(bandwidthSlider);
    setUpLabel(timeLabel, "Time");
    addAndMakeVisible(timeLabel);
    setUpSlider(timeSlider, 200.0, 5000.0, 1.0, " ms");
    // With 300 ms at the middle, half of the travel covers 200 to 300 ms and the other half covers
    // the rest up to 5000 ms.
    timeSlider.setSkewFactorFromMidPoint(300.0);
    timeSlider.setVelocityModeParameters(0.3, 1, 0.05);
    addAndMakeVisible(timeSlider);
    transportSlider.setSliderStyle(juce::Slider::ThreeValueHorizontal);
    transportSlider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    transportSlider.setRange(0.0, 600.0, 1.0);
    transportSlider.setTextValueSuffix(" s");
    addAndMakeVisible(transportSlider);
    // The button flips its own state before buttonClicked runs, so startStopClicked can read the
    // toggle state as the user's wish: on means start, off means stop.
    startStopButton.setClickingTogglesState(true);
    addAndMakeVisible(startStopButton);
    setUpLabel(loopStartLabel, "0");
    addAndMakeVisible(loopStartLabel);
    setUpLabel(elapsedLabel, "101 / -120");
    elapsedLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(elapsedLabel);
    setUpLabel(loopEndLabel, "0");
    addAndMakeVisible(loopEndLabel);
    addAndMakeVisible(saveButton);

    // The true clears the image, so the icon is fully transparent. It is drawn at 512 pixels and
    // the button scales it down to its bounds.
    juce::Image icon(juce::Image::ARGB, kIconSize, kIconSize, true);
    iconButton.setImages(false, true, true, icon, 1.0f, {}, icon, 1.0f, {}, icon, 1.0f, {});
    addAndMakeVisible(iconButton);
    setUpLabel(centreGainLabel, "Center Gain");
    addAndMakeVisible(centreGainLabel);
    centreGainValue.setEditable(true);
    addAndMakeVisible(centreGainValue);
    setUpLabel(upmixGainLabel, "Upmix Gain");
    addAndMakeVisible(upmixGainLabel);
    upmixGainValue.setEditable(true);
    addAndMakeVisible(upmixGainValue);

    for (MultiselectComboBox* box : { &speakerBox, &routingLeftBox, &routingRightBox })
        box->addListener(this);
    // The casts give the braced list a single element type. Without them the loop could not deduce
    // one from pointers to different component classes.
    for (juce::ComboBox* box : { (juce::ComboBox*)&modeBox, (juce::ComboBox*)&signalBox,
                                 (juce::ComboBox*)&speakerDataBox, (juce::ComboBox*)&testSpeakerBox })
        box->addListener(this);
    for (juce::Label* field : { (juce::Label*)&azimuthValue, (juce::Label*)&elevationValue,
                                (juce::Label*)&speakerGainValue, (juce::Label*)&centreGainValue,
                                (juce::Label*)&upmixGainValue })
        field->addListener(this);
    for (juce::Slider* slider : { &gainSlider, (juce::Slider*)&balanceSlider, &frequencySlider, &bandwidthSlider,
                                  &timeSlider, &transportSlider })
        slider->addListener(this);
    for (juce::Button* button : { (juce::Button*)&binauralizeToggle, (juce::Button*)&monoToggle,
                                  (juce::Button*)&fileButton, (juce::Button*)&startStopButton,
                                  (juce::Button*)&saveButton, (juce::Button*)&iconButton })
        button->addListener(this);

    // These five are built and given listeners like the others but start hidden. updateEnabled
    // touches only the enabled state of the gain fields, so it does not bring them into view.
    for (juce::Component* hidden : { (juce::Component*)&iconButton, (juce::Component*)&centreGainLabel,
                                     (juce::Component*)&centreGainValue, (juce::Component*)&upmixGainLabel,
                                     (juce::Component*)&upmixGainValue })
        hidden->setVisible(false);

    // The page is filled and laid out before the controller learns of it, so a notification cannot
    // meet a half-built page. setSize calls resized, which places the components that have no
    // bounds yet.
    refreshPage();
    setSize(kPageWidth, kPageHeight);
    delegate->registerComponent(this);
    delegate->addListener(this);
}

AudioComponent::~AudioComponent()
{
    // The timer and both registrations end here in the body, while the controls still exist. The
    // members are destroyed after it, and a late tick or notification would then reach dead
    // components.
    stopTimer(transportTimer);
    delegate->removeListener(this);
    delegate->unregisterComponent(this);
}

// ---- Refresh ----

int AudioComponent::speakerCount() const
{
    // The clamp bounds each loop over loudspeakers and each bit shift that uses the count. A
    // project with no loudspeaker channels still counts as 1, so the lists hold at least one
    // entry.
    return juce::jlimit(1, kMaxSpeakers, (int)delegate->project.measurement.nchan_spk);
}

// Bit i of spk_include belongs to item i + 1. With a mask of 5 (binary 101), items 1 and 3 are
// ticked. Group and editor items are added unticked, as they act as commands and hold no state.
void AudioComponent::refreshSpeakerBox()
{
    const ProjectState& p = delegate->project;
    const int n = speakerCount();
    speakerBox.clear();
    for (int i = 0; i < n; ++i) {
        speakerBox.addItem(externalText(p.measurement.names_spk[i], kNameSize), i + 1);
        speakerBox.setItemTicked(i + 1, (p.display.spk_include >> i) & 1);
    }
    if (n < kMinGroupSpeakers)
        return;
    // A group that is switched off is left out, but the ids of the others do not close up. With n
    // = 8 and only group 2 on, its item is still 11, so speakerBoxChanged can get g back from the
    // id.
    for (int g = 0; g < kGroups; ++g)
        if (p.display.spk_group_on[g] != 0)
            speakerBox.addItem("-- Select " + externalText(p.display.spk_group_name[g], kNameSize) + " --",
                               n + 1 + g);
    speakerBox.addItem("Edit Loudspeaker Groups...", n + kEditGroupsOffset);
}

// Both routing boxes list all loudspeakers, including those not ticked in the loudspeaker box. The
// mask is copied in, and edits go back through routingBoxChanged.
void AudioComponent::refreshRoutingBox(MultiselectComboBox& box, uint64_t mask)
{
    const int n = speakerCount();
    box.clear();
    for (int i = 0; i < n; ++i) {
        box.addItem(externalText(delegate->project.measurement.names_spk[i], kNameSize), i + 1);
        box.setItemTicked(i + 1, (mask >> i) & 1);
    }
}

// The azimuth, elevation and gain of the auralization loudspeaker.
void AudioComponent::refreshSpeakerFields()
{
    const ProjectState& p = delegate->project;
    // Both indexes come from the project and go straight into arrays, so they are clamped first. A
    // selection of -1 would show the entry of loudspeaker 0.
    const int k = juce::jlimit(0, kMaxSpeakers - 1, (int)p.noise.spk_select);
    const int preset = juce::jlimit(0, kAuralizationPresets - 1, (int)p.noise.auralization_select);
    azimuthValue.setValue(p.noise.spk_azi[k][preset]);
    elevationValue.setValue(p.noise.spk_ele[k][preset]);
    speakerGainValue.setValue(p.mixer.spk_gain[k]);
}

void AudioComponent::refresh()
{
    refreshPage();
}

// Lists are cleared and filled before their selection is set, because JUCE can only show an id
// whose item exists. The speaker data list is rebuilt too, since its texts contain the angles and
// gains.
void AudioComponent::refreshPage()
{
    const ProjectState& p = delegate->project;
    const NoiseSettings& noise = p.noise;
    const int n = speakerCount();

    refreshSpeakerBox();
    displayComponent.refresh();

    modeBox.clear(juce::dontSendNotification);
    modeBox.addItem("One Loudspeaker", 1);
    modeBox.addItem("Auralization (Headphones)", 2);

    testSpeakerBox.clear(juce::dontSendNotification);
    // Only included loudspeakers are offered, but they keep their own ids, so gaps can occur: with
    // loudspeakers 0 and 2 included, the ids are 1 and 3.
    for (int i = 0; i < n; ++i)
        if ((p.display.spk_include >> i) & 1)
            testSpeakerBox.addItem(externalText(p.measurement.names_spk[i], kNameSize), i + 1);
    // If the stored loudspeaker is no longer included, no item has this id and the box shows an
    // empty text. The stored selection itself is not changed.
    testSpeakerBox.setSelectedId(p.display.spk_select + 1, juce::dontSendNotification);

    refreshRoutingBox(routingLeftBox, p.mixer.spk_L);
    refreshRoutingBox(routingRightBox, p.mixer.spk_R);

    refreshSpeakerFields();

    const int preset = juce::jlimit(0, kAuralizationPresets - 1, (int)noise.auralization_select);
    speakerDataBox.clear(juce::dontSendNotification);
    for (int k = 0; k < n; ++k)
        speakerDataBox.addItem(externalText(p.measurement.names_spk[k], kNameSize)
                                   + juce::String::formatted("   azi %2.0f, ele %2.1f, gain %2.1f",
                                                             noise.spk_azi[k][preset], noise.spk_ele[k][preset],
                                                             p.mixer.spk_gain[k]),
                               k + 1);
    speakerDataBox.setSelectedId(noise.spk_select + 1, juce::dontSendNotification);

    // A stored -90 or below shows as -11 and 90 or above as 11. Values between pass through, so -3
    // stays -3.
    const double balance = noise.balance_dB <= -kBalanceOneSide ? -kBalanceEnd
                           : noise.balance_dB >= kBalanceOneSide ? kBalanceEnd
                                                                 : noise.balance_dB;
    balanceSlider.setValue(balance, juce::dontSendNotification);
    gainSlider.setValue(p.mixer.gain_dB, juce::dontSendNotification);
    frequencySlider.setValue(noise.freq_Hz, juce::dontSendNotification);
    timeSlider.setValue(noise.time_ms, juce::dontSendNotification);
    bandwidthSlider.setValue(noise.bandwidth_oct, juce::dontSendNotification);

    signalBox.setSelectedId(noise.type + 1, juce::dontSendNotification);
    modeBox.setSelectedId(noise.mode + 1, juce::dontSendNotification);

    // The button follows the controller and not the last click. If a start did not leave noise
    // running, the button drops back to off here.
    startStopButton.setToggleState(delegate->noiseRunning, juce::dontSendNotification);
    monoToggle.setToggleState(noise.make_mono != 0, juce::dontSendNotification);
    binauralizeToggle.setToggleState(noise.save_binaural != 0, juce::dontSendNotification);

    showTransport(true);

    // The timer is started or stopped only when its state differs from the playback state, so the
    // many refreshes during playback leave a running timer alone.
    if (delegate->noiseRunning) {
        if (!isTimerRunning(transportTimer))
            startTimer(transportTimer, transportIntervalMs);
    } else if (isTimerRunning(transportTimer)) {
        stopTimer(transportTimer);
    }

    // This comes last because the rules read the project and controller state as they stand now,
    // and they set the file button's text and the visibility of two controls as well.
    updateEnabled();
}

void AudioComponent::showTransport(bool updateRange)
{
    transportDisplay.show(*delegate, updateRange);
}

// ---- Enable rules ----

void AudioComponent::setEnabled(std::initializer_list<juce::Component*> components, bool enabled)
{
    for (juce::Component* c : components)
        c->setEnabled(enabled);
}

// The blocks run from general to specific and later ones override earlier ones, so their order
// matters. The mode rules come first, then signal type, wav and running state, and the mixer lock
// at the end.
void AudioComponent::updateEnabled()
{
    const NoiseSettings& noise = delegate->project.noise;
    // The array behind the list lives as long as the list itself because it is initialised in its
    // declaration. That lets the blocks below reuse it.
    const std::initializer_list<juce::Component*> speakerControls = {
        &routingLeftLabel, &routingRightLabel, &routingLeftBox,  &routingRightBox, &speakerDataLabel,
        &speakerDataBox,   &azimuthLabel,      &elevationLabel,  &speakerGainLabel, &azimuthValue,
        &elevationValue,   &speakerGainValue,  &speakersLabel,   &speakerBox,
    };

    if (noise.mode == 0) {
        setEnabled(speakerControls, false);
        testSpeakerBox.setVisible(true);
    }
    // In mode 2 the loudspeakers can be chosen but their angles cannot be edited, unless the next
    // block applies.
    if (noise.mode == 2) {
        setEnabled({ &routingLeftLabel, &routingRightLabel, &routingLeftBox, &routingRightBox, &speakerDataLabel,
                     &speakerDataBox, &speakerGainLabel, &speakerGainValue, &speakersLabel, &speakerBox },
                   true);
        setEnabled({ &azimuthLabel, &elevationLabel, &azimuthValue, &elevationValue }, false);
        testSpeakerBox.setVisible(false);
    }
    // This must follow the mode 2 block. With mode 2 and save_binaural set, the four angle
    // controls have just been disabled, and here they are enabled again with the rest.
    if (noise.mode == 1 || (noise.mode == 2 && noise.save_binaural != 0)) {
        setEnabled(speakerControls, true);
        testSpeakerBox.setVisible(false);
    }

    const int type = noise.type;
    setEnabled({ &frequencyLabel, &frequencySlider }, usesFrequency(type));
    setEnabled({ &bandwidthLabel, &bandwidthSlider }, usesBandwidth(type));
    setEnabled({ &timeLabel, &timeSlider }, usesTime(type));

    const bool wavLoaded = delegate->isWavLoaded();
    fileButton.setButtonText(wavLoaded ? "Change..." : "Choose...");
    setEnabled({ &transportSlider, &loopStartLabel, &elapsedLabel, &loopEndLabel }, wavLoaded);

    // These stay fixed while noise runs; stopping it leads to refreshPage, which frees them again.
    setEnabled({ &modeLabel, &modeBox, &wavFileLabel, &fileButton, &binauralizeToggle }, !delegate->noiseRunning);

    // The controller decides on the applied settings whether a rendering can run.
    saveButton.setEnabled(delegate->canSaveAuralization());

    // This toggle and testSpeakerBox share the same bounds. The test box is shown in mode 0 and
    // this one in mode 2, so they do not overlap, and mode 1 shows neither.
    binauralizeToggle.setVisible(noise.mode == 2);

    // The lock must come after the mode blocks, which may just have enabled these controls.
    // Without the lock only the gain needs enabling here, since the mode blocks have settled the
    // routing and loudspeaker controls. The angles stay out of the lock; they belong to the noise
    // settings.
    if (delegate->mixerLocked)
        setEnabled({ &gainLabel, &gainSlider, &routingLeftLabel, &routingRightLabel, &routingLeftBox,
                     &routingRightBox, &speakerGainLabel, &speakerGainValue, &centreGainLabel, &centreGainValue,
                     &upmixGainLabel, &upmixGainValue, &speakerDataLabel, &speakerDataBox },
                   false);
    else
        setEnabled({ &gainLabel, &gainSlider }, true);
}

// ---- Edits ----

void AudioComponent::applyMixer()
{
    // Callers first write the new value into the project's mixer part, and this passes that whole
    // part on. applyNoise and applyDisplay work the same way for their parts.
    delegate->setMixerState(delegate->project.mixer, false);
}

void AudioComponent::applyNoise()
{
    delegate->setNoiseSettings(delegate->project.noise);
}

void AudioComponent::applyDisplay()
{
    delegate->setDisplayState(delegate->project.display);
}

void AudioComponent::multiselectComboBoxChanged(MultiselectComboBox* box)
{
    if (box == &speakerBox)
        speakerBoxChanged();
    else if (box == &routingLeftBox)
        routingBoxChanged(routingLeftBox, delegate->project.mixer.spk_L);
    else if (box == &routingRightBox)
        routingBoxChanged(routingRightBox, delegate->project.mixer.spk_R);
    // One tick can change several others through link groups or a group item, so the boxes are
    // rebuilt from the stored masks. That also clears the tick on a group or editor item.
    refreshPage();
}

// The new selection is worked out in three steps: the ticks as they stand, then linked
// loudspeakers, then a chosen group, which replaces the result of the first two.
void AudioComponent::speakerBoxChanged()
{
    DisplayState& display = delegate->project.display;
    const int n = speakerCount();
    uint64_t mask = 0;
    for (int i = 0; i < n; ++i)
        if (speakerBox.isItemTicked(i + 1))
            mask |= 1ULL << i;

    // A linked loudspeaker takes its whole link group along; no cascade.
    const int linkPreset = display.spk_auto_link_on;
    // Presets count from 1, so preset 1 uses row 0. A value of 0 or beyond kLinkPresets leaves
    // linking off.
    if (linkPreset >= 1 && linkPreset <= kLinkPresets) {
        const int* links = display.spk_auto_link[linkPreset - 1];
        // spk_include still holds the selection from before the click, so the XOR yields just the
        // bits the user changed. It must be taken before the new mask is stored below. Example
        // with links {1, 1, 2, 2}: going from 0011 to 0111 changes bit 2, its partner bit 3 is set
        // too, and the result is 1111.
        const uint64_t changed = mask ^ display.spk_include;
        const uint64_t added = changed & mask;
        for (int i = 0; i < n; ++i) {
            // A link number of 0 means the loudspeaker belongs to no link group. Without this
            // test, all unlinked loudspeakers would act as one group.
            if (((changed >> i) & 1) == 0 || links[i] == 0)
                continue;
            for (int k = 0; k < n; ++k)
                if (k != i && links[k] == links[i]) {
                    // Partners follow the direction of the change. With links {1, 1, 2, 2},
                    // unticking loudspeaker 0 from 1111 also clears loudspeaker 1 and leaves 1100.
                    if ((added >> i) & 1)
                        mask |= 1ULL << k;
                    else
                        mask &= ~(1ULL << k);
                }
        }
    }

    if (n >= kMinGroupSpeakers)
        for (int g = 0; g < kGroups; ++g)
            if (speakerBox.findItemById(n + 1 + g) != nullptr && speakerBox.isItemTicked(n + 1 + g)) {
                // The group's stored mask replaces the ticks instead of adding to them. If several
                // group items are ticked, the lowest one wins.
                mask = display.spk_group[g];
                break;
            }

    display.spk_include = mask;
    if (speakerBox.findItemById(n + kEditGroupsOffset) != nullptr && speakerBox.isItemTicked(n + kEditGroupsOffset))
        delegate->editLoudspeakerGroups();
    // The selection is stored before the group editor is called and once more after it, so
    // applyDisplay sends the mask worked out here even if the call changed that field.
    delegate->project.display.spk_include = mask;
    applyDisplay();
}

// The mask is a reference into the project's mixer part, so bits change in place. Bits at or above
// the loudspeaker count are left as they were, unlike in speakerBoxChanged, which builds its mask
// from zero.
void AudioComponent::routingBoxChanged(MultiselectComboBox& box, uint64_t& mask)
{
    const int n = speakerCount();
    for (int i = 0; i < n; ++i) {
        const MultiselectComboBox::Item* item = box.findItemById(i + 1);
        // A bit is cleared only for an unticked item that is a real, named entry. A missing item,
        // a heading or an entry with an empty name keeps its stored bit.
        if (item != nullptr && item->isTicked)
            mask |= 1ULL << i;
        else if (item != nullptr && !item->isHeading && item->text.isNotEmpty())
            mask &= ~(1ULL << i);
    }
    applyMixer();
}

void AudioComponent::comboBoxChanged(juce::ComboBox* box)
{
    NoiseSettings& noise = delegate->project.noise;
    const int id = box->getSelectedId();
    // Id 0 means no item is selected. Going on would store -1 as a mode, type or loudspeaker
    // number.
    if (id == 0)
        return;
    if (box == &modeBox) {
        // The two items give mode 0 or 1. Mode 2, which updateEnabled also handles, does not come
        // from this box.
        noise.mode = id - 1;
        applyMixer();
        applyNoise();
        refreshPage();
        updateEnabled();
    } else if (box == &signalBox) {
        noise.type = id - 1;
        applyNoise();
        updateEnabled();
    } else if (box == &speakerDataBox) {
        // This is the loudspeaker whose angles and gain are being edited. It is stored first
        // because refreshSpeakerFields reads it to pick the values to show.
        noise.spk_select = id - 1;
        refreshSpeakerFields();
        applyNoise();
        updateEnabled();
    } else if (box == &testSpeakerBox) {
        // This spk_select lies in the display state and names the loudspeaker for the test signal.
        // The field of the same name in the noise settings is a separate selection, set by
        // speakerDataBox.
        delegate->project.display.spk_select = id - 1;
        applyDisplay();
        applyNoise();
        updateEnabled();
    }
}

void AudioComponent::labelTextChanged(juce::Label* label)
{
    ProjectState& p = delegate->project;
    // The same clamps as in refreshSpeakerFields, so an edit lands in the very entry whose value
    // was on show.
    const int k = juce::jlimit(0, kMaxSpeakers - 1, (int)p.noise.spk_select);
    const int preset = juce::jlimit(0, kAuralizationPresets - 1, (int)p.noise.auralization_select);
    if (label == &azimuthValue) {
        p.noise.spk_azi[k][preset] = (float)azimuthValue.getValue();
        applyNoise();
    } else if (label == &elevationValue) {
        p.noise.spk_ele[k][preset] = (float)elevationValue.getValue();
        applyNoise();
    } else if (label == &speakerGainValue) {
        p.mixer.spk_gain[k] = (float)speakerGainValue.getValue();
        applyMixer();
    } else if (label == &centreGainValue || label == &upmixGainValue) {
        applyNoise(); // they store nothing
    } else {
        return;
    }
    // The entries of speakerDataBox spell out the angles and gain, so the list has to be rebuilt
    // after an edit.
    refreshPage();
}

// JUCE can call this many times during one drag, and the moved slider already shows its value. The
// page is therefore not refreshed here.
void AudioComponent::sliderValueChanged(juce::Slider* slider)
{
    ProjectState& p = delegate->project;
    if (slider == &gainSlider) {
        // Gain is a mixer value, so this branch returns before applyNoise. The other recognised
        // sliders all reach it.
        p.mixer.gain_dB = (float)gainSlider.getValue();
        applyMixer();
        return;
    }
    if (slider == &transportSlider) {
        // The slider has three thumbs: the current value and a minimum and maximum around it. All
        // three are passed together because any of them may be the one that moved.
        delegate->setPlaybackRange((float)transportSlider.getValue(), (float)transportSlider.getMinValue(),
                                   (float)transportSlider.getMaxValue());
        showTransport(false);
    } else if (slider == &balanceSlider) {
        const float value = (float)balanceSlider.getValue();
        // The slider's step is 1, so only -11 and 11 lie beyond the 10 dB limits: 10 is stored as
        // 10, and 11 as 90.
        p.noise.balance_dB = value < -kBalanceRange ? -kBalanceOneSide
                             : value > kBalanceRange ? kBalanceOneSide
                                                     : value;
    } else if (slider == &frequencySlider) {
        p.noise.freq_Hz = (float)frequencySlider.getValue();
    } else if (slider == &timeSlider) {
        p.noise.time_ms = (float)timeSlider.getValue();
    } else if (slider == &bandwidthSlider) {
        p.noise.bandwidth_oct = (float)bandwidthSlider.getValue();
    } else {
        return;
    }
    applyNoise();
}

void AudioComponent::buttonClicked(juce::Button* button)
{
    NoiseSettings& noise = delegate->project.noise;
    if (button == &monoToggle) {
        noise.make_mono = monoToggle.getToggleState() ? 1 : 0;
        applyNoise();
        updateEnabled();
    } else if (button == &binauralizeToggle) {
        // In mode 2 this flag decides whether the angle fields can be edited, so the enable rules
        // have to run again after it changes.
        noise.save_binaural = binauralizeToggle.getToggleState() ? 1 : 0;
        applyNoise();
        refreshPage();
        updateEnabled();
    } else if (button == &fileButton) {
        delegate->chooseAudioInputFile(); // a refusal or cancel keeps the file there was
        refreshPage();
        updateEnabled();
    } else if (button == &saveButton) {
        delegate->wavSave();
        updateEnabled();
    } else if (button == &startStopButton) {
        startStopClicked();
        // The click has already flipped the button. This refresh sets it to the real playback
        // state, starts or stops the transport timer and updates the controls that are fixed
        // during playback.
        refreshPage();
    } else if (button == &iconButton) {
        updateEnabled();
    }
}

void AudioComponent::startStopClicked()
{
    NoiseComponent* panel = delegate->noiseComponent;
    NoiseSettings& noise = delegate->project.noise;
    if (startStopButton.getToggleState()) {
        // A tracker that is plugged in but not open: the stream starts with
        // an orientation from outside, then the tracker opens.
        if (noise.tracking != 0 && panel != nullptr && panel->midiConnectionState == 1) {
            // The 1 is set only for the applyNoise call and put back to 0 before the stream
            // starts, so it does not stay behind in the project.
            noise.rotation = 1;
            applyNoise();
            noise.rotation = 0;
            // The tracker is opened only if the start succeeded; after a failed start it is left
            // unopened.
            if (delegate->startNoise())
                delegate->connectHeadTracker();
        } else {
            delegate->startNoise();
        }
    } else {
        // The tracker is disconnected before the stream stops. The panel may be null, in which
        // case there is no driver to reach and only the stream is stopped.
        if (panel != nullptr)
            panel->getTrackerDriver().disconnect();
        delegate->stopNoise(false);
    }
}

// ---- Controller, timer, tabs ----

void AudioComponent::delegateChanged(int change)
{
    // Other kinds of change are ignored, so a caller that wants this page redrawn has to announce
    // a display change.
    if (change == MEZDelegate::ChangeDisplay)
        refreshPage();
}

void AudioComponent::projectTimerCallback(int timerId)
{
    // A tick redraws the transport alone and asks for no range update; refreshPage is the one that
    // requests it.
    if (timerId == transportTimer)
        showTransport(false);
}

int AudioComponent::getDisplayTab() const
{
    return displayComponent.getCurrentTabIndex();
}

void AudioComponent::setDisplayTab(int index)
{
    // An index at or past the number of tabs leaves the current tab showing. With 5 tabs, 4 is the
    // highest index that has an effect.
    if (index < displayComponent.getNumTabs())
        displayComponent.setCurrentTabIndex(index);
}

// ---- Layout ----

void AudioComponent::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
}

// Only components listed here follow the page size. The others got their bounds once in the
// constructor and stay at fixed distances from the top left.
void AudioComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    azimuthValue.setBounds(kAzimuthValue);
    elevationValue.setBounds(kElevationValue);
    speakerGainValue.setBounds(kSpeakerGainValue);
    // At the initial height of 400 the tabs get 400 - 265 = 135 pixels, from y = 99 to 234. The
    // signal row starts at 250, and extra page height goes to the tabs.
    displayComponent.setBounds(0, kDisplayTop, w, h - kDisplayHeightLess);
    signalLabel.setBounds(fromBottom(kSignalLabel, h));
    signalBox.setBounds(fromBottom(kSignalBox, h));
    wavFileLabel.setBounds(fromBottom(kWavFileLabel, h));
    fileButton.setBounds(fromBottom(kFileButton, h));
    gainLabel.setBounds(fromBottom(kGainLabel, h));
    gainSlider.setBounds(fromBottom(kGainSlider, h));
    monoToggle.setBounds(fromBottom(kMonoToggle, h));
    balanceLabel.setBounds(fromBottom(kBalanceLabel, h));
    balanceSlider.setBounds(fromBottom(kBalanceSlider, h));
    frequencyLabel.setBounds(fromBottom(kFrequencyLabel, h));
    frequencySlider.setBounds(fromBottom(kFrequencySlider, h));
    bandwidthLabel.setBounds(fromBottom(kBandwidthLabel, h));
    bandwidthSlider.setBounds(fromBottom(kBandwidthSlider, h));
    timeLabel.setBounds(fromBottom(kTimeLabel, h));
    timeSlider.setBounds(fromBottom(kTimeSlider, h));
    // The slider stretches with the page. At a width of 1000 it runs from x = 12 to 888, which
    // leaves 8 pixels before the Start/Stop button at 896.
    transportSlider.setBounds(kTransportX, h - kTransportFromBottom, w - kTransportWidthLess, kTransportHeight);
    startStopButton.setBounds(fromBottomRight(kStartStopButton, w, h));
    loopStartLabel.setBounds(kLoopStartX, h - kLoopLabelsFromBottom, kLoopLabelWidth, kLoopLabelHeight);
    elapsedLabel.setBounds(fromBottom(kElapsedLabel, h));
    // The end label is tied to the right edge, so it stays under the slider's right end as the
    // page widens. At a width of 1000 it covers x = 830 to 882.
    loopEndLabel.setBounds(w - kLoopEndFromRight, h - kLoopLabelsFromBottom, kLoopLabelWidth, kLoopLabelHeight);
    saveButton.setBounds(fromBottomRight(kSaveButton, w, h));
    // Here x is a distance from the right edge but y is a plain distance from the top, so neither
    // helper fits and only x is converted: 1000 - 141 = 859.
    iconButton.setBounds(kIconButton.withX(w - kIconButton.getX()));
}
