/*
 * Edits a group of mixer settings, four amounts and three switches, straight in the project's
 * mixer state held by the delegate. Both directions go through the two fieldOf() overloads, which
 * map a control to its field: refresh() copies fields to controls, and the listener callbacks
 * write a control back and then have the delegate apply the whole mixer state. The constructor
 * reads no state, so refresh() has to run before the controls show the project's values.
 */
#include "roomwright/tuning/CorvasticPanel.h"

#include "roomwright/tuning/MixerPanelStyle.h"

namespace
{
constexpr int kInitialWidth = 600, kInitialHeight = 400;
constexpr int kTextBoxWidth = 30;
constexpr int kRowHeight = 24;

const juce::Rectangle<int> kApplyToggle { 0, 0, 108, kRowHeight };
// The apply toggle spans y 0 to 24, so it straddles the frame's top edge at 16. The last row ends
// at 78 + 24 = 102, inside the frame's bottom at 108.
constexpr int kFrameY = 16, kFrameHeight = 92;
constexpr int kRowY[3] = { 30, 54, 78 };
constexpr int kCaptionX = 8, kCaptionWidth = 80;
constexpr int kSliderX = 96;
constexpr float kSliderWidthFactor = 0.2209f; // Q: each slider's share of the width
constexpr int kTuningWidth = 116;
constexpr int kBroadcastX = 128, kBroadcastWidth = 160; // x past Q

// The device takes each amount in 26 steps of 1/26.
constexpr double kSteps = 26.0;

// Both tables are indexed by Amount, so their order must match the enum and the field table in
// fieldOf(Amount).
const char* const kCaptions[] = { "Center", "Depth", "Immersion", "Clarity" };
const char* const kNames[] = { "center", "depth", "immersion", "clarity" };
} // namespace

CorvasticPanel::CorvasticPanel(MEZDelegate* d) : delegate(d)
{
    setName("Corvastic");
    applyToggle.setName("corvastic toggle button");
    tuningToggle.setName("tuning toggle button");
    broadcastToggle.setName("broadcast upmix toggle button");
    addAndMakeVisible(applyToggle);
    MixerPanelStyle::setUpFrame(frame);
    addAndMakeVisible(frame);

    for (int a = 0; a < AmountCount; ++a) {
        MixerPanelStyle::setUpCaption(captions[a], juce::String(kNames[a]) + " label", kCaptions[a]);
        addAndMakeVisible(captions[a]);
        MixerPanelStyle::setUpSlider(amounts[a], juce::String(kNames[a]) + " slider", 0.0, kSteps, 1.0, {},
                                     kTextBoxWidth);
        amounts[a].addListener(this);
        addAndMakeVisible(amounts[a]);
    }
    addAndMakeVisible(tuningToggle);
    addAndMakeVisible(broadcastToggle);
    for (juce::ToggleButton* toggle : { &applyToggle, &tuningToggle, &broadcastToggle })
        toggle->addListener(this);

    // Triggers resized(), which gives the controls their first layout.
    setSize(kInitialWidth, kInitialHeight);
}

CorvasticPanel::~CorvasticPanel() = default;

void CorvasticPanel::refresh()
{
    // The result is dereferenced unchecked, so a toggle added to this list also needs a branch in
    // fieldOf(). Notifications stay off here and below, so that loading the state doesn't write it
    // back and apply it again.
    for (juce::ToggleButton* toggle : { &applyToggle, &tuningToggle, &broadcastToggle })
        toggle->setToggleState(*fieldOf(toggle) != 0, juce::dontSendNotification);
    for (int a = 0; a < AmountCount; ++a)
        amounts[a].setValue(fieldOf((Amount)a) * kSteps, juce::dontSendNotification);
}

void CorvasticPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(MixerPanelStyle::backgroundArgb));
}

void CorvasticPanel::resized()
{
    const int w = getWidth();
    const int q = MixerPanelStyle::proportion(w, kSliderWidthFactor);
    applyToggle.setBounds(kApplyToggle);
    frame.setBounds(0, kFrameY, w, kFrameHeight);

    // The left column: center, depth, immersion; clarity beside center.
    const Amount leftColumn[3] = { Center, Depth, Immersion };
    for (int r = 0; r < 3; ++r) {
        captions[leftColumn[r]].setBounds(kCaptionX, kRowY[r], kCaptionWidth, kRowHeight);
        amounts[leftColumn[r]].setBounds(kSliderX, kRowY[r], q, kRowHeight);
    }
    // With q = 132 the clarity caption starts at 228, its slider at 308 and the tuning toggle at
    // 440, ending at 556 of the initial 600.
    captions[Clarity].setBounds(q + kSliderX, kRowY[0], kCaptionWidth, kRowHeight);
    amounts[Clarity].setBounds(q + kSliderX + kCaptionWidth, kRowY[0], q, kRowHeight);
    tuningToggle.setBounds(2 * q + kSliderX + kCaptionWidth, kRowY[0], kTuningWidth, kRowHeight);
    broadcastToggle.setBounds(q + kBroadcastX, kRowY[1], kBroadcastWidth, kRowHeight);
}

void CorvasticPanel::sliderValueChanged(juce::Slider* slider)
{
    for (int a = 0; a < AmountCount; ++a)
        if (slider == &amounts[a]) {
            // The field holds a fraction from 0 to 1: position 13 is stored as 13 / 26 = 0.5, and
            // refresh() multiplies it back to 13.
            fieldOf((Amount)a) = (float)(slider->getValue() / kSteps);
            delegate->applyMixerState(delegate->project.mixer, false);
        }
}

void CorvasticPanel::buttonClicked(juce::Button* button)
{
    int32_t* field = fieldOf(button);
    if (field == nullptr)
        return;
    *field = button->getToggleState() ? 1 : 0;
    // Only the clarity tuning changes what the clarity view shows.
    delegate->applyMixerState(delegate->project.mixer, button == &tuningToggle);
}

float& CorvasticPanel::fieldOf(Amount amount) const
{
    // Looked up on each call, so no pointer into the mixer state is kept between calls.
    MixerState& mixer = delegate->project.mixer;
    float* fields[AmountCount] = { &mixer.center, &mixer.depth, &mixer.immersion, &mixer.clarity };
    return *fields[amount];
}

int32_t* CorvasticPanel::fieldOf(juce::Button* button) const
{
    MixerState& mixer = delegate->project.mixer;
    if (button == &applyToggle)
        return &mixer.apply_corvastic;
    if (button == &tuningToggle)
        return &mixer.clarity_tuning;
    // The renderer's mono upmix; the device's own broadcast switch is not edited here.
    if (button == &broadcastToggle)
        return &mixer.mono_upmix;
    return nullptr;
}
