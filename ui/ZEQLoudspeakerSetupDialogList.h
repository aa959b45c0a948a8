// The short loudspeaker-setup dialog: one choice among ten fixed layouts.
#pragma once

#include "ui/ZEQLoudspeakerSetupDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZEQLoudspeakerSetupDialogList : public juce::Component,
                                      public ZEQLoudspeakerSetupDialog,
                                      public juce::ComboBox::Listener
{
public:
    ZEQLoudspeakerSetupDialogList(int modelCode, const zeq_speaker_config* initial);
    ~ZEQLoudspeakerSetupDialogList() override;

    void getSpeakerConfig(zeq_speaker_config* out) const override;

    // The item that stands for a configuration, and the configuration of an item
    // (the first row's for an id outside the table).
    static int itemForConfig(const zeq_speaker_config& config);
    static zeq_speaker_config configForItem(int itemId);

    void paint(juce::Graphics&) override {}
    void resized() override {}
    void comboBoxChanged(juce::ComboBox*) override {}

private:
    const int model;
    juce::Label setupLabel;
    juce::ComboBox setupBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQLoudspeakerSetupDialogList)
};
