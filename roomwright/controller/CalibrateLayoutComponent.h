// The "Tuning" tab: the analysis and selection side on the left, the mixer
// pane on the right in its full or compact form, and between them the
// splitter that switches the two forms.
#pragma once

#include "roomwright/controller/MEZDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CalibrateComponent;
class EQPaneComponent;
class EQPaneComponentSmall;
class SplitterBar;

class CalibrateLayoutComponent : public juce::Component,
                                 public juce::Button::Listener
{
public:
    static constexpr int compactPaneWidth = 144;
    static constexpr int widthBesidePane = 716; // the analysis side (711) and the splitter (5)

    explicit CalibrateLayoutComponent(MEZDelegate& delegate);
    ~CalibrateLayoutComponent() override;

    bool isMinimised() const noexcept { return minimised; }
    // Applies the compact (true) or full form like a click on the splitter.
    void setMinimised(bool shouldBeMinimised);
    // The mixer pane's required width + widthBesidePane.
    int getRequiredWidth() const;
    // The height that shows every control of the tab: the mixer pane's
    // least, and what the analysis side needs above and beside its plot.
    int getMinimumHeight() const;

    void buttonClicked(juce::Button* button) override;
    void resized() override;

private:
    MEZDelegate& delegate;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<CalibrateComponent> calibrateComponent;
    std::unique_ptr<SplitterBar> splitter;
    juce::TabbedComponent paneTabs { juce::TabbedButtonBar::TabsAtTop };
    std::unique_ptr<EQPaneComponent> eqPane;
    std::unique_ptr<EQPaneComponentSmall> eqPaneSmall;
    bool minimised = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CalibrateLayoutComponent)
};
