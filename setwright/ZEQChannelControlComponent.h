// The Outputs page's strip holder: one strip per listed output, the links of
// equaliser cells across strips, and the sends of the strips' edits.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "setwright/ZEQChannelComponent.h"

class ZEQDelegate;

class ZEQChannelControlComponent : public juce::Component, public ZEQChannelComponent::Listener
{
public:
    static constexpr int stripWidth = 220;
    static constexpr int cellHeight = 120;
    // eqLinks entries from this on are link-group ids; below it a strip's own index.
    static constexpr int firstGroupId = 16;

    ZEQChannelControlComponent() = default;
    ~ZEQChannelControlComponent() override;

    void setDelegate(ZEQDelegate* d) { delegate = d; }
    // New strips for the labels and role flags, all cells unlinked.
    void rebuild(const juce::StringArray& labels, const juce::Array<int>& flags);

    int getNumStrips() const { return (int)strips.size(); }
    ZEQChannelComponent& getStrip(int i) { return *strips[(size_t)i]; }
    int getLink(int cell, int strip) const { return eqLinks[cell][strip]; }

    void eqChanged(int strip, int cell) override;
    void eqLinkChanged(int strip, int cell) override;
    void channelChanged(int strip) override;

    void resized() override;

private:
    int numStrips() const { return juce::jmin((int)strips.size(), (int)ZEQ_NUM_CHANNELS); }
    // Ticks (or clears) m in k's list for cell c and k in m's, without notifying.
    void tie(int m, int k, int c, bool ticked);
    // Unties k from every strip of row c whose entry is g.
    void untieFromGroup(int k, int g, int c);
    void tieToGroup(int k, int g, int c);

    std::vector<std::unique_ptr<ZEQChannelComponent>> strips;
    ZEQDelegate* delegate = nullptr;
    int eqLinks[ZEQ_NUM_EQ][ZEQ_NUM_CHANNELS] = {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQChannelControlComponent)
};
