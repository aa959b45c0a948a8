/*
 * Creates the preset columns once, hands each its preset on refresh and lays them out left to
 * right at full height.
 */
#include "setwright/ZEQPresetControlComponent.h"

ZEQPresetControlComponent::ZEQPresetControlComponent(int count, ZEQDelegate* delegate)
{
    // A negative count gives no columns, and a count above ZEQ_NUM_PRESETS is cut to it, which
    // also bounds the index used in refresh.
    for (int i = 0; i < juce::jlimit(0, (int)ZEQ_NUM_PRESETS, count); ++i) {
        columns.push_back(std::make_unique<ZEQPresetComponent>(i, delegate));
        addAndMakeVisible(*columns.back());
    }
}

ZEQPresetControlComponent::~ZEQPresetControlComponent() = default;

void ZEQPresetControlComponent::refresh(const zeq_presets& presets)
{
    for (int i = 0; i < getNumColumns(); ++i)
        columns[(size_t)i]->setPreset(presets.preset[i]);
}

void ZEQPresetControlComponent::resized()
{
    for (int i = 0; i < getNumColumns(); ++i)
        columns[(size_t)i]->setBounds(ZEQPresetComponent::columnWidth * i, 0, ZEQPresetComponent::columnWidth,
                                      getHeight());
}
