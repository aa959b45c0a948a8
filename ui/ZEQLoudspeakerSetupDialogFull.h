// The full loudspeaker-setup dialog: every format the model offers, the
// subwoofer and multi-room switches, and for FL, FR, FC, RL, RR and SUB the
// output connectors the channel is copied to. Every change is normalised at
// once, so the controls always show a configuration the device accepts.
#pragma once

#include "ui/MultiselectComboBox.h"
#include "ui/ZEQLoudspeakerSetupDialog.h"

#include <array>
#include <memory>

class ZEQLoudspeakerSetupDialogFull : public juce::Component,
                                      public ZEQLoudspeakerSetupDialog,
                                      public MultiselectComboBox::Listener,
                                      public juce::ComboBox::Listener,
                                      public juce::Button::Listener
{
public:
    static constexpr int numChannels = 6; // FL, FR, FC, RL, RR, SUB

    ZEQLoudspeakerSetupDialogFull(int modelCode, const zeq_speaker_config* initial,
                                  MultiselectComboBox::Variant variant = MultiselectComboBox::Variant::roomwright);
    ~ZEQLoudspeakerSetupDialogFull() override;

    void getSpeakerConfig(zeq_speaker_config* out) const override;

    void paint(juce::Graphics&) override {}
    void resized() override {}

private:
    void showSpeakerConfig(const zeq_speaker_config& config);
    void controlsChanged();

    void comboBoxChanged(juce::ComboBox*) override { controlsChanged(); }
    void multiselectComboBoxChanged(MultiselectComboBox*) override { controlsChanged(); }
    void buttonClicked(juce::Button*) override { controlsChanged(); }

    const int model;
    zeq_speaker_config shown {};

    juce::Label setupLabel, subLabel;
    juce::ComboBox setupBox, subBox;
    juce::ToggleButton multiRoom;
    std::array<std::unique_ptr<juce::Label>, numChannels> copyLabels;
    std::array<std::unique_ptr<MultiselectComboBox>, numChannels> copyLists;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQLoudspeakerSetupDialogFull)
};
