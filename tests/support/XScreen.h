// What the virtual display itself shows, read over a connection of the
// test's own: the windows mapped on it with their titles, and the colour of
// any screen pixel. Independent of what the program believes it drew. The X
// headers stay in XScreen.cpp: their macros clash with the test libraries.
#pragma once

#include <cstdint>
#include <string>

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

private:
    void* display; // the connection (an Xlib Display)
};
