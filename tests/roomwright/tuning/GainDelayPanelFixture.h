// The gain and delay panel on the mixer panels' fixture: eight named
// loudspeakers, link preset 1 holding the groups the test gives, and access
// to each strip's controls by name.
#pragma once

#include "MixerPanelFixture.h"
#include "roomwright/tuning/GainDelayPanel.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace gaindelay
{
constexpr int kStrips = 8;

// Link preset 1 with these groups, in both copies, and mode `mode`.
inline void setLinks(MEZDelegate& d, int mode, const std::vector<int>& groups)
{
    for (DisplayState* s : {&d.project.display, &currentProject.display}) {
        for (int i = 0; i < kMaxSpeakers; ++i)
            s->spk_auto_link[0][i] = i < (int)groups.size() ? groups[i] : 0;
        s->spk_auto_link_show[0] = 1;
        std::snprintf(s->spk_auto_link_name[0], kNameSize, "%s", "Fronts");
        s->spk_auto_link_on = mode;
    }
}

template <typename Base>
class GainDelayFixtureOf : public Base
{
protected:
    void makePanel(int strips = kStrips, uint64_t subwoofers = 0)
    {
        this->setLoudspeakers(strips, subwoofers);
        static const char* names[] = {"FL", "FR", "C", "SL", "SR", "RL", "RR", "SUB"};
        for (MeasurementSettings* m : {&this->delegate.project.measurement, &currentProject.measurement})
            for (int i = 0; i < strips; ++i)
                std::snprintf(m->names_spk[i], kNameSize, "%s", i < 8 ? names[i] : "X");
        panel = std::make_unique<GainDelayPanel>(&this->delegate);
    }

    ZEQCompactChannelComponent& strip(int c) { return *panel->getStrips().getStrip(c); }
    SliderWithEndPoints& gainSlider(int c) { return this->template child<SliderWithEndPoints>(strip(c), "gain slider"); }
    juce::Slider& delaySlider(int c) { return this->template child<juce::Slider>(strip(c), "delay slider"); }
    juce::Button& polarityButton(int c) { return this->template child<juce::Button>(strip(c), "polarity button"); }
    juce::ComboBox& sizeCombo(int c) { return this->template child<juce::ComboBox>(strip(c), "speaker size menu"); }
    juce::Label& nameLabel(int c) { return this->template child<juce::Label>(strip(c), "name label"); }

    float gain(int c) const { return this->delegate.project.mixer.gain_trim[c]; }

    // Appends each channel's gain, as a device code, to the codes it took,
    // unless it is the same as the last one.
    void noteGains(std::map<int, std::vector<mixerpanels::bytes>>& taken, const std::vector<int>& channels) const
    {
        for (int c : channels) {
            std::vector<mixerpanels::bytes>& t = taken[c];
            const mixerpanels::bytes code = mixerpanels::gainBytes(gain(c));
            if (t.empty() || t.back() != code)
                t.push_back(code);
        }
    }
    float delay(int c) const { return this->delegate.project.mixer.delay_trim[c]; }

    // Gains (and delays) into the working mixer, shown by the strips.
    void setGains(const std::vector<float>& gains)
    {
        for (size_t i = 0; i < gains.size(); ++i)
            this->delegate.project.mixer.gain_trim[i] = gains[i];
        panel->refresh();
    }
    void setDelays(const std::vector<float>& delays)
    {
        for (size_t i = 0; i < delays.size(); ++i)
            this->delegate.project.mixer.delay_trim[i] = delays[i];
        panel->refresh();
    }

    std::unique_ptr<GainDelayPanel> panel;
};

// The output gain codes among the requests, by device output, in the order received.
inline std::map<int, std::vector<mixerpanels::bytes>> outputGainWrites(const std::vector<mixerpanels::bytes>& requests)
{
    const mixerpanels::bytes head = {0x44, 0}; // group 4 written, id 0: output, then the code
    std::map<int, std::vector<mixerpanels::bytes>> written;
    for (const mixerpanels::bytes& r : requests)
        if (r.size() >= 5 && std::equal(head.begin(), head.end(), r.begin()))
            written[r[2]].push_back(mixerpanels::bytes(r.begin() + 3, r.end()));
    return written;
}

// True when `part` is `whole` with some elements left out, in order.
inline bool isSubsequence(const std::vector<mixerpanels::bytes>& part, const std::vector<mixerpanels::bytes>& whole)
{
    size_t k = 0;
    for (const mixerpanels::bytes& b : part) {
        while (k < whole.size() && whole[k] != b)
            ++k;
        if (k == whole.size())
            return false;
    }
    return true;
}

using GainDelayFixture = GainDelayFixtureOf<mixerpanels::PanelFixture>;
using OnlineGainDelayFixture = GainDelayFixtureOf<mixerpanels::OnlinePanelFixture>;
} // namespace gaindelay
