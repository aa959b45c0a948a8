// The frame a window manager puts round a main window (its title bar and
// borders), and where a window goes so that all of it, frame and all, can be
// seen. A window's bounds are its own area; the frame lies round them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace WindowFrame {

// The frame round the window on the desktop: as the window manager framed it,
// or, before the window first shows, as the window manager says it will (it
// is asked, and answers within a moment); none without a window manager that
// tells. Message thread only.
juce::BorderSize<int> expected(juce::Component& window);

// Bounds of `size` (made smaller to fit, but not below `least`) whose window,
// with its frame, lies whole and centred in `area`.
juce::Rectangle<int> centred(juce::Point<int> size, juce::BorderSize<int> frame, juce::Rectangle<int> area,
                             juce::Point<int> least);

// The bounds `wanted` (made smaller to fit, but not below `least`) moved the
// least way so that their window, with its frame, lies whole in `area`.
// A window that cannot fit keeps its title bar in the area, and shares what
// does not fit across the left and right.
juce::Rectangle<int> keptInside(juce::Rectangle<int> wanted, juce::BorderSize<int> frame, juce::Rectangle<int> area,
                                juce::Point<int> least);

} // namespace WindowFrame
