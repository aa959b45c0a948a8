// The "Measurement" tab. For now the least the controller calls on it; each
// call is recorded, so tests can see what the controller asked.
#pragma once

#include "roomwright/controller/MEZDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MeasurementComponent : public juce::Component
{
public:
    explicit MeasurementComponent(MEZDelegate& delegate);
    ~MeasurementComponent() override;

    // Refills the tab from the controller's state.
    void refresh();
    // Shows a level: modes below 10 on the test-sweep label, 10 and 11 on the
    // measurement label; 100 clears.
    void showPeakLevel(float peak_dBFS, int mode);
    // Take the names typed in the editors into the project state.
    void applyMicrophoneNames();
    void applyLoudspeakerNames();

    void paint(juce::Graphics& g) override;

    juce::StringArray calls; // the calls received, in order

private:
    MEZDelegate& delegate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MeasurementComponent)
};
