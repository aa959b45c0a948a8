/*
 * Lays out three items in a row: analysis side, splitter and mixer pane. Both pane forms are pages
 * of a tab component whose bar has zero depth, so the page is switched from code. A splitter click
 * ends in setMinimised, which brings flag, page and toggle state into line before resized()
 * derives the pane width from the flag.
 */
#include "roomwright/controller/CalibrateLayoutComponent.h"

#include "roomwright/tuning/CalibrateComponent.h"
#include "roomwright/tuning/EQPaneComponent.h"
#include "roomwright/tuning/EQPaneComponentSmall.h"
#include "roomwright/tuning/SplitterBar.h"

#include <algorithm>

namespace
{
constexpr int kSplitterItem = 5;
constexpr int kAnalysisMinWidth = 711;
// Below this the analysis side's level sliders reach up into its controls.
constexpr int kAnalysisMinHeight = 600;
constexpr int kWidth = 1024, kHeight = 720;
const juce::Colour kPaneTabColour(0xff222222);

// Used as tab indices, so the values must follow the order of the addTab calls.
enum PaneTab
{
    largePane = 0,
    smallPane = 1
};
} // namespace

CalibrateLayoutComponent::CalibrateLayoutComponent(MEZDelegate& d)
    : delegate(d)
{
    calibrateComponent = std::make_unique<CalibrateComponent>(&delegate);
    addAndMakeVisible(*calibrateComponent);

    splitter = std::make_unique<SplitterBar>("Splitter Bar");
    addAndMakeVisible(*splitter);

    addAndMakeVisible(paneTabs);
    splitter->setToggleState(minimised, juce::dontSendNotification);
    splitter->addListener(this);

    eqPane = std::make_unique<EQPaneComponent>(&delegate);
    eqPaneSmall = std::make_unique<EQPaneComponentSmall>(&delegate);
    // The false leaves ownership with the unique_ptr members; the tabs do not delete the panes.
    paneTabs.addTab("large", kPaneTabColour, eqPane.get(), false);
    paneTabs.addTab("small", kPaneTabColour, eqPaneSmall.get(), false);
    paneTabs.setCurrentTabIndex(largePane);
    paneTabs.setOutline(0);
    paneTabs.setTabBarDepth(0);

    const int paneWidth = eqPane->getRequiredWidth();
    // Negative sizes are fractions of the total, so this item may grow from 711 pixels to the full
    // width.
    layout.setItemLayout(0, kAnalysisMinWidth, -1.0, -1.0);
    layout.setItemLayout(1, kSplitterItem, kSplitterItem, kSplitterItem);
    layout.setItemLayout(2, paneWidth, paneWidth, paneWidth);

    // Calls resized(), which uses the children and the layout, so both must be complete by now.
    setSize(kWidth, kHeight);
    delegate.registerComponent(this);
}

CalibrateLayoutComponent::~CalibrateLayoutComponent()
{
    delegate.unregisterComponent(this);
    // The panes are declared after paneTabs and so destroyed before it; the tabs must let go of
    // them first.
    paneTabs.clearTabs();
}

int CalibrateLayoutComponent::getRequiredWidth() const
{
    return eqPane->getRequiredWidth() + widthBesidePane;
}

int CalibrateLayoutComponent::getMinimumHeight() const
{
    return std::max(kAnalysisMinHeight, eqPane->getMinimumHeight());
}

void CalibrateLayoutComponent::setMinimised(bool shouldBeMinimised)
{
    minimised = shouldBeMinimised;
    paneTabs.setCurrentTabIndex(minimised ? smallPane : largePane);
    splitter->setToggleState(minimised, juce::dontSendNotification);
    // Called directly because switching the form does not change this component's own size.
    resized();
}

void CalibrateLayoutComponent::buttonClicked(juce::Button* button)
{
    if (button == splitter.get())
        setMinimised(splitter->getToggleState());
}

void CalibrateLayoutComponent::resized()
{
    // At a width of 1024 the compact form leaves 1024 - 5 - 144 = 875 pixels to the analysis side.
    const int paneWidth = minimised ? compactPaneWidth : eqPane->getRequiredWidth();
    layout.setItemLayout(2, paneWidth, paneWidth, paneWidth);
    juce::Component* items[] = { calibrateComponent.get(), splitter.get(), &paneTabs };
    layout.layOutComponents(items, 3, 0, 0, getWidth(), getHeight(), false, true);
    // What the layout leaves over at the right end goes to the mixer pane.
    const int rest = getWidth() - paneTabs.getX();
    if (rest > paneTabs.getWidth())
        paneTabs.setSize(rest, getHeight());
}
