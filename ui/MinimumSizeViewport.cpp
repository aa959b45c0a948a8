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
    if (juce::Component* page = getViewedComponent()) {
        const int pageWidth = std::max(width, least.x), pageHeight = std::max(height, least.y);
        // A page that fits lies at the origin: the place it was scrolled to
        // while it did not fit would keep a scroll bar that scrolls nothing.
        page->setBounds(juce::jlimit(width - pageWidth, 0, page->getX()),
                        juce::jlimit(height - pageHeight, 0, page->getY()), pageWidth, pageHeight);
    }
    juce::Viewport::resized();
}
