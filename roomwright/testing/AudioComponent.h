// The "Testing" tab: plays a test signal, a WAV file or the sound card's
// input through the device or auralized over headphones, chooses the
// loudspeakers and the stereo routing, sets the signal's values, follows the
// WAV file's playback position and renders the auralization into a file.
// The page keeps no settings: each control edits the controller's working
// state and applies it through the controller.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/project/ProjectTimer.h"
#include "roomwright/remote/TransportDisplay.h"
#include "roomwright/testing/DisplayComponentAudio.h"
#include "ui/LabelValue.h"
#include "ui/MenuComboBox.h"
#include "ui/MultiselectComboBox.h"
#include "ui/SliderWithEndPoints.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

class AudioComponent : public juce::Component,
                       public MultiselectComboBox::Listener,
                       public MEZDelegate::Listener,
                       public ProjectTimer,
                       public juce::Button::Listener,
                       public juce::ComboBox::Listener,
                       public juce::Label::Listener,
                       public juce::Slider::Listener
{
public:
    static constexpr int transportTimer = 0;
    static constexpr int transportIntervalMs = 200;

    // ports: where the auralization panel looks for the MIDI head tracker;
    // tests pass a simulated one.
    explicit AudioComponent(MEZDelegate* delegate, Midi::MidiPorts& ports = Midi::systemMidiPorts());
    ~AudioComponent() override;

    // Reloads every control from the controller's state, notifying nobody,
    // and ends with the enable rules.
    void refresh();
    void updateEnabled();
    // The transport slider and its three texts; updateRange also sets the
    // slider's range and loop from the loaded file.
    void showTransport(bool updateRange);

    int getDisplayTab() const;
    void setDisplayTab(int index);
    DisplayComponentAudio& getDisplayComponent() noexcept { return displayComponent; }

    void delegateChanged(int change) override;
    void projectTimerCallback(int timerId) override;
    void multiselectComboBoxChanged(MultiselectComboBox* box) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void labelTextChanged(juce::Label* label) override;
    void buttonClicked(juce::Button* button) override;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    MEZDelegate* delegate;

    juce::Label modeLabel;
    MenuComboBox modeBox;
    MenuComboBox testSpeakerBox;
    juce::ToggleButton binauralizeToggle;
    juce::Label speakersLabel;
    MultiselectComboBox speakerBox;
    juce::Label routingLeftLabel;
    juce::Label routingRightLabel;
    MultiselectComboBox routingLeftBox;
    MultiselectComboBox routingRightBox;
    juce::Label speakerDataLabel;
    MenuComboBox speakerDataBox;
    juce::Label azimuthLabel;
    juce::Label elevationLabel;
    juce::Label speakerGainLabel;
    LabelValue azimuthValue;
    LabelValue elevationValue;
    LabelValue speakerGainValue;
    DisplayComponentAudio displayComponent;
    juce::Label signalLabel;
    MenuComboBox signalBox;
    juce::Label wavFileLabel;
    juce::TextButton fileButton;
    juce::Label gainLabel;
    juce::Slider gainSlider;
    juce::ToggleButton monoToggle;
    juce::Label balanceLabel;
    SliderWithEndPoints balanceSlider;
    juce::Label frequencyLabel;
    juce::Slider frequencySlider;
    juce::Label bandwidthLabel;
    juce::Slider bandwidthSlider;
    juce::Label timeLabel;
    juce::Slider timeSlider;
    juce::Slider transportSlider;
    juce::TextButton startStopButton;
    juce::Label loopStartLabel;
    juce::Label elapsedLabel;
    juce::Label loopEndLabel;
    juce::TextButton saveButton;
    TransportDisplay transportDisplay { transportSlider, elapsedLabel, loopStartLabel, loopEndLabel };
    // Built but never shown.
    juce::ImageButton iconButton;
    juce::Label centreGainLabel;
    LabelValue centreGainValue;
    juce::Label upmixGainLabel;
    LabelValue upmixGainValue;

    void refreshPage();
    int speakerCount() const;
    void refreshSpeakerBox();
    void refreshRoutingBox(MultiselectComboBox& box, uint64_t mask);
    void refreshSpeakerFields();
    void speakerBoxChanged();
    void routingBoxChanged(MultiselectComboBox& box, uint64_t& mask);
    void startStopClicked();
    void applyMixer();
    void applyNoise();
    void applyDisplay();
    static void setEnabled(std::initializer_list<juce::Component*> components, bool enabled);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioComponent)
};
