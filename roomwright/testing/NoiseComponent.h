// The auralization panel of the "Testing" tab; owns the MIDI head tracker's
// driver. For now the least the controller calls on it.
#pragma once

#include "render/midi/TrackerDriver.h"
#include "roomwright/controller/MEZDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

class NoiseComponent : public juce::Component
{
public:
    // ports: where the head tracker is looked for; tests pass a simulated one.
    explicit NoiseComponent(MEZDelegate* delegate, Midi::MidiPorts& ports = Midi::systemMidiPorts());
    ~NoiseComponent() override;

    Midi::TrackerDriver& getTrackerDriver() noexcept { return trackerDriver; }

    void paint(juce::Graphics& g) override;

private:
    MEZDelegate* delegate;
    Midi::TrackerDriver trackerDriver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NoiseComponent)
};
