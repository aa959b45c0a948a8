// The modal loop of the programs' boxes and menus: the message thread stays
// in it until the box is answered, as in the toolkit's own modal loop, but it
// waits for each message instead of looking for one every millisecond, so a
// box left open costs no more wake-ups than an idle window.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ModalLoop {

// Dispatches messages, waiting for each, until done() holds or the
// application quits. Message thread only.
void runUntil(const std::function<bool()>& done);

// Makes the component modal (visible, with the keyboard focus) and runs the
// loop until its modal state ends; returns its modal result (0 when the
// application quit first). The focus goes back where it was.
int run(juce::Component& component);

// Notes where the keyboard focus is (the component, or else the window in
// front) and gives it back there when it goes, unless that no longer shows
// or another modal window stands in front of it: a window that took the
// focus and closed leaves it nowhere (on a bare display) or to the window
// manager's choice.
class FocusReturn
{
public:
    FocusReturn();
    ~FocusReturn();

private:
    juce::Component::SafePointer<juce::Component> focused, window;

    JUCE_DECLARE_NON_COPYABLE(FocusReturn)
};

} // namespace ModalLoop
