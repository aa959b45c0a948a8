/*
 * Moves the subsonic frequency and the sub overhead between the controls and the controller's
 * working mixer. Edits are written into the mixer first and then handed to setMixerState, whose
 * second argument is true just for the end of a thumb drag. refresh goes the other way and has to
 * be called after construction, and again when the mixer changes elsewhere. Visibility of the sub
 * overhead is fixed at construction, while updateEnabled rereads the subwoofer count at each call.
 */
#include "roomwright/tuning/SubsonicSubOverheadPanel.h"

#include "roomwright/tuning/MixerPanelStyle.h"

#include <utility>

namespace
{
constexpr int kInitialWidth = 600, kInitialHeight = 400;
constexpr int kTextBoxWidth = 55;
constexpr int kRowY = 12, kRowHeight = 24, kFrameHeight = 40;

const juce::Rectangle<int> kSubsonicCaption { 12, kRowY, 100, kRowHeight };
constexpr int kSliderX = 112;
// The slider then ends at the panel's width less 164, 4 pixels before the overhead caption.
constexpr int kSliderRightGap = 276; // the slider's width is the panel's less this
constexpr int kOverheadCaptionFromRight = 160, kOverheadCaptionWidth = 96;
constexpr int kOverheadValueFromRight = 64, kOverheadValueWidth = 56;

// The position 19 is no frequency but one extra step below 20 Hz that means off.
constexpr double kSubsonicMin = 19.0, kSubsonicMax = 100.0; // 19 shows "OFF"
constexpr float kSubsonicOff = 0.0f;
constexpr float kFirstSubsonicHz = 20.0f; // stored values below are off
constexpr double kOverheadMin = -20.0, kOverheadMax = 20.0, kOverheadStep = 0.5;

constexpr int kTwoOutputModel = 2000;
} // namespace

// The flag is read from the project here and not again, so a later change of software_type does
// not reach this panel.
SubsonicSubOverheadPanel::SubsonicSubOverheadPanel(MEZDelegate* d)
    : delegate(d), showSubOverhead(d->project.software_type != kTwoOutputModel)
{
    setName("Subsonic Filter");
    // Children are drawn in the order they are added, so the frame goes in first to lie behind the
    // controls.
    MixerPanelStyle::setUpFrame(frame);
    addAndMakeVisible(frame);

    MixerPanelStyle::setUpCaption(subsonicCaption, "subsonic label", "Subsonic Filter");
    addAndMakeVisible(subsonicCaption);
    MixerPanelStyle::setUpSlider(subsonic, subsonic.getName(), kSubsonicMin, kSubsonicMax, 1.0, " Hz", kTextBoxWidth);
    subsonic.setTextAtMinimum(juce::String("OFF"));
    subsonic.addListener(this);
    addAndMakeVisible(subsonic);

    MixerPanelStyle::setUpCaption(subOverheadCaption, "sub overhead label", "Sub Overhead");
    addChildComponent(subOverheadCaption);
    subOverhead.setRange(kOverheadMin, kOverheadMax, kOverheadStep, 1.0);
    subOverhead.setFont(juce::Font(MixerPanelStyle::captionFontHeight, juce::Font::plain).withTypefaceStyle("Regular"));
    subOverhead.setJustificationType(juce::Justification::centredLeft);
    subOverhead.setEditable(true, true, false);
    subOverhead.addListener(this);
    addChildComponent(subOverhead);
    subOverheadCaption.setVisible(showSubOverhead);
    subOverhead.setVisible(showSubOverhead);

    setSize(kInitialWidth, kInitialHeight);
}

SubsonicSubOverheadPanel::~SubsonicSubOverheadPanel() = default;

void SubsonicSubOverheadPanel::refresh()
{
    const MixerState& mixer = delegate->project.mixer;
    subOverhead.setValue(mixer.sub_overhead_dB);
    // A stored 0 lies below 20 and is shown at 19, the "OFF" position; a stored 80 is shown as 80.
    // A notification here would run sliderValueChanged and apply the mixer during a mere refresh.
    subsonic.setValue(mixer.bass_hp_Hz < kFirstSubsonicHz ? kSubsonicMin : mixer.bass_hp_Hz,
                      juce::dontSendNotification);
}

void SubsonicSubOverheadPanel::updateEnabled()
{
    const bool hasSubwoofer = delegate->project.measurement.subs != 0;
    subOverheadCaption.setEnabled(hasSubwoofer);
    subOverhead.setEnabled(hasSubwoofer);
}

void SubsonicSubOverheadPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(MixerPanelStyle::backgroundArgb));
}

// The sub overhead is placed even while hidden, because the wide slider is measured from its right
// edge. At width 600 the slider gets 600 - 276 = 324 pixels beside the sub overhead, or 592 - 112
// = 480 without it.
void SubsonicSubOverheadPanel::resized()
{
    const int w = getWidth();
    frame.setBounds(0, 0, w, kFrameHeight);
    subsonicCaption.setBounds(kSubsonicCaption);
    subOverheadCaption.setBounds(w - kOverheadCaptionFromRight, kRowY, kOverheadCaptionWidth, kRowHeight);
    subOverhead.setBounds(w - kOverheadValueFromRight, kRowY, kOverheadValueWidth, kRowHeight);
    // Without the sub overhead the slider reaches the right edge of its value.
    const int width = showSubOverhead ? w - kSliderRightGap : subOverhead.getRight() - kSliderX;
    subsonic.setBounds(kSliderX, kRowY, width, kRowHeight);
}

void SubsonicSubOverheadPanel::sliderValueChanged(juce::Slider* slider)
{
    if (storeSubsonic(slider))
        delegate->setMixerState(delegate->project.mixer, false);
}

void SubsonicSubOverheadPanel::sliderDragStarted(juce::Slider* slider)
{
    thumbDragged = slider->getThumbBeingDragged() >= 0;
}

// The exchange clears the flag as it reads it, so each thumb drag gives at most one full
// application. The value is stored again here, so the full application does not depend on an
// earlier change notification.
void SubsonicSubOverheadPanel::sliderDragEnded(juce::Slider* slider)
{
    if (!std::exchange(thumbDragged, false))
        return;
    if (storeSubsonic(slider))
        delegate->setMixerState(delegate->project.mixer, true);
}

// Doubling, rounding and halving lands on half steps: -3.5 passes through -7 and stays -3.5, while
// 0.1 would become 0.
void SubsonicSubOverheadPanel::labelTextChanged(juce::Label* label)
{
    if (label != &subOverhead)
        return;
    // The label has snapped and clamped the edit; the store keeps 0.5 dB steps.
    delegate->project.mixer.sub_overhead_dB = MixerPanelStyle::roundWhole(subOverhead.getValue() * 2.0) / 2.0f;
    delegate->setMixerState(delegate->project.mixer, false);
}

// The margin of 0.001 lets a value that misses 19 by a floating-point error still count as off. So
// 19 is stored as 0 and 20 as 20, which refresh maps back to the same positions.
bool SubsonicSubOverheadPanel::storeSubsonic(juce::Slider* slider)
{
    if (slider != &subsonic)
        return false;
    const double v = slider->getValue();
    delegate->project.mixer.bass_hp_Hz = v <= kSubsonicMin + 0.001 ? kSubsonicOff : MixerPanelStyle::roundWhole(v);
    return true;
}
