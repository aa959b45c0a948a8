// The left side of the "Tuning" tab: which loudspeakers and microphone
// positions the views and the mixer work on (two tick lists with group
// shortcuts and link propagation, and the saved selections), the analysis
// views, and around them the range, legend and display controls of the view
// on the current tab. Every edit goes into the controller's working state and
// is applied at once; the panel keeps nothing of its own beyond its controls.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/measurement/DisplayComponent.h"
#include "ui/DoubleSlider.h"
#include "ui/LabelValue.h"
#include "ui/MenuComboBox.h"
#include "ui/MultiselectComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class CalibrateComponent : public juce::Component,
                           public MultiselectComboBox::Listener,
                           public MEZDelegate::Listener,
                           public juce::Slider::Listener,
                           public juce::Button::Listener,
                           public juce::ComboBox::Listener,
                           public juce::Label::Listener
{
public:
    static constexpr int kGroupEntriesLast = 20;  // up to this count the group entries follow the names
    static constexpr int kGroupEntriesFirst = 4;  // below this count there are none
    static constexpr int kEditEntryOffset = 29;   // edit entry id = count + this
    static constexpr int kEditSelectionsId = 15;  // in the saved-selections menu
    static constexpr int kCancelSelectionsId = 16;
    static constexpr int kMaxRecalledGroups = 8;  // loudspeaker groups a recall combines

    explicit CalibrateComponent(MEZDelegate* delegate);
    ~CalibrateComponent() override;

    // Rebuilds both lists and every control from the controller's working state.
    void refreshSelection();

    // The current view tab (-1 none); an index at or past the tab count is ignored.
    int getDisplayTab() const;
    void setDisplayTab(int index);

    // The saved-selections menu: the active selections (ids 1..14), then
    // "Edit Selections..." and "Cancel".
    static juce::PopupMenu selectionsMenu(const DisplayState& display);
    // The loudspeaker mask a saved selection (0-based) recalls.
    static uint64_t recalledSpeakers(const DisplayState& display, int selection);
    // A list's ticked names as a mask, after link propagation in preset
    // `linkPreset` (1..10; anything else propagates nothing) against `stored`.
    static uint64_t propagateLinks(uint64_t mask, uint64_t stored, const DisplayState& display, int linkPreset,
                                   int count);
    // An IR window (start, stop) held within `limit` ms: a moved start drags
    // the stop, a moved stop drags the start.
    static void limitWindow(float storedStart, float& start, float& stop, float limit);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void multiselectComboBoxChanged(MultiselectComboBox* box) override;
    void delegateChanged(int change) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void labelTextChanged(juce::Label* label) override;

private:
    void fillList(MultiselectComboBox& list, int count, const char (*names)[kNameSize], uint64_t mask,
                  const int32_t* groupOn, const char (*groupNames)[kNameSize], const juce::String& editText);
    void refreshRanges();
    void refreshValues();
    void refreshVerification();
    void refreshLegend();
    void showTabControls();
    void speakerListChanged();
    void microphoneListChanged();
    void applyPlainSlider(juce::Slider* slider);
    void applyRangeSlider(juce::Slider* inner);
    void applyMaxIrLength();
    void applyLegend(int id);
    void recallSelections();

    MEZDelegate* delegate; // not owned

    DoubleSlider largeOffsetWindowSlider;
    juce::Slider waterfallRangeDbSlider;
    DoubleSlider irWindowSlider;
    DoubleSlider timeDomainWindowSlider;
    DoubleSlider distortionFrequencyRangeSlider;
    DoubleSlider frequencyRangeSlider;
    juce::Slider distortionRangeDbSlider;
    juce::Label loudspeakersLabel;
    juce::Label microphonesLabel;
    DisplayComponent displayComponent;
    MultiselectComboBox loudspeakerSelect;
    MultiselectComboBox microphoneSelect;
    juce::ToggleButton showVerificationToggle;
    MenuComboBox smoothingCombo;
    juce::Slider rangeDbSlider;
    juce::Label irLengthMaxLabel;
    juce::Slider timeDomainYRangeSlider;
    LabelValue irLengthMaxValue;
    juce::Slider maxDbSlider;
    juce::Slider distortionMaxDbSlider;
    juce::Slider largeOffsetYRangeSlider;
    MenuComboBox legendCombo;
    juce::TextButton saveGraphButton;
    juce::Slider verificationOffsetSlider;
    juce::Slider normalizeSlider;
    juce::Label normalizeLabel;
    juce::Slider waterfallMaxDbSlider;
    juce::ToggleButton applyXoToggle;
    juce::Slider clarityYRangeSlider;
    juce::Slider clarityTimeSlider;
    juce::TextButton selectionsButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CalibrateComponent)
};
