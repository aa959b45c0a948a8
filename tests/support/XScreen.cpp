#include "support/XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
Display* connection(void* display)
{
    return static_cast<Display*>(display);
}

// A text property of a window, whatever its encoding; empty when unset.
std::string textProperty(Display* display, Window window, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, AnyPropertyType, &type,
                           &format, &items, &after, &data)
            == Success
        && data != nullptr && format == 8)
        text.assign(reinterpret_cast<const char*>(data), items);
    if (data != nullptr)
        XFree(data);
    return text;
}

// _NET_WM_NAME when set, else WM_NAME.
std::string titleOf(Display* display, Window window)
{
    const std::string title = textProperty(display, window, "_NET_WM_NAME");
    return title.empty() ? textProperty(display, window, "WM_NAME") : title;
}

// The first viewable window with the title at or under `window`; None when none.
Window viewableWindowTitled(Display* display, Window window, const std::string& title)
{
    XWindowAttributes attributes {};
    if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable
        && titleOf(display, window) == title)
        return window;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return None;
    Window found = None;
    for (unsigned int i = 0; i < count && found == None; ++i)
        found = viewableWindowTitled(display, children[i], title);
    if (children != nullptr)
        XFree(children);
    return found;
}
// Other processes' windows may vanish between the query of the window tree
// and the next request about one of them; Xlib's default handler would end
// the test process (leaving any program it started running) on that error.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

XScreen::XScreen() : display(XOpenDisplay(nullptr))
{
    XSetErrorHandler(ignoreXError);
}

XScreen::~XScreen()
{
    if (display != nullptr)
        XCloseDisplay(connection(display));
}

bool XScreen::showsWindowTitled(const std::string& title)
{
    Display* d = connection(display);
    XSync(d, False);
    return viewableWindowTitled(d, DefaultRootWindow(d), title) != None;
}

bool XScreen::pressKey(const std::string& title, const std::string& keysym)
{
    Display* d = connection(display);
    XSync(d, False);
    const Window window = viewableWindowTitled(d, DefaultRootWindow(d), title);
    const KeySym symbol = XStringToKeysym(keysym.c_str());
    if (window == None || symbol == NoSymbol)
        return false;
    XKeyEvent key {};
    key.display = d;
    key.window = window;
    key.root = DefaultRootWindow(d);
    key.subwindow = None;
    key.time = CurrentTime;
    key.same_screen = True;
    key.keycode = XKeysymToKeycode(d, symbol);
    for (const int type : { KeyPress, KeyRelease }) {
        key.type = type;
        XEvent event {};
        event.xkey = key;
        XSendEvent(d, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }
    XSync(d, False);
    return true;
}

uint32_t XScreen::pixelAt(int x, int y)
{
    Display* d = connection(display);
    XSync(d, False);
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0xFFFFFFFFu;
    const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return pixel;
}
