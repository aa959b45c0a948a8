// What a caller reads from a loudspeaker-setup dialog once its alert closed.
#pragma once

#include "device/zeq_settings.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZEQLoudspeakerSetupDialog
{
public:
    virtual ~ZEQLoudspeakerSetupDialog() = default;
    // Writes the configuration the controls show, normalised for the dialog's model.
    virtual void getSpeakerConfig(zeq_speaker_config* out) const = 0;

protected:
    // The settings every label and combo box of both dialogs share.
    static void styleLabel(juce::Label& label);
    static void styleComboBox(juce::ComboBox& box);
};
