// The window's content: the four pages as tabs, the wordmark over the tab bar,
// and the hooks through which the delegate's sends refresh the pages.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "device/zeq_settings.h"
#include "setwright/ZEQControlsComponent.h"
#include "setwright/ZEQInputsComponent.h"
#include "setwright/ZEQOutputsComponent.h"
#include "setwright/ZEQSoundSettingsComponent.h"

class ZEQDelegate;
class MinimumSizeViewport;

class ZEQMainComponent : public juce::TabbedComponent
{
public:
    enum Tab { soundSettingsTab, inputsTab, outputsTab, miscTab };

    ZEQMainComponent(ZEQDelegate* delegate, int width, int height);
    ~ZEQMainComponent() override;

    // After a change of the presets.
    void presetsChanged(const zeq_presets* presets);
    // After a change of the inputs.
    void inputsChanged(const zeq_inputs* inputs);
    // After a change of the control record; a null argument means the delegate's record.
    void controlChanged(const zeq_inputs* inputs, const zeq_control* control, const zeq_presets* presets);

    ZEQSoundSettingsComponent& getSoundSettingsPage() { return *soundSettings; }
    ZEQInputsComponent& getInputsPage() { return *inputsPage; }
    ZEQOutputsComponent& getOutputsPage() { return *outputsPage; }
    ZEQControlsComponent& getControlsPage() { return *controlsPage; }

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void currentTabChanged(int index, const juce::String& name) override;

private:
    std::unique_ptr<juce::Drawable> logo;
    std::unique_ptr<ZEQSoundSettingsComponent> soundSettings;
    std::unique_ptr<ZEQInputsComponent> inputsPage;
    std::unique_ptr<ZEQOutputsComponent> outputsPage;
    std::unique_ptr<ZEQControlsComponent> controlsPage;
    // The pages of fixed layout scroll where the window is smaller than they are.
    std::unique_ptr<MinimumSizeViewport> outputsView;
    std::unique_ptr<MinimumSizeViewport> controlsView;
    ZEQDelegate* delegate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQMainComponent)
};
