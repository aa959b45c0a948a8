// The first frame of the programs' boxes and progress windows: a window maps
// with no background of its own, so until the program's first paint reaches
// the display, the display shows whatever was there (a black or stale
// rectangle). The window's own picture becomes its background as it maps, and
// the display shows it from the first frame.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace FirstFrame {

// Told as a window is about to map (WindowRules): an alert window (a box or a
// progress window) that is not mapped yet gets its picture as its background.
// Other windows are left alone: a main window is large, and shows once.
void prepare(juce::ComponentPeer& peer);

} // namespace FirstFrame
