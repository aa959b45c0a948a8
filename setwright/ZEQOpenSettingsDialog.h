// The choice of settings groups shown inside the "Open Settings" and "Revert
// Settings" boxes: which groups of a file (or of the start-up read) to apply.
// Below the toggles, the reason each greyed-out group of a file was not read.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZEQOpenSettingsDialog : public juce::Component
{
public:
    ZEQOpenSettingsDialog();

    // Presets ("Sound Settings"), inputs, outputs and controls ("Misc"), in this
    // order; the loudspeaker-setup toggle is left alone. No notification.
    void setToggleStates(bool presets, bool inputs, bool outputs, bool controls);
    void setEnabledStates(bool presets, bool inputs, bool outputs, bool controls);
    // Why each group could not be read, in the same order; "" for a group that
    // was. Each reason is listed below the toggles under its toggle's text and
    // added to that toggle's tooltip; the dialog grows to show them all.
    void setReasons(const juce::String& presets, const juce::String& inputs, const juce::String& outputs,
                    const juce::String& controls);

    bool presetsOn() const { return soundSettings.getToggleState(); }
    bool inputsOn() const { return inputs.getToggleState(); }
    bool outputsOn() const { return outputs.getToggleState(); }
    bool loudspeakerSetupOn() const { return loudspeakerSetup.getToggleState(); }
    bool controlsOn() const { return controls.getToggleState(); }

    void paint(juce::Graphics&) override {}
    void resized() override {}

    static constexpr int width = 384;
    static constexpr int height = 152; // without reasons

private:
    juce::Label label;
    juce::ToggleButton soundSettings;
    juce::ToggleButton inputs;
    juce::ToggleButton outputs;
    juce::ToggleButton loudspeakerSetup;
    juce::ToggleButton controls;
    juce::TextEditor reasons { "reasons" }; // read-only, so a reason can be copied

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQOpenSettingsDialog)
};
