// The auralization panel of the "Testing" tab: ear microphones, headphone
// rendering, the auralization preset, head tracking, the impulse-response
// window, the headphone equaliser, two binaural subwoofers and a manual head
// rotation. Each edit goes into the controller's working noise settings and
// is applied at once; the panel never talks to the audio engine or the
// device. It owns the MIDI head tracker's driver, which the controller and
// the Testing tab reach through the controller's component registry.
#pragma once

#include "render/midi/TrackerDriver.h"
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/project/ProjectTimer.h"
#include "roomwright/testing/PanelBuilder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <vector>

class DoubleSlider;
class LabelValue;

class NoiseComponent : public juce::Component,
                       public ProjectTimer,
                       public Midi::TrackerDriver::Listener,
                       public juce::ComboBox::Listener,
                       public juce::Button::Listener,
                       public juce::Slider::Listener,
                       public juce::Label::Listener
{
public:
    // The children, in the order they are made (and deleted).
    enum Child
    {
        micLCombo, referenceToggle, micLLabel, referenceGainSlider, micRCombo, micRLabel, hrtfBypassToggle,
        micRDelayLabel, auralizationCombo, hrtfEqToggle, micLRDistanceLabel, trackingToggle, rangeSlider,
        presetLabel, hrtfLabel, tuningLabel, tuningSlider, comPortLabel, comPortValue,
        trackerText1, trackerText2, trackerText3, rirWindowSlider, rirWindowLabel,
        lsLabel, lsGainValue, lsFreqValue, hsLabel, hsGainValue, hsFreqValue, earDistanceValue, rightEarDelayValue,
        headphonesEqToggle, rangeLabel, lrSwapToggle, brirToggle, brirNormToggle,
        // First subwoofer.
        subToggle, subGainSlider, subGainLabel, subLowpassLabel, subRatioLabel, subRatioValue,
        subThresholdLabel, subThresholdValue, subLimiterLabel, subLimiterValue, subLowpassValue,
        // Second subwoofer.
        sub2Toggle, sub2GainSlider, sub2GainLabel, sub2LowpassLabel, sub2RatioLabel, sub2RatioValue,
        sub2ThresholdLabel, sub2ThresholdValue, sub2LimiterLabel, sub2LimiterValue, sub2LowpassValue,
        subRoadGainSlider, subRoadLabel, sub2RoadGainSlider, sub2RoadLabel,
        // Manual rotation.
        pitchLabel, yawLabel, rollLabel, yawSlider, pitchSlider, rollSlider, rotationToggle,
        // Meters of the subwoofers' compressor/limiters.
        subPeakMeter, sub2PeakMeter, subCompressorMeter, sub2CompressorMeter, subLimiterMeter, sub2LimiterMeter,
        subDelaySlider, subDelayLabel, sub2DelaySlider, sub2DelayLabel,
        trackerText4, trackerHeading,
        childCount
    };

    // ports: where the MIDI head tracker is looked for; tests pass a simulated one.
    explicit NoiseComponent(MEZDelegate* delegate, Midi::MidiPorts& ports = Midi::systemMidiPorts());
    ~NoiseComponent() override;

    // Refills every control from the controller's working state, notifying
    // nobody, then applies the enable rules. Never applies anything.
    void refreshPresets();
    // Enables the controls for the mode, binauralization, subwoofer,
    // headphone-equaliser, tracking and rotation settings, the playing state
    // and the lock flag.
    void updateEnabled();

    Midi::TrackerDriver& getTrackerDriver() noexcept { return trackerDriver; }
    juce::Component& getChild(Child child) const { return *children[(size_t)child]; }

    void paint(juce::Graphics& g) override;
    void resized() override;

    void projectTimerCallback(int timerID) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void labelTextChanged(juce::Label* label) override;

    // Midi::TrackerDriver::Listener. onOrientation and onQuaternion come on
    // the MIDI input thread.
    void onOrientation(float yaw, float pitch, float roll) override;
    void onQuaternion(float, float, float, float) override;
    void onConnectionState(int state) override;

    static constexpr int readoutTimer = 0;   // readout and meters while playing
    static constexpr int repaintTimer = 1;   // one-shot repaint after tracker reports
    static constexpr int readoutIntervalMs = 200;
    static constexpr int repaintDelayMs = 20;
    static constexpr int editPresetsId = 11;
    static constexpr int copyPresetsId = 12;

private:
    MEZDelegate* delegate;

public:
    Midi::TrackerDriver trackerDriver;
    int midiConnectionState = 0; // the driver's last reported state, 0..3

private:
    std::atomic<bool> repaintPending { false }; // set on the MIDI input thread
    PanelBuilder::Children children;            // one per Child, in that order

    template <typename T>
    T& as(Child child) const
    {
        return dynamic_cast<T&>(getChild(child));
    }
    DoubleSlider& rirWindow() const;
    int currentPreset() const;
    void apply();
    void refreshMicrophoneBox(Child box, int selected);
    void refreshRirWindow();
    void editRirWindow();
    void enableGroup(const std::vector<Child>& group, bool enabled);
    void refreshPresetBox();
    void refreshPlayingState();
    void choosePreset(int id);
    void chooseEarMicrophone(Child box, int id);
    void stopForChange(bool playing);
    void restartAfterChange(bool playing);
    void orientFromSliders();
    void requestRepaint();
    void showReadout();
    void showMeters();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NoiseComponent)
};
