// The main window's content: the "Measurement", "Tuning" and "Testing" tabs,
// the DSP preset selector in the tab bar row and the wordmark at its right end.
#pragma once

#include "roomwright/controller/MEZDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AudioComponent;
class CalibrateLayoutComponent;
class MinimumSizeViewport;
class DemoComponent;
class MeasurementComponent;
class ZOKAComponent;

class MainComponent : public juce::TabbedComponent,
                      public MEZDelegate::Listener,
                      public juce::Slider::Listener,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener
{
public:
    // Preset combo ids beside the presets' own (index + 2).
    enum PresetItem
    {
        defaultConfigId = 1,
        editPresetsId = 12,
        copyPresetsId = 13
    };

    explicit MainComponent(MEZDelegate& delegate);
    ~MainComponent() override;

    // Refills the preset combo from the working project.
    void refreshPresetMenu();
    // The mixer pane's required width + what the tuning tab needs beside it.
    int getRequiredWidth() const;

    void delegateChanged(int change) override;
    void currentTabChanged(int newCurrentTabIndex, const juce::String& newCurrentTabName) override;
    void comboBoxChanged(juce::ComboBox* comboBox) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;

    void resized() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;

private:
    MEZDelegate& delegate;

    std::unique_ptr<juce::Drawable> logo;
    std::unique_ptr<MeasurementComponent> measurementPage;
    std::unique_ptr<CalibrateLayoutComponent> tuningPage;
    // Scrolls the tuning page where the window is smaller than the page's least size.
    std::unique_ptr<MinimumSizeViewport> tuningView;
    std::unique_ptr<AudioComponent> testingPage;
    std::unique_ptr<DemoComponent> demoPage;
    std::unique_ptr<ZOKAComponent> remotePage;
    juce::Label confidentialLabel { "confidential label", "Proprietary and Confidential" };
    juce::Label volumeLabel { "volume label", "Volume" };
    juce::Slider volumeSlider { "volume slider" };
    juce::ComboBox presetCombo { "preset combo box" };
    juce::TextButton sendButton { "Send to ZOKA DSP PC Application" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};
