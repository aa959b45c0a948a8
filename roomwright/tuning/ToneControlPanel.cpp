/*
 * Edits the bass and treble settings of the controller's working mixer. A slider edit passes
 * through storeSlider, which writes the matching field, and then through setMixerState: light
 * while the value changes, full when a thumb drag ends. The on/off toggle has no drag and applies
 * full at once. refresh copies the mixer back into the controls without notifying; the constructor
 * does not call it, so the owner must do so before the panel shows real values.
 */
#include "roomwright/tuning/ToneControlPanel.h"

#include "roomwright/tuning/MixerPanelStyle.h"

#include <utility>

namespace
{
constexpr int kInitialWidth = 600, kInitialHeight = 400;
constexpr int kTextBoxWidth = 60;
constexpr int kRowHeight = 24;

const juce::Rectangle<int> kApplyToggle { 0, 0, 108, kRowHeight };
constexpr int kFrameY = 16, kFrameHeight = 70;
constexpr int kBassY = 30, kTrebleY = 54;
constexpr int kCaptionX = 0, kCaptionWidth = 52;
constexpr int kFrequencyX = 56;
// Two sliders take 0.898 of the width; the rest has to hold the caption column and the gaps.
constexpr float kSliderWidthFactor = 0.449f; // P: each slider's share of the width
constexpr int kBassGainRightGap = 7, kTrebleGainRightGap = 8;

constexpr double kBassMin = 40.0, kBassMax = 1000.0, kBassMid = 200.0;
constexpr double kTrebleMin = 1000.0, kTrebleMax = 20000.0, kTrebleMid = 4500.0;
constexpr double kGainMin = -12.0, kGainMax = 12.0, kGainStep = 0.1;
// Velocity dragging of the frequency sliders, taken by holding Ctrl, Alt or Command.
constexpr double kVelocitySensitivity = 0.3, kVelocityOffset = 0.05;
constexpr int kVelocityThreshold = 1;

// The range must be set before the skew, which is computed from it. The skew puts the middle value
// at the centre of the track: for bass, half the travel covers 40 to 200 Hz and the other half 200
// to 1000 Hz, giving finer control at the low end.
void setUpFrequency(juce::Slider& slider, const juce::String& name, double minimum, double maximum, double mid)
{
    MixerPanelStyle::setUpSlider(slider, name, minimum, maximum, 1.0, " Hz", kTextBoxWidth);
    slider.setSkewFactorFromMidPoint(mid);
    // This sets the velocity parameters without turning the mode on, so a drag without those keys
    // still follows the mouse position.
    slider.setVelocityModeParameters(kVelocitySensitivity, kVelocityThreshold, kVelocityOffset, true,
                                     juce::ModifierKeys::ctrlAltCommandModifiers);
}
} // namespace

ToneControlPanel::ToneControlPanel(MEZDelegate* d) : delegate(d)
{
    setName("Tone Control");
    applyToggle.setName("tone control toggle button");
    applyToggle.addListener(this);
    addAndMakeVisible(applyToggle);
    // The frame is added before the captions and sliders, so it is drawn behind them.
    MixerPanelStyle::setUpFrame(frame);
    addAndMakeVisible(frame);

    MixerPanelStyle::setUpCaption(bassCaption, "bass label", "Bass");
    setUpFrequency(bassFrequency, "bass frequency slider", kBassMin, kBassMax, kBassMid);
    MixerPanelStyle::setUpSlider(bassGain, "bass gain slider", kGainMin, kGainMax, kGainStep, " dB", kTextBoxWidth);
    MixerPanelStyle::setUpCaption(trebleCaption, "treble label", "Treble");
    setUpFrequency(trebleFrequency, "treble frequency slider", kTrebleMin, kTrebleMax, kTrebleMid);
    MixerPanelStyle::setUpSlider(trebleGain, "treble gain slider", kGainMin, kGainMax, kGainStep, " dB",
                                 kTextBoxWidth);
    addAndMakeVisible(bassCaption);
    addAndMakeVisible(trebleCaption);
    for (juce::Slider* slider : { &bassFrequency, &bassGain, &trebleFrequency, &trebleGain }) {
        slider->addListener(this);
        addAndMakeVisible(*slider);
    }

    setSize(kInitialWidth, kInitialHeight);
}

ToneControlPanel::~ToneControlPanel() = default;

// Without dontSendNotification, showing a value would call the listeners, which write to the mixer
// and apply it. A slider limits what it shows to its range, so a stored bass frequency of 30
// appears as 40 while the mixer keeps 30 until the slider is edited.
void ToneControlPanel::refresh()
{
    const MixerState& mixer = delegate->project.mixer;
    applyToggle.setToggleState(mixer.apply_tc != 0, juce::dontSendNotification);
    bassFrequency.setValue(mixer.bass_freq, juce::dontSendNotification);
    bassGain.setValue(mixer.bass_gain, juce::dontSendNotification);
    trebleFrequency.setValue(mixer.treble_freq, juce::dontSendNotification);
    trebleGain.setValue(mixer.treble_gain, juce::dontSendNotification);
}

void ToneControlPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(MixerPanelStyle::backgroundArgb));
}

void ToneControlPanel::resized()
{
    const int w = getWidth();
    // At width 1000 this is 449 pixels: the frequency sliders run from 56 to 505, and the bass
    // gain starts at 1000 - 449 - 7 = 544.
    const int p = MixerPanelStyle::proportion(w, kSliderWidthFactor);
    applyToggle.setBounds(kApplyToggle);
    frame.setBounds(0, kFrameY, w, kFrameHeight);
    bassCaption.setBounds(kCaptionX, kBassY, kCaptionWidth, kRowHeight);
    bassFrequency.setBounds(kFrequencyX, kBassY, p, kRowHeight);
    // The gain sliders are placed from the right edge and the frequency sliders from the left, so
    // extra width also widens the gap between them.
    bassGain.setBounds(w - p - kBassGainRightGap, kBassY, p, kRowHeight);
    trebleCaption.setBounds(kCaptionX, kTrebleY, kCaptionWidth, kRowHeight);
    trebleFrequency.setBounds(kFrequencyX, kTrebleY, p, kRowHeight);
    trebleGain.setBounds(w - p - kTrebleGainRightGap, kTrebleY, p, kRowHeight);
}

// This runs for thumb drags and typed values alike; a typed value gets just this light
// application.
void ToneControlPanel::sliderValueChanged(juce::Slider* slider)
{
    if (storeSlider(slider))
        delegate->setMixerState(delegate->project.mixer, false);
}

void ToneControlPanel::sliderDragStarted(juce::Slider* slider)
{
    // The thumb index is -1 when no thumb is held, as when a typed value raises the drag
    // notifications, so the flag is set for real drags only.
    thumbDragged = slider->getThumbBeingDragged() >= 0;
}

void ToneControlPanel::sliderDragEnded(juce::Slider* slider)
{
    // Reading the flag also resets it, so a drag end without a thumb drag of its own returns here.
    if (!std::exchange(thumbDragged, false))
        return;
    if (storeSlider(slider))
        delegate->setMixerState(delegate->project.mixer, true);
}

// The mixer holds the switch as a number, 1 or 0, which refresh tests against 0.
void ToneControlPanel::buttonClicked(juce::Button* button)
{
    if (button != &applyToggle)
        return;
    delegate->project.mixer.apply_tc = button->getToggleState() ? 1 : 0;
    delegate->setMixerState(delegate->project.mixer, true);
}

// Finds the field by the slider's address. The false for an unknown slider keeps both callers from
// applying a mixer that was not changed.
bool ToneControlPanel::storeSlider(juce::Slider* slider)
{
    MixerState& mixer = delegate->project.mixer;
    // Frequencies are stored as whole hertz. Gains are just narrowed to float, since rounding them
    // to whole numbers would lose the slider's 0.1 dB steps: 2.3 has to stay 2.3.
    if (slider == &bassFrequency)
        mixer.bass_freq = MixerPanelStyle::roundWhole(slider->getValue());
    else if (slider == &trebleFrequency)
        mixer.treble_freq = MixerPanelStyle::roundWhole(slider->getValue());
    else if (slider == &bassGain)
        mixer.bass_gain = (float)slider->getValue();
    else if (slider == &trebleGain)
        mixer.treble_gain = (float)slider->getValue();
    else
        return false;
    return true;
}
