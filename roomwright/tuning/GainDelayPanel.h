// The mixer pane's gain and delay panel: the switches that hold for all
// channels (gain/delay on, FR takes FL's delay, link mode, limiter) above a
// scrolling stack of channel strips. Edits go into the controller's working
// state and are applied through it at once.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/tuning/ZEQCompactChannelControlComponent.h"
#include "ui/MenuComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

class GainDelayPanel : public juce::Component,
                       public juce::Button::Listener,
                       public juce::ComboBox::Listener
{
public:
    // Link combo ids: mode + 1 for modes 0..12, then the preset editor.
    static constexpr int editPresetsId = 14;

    // The controller outlives the panel.
    explicit GainDelayPanel(MEZDelegate* delegate);
    ~GainDelayPanel() override;

    // New strips from the working loudspeaker count and names, then refresh.
    void rebuildChannels();
    // Shows the working state; no control notifies.
    void refresh();

    // Widths and heights that show every strip, or at least one.
    int getRequiredWidth() const;
    int getRequiredHeight() const;
    int getMinimumHeight() const;

    ZEQCompactChannelControlComponent& getStrips() { return strips; }

    void paint(juce::Graphics& g) override;
    void resized() override;

    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;

private:
    void fillLinkCombo();

    MEZDelegate* delegate;
    ZEQCompactChannelControlComponent strips; // shown by the viewport, not owned by it
    juce::StringArray channelNames;
    juce::GroupComponent frame;
    juce::Viewport viewport;
    juce::ToggleButton applyToggle { "Gain/Delay" };
    juce::ToggleButton delaySyncToggle { "ZEQ delay FR = FL" };
    MenuComboBox linkCombo { "link combo box" };
    MenuComboBox limiterCombo { "limiter combo box" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GainDelayPanel)
};
