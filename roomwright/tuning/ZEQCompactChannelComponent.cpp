/*
 * Runs one channel's row of controls and turns each edit into a change of the working mixer. A
 * control's callback stores the new value, carries it to the channels linkedChannels finds, except
 * for the size, and then applies the mixer. refresh goes the other way and sets the controls
 * without notifying, so showing values doesn't count as an edit. A delay drag is a gesture with
 * state: sliderValueChanged curves each raw value around the delay at the gesture's start, and
 * finishGesture settles the final value before the drag object goes back to the controller.
 */
#include "roomwright/tuning/ZEQCompactChannelComponent.h"

#include "roomwright/measurement/CurvePalette.h"
#include "roomwright/tuning/MixerPanelStyle.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kTwoOutputModel = 2000;

const juce::Rectangle<int> kNameLabel { 0, 2, 44, 20 };
const juce::Rectangle<int> kSizeCombo { 52, 2, 68, 20 };
const juce::Rectangle<int> kPolarityButton { 128, 2, 32, 20 };
const juce::Rectangle<int> kGainSlider { 168, 0, 180, 24 };
const juce::Rectangle<int> kDelaySlider { 348, 0, 180, 24 };
// The two-output model has no size choice: the rest moves into its place.
const juce::Rectangle<int> kTwoOutputPolarity { 52, 2, 32, 20 };
const juce::Rectangle<int> kTwoOutputGain { 92, 2, 218, 24 };
const juce::Rectangle<int> kTwoOutputDelay { 310, 2, 218, 24 };
constexpr int kTextBoxWidth = 60;
constexpr float kNameFontHeight = 15.0f;

constexpr juce::uint32 kLabelArgb = 0xffffffff, kLabelTextArgb = 0xff000000;
constexpr juce::uint32 kSelectedArgb = 0xffadd8e6;
constexpr juce::uint32 kInvertedArgb = 0xff5d5d5d, kInvertedTextArgb = 0xffff0000;

constexpr double kGainStep = 0.1, kDelayStep = 0.01;
constexpr double kVelocitySensitivity = 0.3, kVelocityOffset = 0.05;
constexpr int kVelocityThreshold = 1;
constexpr float kDelayCurvePower = 3.5f;
// Stored gains below this count as muted, so the test doesn't depend on one exact off value.
constexpr float kMutedBelowDb = -100.0f;

void setUpVelocity(juce::Slider& slider)
{
    // The true lets a held Ctrl or Alt swap the drag between absolute and velocity mode; this call
    // sets the parameters and doesn't turn velocity mode on.
    slider.setVelocityModeParameters(kVelocitySensitivity, kVelocityThreshold, kVelocityOffset, true,
                                     juce::ModifierKeys::Flags(juce::ModifierKeys::ctrlModifier |
                                                               juce::ModifierKeys::altModifier));
}

int speakerCount(const MEZDelegate& d)
{
    return std::clamp((int)d.project.measurement.nchan_spk, 0, kMaxSpeakers);
}
} // namespace

ZEQCompactChannelComponent::ZEQCompactChannelComponent(MEZDelegate* d, const juce::String& name, int c, int sub)
    : delegate(d), channel(c), subwoofer(sub)
{
    sizeCombo.setEditableText(false);
    sizeCombo.setJustificationType(juce::Justification::centredLeft);
    sizeCombo.setTextWhenNothingSelected({});
    sizeCombo.setTextWhenNoChoicesAvailable("(no choices)");
    // Ids are the stored size plus 1, since 0 means no selection in a combo box. A subwoofer gets
    // no items.
    if (subwoofer == 0 || subwoofer == -1) {
        sizeCombo.addItem("Large", 1);
        sizeCombo.addItem("Small 1", 2);
        sizeCombo.addItem("Small 2", 3);
    }
    sizeCombo.addListener(this);
    sizeCombo.setExplicitFocusOrder(1);
    addAndMakeVisible(sizeCombo);

    nameLabel.setText(name, juce::dontSendNotification);
    nameLabel.setFont(juce::Font(kNameFontHeight, juce::Font::plain).withTypefaceStyle("Regular"));
    nameLabel.setJustificationType(juce::Justification::centred);
    nameLabel.setEditable(false, false, false);
    nameLabel.setColour(juce::Label::backgroundColourId, juce::Colour(kLabelArgb));
    nameLabel.setColour(juce::Label::textColourId, juce::Colour(kLabelTextArgb));
    nameLabel.setColour(juce::TextEditor::textColourId, juce::Colour(kLabelTextArgb));
    nameLabel.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    // Clicks on the name reach the strip, which opens the link menu.
    nameLabel.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(nameLabel);

    polarityButton.setName("polarity button");
    polarityButton.setButtonText("INV");
    polarityButton.setClickingTogglesState(true);
    polarityButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(kInvertedArgb));
    polarityButton.setColour(juce::TextButton::textColourOnId, juce::Colour(kInvertedTextArgb));
    polarityButton.addListener(this);
    polarityButton.setExplicitFocusOrder(2);
    addAndMakeVisible(polarityButton);

    MixerPanelStyle::setUpSlider(gainSlider, "gain slider", gainMinimum, gainMaximum, kGainStep, " dB",
                                 kTextBoxWidth);
    // Steps count from the single-precision minimum, so 0 dB lies a hair
    // below zero: show it as 0.0, never -0.0.
    gainSlider.textFromValueFunction = [](double v) { return juce::String(std::round(v * 10.0) / 10.0 + 0.0, 1); };
    gainSlider.setTextAtMinimum("Mute");
    MixerPanelStyle::setUpSlider(delaySlider, "delay slider", delayMinimum, delayMaximum, kDelayStep, " ms",
                                 kTextBoxWidth);
    int order = 3;
    for (juce::Slider* slider : { (juce::Slider*)&gainSlider, &delaySlider }) {
        setUpVelocity(*slider);
        slider->addListener(this);
        slider->setExplicitFocusOrder(order++);
        addAndMakeVisible(*slider);
    }

    gestureCount = 0;
    setSize(stripWidth, stripHeight);
}

ZEQCompactChannelComponent::~ZEQCompactChannelComponent()
{
    // A slider that goes in the middle of a drag tells its listeners that the
    // drag ended, while the strip around it is half gone: the strip stops
    // listening first. Its drag then ends with it, with no gesture finished
    // and nothing written from a destructor; the drag's last step is already
    // on its way to the device.
    for (juce::Slider* slider : { (juce::Slider*)&gainSlider, &delaySlider })
        slider->removeListener(this);
    sizeCombo.removeListener(this);
    polarityButton.removeListener(this);
}

void ZEQCompactChannelComponent::refresh(int size, float gainDb, float delayMs, bool inverted, int sizeMode)
{
    sizeCombo.setSelectedId(size + 1, juce::dontSendNotification);
    sizeCombo.setVisible(true);
    sizeCombo.setEnabled(sizeMode <= sizeShown);
    sizeCombo.setVisible(sizeMode != sizeHidden);
    // setValue limits to the slider's range, so a stored gain below it shows as the minimum,
    // "Mute", while the mixer keeps its own value.
    gainSlider.setValue(gainDb, juce::dontSendNotification);
    delaySlider.setValue(delayMs, juce::dontSendNotification);
    polarityButton.setToggleState(inverted, juce::dontSendNotification);
    nameLabel.setColour(juce::Label::backgroundColourId, nameColour(*delegate, channel));
}

std::vector<int> ZEQCompactChannelComponent::linkedChannels(const MEZDelegate& d, int c)
{
    std::vector<int> linked;
    const DisplayState& display = d.project.display;
    const int mode = display.spk_auto_link_on;
    if (mode < 1 || mode > kLinkPresets || c < 0 || c >= kMaxSpeakers)
        return linked;
    // Presets count from 1 in the mode but from 0 in the table. With groups 1, 2, 1, 0 in the row,
    // channel 0 gets channel 2 as its partner, while channels 1 and 3 get none.
    const int32_t* groups = display.spk_auto_link[mode - 1];
    if (groups[c] <= 0)
        return linked;
    // Stops at the current speaker count, so a group number left on a higher channel moves
    // nothing.
    for (int i = 0; i < speakerCount(d); ++i)
        if (i != c && groups[i] == groups[c])
            linked.push_back(i);
    return linked;
}

juce::Colour ZEQCompactChannelComponent::nameColour(const MEZDelegate& d, int c)
{
    const DisplayState& display = d.project.display;
    const int mode = display.spk_auto_link_on;
    if (mode >= 1 && mode <= kLinkPresets) {
        const int group = display.spk_auto_link[mode - 1][c];
        // A negative group (a damaged file) counts as unlinked.
        return group > 0 ? curvePalette::colour(group) : juce::Colour(kLabelArgb);
    }
    // Without a link preset the colour shows selection, one bit per channel: spk_include 5 marks
    // channels 0 and 2.
    const bool selected = ((display.spk_include >> c) & 1) != 0;
    return juce::Colour(selected ? kSelectedArgb : kLabelArgb);
}

float ZEQCompactChannelComponent::curvedDelay(float s, float v)
{
    const float maxMs = (float)delayMaximum, minMs = (float)delayMinimum;
    // The span is the room on the side the value moved to. At that side's limit the ratio below is
    // 1, and so is its power, so the limit is still reached.
    const float span = v >= s ? maxMs - s : s - minMs;
    // A gesture starting at an end has nowhere to curve: the raw value holds.
    if (!(span > 0.0f))
        return v;
    // From s = 10, a raw 30 is half of the 40 ms above; 0.5 to the power 3.5 is about 0.088,
    // giving about 13.5 ms.
    if (v >= s)
        return s + span * std::pow((v - s) / span, kDelayCurvePower);
    // The difference is turned round so that pow gets no negative base. From s = 10, a raw -20 is
    // half of the 60 ms below, giving about 4.7 ms.
    return s - span * std::pow((s - v) / span, kDelayCurvePower);
}

void ZEQCompactChannelComponent::mouseUp(const juce::MouseEvent&)
{
    delegate->showChannelLinkMenu(channel);
}

void ZEQCompactChannelComponent::paint(juce::Graphics&) {}

void ZEQCompactChannelComponent::resized()
{
    nameLabel.setBounds(kNameLabel);
    sizeCombo.setBounds(kSizeCombo);
    polarityButton.setBounds(kPolarityButton);
    gainSlider.setBounds(kGainSlider);
    delaySlider.setBounds(kDelaySlider);
    if (delegate->project.software_type == kTwoOutputModel) {
        polarityButton.setBounds(kTwoOutputPolarity);
        gainSlider.setBounds(kTwoOutputGain);
        delaySlider.setBounds(kTwoOutputDelay);
    }
}

void ZEQCompactChannelComponent::comboBoxChanged(juce::ComboBox* box)
{
    if (box != &sizeCombo)
        return;
    // Size belongs to this channel alone: linked channels keep theirs. Listeners are told after
    // the apply, when the mixer already holds the new size.
    delegate->project.mixer.spk_size[channel] = sizeCombo.getSelectedId() - 1;
    apply();
    delegate->callListeners(MEZDelegate::ChangeDisplay);
    delegate->callListeners(MEZDelegate::ChangeMixer);
}

void ZEQCompactChannelComponent::buttonClicked(juce::Button* button)
{
    if (button != &polarityButton)
        return;
    MixerState& mixer = delegate->project.mixer;
    const int inverted = polarityButton.getToggleState() ? 1 : 0;
    // The partners' flip is relative, so it needs a real change; a repeat of the same state would
    // turn them while this channel stays. With polarities 0 and 1 in a group, a click on the first
    // gives 1 and 0.
    const bool changed = mixer.polarity[channel] != inverted;
    mixer.polarity[channel] = inverted;
    // Partners flip their own polarity, so differences within a group stay.
    if (changed)
        for (int i : linkedChannels(*delegate, channel))
            mixer.polarity[i] = mixer.polarity[i] == 0 ? 1 : 0;
    apply();
}

void ZEQCompactChannelComponent::sliderValueChanged(juce::Slider* slider)
{
    if (slider == &gainSlider) {
        editGain();
        return;
    }
    if (slider != &delaySlider)
        return;
    // The start is read before storeDelay overwrites delay_trim and is kept for the whole gesture;
    // curving from the last stored value would move the curve's centre at each step.
    if (gestureCount == 0)
        gestureStart = delegate->project.mixer.delay_trim[channel];
    lastRaw = (float)delaySlider.getValue();
    const float d = curvedDelay(gestureStart, lastRaw);
    // Silent, or setting the curved value would call this listener again and curve it twice.
    delaySlider.setValue(d, juce::dontSendNotification);
    ++gestureCount;
    storeDelay(d);
}

void ZEQCompactChannelComponent::sliderDragStarted(juce::Slider*)
{
    // A drag's steps must not wait on the link: the device gets the newest value.
    drag = delegate->beginMixerDrag();
}

void ZEQCompactChannelComponent::sliderDragEnded(juce::Slider* slider)
{
    // The last value is applied while the drag object is still held; only then does the object go
    // back to the controller.
    finishGesture(slider);
    delegate->endMixerDrag(std::move(drag));
}

void ZEQCompactChannelComponent::finishGesture(juce::Slider* slider)
{
    if (slider == &gainSlider) {
        editGain();
        return;
    }
    if (slider != &delaySlider) {
        gestureCount = 0;
        return;
    }
    // Reset before any return, so the next delay change starts a new gesture with a fresh
    // gestureStart.
    const int count = gestureCount;
    gestureCount = 0;
    if (count == 0)
        return apply();
    if (count <= 2) {
        // A click (or a typed value): exactly what was clicked.
        delaySlider.setValue(lastRaw, juce::dontSendNotification);
        // The steps so far stored the curved value, so this moves the group by the rest: from 0, a
        // click at 25 first stored about 4.4 and now adds about 20.6, for partners too within
        // their limits.
        storeDelay(lastRaw);
    } else {
        storeDelay((float)delaySlider.getValue());
    }
}

void ZEQCompactChannelComponent::editGain()
{
    MixerState& mixer = delegate->project.mixer;
    // Read before the store below overwrites it: delta and wasMuted need the gain from before the
    // edit.
    const float old = mixer.gain_trim[channel];
    const double value = gainSlider.getValue();
    const float gain = (float)value;
    const bool mute = value == gainMinimum;
    const bool wasMuted = old < kMutedBelowDb;
    const float delta = gain - old;
    mixer.gain_trim[channel] = mute ? mutedGainDb : gain;

    for (int i : linkedChannels(*delegate, channel)) {
        // When this channel goes from -3 to -1 dB, a partner at -6 goes to -4. A muted partner has
        // no level to shift, so it takes the new gain itself.
        float& partner = mixer.gain_trim[i];
        if (mute)
            partner = mutedGainDb;
        else if (partner < kMutedBelowDb)
            partner = gain;
        else if (!wasMuted) // leaving "Mute" says nothing about the partners' levels
            partner = std::clamp(partner + delta, (float)gainMinimum, (float)gainMaximum);
    }
    apply();
}

void ZEQCompactChannelComponent::storeDelay(float delayMs)
{
    MixerState& mixer = delegate->project.mixer;
    const float delta = delayMs - mixer.delay_trim[channel];
    mixer.delay_trim[channel] = delayMs;
    // Each step shifts partners from where they are, and what the limit cuts off isn't remembered:
    // a partner at 45 ms moved by +10 stops at 50, and -10 then brings it to 40.
    for (int i : linkedChannels(*delegate, channel))
        mixer.delay_trim[i] = std::clamp(mixer.delay_trim[i] + delta, (float)delayMinimum, (float)delayMaximum);
    apply();
}

void ZEQCompactChannelComponent::apply()
{
    // Called after the whole group is updated, so one call hands over all of its changes together.
    delegate->setMixerState(delegate->project.mixer, true);
}
