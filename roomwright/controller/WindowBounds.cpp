#include "roomwright/controller/WindowBounds.h"

#include <algorithm>

juce::Rectangle<int> WindowBounds::restore(juce::Rectangle<int> area, int currentHeight, int lastWidth,
                                           int lastHeight, int lastX, int lastY)
{
    const int W = area.getWidth(), H = area.getHeight();
    if (lastWidth == -1 || lastHeight == -1 || lastX == -1 || lastY == -1) {
        const int width = std::min(W, maxWidth);
        const int height = std::min({currentHeight, H, maxHeight});
        return juce::Rectangle<int>(width, height).withCentre(area.getCentre());
    }
    const int width = std::min({lastWidth, W, maxWidth});
    const int height = std::min({lastHeight, H, maxHeight});
    const int x = std::max(area.getX(), std::min(lastX, area.getRight() - edgeInset));
    const int y = std::max(area.getY(), std::min(lastY, area.getBottom() - edgeInset));
    return {x, y, width, height};
}
