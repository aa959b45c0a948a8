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

// Makes the component modal (visible, with the keyboard focus unless another
// program holds it: then it shows behind and asks for the user's attention)
// and runs the loop until its modal state ends; returns its modal result (0
// when the application quit first). The focus goes back as FocusReturn says.
int run(juce::Component& component);

// Spans a box or a progress window: notes where the keyboard focus is (the
// component, or else the window in front) and gives it back there as the
// spanned window hides, or as this goes, whichever comes first; so the
// window manager never hands it on from the closing window first. Given back
// only within this program: when one of its windows holds the display's
// focus then, or no window does while the program held it at the start and
// no other program took it since. Never when that place no longer shows or
// another modal window stands in front of it. A window that showed while
// another program held the focus notes no place: when the user came back to
// it, the focus goes to the program's window in front, or with none to the
// window the program shows next.
class FocusReturn final : private juce::ComponentListener
{
public:
    explicit FocusReturn(juce::Component* spanned = nullptr);
    ~FocusReturn() override;

private:
    void componentVisibilityChanged(juce::Component&) override;
    void componentBeingDeleted(juce::Component&) override;
    void giveBack();
    void stopWatching();

    juce::Component::SafePointer<juce::Component> focused, window;
    juce::Component* spanned;
    const bool heldAtStart;
    const int takenAtStart;
    bool done = false;

    JUCE_DECLARE_NON_COPYABLE(FocusReturn)
};

} // namespace ModalLoop
