/*
 * Caps a complete stored rectangle at 1402 x 877 and keeps it inside the area; otherwise centres a
 * window 1402 wide.
 */
#include "roomwright/controller/WindowBounds.h"

#include "ui/WindowFrame.h"

#include <algorithm>

juce::Rectangle<int> WindowBounds::restore(juce::Rectangle<int> area, juce::BorderSize<int> frame,
                                           juce::Point<int> least, int currentHeight, Stored last)
{
    if (!last.complete())
        return WindowFrame::centred({ maxWidth, std::min(currentHeight, maxHeight) }, frame, area, least);
    // withSize keeps the top-left corner, so the cap trims right and bottom.
    return WindowFrame::keptInside(last.bounds().withSize(std::min(last.width, maxWidth),
                                                          std::min(last.height, maxHeight)),
                                   frame, area, least);
}
