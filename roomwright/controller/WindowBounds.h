// Where the main window reopens: where it was when it was last closed, at
// the size it had, limited to a comfortable size and kept whole, frame and
// all, on the display it was on.
#pragma once

#include <juce_graphics/juce_graphics.h>

struct WindowBounds
{
    static constexpr int maxWidth = 1402;
    static constexpr int maxHeight = 877;

    // The window's bounds (its own area, as the preferences store them; -1
    // where never stored).
    struct Stored
    {
        int width = -1, height = -1, x = -1, y = -1;

        bool complete() const { return width != -1 && height != -1 && x != -1 && y != -1; }
        juce::Rectangle<int> bounds() const { return { x, y, width, height }; }
    };

    // The bounds for the next start. userArea: the display's user area;
    // frame: the frame a window manager puts round the window; least: the
    // window's least size; currentHeight: its height now. Without a stored
    // value the window is centred on the area.
    static juce::Rectangle<int> restore(juce::Rectangle<int> userArea, juce::BorderSize<int> frame,
                                        juce::Point<int> least, int currentHeight, Stored last);
};
