// What the virtual display itself shows, read over a connection of the
// test's own: the windows mapped on it with their titles, and the colour of
// any screen pixel. Independent of what the program believes it drew.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>

class XScreen
{
public:
    XScreen() : display(XOpenDisplay(nullptr)) {}
    ~XScreen()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool ok() const { return display != nullptr; }

    // True when a viewable window (at any depth: a window manager
    // reparents) has this title.
    bool showsWindowTitled(const std::string& title)
    {
        XSync(display, False);
        return viewableWindowTitled(DefaultRootWindow(display), title);
    }

    // The screen's colour at (x, y) as 0xRRGGBB.
    uint32_t pixelAt(int x, int y)
    {
        XSync(display, False);
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0xFFFFFFFFu;
        const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
        XDestroyImage(image);
        return pixel;
    }

private:
    // A text property of a window, whatever its encoding; empty when unset.
    std::string textProperty(Window window, const char* name)
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, AnyPropertyType,
                               &type, &format, &items, &after, &data)
                == Success
            && data != nullptr && format == 8)
            text.assign(reinterpret_cast<const char*>(data), items);
        if (data != nullptr)
            XFree(data);
        return text;
    }

    // _NET_WM_NAME when set, else WM_NAME.
    std::string titleOf(Window window)
    {
        const std::string title = textProperty(window, "_NET_WM_NAME");
        return title.empty() ? textProperty(window, "WM_NAME") : title;
    }

    bool viewableWindowTitled(Window window, const std::string& title)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable
            && titleOf(window) == title)
            return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
            return false;
        bool found = false;
        for (unsigned int i = 0; i < count && !found; ++i)
            found = viewableWindowTitled(children[i], title);
        if (children != nullptr)
            XFree(children);
        return found;
    }

    Display* display;
};
