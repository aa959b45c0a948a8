// The analysis views as the tabs of one tabbed component: keeps the current
// tab's view up to date on the controller's changes, marks the current tab
// by its colour, tells the controller's listeners of a tab change, and
// exports the current view's plot as a PNG image.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/measurement/AnalysisView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class OverviewComponent;
class DetailComponent;
class WaterfallComponent;
class TimeDomainComponent;
class ClarityComponent;
class DistortionComponent;

class DisplayComponent : public juce::TabbedComponent, public MEZDelegate::Listener
{
public:
    enum Tab
    {
        OverviewTab = 0,
        DetailTab,
        DecayTab,
        TimeDomainTab,
        ClarityTab,
        DistortionTab,
        kTabs
    };

    explicit DisplayComponent(MEZDelegate* controller);
    // Leaves the controller's listeners first: a broadcast never reaches a
    // host that is being destroyed.
    ~DisplayComponent() override;

    // Updates the view on the current tab; nothing when no tab is current.
    void refresh();
    // Asks for a file and writes the current view's plot into it as a PNG
    // at four times its size; a failed write is reported and leaves any old
    // file of that name as it was.
    void saveGraphImage();

    // The view on a tab; null for an index out of range.
    AnalysisView* getView(int tabIndex) const;

    void currentTabChanged(int newCurrentTabIndex, const juce::String& newCurrentTabName) override;
    void delegateChanged(int change) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    MEZDelegate* const controller; // not owned
    // Owned here, not by the tabs.
    std::unique_ptr<OverviewComponent> overview;
    std::unique_ptr<WaterfallComponent> decay;
    std::unique_ptr<DetailComponent> detail;
    std::unique_ptr<TimeDomainComponent> timeDomain;
    std::unique_ptr<ClarityComponent> clarity;
    std::unique_ptr<DistortionComponent> distortion;
    // Tab changes are answered only between construction and destruction.
    bool answersTabChanges = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DisplayComponent)
};
