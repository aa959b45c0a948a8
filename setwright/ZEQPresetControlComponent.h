// The Sound Settings page's column holder: one preset column per preset.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "setwright/ZEQPresetComponent.h"

class ZEQPresetControlComponent : public juce::Component
{
public:
    ZEQPresetControlComponent(int count, ZEQDelegate* delegate);
    ~ZEQPresetControlComponent() override;

    // Column i shows preset i.
    void refresh(const zeq_presets& presets);

    int getNumColumns() const { return (int)columns.size(); }
    ZEQPresetComponent& getColumn(int i) { return *columns[(size_t)i]; }

    void resized() override;

private:
    std::vector<std::unique_ptr<ZEQPresetComponent>> columns;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQPresetControlComponent)
};
