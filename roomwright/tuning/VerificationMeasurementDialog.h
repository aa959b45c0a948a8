// The content of the "Verification Measurement" box: the processing the
// device applies while the verification runs, and the microphone position it
// is made at. The toggles start from the working mixer's apply switches; the
// controller reads the choices after the box closes.
#pragma once

#include "ui/MenuComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class MEZDelegate;

struct VerificationMeasurementOptions
{
    bool applyGainDelay = false;      // the device applies gains and delays
    bool applyEqs = false;            // the device applies the equalisers
    bool applyBmgtCrossovers = false; // the device applies bass management and crossovers
    bool applyToneControl = false;    // the device applies the tone control
    int32_t microphonePosition = -1;  // position to measure at, from 0; -1 when the combo shows none
};

class VerificationMeasurementDialog : public juce::Component,
                                      private juce::Button::Listener,
                                      private juce::ComboBox::Listener
{
public:
    explicit VerificationMeasurementDialog(MEZDelegate& delegate);

    // Fills the record from the toggles and the combo; returns the position.
    int getOptions(VerificationMeasurementOptions& options);

    // Children keep their fixed bounds and nothing is drawn, so the alert
    // window's background shows.
    void paint(juce::Graphics&) override {}
    void resized() override {}

private:
    // The choices are read when the window closes.
    void buttonClicked(juce::Button*) override {}
    void comboBoxChanged(juce::ComboBox*) override {}

    MEZDelegate& delegate;
    juce::ToggleButton gainDelay { "Gains / Delays" };
    juce::ToggleButton equalizer { "Equalizer" };
    juce::ToggleButton bassManagement { "Bass Management & Crossovers" };
    MenuComboBox position { "Microphone position" };
    juce::ToggleButton toneControl { "Tone Control" };
    juce::Label positionLabel { "Microphone position label", "Microphone position" };
    juce::Label processingLabel { "ZEQ processing label", "ZEQ processing" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VerificationMeasurementDialog)
};
