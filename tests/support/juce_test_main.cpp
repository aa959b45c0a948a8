// GoogleTest main for tests that use JUCE: brings up the message manager
// headless, so GUI tests can build and paint components without boilerplate,
// and runs the tests of the source files named by --zeq_sources.
#include "TestSelection.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

// A bare virtual display runs no window manager, so the window-manager atoms
// that JUCE only looks up (never creates) are missing there and the first
// window it puts on the desktop dies with BadAtom. Creating them is all a
// window manager would have done; the connection stays open while the tests
// run, because the server forgets its atoms when its last client leaves.
static Display* createWindowManagerAtoms()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return nullptr;
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                              "WM_CHANGE_STATE", "WM_STATE" })
        XInternAtom(display, name, False);
    XSync(display, False);
    return display;
}

// The tests share one display with other test processes, whose windows may
// vanish between JUCE's query of the window tree and its next request. A
// program ignores such errors (JUCE installs the same handler there); Xlib's
// default handler would end the test process.
static int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!zeq::selectTestsOfSources(argc, argv))
        return 1;
    XSetErrorHandler(ignoreXError);
    Display* atomsHolder = createWindowManagerAtoms();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    if (atomsHolder != nullptr)
        XCloseDisplay(atomsHolder);
    return result;
}
