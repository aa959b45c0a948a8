/*
 * Maps each toggle to one switch field in the working mixer through fieldOf, which both refresh
 * and buttonClicked use. A click writes the field, hands the mixer to the controller and announces
 * a display change. Mixer and equaliser changes from the controller come back through
 * delegateChanged and reload the toggles silently, so a reload does not count as a click.
 */
#include "roomwright/tuning/EQPaneComponentSmall.h"

#include "roomwright/tuning/MixerPanelStyle.h"

namespace
{
constexpr int kToggleHeight = 24;
constexpr int kInitialHeight = 96;
constexpr int kTwoOutputModel = 2000; // no bass management on it

// Place p (from the top) of a toggle.
juce::Rectangle<int> place(int p)
{
    // Rows are 24 pixels high: place 3 starts at y 72.
    return { 0, p * kToggleHeight, EQPaneComponentSmall::barWidth, kToggleHeight };
}
} // namespace

EQPaneComponentSmall::EQPaneComponentSmall(MEZDelegate* d) : delegate(d)
{
    const std::pair<juce::ToggleButton*, const char*> toggles[] = {
        { &gainDelayToggle, "gain/delay toggle button" },
        { &equalizerToggle, "equalizer toggle button" },
        { &bmgtToggle, "bmgt toggle button" },
        { &toneControlToggle, "tone control toggle button" },
        { &upmixToggle, "corvastic toggle button" },
    };
    int p = 0;
    for (const auto& [toggle, name] : toggles) {
        toggle->setName(name);
        toggle->setClickingTogglesState(true);
        toggle->setBounds(place(p++));
        toggle->addListener(this);
        addAndMakeVisible(*toggle);
    }
    if (delegate->project.software_type == kTwoOutputModel)
        bmgtToggle.setVisible(false);

    delegate->addListener(this);
    refresh();
    setSize(barWidth, kInitialHeight);
    delegate->registerComponent(this);
}

EQPaneComponentSmall::~EQPaneComponentSmall()
{
    delegate->removeListener(this);
    delegate->unregisterComponent(this);
}

int32_t* EQPaneComponentSmall::fieldOf(juce::Button* button) const
{
    MixerState& mixer = delegate->project.mixer;
    if (button == &gainDelayToggle)
        return &mixer.apply_trim;
    if (button == &equalizerToggle)
        return &mixer.apply_eq;
    if (button == &bmgtToggle)
        return &mixer.apply_bm;
    if (button == &toneControlToggle)
        return &mixer.apply_tc;
    if (button == &upmixToggle)
        return &mixer.apply_corvastic;
    return nullptr;
}

void EQPaneComponentSmall::refresh()
{
    // The result of fieldOf is used unchecked, so a toggle added to this list must also be given a
    // field there.
    for (juce::Button* toggle : { &gainDelayToggle, &equalizerToggle, &bmgtToggle, &toneControlToggle, &upmixToggle })
        toggle->setToggleState(*fieldOf(toggle) != 0, juce::dontSendNotification);
    setEnabled(!delegate->mixerLocked);
}

void EQPaneComponentSmall::delegateChanged(int change)
{
    if (change == MEZDelegate::ChangeMixer || change == MEZDelegate::ChangeEQ)
        refresh();
}

void EQPaneComponentSmall::buttonClicked(juce::Button* button)
{
    int32_t* field = fieldOf(button);
    if (field == nullptr)
        return;
    // The toggle has already flipped when the click arrives, so its state is the new value to
    // store.
    MixerState& mixer = delegate->project.mixer;
    *field = button->getToggleState() ? 1 : 0;
    // The upmix switch needs no recomputation of the analysis.
    if (button == &upmixToggle)
        delegate->applyMixerState(mixer, false);
    else
        delegate->setMixerState(mixer, true);
    // Follows both routes above. The bar itself ignores this change, as delegateChanged reacts
    // only to mixer and equaliser changes.
    delegate->callListeners(MEZDelegate::ChangeDisplay);
}

void EQPaneComponentSmall::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(MixerPanelStyle::backgroundArgb));
}

void EQPaneComponentSmall::resized()
{
    // The two-output model has no bass management: tone control moves up.
    if (delegate->project.software_type == kTwoOutputModel) {
        // The BMGT toggle keeps its bounds while hidden, at y 48, so tone control moves there from
        // 72, and a repeated resize gives the same place.
        bmgtToggle.setVisible(false);
        toneControlToggle.setBounds(bmgtToggle.getBounds());
    }
}
