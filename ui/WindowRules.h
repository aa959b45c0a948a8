// The programs' rules for their windows on the display, attached to the
// toolkit's X11 windows (cmake/juce-patches/0004-x11-focus-rules.patch): a
// window takes the keyboard focus or comes in front of other windows only as
// DisplayFocus allows, and the boxes and progress windows show their content
// from their first frame (FirstFrame).
#pragma once

namespace WindowRules {

// Attaches them; calls after the first do nothing. Called at each program's
// start, before its first window shows, and by the dialog and task seams.
void attach();

} // namespace WindowRules
