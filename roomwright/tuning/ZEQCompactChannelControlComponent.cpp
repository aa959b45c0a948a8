/*
 * Keeps one strip per channel in a vertical stack and sizes itself to hold them all. rebuild makes
 * the strips from the names, shows the mixer in them through refresh and then sets size and
 * layout; refresh alone is enough when only mixer values changed. The first strip's bounds give
 * the row size for all, with a fixed size for the empty stack.
 */
#include "roomwright/tuning/ZEQCompactChannelControlComponent.h"
#include "roomwright/controller/MaskBits.h"

namespace
{
constexpr int kEmptyWidth = 300, kEmptyHeight = 24;
constexpr int kTwoOutputModel = 2000;
} // namespace

ZEQCompactChannelControlComponent::ZEQCompactChannelControlComponent(MEZDelegate* d) : delegate(d)
{
    setSize(kEmptyWidth, kEmptyHeight);
}

ZEQCompactChannelControlComponent::~ZEQCompactChannelControlComponent() = default;

void ZEQCompactChannelControlComponent::rebuild(const juce::StringArray& names)
{
    // Deletes the old strips, so pointers taken from getStrip end here.
    strips.clear();
    const MeasurementSettings& measurement = delegate->project.measurement;
    const bool twoOutputs = delegate->project.software_type == kTwoOutputModel;
    for (int i = 0; i < names.size(); ++i) {
        // The index is the channel number and picks the bit in subs: a mask of 8 makes the fourth
        // strip a subwoofer.
        const int subwoofer = twoOutputs ? -1 : hasBit(measurement.subs, i) ? 1 : 0;
        addAndMakeVisible(strips.add(new ZEQCompactChannelComponent(delegate, names[i], i, subwoofer)));
    }
    refresh();
    const juce::Rectangle<int> strip = stripSize();
    setSize(strip.getWidth(), strips.isEmpty() ? kEmptyHeight : strips.size() * strip.getHeight());
    // setSize calls resized only when the size changes, so without this call a rebuild with the
    // same number of strips would leave the new ones unplaced.
    resized();
}

void ZEQCompactChannelControlComponent::refresh()
{
    const MixerState& mixer = delegate->project.mixer;
    for (ZEQCompactChannelComponent* strip : strips) {
        const int c = strip->getChannel();
        strip->refresh(mixer.spk_size[c], mixer.gain_trim[c], mixer.delay_trim[c], mixer.polarity[c] != 0,
                       sizeModeOf(c));
    }
}

int ZEQCompactChannelControlComponent::sizeModeOf(int c) const
{
    const MeasurementSettings& measurement = delegate->project.measurement;
    if (delegate->project.software_type == kTwoOutputModel || hasBit(measurement.subs, c))
        return ZEQCompactChannelComponent::sizeHidden;
    // The flags gather over all groups, so a channel that is a copy in one and the source of
    // another keeps its combo.
    bool copied = false, source = false;
    for (int k = 0; k < kCopyGroups; ++k) {
        copied = copied || hasBit(measurement.ch_cp[k], c);
        source = source || measurement.ch_cp_src[k] == c;
    }
    return copied && !source ? ZEQCompactChannelComponent::sizeHidden : ZEQCompactChannelComponent::sizeShown;
}

juce::Rectangle<int> ZEQCompactChannelControlComponent::stripSize() const
{
    if (strips.isEmpty())
        return {kEmptyWidth, kEmptyHeight};
    return strips.getFirst()->getLocalBounds();
}

int ZEQCompactChannelControlComponent::getRequiredWidth() const
{
    return stripSize().getWidth();
}

int ZEQCompactChannelControlComponent::getRequiredHeight() const
{
    return strips.isEmpty() ? kEmptyHeight : strips.size() * stripSize().getHeight();
}

int ZEQCompactChannelControlComponent::getMinimumHeight() const
{
    return stripSize().getHeight();
}

void ZEQCompactChannelControlComponent::resized()
{
    const juce::Rectangle<int> strip = stripSize();
    for (int i = 0; i < strips.size(); ++i)
        strips[i]->setBounds(0, i * strip.getHeight(), strip.getWidth(), strip.getHeight());
}
