// Where the main window reopens: the bounds stored when it was last closed,
// limited to a comfortable size and pulled inside the display's user area.
#pragma once

#include <juce_graphics/juce_graphics.h>

struct WindowBounds
{
    static constexpr int maxWidth = 1402;
    static constexpr int maxHeight = 877;
    static constexpr int edgeInset = 250; // the top-left corner stays this far inside

    // userArea: the display's user area; currentHeight: the window's height
    // now; the last four: the stored bounds, -1 when never stored. Without a
    // stored value the window is centred on the area.
    static juce::Rectangle<int> restore(juce::Rectangle<int> userArea, int currentHeight, int lastWidth,
                                        int lastHeight, int lastX, int lastY);
};
