/*
 * Lets the user edit one equaliser cell through a type menu, a link menu and three sliders, and
 * tells listeners which strip and cell changed. setCell loads a device cell into the controls
 * silently; user edits arrive in the control callbacks, which pass on only the two indices, so a
 * listener fetches the values with getCell. The menu id, device type plus one, picks the table row
 * that decides which sliders are enabled. Until setIndices has run, edits are reported as strip 0,
 * cell 0.
 */
#include "setwright/ZEQEQComponent.h"

#include <algorithm>

#include "setwright/SetwrightSlider.h"

namespace {

const juce::Rectangle<int> typeMenuBounds { 0, 0, 115, 20 };
const juce::Rectangle<int> linkMenuBounds { 125, 0, 75, 20 };
constexpr int captionX = 0, captionWidth = 20, sliderX = 20, sliderWidth = 180, rowHeight = 24;
constexpr int freqRowY = 24, gainRowY = 48, qRowY = 72;

// Item id = device type + 1, with the sliders each type uses.
struct TypeRow
{
    const char* text;
    bool freq, gain, q;
};
// The row position is the device type, so a row moved or inserted shifts the type of those after
// it. "AP 2" sits at index 6, has id 7, and enables frequency and Q but not gain.
const TypeRow typeRows[ZEQEQComponent::numTypes] = {
    // text                  f      g      q
    { "Off",                 false, false, false },
    { "Bell",                true,  true,  true  },
    { "LS (12dB/o)",         true,  true,  false },
    { "HS (12dB/o)",         true,  true,  false },
    { "LP (12dB/o)",         true,  false, false },
    { "HP (12dB/o)",         true,  false, false },
    { "AP 2",                true,  false, true  },
    { "AP 1",                true,  false, false },
    { "LS (6dB/o)",          true,  true,  false },
    { "LS (18dB/o) A",       true,  true,  false },
    { "LS (18dB/o) B",       true,  true,  false },
    { "LS (24dB/o) A",       true,  true,  false },
    { "LS (24dB/o) B",       true,  true,  false },
    { "HS (6dB/o)",          true,  true,  false },
    { "HS (18dB/o) A",       true,  true,  false },
    { "HS (18dB/o) B",       true,  true,  false },
    { "HS (24dB/o) A",       true,  true,  false },
    { "HS (24dB/o) B",       true,  true,  false },
    { "LP (6dB/o)",          true,  false, false },
    { "LP LR (12dB/o)",      true,  false, false },
    { "LP (18dB/o) A",       true,  false, false },
    { "LP (18dB/o) B",       true,  false, false },
    { "LP (24dB/o) A",       true,  false, false },
    { "LP (24dB/o) B",       true,  false, false },
    { "HP (6dB/o)",          true,  false, false },
    { "HP LR (12dB/o)",      true,  false, false },
    { "HP (18dB/o) A",       true,  false, false },
    { "HP (18dB/o) B",       true,  false, false },
    { "HP (24dB/o) A",       true,  false, false },
    { "HP (24dB/o) B",       true,  false, false },
    { "HP with Q (12dB/o)",  true,  false, true  },
    { "LS with Q (12dB/o)",  true,  true,  true  },
    { "HS with Q (12dB/o)",  true,  true,  true  },
};

} // namespace

juce::String ZEQEQComponent::typeText(int id)
{
    return id >= 1 && id <= numTypes ? juce::String(typeRows[id - 1].text) : juce::String();
}

ZEQEQComponent::TypeControls ZEQEQComponent::controlsForType(int id)
{
    // Id 0 is an ordinary case: the menu reports it while nothing is selected, and it must not
    // index the table.
    if (id < 1 || id > numTypes)
        return { false, false, false };
    const auto& r = typeRows[id - 1];
    return { r.freq, r.gain, r.q };
}

ZEQEQComponent::ZEQEQComponent()
{
    for (int id = 1; id <= numTypes; ++id)
        typeMenu.addItem(typeText(id), id);
    typeMenu.addListener(this);
    addAndMakeVisible(typeMenu);
    linkMenu.addListener(this);
    addAndMakeVisible(linkMenu);

    setwrightslider::setUp(freqSlider, 20, 20000, 1, " Hz", true);
    // The skew is worked out from the slider's current range, so this has to follow setUp. It puts
    // 2000 Hz at mid-travel, where a linear scale would have 10010.
    freqSlider.setSkewFactorFromMidPoint(2000);
    setwrightslider::setUp(gainSlider, -18, 6, 0.1, " dB", true);
    setwrightslider::setUp(qSlider, 0.2, 20, 0.1, {}, true);
    // A skew of 0.5 squares the slider position: halfway gives 0.2 + 19.8 * 0.25 = 5.15 before
    // rounding to the step, so low Q values get more of the travel.
    qSlider.setSkewFactor(0.5);
    // The casts give the list one element type; with mixed pointer types it could not be deduced.
    for (juce::Slider* s : { (juce::Slider*)&freqSlider, &gainSlider, (juce::Slider*)&qSlider }) {
        s->addListener(this);
        addAndMakeVisible(*s);
    }
    freqSlider.setName("frequency slider");
    gainSlider.setName("gain slider");
    qSlider.setName("q factor slider");
    for (auto* l : { &freqLabel, &gainLabel, &qLabel })
        addAndMakeVisible(*l);
    // No type is selected yet, so all three sliders start disabled.
    updateControlsForType();
}

ZEQEQComponent::~ZEQEQComponent() = default;

void ZEQEQComponent::setIndices(int s, int c)
{
    strip = s;
    cell = c;
}

// Null and repeated pointers are ignored, so a listener hears each event once. Listeners are not
// owned and must outlive the editor's last event.
void ZEQEQComponent::addListener(Listener* l)
{
    if (l != nullptr && std::find(listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back(l);
}

template <typename Call>
void ZEQEQComponent::callListeners(Call call)
{
    // Last added first; a listener may delete this editor.
    juce::Component::SafePointer<ZEQEQComponent> alive(this);
    // A listener may add another during the call; walking a copy keeps the iterators valid, and
    // the newcomer hears from the next event on.
    const auto copy = listeners;
    for (auto it = copy.rbegin(); it != copy.rend() && alive != nullptr; ++it)
        call(*it);
}

void ZEQEQComponent::setCell(const zeq_eq_cell& c)
{
    typeMenu.setSelectedId(c.type + 1, juce::dontSendNotification);
    setwrightslider::load(freqSlider, c.freq_Hz);
    setwrightslider::load(gainSlider, c.gain_dB);
    setwrightslider::load(qSlider, c.Q);
    // The silent selection above does not reach comboBoxChanged, so the sliders are enabled for
    // the new type here.
    updateControlsForType();
}

zeq_eq_cell ZEQEQComponent::getCell() const
{
    zeq_eq_cell c {};
    // With no selection this gives type -1. Disabled sliders are read as well, so a cell keeps its
    // gain even under a type that does not use it.
    c.type = typeMenu.getSelectedId() - 1;
    c.freq_Hz = (float)freqSlider.getValue();
    c.gain_dB = (float)gainSlider.getValue();
    c.Q = (float)qSlider.getValue();
    return c;
}

void ZEQEQComponent::updateControlsForType()
{
    const auto on = controlsForType(typeMenu.getSelectedId());
    const std::pair<juce::Slider*, juce::Label*> rows[] = { { &freqSlider, &freqLabel },
                                                             { &gainSlider, &gainLabel },
                                                             { &qSlider, &qLabel } };
    const bool enabled[] = { on.freq, on.gain, on.q };
    for (int i = 0; i < 3; ++i) {
        rows[i].first->setEnabled(enabled[i]);
        rows[i].second->setEnabled(enabled[i]);
        if (enabled[i])
            rows[i].first->setTextBoxIsEditable(true);
    }
}

void ZEQEQComponent::comboBoxChanged(juce::ComboBox*)
{
    // Comes before the callbacks, since one of them may delete this editor.
    updateControlsForType();
    callListeners([this](Listener* l) { l->eqChanged(strip, cell); });
}

void ZEQEQComponent::multiselectComboBoxChanged(MultiselectComboBox*)
{
    // The link choice is not part of getCell; a listener reads it from getLinkMenu().
    callListeners([this](Listener* l) { l->eqLinkChanged(strip, cell); });
}

void ZEQEQComponent::sliderValueChanged(juce::Slider*)
{
    callListeners([this](Listener* l) { l->eqChanged(strip, cell); });
}

void ZEQEQComponent::resized()
{
    // Positions are fixed and ignore the component's size: the controls need 200 by 96 pixels, the
    // Q row ending at 72 + 24.
    typeMenu.setBounds(typeMenuBounds);
    linkMenu.setBounds(linkMenuBounds);
    const std::pair<juce::Slider*, juce::Label*> rows[] = { { &freqSlider, &freqLabel },
                                                             { &gainSlider, &gainLabel },
                                                             { &qSlider, &qLabel } };
    const int ys[] = { freqRowY, gainRowY, qRowY };
    for (int i = 0; i < 3; ++i) {
        rows[i].second->setBounds(captionX, ys[i], captionWidth, rowHeight);
        rows[i].first->setBounds(sliderX, ys[i], sliderWidth, rowHeight);
    }
}
