/*
 * Stacks the panels in a vertical layout and keeps them in step with the controller. Controller
 * changes arrive in delegateChanged: mixer and equaliser changes reload every panel, while
 * measurement and channel layout changes rebuild the channel strips and lay out again. The panel
 * order is written out in the Item enum, the constructor and resized, and these must agree, since
 * the layout knows its items by index only.
 */
#include "roomwright/tuning/EQPaneComponent.h"

#include "roomwright/tuning/MixerPanelStyle.h"

#include <algorithm>

namespace
{
constexpr int kInitialWidth = 600, kInitialHeight = 400;
constexpr int kPanelX = 5;           // panels are inset on both sides
constexpr int kBottomMargin = 5;
constexpr int kWidthBesideStrips = 2 * kPanelX; // the panels get the strips' whole width
constexpr int kTwoOutputModel = 2000; // no bass management on it

enum Item
{
    subsonicItem,
    gainDelayItem,
    eqItem,
    bmgtItem,
    toneItem,
    upmixItem,
    itemCount
};

// Fixed heights of the panels but the gain and delay panel.
constexpr int kSubsonicHeight = 40, kEqHeight = 112, kBmgtHeight = 164, kToneHeight = 86, kUpmixHeight = 108;
} // namespace

EQPaneComponent::EQPaneComponent(MEZDelegate* d)
    : delegate(d), subsonicPanel(d), gainDelayPanel(d), eqPanel(d), bmgtPanel(d), tonePanel(d), upmixPanel(d)
{
    const std::pair<juce::Component*, const char*> panels[itemCount] = {
        { &subsonicPanel, "Subsonic Filter & Sub Overhead" },
        { &gainDelayPanel, "Gain Delay" },
        { &eqPanel, "EQ" },
        { &bmgtPanel, "BMGT & Crossovers" },
        { &tonePanel, "Tone Control" },
        { &upmixPanel, "Corvastic" },
    };
    for (const auto& [panel, name] : panels) {
        addAndMakeVisible(*panel);
        panel->setName(name);
    }

    // Equal minimum, maximum and preferred sizes pin an item; positive numbers are pixels,
    // negative ones would be fractions of the total.
    const auto fixed = [this](int item, int height) { layout.setItemLayout(item, height, height, height); };
    fixed(subsonicItem, kSubsonicHeight);
    setGainDelayItem();
    fixed(eqItem, kEqHeight);
    fixed(bmgtItem, kBmgtHeight);
    fixed(toneItem, kToneHeight);
    fixed(upmixItem, kUpmixHeight);
    // A hidden panel still has its layout item, so its height must drop to 0 too, or a 164-pixel
    // gap would remain.
    if (delegate->project.software_type == kTwoOutputModel) {
        fixed(bmgtItem, 0);
        bmgtPanel.setVisible(false);
    }

    delegate->addListener(this);
    refreshPanels();
    setSize(kInitialWidth, kInitialHeight);
    delegate->registerComponent(this);
}

EQPaneComponent::~EQPaneComponent()
{
    delegate->removeListener(this);
    delegate->unregisterComponent(this);
}

void EQPaneComponent::refreshPanels()
{
    subsonicPanel.refresh();
    gainDelayPanel.refresh();
    bmgtPanel.refresh();
    eqPanel.refresh();
    tonePanel.refresh();
    upmixPanel.refresh();
    // Must follow the panels' refresh: EQPanel::refresh may reset the selected slot to -1, and its
    // updateEnabled reads that.
    updateEnabled();
    // Disabling the pane disables its children without touching their own flags, so what
    // updateEnabled chose returns on unlocking.
    setEnabled(!delegate->mixerLocked);
}

void EQPaneComponent::updateEnabled()
{
    subsonicPanel.updateEnabled();
    bmgtPanel.updateEnabled();
    eqPanel.updateEnabled();
}

int EQPaneComponent::getRequiredWidth() const
{
    return gainDelayPanel.getRequiredWidth() + kWidthBesideStrips;
}

int EQPaneComponent::getMinimumHeight() const
{
    // isVisible reads the panel's own flag, so this holds before the pane is on screen. The fixed
    // parts add up to 515, or 351 without the BMGT panel, and the gain and delay panel's minimum
    // comes on top.
    const int bmgt = bmgtPanel.isVisible() ? kBmgtHeight : 0;
    return kSubsonicHeight + gainDelayPanel.getMinimumHeight() + kEqHeight + bmgt + kToneHeight + kUpmixHeight
           + kBottomMargin;
}

void EQPaneComponent::delegateChanged(int change)
{
    switch (change) {
    case MEZDelegate::ChangeMeasurementSettings:
    case MEZDelegate::ChangeChannelLayout:
        gainDelayPanel.rebuildChannels();
        // The strips' required height may have changed while the pane's own size has not, so no
        // resize would come by itself.
        resized();
        break;
    case MEZDelegate::ChangeMixer:
    case MEZDelegate::ChangeEQ:
        refreshPanels();
        break;
    default:
        break;
    }
}

void EQPaneComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(MixerPanelStyle::backgroundArgb));
}

void EQPaneComponent::setGainDelayItem()
{
    const int required = gainDelayPanel.getRequiredHeight();
    layout.setItemLayout(gainDelayItem, gainDelayPanel.getMinimumHeight(), required, required);
}

void EQPaneComponent::resized()
{
    setGainDelayItem();
    juce::Component* panels[itemCount] = { &subsonicPanel, &gainDelayPanel, &eqPanel,
                                           &bmgtPanel,     &tonePanel,      &upmixPanel };
    // The layout makes the last panel at least as tall as the height left
    // below its top, so the upmix panel takes any spare height.
    layout.layOutComponents(panels, itemCount, kPanelX, 0, std::max(0, getWidth() - 2 * kPanelX),
                            std::max(0, getHeight() - kBottomMargin), true, true);
}
