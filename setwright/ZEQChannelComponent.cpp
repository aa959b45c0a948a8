/*
 * Builds one channel strip: name, optional speaker size menu, gain, delay, polarity and a column
 * of equaliser bands. The strip listens to its own controls and passes every change on to its
 * listeners. A change of size, gain, delay or polarity is reported with the strip number alone, so
 * a listener is not told which control moved; band changes keep the two numbers the band sent.
 * Positions are fixed, so resized() only places the controls and does not scale them.
 */
#include "setwright/ZEQChannelComponent.h"

#include <algorithm>

#include "device/zeq_settings.h"
#include "setwright/SetwrightSlider.h"

namespace {

const juce::Colour background { 0xff222222 };
const juce::Colour nameText { 0xff000000 };
const juce::Colour polarityOn { 0xff5d5d5d };
const juce::Colour polarityOnText { 0xffff0000 };

// The rectangles are in the strip's own pixels. The name fills the top 20 rows, and the separator
// starts right below it.
const juce::Rectangle<int> nameBounds { 0, 0, 219, 20 };
const juce::Rectangle<int> sizeMenuBounds { 10, 24, 140, 20 };
const juce::Rectangle<int> polarityBounds { 158, 24, 52, 20 };
const juce::Rectangle<int> gainDelayBounds { 10, 48, 200, 24 };
const juce::Rectangle<int> gainLabelBounds { 10, 72, 20, 24 };
const juce::Rectangle<int> gainSliderBounds { 30, 72, 180, 24 };
const juce::Rectangle<int> delayLabelBounds { 10, 96, 20, 24 };
const juce::Rectangle<int> delaySliderBounds { 30, 96, 180, 24 };
constexpr int eqX = 10, eqY = 144, eqPitch = 120, eqWidth = 200, eqHeight = 96;
constexpr int separatorTop = 20;

// Flags that leave an output without a size choice: a sub output, or no main channel.
constexpr int noSizeFlags = 0x1 | 0x2;

} // namespace

// The band count is clamped because the loops below and in resized() index eqs by it: -1 gives 0
// bands, and a count above ZEQ_NUM_EQ gives ZEQ_NUM_EQ.
ZEQChannelComponent::ZEQChannelComponent(const juce::String& label, int s, int n, int f)
    : strip(s), numEq(std::clamp(n, 0, (int)ZEQ_NUM_EQ)), flags(f)
{
    nameLabel.setText(label, juce::dontSendNotification);
    nameLabel.setJustificationType(juce::Justification::centred);
    // Inverts the name: the strip's normal label text colour becomes the background, with black
    // text on it.
    nameLabel.setColour(juce::Label::backgroundColourId, findColour(juce::Label::textColourId));
    nameLabel.setColour(juce::Label::textColourId, nameText);
    addAndMakeVisible(nameLabel);

    // Either flag is enough to leave the menu out. sizeMenu then stays null, so code that uses it
    // must test it first, as resized() does.
    if ((flags & noSizeFlags) == 0) {
        sizeMenu = std::make_unique<MenuComboBox>("speaker size menu");
        sizeMenu->addItem("Large Loudspeaker", 1);
        sizeMenu->addItem("Small 1 Loudspeaker", 2);
        sizeMenu->addItem("Small 2 Loudspeaker", 3);
        sizeMenu->addListener(this);
        addAndMakeVisible(*sizeMenu);
    }
    addAndMakeVisible(gainDelayLabel);

    // The minimum lies one 0.1 step below -12 dB; that extra position is the one shown as "Mute".
    setwrightslider::setUp(gainSlider, -12.1, 12, 0.1, " dB", true);
    gainSlider.setTextAtMinimum("Mute");
    gainSlider.setName("gain slider");
    gainSlider.addListener(this);
    addAndMakeVisible(gainSlider);
    addAndMakeVisible(gainLabel);

    setwrightslider::setUp(delaySlider, -50, 50, 0.01, " ms", true);
    delaySlider.setName("delay slider");
    delaySlider.addListener(this);
    addAndMakeVisible(delaySlider);
    addAndMakeVisible(delayLabel);

    polarityButton.setName("polarity button");
    polarityButton.setClickingTogglesState(true);
    polarityButton.setColour(juce::TextButton::buttonOnColourId, polarityOn);
    polarityButton.setColour(juce::TextButton::textColourOnId, polarityOnText);
    polarityButton.addListener(this);
    addAndMakeVisible(polarityButton);

    // All ZEQ_NUM_EQ band components are created, but only the first numEq are shown, given their
    // indices and listened to. The rest stay out of the component tree.
    for (int j = 0; j < ZEQ_NUM_EQ; ++j) {
        eqs.push_back(std::make_unique<ZEQEQComponent>());
        if (j < numEq) {
            addAndMakeVisible(*eqs.back());
            eqs.back()->setIndices(strip, j);
            eqs.back()->addListener(this);
        }
    }
}

ZEQChannelComponent::~ZEQChannelComponent() = default;

void ZEQChannelComponent::addListener(Listener* l)
{
    // Null and already registered listeners are ignored, so adding one twice does not make it hear
    // each change twice.
    if (l != nullptr && std::find(listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back(l);
}

void ZEQChannelComponent::setSeparator(bool on)
{
    separator = on;
    repaint();
}

template <typename Call>
void ZEQChannelComponent::callListeners(Call call)
{
    // Last added first; a listener may delete this strip.
    juce::Component::SafePointer<ZEQChannelComponent> alive(this);
    // Iterates over a copy, since a listener may change the list or delete the strip with it.
    // `alive` is tested before each call, because the calls made for the strip's own controls read
    // `strip` through `this`.
    const auto copy = listeners;
    for (auto it = copy.rbegin(); it != copy.rend() && alive != nullptr; ++it)
        call(*it);
}

void ZEQChannelComponent::eqChanged(int s, int c)
{
    callListeners([=](Listener* l) { l->eqChanged(s, c); });
}

void ZEQChannelComponent::eqLinkChanged(int s, int c)
{
    callListeners([=](Listener* l) { l->eqLinkChanged(s, c); });
}

void ZEQChannelComponent::comboBoxChanged(juce::ComboBox*)
{
    callListeners([this](Listener* l) { l->channelChanged(strip); });
}

void ZEQChannelComponent::sliderValueChanged(juce::Slider*)
{
    callListeners([this](Listener* l) { l->channelChanged(strip); });
}

void ZEQChannelComponent::buttonClicked(juce::Button*)
{
    callListeners([this](Listener* l) { l->channelChanged(strip); });
}

void ZEQChannelComponent::paint(juce::Graphics& g)
{
    g.fillAll(background);
    if (separator) {
        g.setColour(findColour(juce::Label::textColourId));
        // Half a pixel in from the right edge centres the one-pixel line on the last column: x is
        // 218.5 for a width of 219.
        const float x = (float)getWidth() - 0.5f;
        g.drawLine(x, (float)separatorTop, x, (float)getHeight());
    }
}

void ZEQChannelComponent::resized()
{
    nameLabel.setBounds(nameBounds);
    if (sizeMenu != nullptr)
        sizeMenu->setBounds(sizeMenuBounds);
    polarityButton.setBounds(polarityBounds);
    gainDelayLabel.setBounds(gainDelayBounds);
    gainLabel.setBounds(gainLabelBounds);
    gainSlider.setBounds(gainSliderBounds);
    delayLabel.setBounds(delayLabelBounds);
    delaySlider.setBounds(delaySliderBounds);
    // Bands are stacked 120 pixels apart from y = 144, so the third starts at 384. Each is 96
    // high, which leaves a gap of 24.
    for (int j = 0; j < numEq; ++j)
        eqs[(size_t)j]->setBounds(eqX, eqY + eqPitch * j, eqWidth, eqHeight);
}
