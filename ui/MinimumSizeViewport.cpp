#include "ui/MinimumSizeViewport.h"

#include <algorithm>

MinimumSizeViewport::MinimumSizeViewport(juce::Component& page, MinimumSize minimumSize)
    : minimum(std::move(minimumSize))
{
    setViewedComponent(&page, false);
}

MinimumSizeViewport::~MinimumSizeViewport()
{
    setViewedComponent(nullptr, false);
}

void MinimumSizeViewport::resized()
{
    const juce::Point<int> least = minimum();
    const int bar = getScrollBarThickness();
    int width = getWidth(), height = getHeight();
    // A scroll bar takes its thickness from the other direction.
    const bool tall = least.y > height;
    if (tall)
        width -= bar;
    if (least.x > width) {
        height -= bar;
        if (!tall && least.y > height)
            width -= bar;
    }
    if (juce::Component* page = getViewedComponent())
        page->setSize(std::max(width, least.x), std::max(height, least.y));
    juce::Viewport::resized();
}
