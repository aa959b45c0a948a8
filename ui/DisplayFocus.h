// Where the display's keyboard focus is, and the rule by which this program's
// windows take it: from the program's own windows or from no window, never
// from another program's unless the user's own hand asks for this program (a
// click in one of its windows, a second start of it). The toolkit asks the
// rule before any window takes the focus or comes in front of other windows
// (WindowRules). X11 only: without an X11 display nothing is refused.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace DisplayFocus {

enum class Holder
{
    program,      // a window of this program
    otherProgram, // a window of another program
    nobody        // no window: none, the screen's root, or the window manager's stand-in
};

// Who holds the display's keyboard focus now; `program` when there is no X11
// display to ask. Message thread only.
Holder holder();

// Told on each focus event of the program's windows (WindowRules): looks
// where the display's focus went.
void focusMoved();

// How many times another program was seen to take the focus so far: a count
// that changed means one took it in between. Seen on each focus event of the
// program's windows and at each holder().
int takenByOthers();

// The toolkit's question before a window takes the focus or comes in front:
// no while another program holds the focus, unless the user asks (a mouse
// button is down on the program's window, or a UserRequest lives), or the
// window shows next after one the user answered (passToNextWindow): that
// window takes the focus on each ask until it shows. A window refused maps
// without the focus; once the program has held the focus, the window manager
// is also asked not to focus it as it maps (a program just started, which the
// user has not been in yet, leaves its first windows to the window manager's
// rules for new programs).
bool mayTakeFocus(juce::ComponentPeer& peer);

// Called as a window of the program closes with the focus and no other
// window of it shows to take it (a box at the start, before the main window):
// the window that shows next, before the program goes back to its message
// loop, takes the focus even when the window manager has meanwhile handed it
// on to another program. The loops of boxes, menus and progress windows
// (NestedLoop) are not that loop: a box answered at the start passes the
// focus over the progress windows of the work that follows to the window
// shown after them.
void passToNextWindow();

// Spans a loop the program runs inside its message loop: a box's, a menu's or
// a progress window's. Nests.
class NestedLoop
{
public:
    NestedLoop();
    ~NestedLoop();

    JUCE_DECLARE_NON_COPYABLE(NestedLoop)
};

// Marks a window that waits for the user for their attention: the window
// manager's urgency hint, for a box that shows while another program holds
// the focus. Nothing when the window is not on the desktop.
void askForAttention(juce::Component& window);

// While one lives, the program's windows may take the focus whoever holds it:
// the user asked for this program (a second start of it).
class UserRequest
{
public:
    UserRequest();
    ~UserRequest();

    JUCE_DECLARE_NON_COPYABLE(UserRequest)
};

} // namespace DisplayFocus
