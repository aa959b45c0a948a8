// The gain and delay panel's stack of channel strips, one per loudspeaker,
// shown in the panel's viewport.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/tuning/ZEQCompactChannelComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZEQCompactChannelControlComponent : public juce::Component
{
public:
    explicit ZEQCompactChannelControlComponent(MEZDelegate* delegate);
    ~ZEQCompactChannelControlComponent() override;

    // New strips, one per name in channel order; the old ones are gone.
    void rebuild(const juce::StringArray& names);
    // Shows the working mixer in every strip.
    void refresh();

    // The size combo's mode for channel c: hidden for subwoofers, channel
    // copies and the two-output model, else shown.
    int sizeModeOf(int c) const;

    int getRequiredWidth() const;
    int getRequiredHeight() const;
    int getMinimumHeight() const;
    int getNumStrips() const { return strips.size(); }
    ZEQCompactChannelComponent* getStrip(int i) const { return strips[i]; }

    void resized() override;

private:
    juce::Rectangle<int> stripSize() const;

    MEZDelegate* delegate;
    juce::OwnedArray<ZEQCompactChannelComponent> strips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQCompactChannelControlComponent)
};
