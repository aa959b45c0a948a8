// What the virtual display itself shows, read over a connection of the
// test's own: the windows mapped on it with their titles, and the colour of
// any screen pixel. Independent of what the program believes it drew. Input
// goes the same way, through the server's test extension, so the program
// gets it as it gets a user's mouse and keys (a window manager sees it too).
// The X headers stay in XScreen.cpp: their macros clash with the test
// libraries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class XScreen
{
public:
    XScreen();
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool ok() const { return display != nullptr; }

    // True when a viewable window (at any depth: a window manager
    // reparents) has this title.
    bool showsWindowTitled(const std::string& title);

    // Sends a key press and release (an X keysym name such as "Escape" or
    // "Return") to the viewable window with this title, as a user's key would
    // reach it; false when no such window is shown.
    bool pressKey(const std::string& title, const std::string& keysym);

    // The screen's colour at (x, y) as 0xRRGGBB.
    uint32_t pixelAt(int x, int y);

    // The screen's colours in a rectangle, row by row as 0xRRGGBB; empty
    // when the rectangle is not on the screen.
    std::vector<uint32_t> grab(int x, int y, int width, int height);

    // Asks for a window (an X window id) to take a size, as another client
    // does: a window manager decides what it gets.
    void resizeWindow(unsigned long window, int width, int height);

    // True when a window manager runs on the display.
    bool hasWindowManager();

    // The pointer moves to (x, y); the left button goes down and up where
    // the pointer is; a key (an X keysym, e.g. 0xff1b for Escape) goes down
    // and up. Sent at once; false when the server has no test extension.
    bool movePointer(int x, int y);
    bool click();
    bool pressKey(unsigned long keysym);
    // Returns once the server has handled everything sent before: what it
    // sends the programs on the display for it has gone out.
    void sync();

    // The window with the keyboard focus (an X window id; the root window
    // when no program's window has it); and the focus given to the root
    // window, as when the focused window goes.
    unsigned long focusedWindow();
    void focusRoot();

    // The focus given to no window: the root window on a bare display, the
    // window manager's own window (where it puts the focus it gives nobody)
    // under one.
    void focusNobody();

    // A window of this connection's own, as another program's, shown at
    // (x, y) with the title, without the focus: returns its id once it is
    // mapped (a window manager maps it in its own time), 0 when it is not
    // within ten seconds.
    unsigned long openWindow(const std::string& title, int x, int y, int width, int height);
    // The keyboard focus given to such a window, as its program takes it
    // when the user clicks there; returns once the display has it.
    void takeFocus(unsigned long window);
    void closeWindow(unsigned long window);

    // True when the window asks for the user's attention: the urgency hint
    // of its window-manager hints.
    bool isUrgent(unsigned long window);

private:
    void* display; // the connection (an Xlib Display)
};
