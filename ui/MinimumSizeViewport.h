// A page shown at the size of its place, but never smaller than the page's
// minimum: where the place is smaller, the page keeps its minimum and the
// viewport scrolls, so every control stays within reach.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MinimumSizeViewport : public juce::Viewport
{
public:
    // The page's minimum width (x) and height (y), asked at every layout.
    using MinimumSize = std::function<juce::Point<int>()>;

    // Shows `page` (not owned; it must outlive the viewport).
    MinimumSizeViewport(juce::Component& page, MinimumSize minimum);
    ~MinimumSizeViewport() override;

    void resized() override;

private:
    MinimumSize minimum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MinimumSizeViewport)
};
