/*
 * Reads the presets from the delegate once to decide how many columns to build, then shows them in
 * a viewport. Later refreshes change values only, not the number of columns. The viewport borrows
 * the holder, which this component owns.
 */
#include "setwright/ZEQSoundSettingsComponent.h"

#include "setwright/ZEQDelegate.h"

namespace {
const juce::Colour background { 0xff222222 };
constexpr int inset = 4;
} // namespace

ZEQSoundSettingsComponent::ZEQSoundSettingsComponent(ZEQDelegate* d) : delegate(d)
{
    // The delegate is used without a null check, so the caller must pass one.
    delegate->getPresets(presetsShown);
    const int count = juce::jlimit(0, (int)ZEQ_NUM_PRESETS, (int)presetsShown.num_presets);
    holder = std::make_unique<ZEQPresetControlComponent>(count, delegate);
    holder->refresh(presetsShown);
    // One pixel short, which clips the separator at the right of the last column: two columns give
    // 639.
    holder->setSize(ZEQPresetComponent::columnWidth * count - 1, ZEQPresetComponent::columnHeight());
    viewport.setViewedComponent(holder.get(), false);
    addAndMakeVisible(viewport);
}

ZEQSoundSettingsComponent::~ZEQSoundSettingsComponent()
{
    // Detaches the holder before the members are destroyed.
    viewport.setViewedComponent(nullptr, false);
}

void ZEQSoundSettingsComponent::refreshPresets(const zeq_presets& presets)
{
    presetsShown = presets;
    holder->refresh(presets);
}

void ZEQSoundSettingsComponent::paint(juce::Graphics& g)
{
    g.fillAll(background);
}

void ZEQSoundSettingsComponent::resized()
{
    // The viewport is sized first because the next line reads its visible height; columns stretch
    // to fill a tall window but never shrink below their rows.
    viewport.setBounds(inset, inset, juce::jmin(holder->getWidth(), getWidth() - 2 * inset), getHeight() - inset);
    holder->setSize(holder->getWidth(), juce::jmax(viewport.getMaximumVisibleHeight(), ZEQPresetComponent::columnHeight()));
}
