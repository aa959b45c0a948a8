// The equaliser panel against the real controller: four named loudspeakers,
// six slots each, every loudspeaker selected; slots written into the working
// and applied mixers (and the sent one, as if the device held them); the cell
// menu read back as the dialog seam saw it.
#pragma once

#include "MixerPanelFixture.h"
#include "roomwright/tuning/EQCellMenu.h"
#include "roomwright/tuning/EQPanel.h"

#include <cstring>

namespace eqpanel
{
using mixerpanels::PanelFixture;
using MenuItem = ScriptedDialogs::MenuItem;

constexpr int kBell = 5, kLowShelf12 = 3, kLowShelf24 = 11, kLowShelf24B = 12, kOff = 0;
constexpr int kLoudspeakers = 4, kSlots = 6;

template <typename Base>
class EQFixture : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        this->setLoudspeakers(kLoudspeakers, 0);
        const char* names[kLoudspeakers] = {"Left", "Right", "Center", "Back"};
        for (ProjectState* p : {&this->delegate.project, &currentProject}) {
            for (int j = 0; j < kLoudspeakers; ++j)
                std::strcpy(p->measurement.names_spk[j], names[j]);
            p->display.spk_include = (1u << kLoudspeakers) - 1;
            p->display.spk_select = 0;
            p->display.eq_select = -1;
            p->mixer.neq = kSlots;
            for (int c = 0; c < kMixerChannels; ++c)
                for (int s = 0; s < kMixerEqSlots; ++s) {
                    p->mixer.eq[c][s] = {kOff, 1000.0f, 0.0f, 1.0f};
                    p->mixer.grps[c][s] = 0;
                }
        }
        sentMixer = currentMixer;
        eqClipboard.count = 0;
    }

    void put(int c, int s, EqSlot slot, int group = 0)
    {
        for (MixerState* m : {&this->delegate.project.mixer, &currentMixer, &sentMixer}) {
            m->eq[c][s] = slot;
            m->grps[c][s] = group;
        }
    }

    // Fills every free slot of loudspeaker c but `keep` of them with bells.
    void fill(int c, int keep = 0)
    {
        int free = this->delegate.countFreeEQSlots(c);
        for (int s = kSlots - 1; s >= 0 && free > keep; --s)
            if (currentMixer.eq[c][s].type == kOff) {
                put(c, s, {kBell, 4000.0f + s, 1.0f, 1.0f});
                --free;
            }
    }

    void select(int c, int e)
    {
        for (ProjectState* p : {&this->delegate.project, &currentProject}) {
            p->display.spk_select = c;
            p->display.eq_select = e;
        }
    }

    // The cell menu for the selected slot, flattened.
    std::vector<MenuItem> menu()
    {
        const DisplayState& d = this->delegate.project.display;
        return ScriptedDialogs::itemsOf(EQCellMenu::build(this->delegate, d.spk_select, d.eq_select));
    }

    // Clicks the cell button, answering its menu with id.
    void choose(EQPanel& panel, int id)
    {
        this->dialogs.expectMenu(id);
        pagedriver::click(this->template child<juce::Button>(panel, "eq button"));
    }

    EQPanel panel {&this->delegate};
};

// The items of the sub-menu under the item with text `title` at depth 0; empty when absent.
inline std::vector<MenuItem> submenu(const std::vector<MenuItem>& items, const juce::String& title)
{
    std::vector<MenuItem> out;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].depth == 0 && items[i].text == title) {
            for (size_t k = i + 1; k < items.size() && items[k].depth > 0; ++k)
                if (items[k].depth == 1)
                    out.push_back(items[k]);
            break;
        }
    return out;
}

// The first item with the id at depth 0; a default item (id 0) when absent.
inline MenuItem topItem(const std::vector<MenuItem>& items, int id, const juce::String& text = {})
{
    for (const MenuItem& item : items)
        if (item.depth == 0 && item.id == id && (text.isEmpty() || item.text == text))
            return item;
    return {};
}

inline const MenuItem* byId(const std::vector<MenuItem>& items, int id)
{
    for (const MenuItem& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}
} // namespace eqpanel
