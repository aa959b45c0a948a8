/*
 * Looks at and acts on an X display through one Xlib connection, opened by the constructor and
 * shared by the methods. The window searches and pixel reads sync first, then ask the server, so
 * the answer reflects requests this connection sent earlier. Input takes two routes: a key for a
 * titled window is sent straight to that window as an event, while pointer moves, clicks and plain
 * keys go through the XTest extension and land where the pointer or focus is. The XTest calls only
 * flush, so call sync() before relying on their having been handled. ok() must hold before the
 * other methods are used.
 */
#include "support/XScreen.h"

#include "device/zeq_sleep.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <time.h>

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
    // The length 1024 counts 32-bit units, so at most 4096 bytes of text are read. AnyPropertyType
    // accepts whichever text type the property was stored with, and at format 8 `items` is the
    // number of bytes.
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
    // Viewable means mapped with every ancestor mapped too, so a titled window inside an unmapped
    // frame does not count.
    if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable
        && titleOf(display, window) == title)
        return window;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return None;
    Window found = None;
    // Depth first, and XQueryTree lists children from bottom to top: of two siblings with the same
    // title the lower one is found. The loop stops at the first hit, but the list is still freed
    // below.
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
    // Xlib keeps one error handler per process, not per connection, so this also covers other Xlib
    // connections here and stays set after this object is gone. Failed requests then show up only
    // through their return values.
    XSetErrorHandler(ignoreXError);
}

XScreen::~XScreen()
{
    // Closing the connection also destroys the windows openWindow made on it.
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
    // An unknown keysym name gives NoSymbol and so returns false, just as a missing window does.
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
        // Sent to the window itself, so it needs no keyboard focus. Propagation is on: if no
        // client selected key events on this window, the event goes up to its ancestors.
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
    // Outside the screen XGetImage fails and yields null. The value returned then cannot be
    // mistaken for a colour, since real ones are masked to 24 bits: 0xFF10A060 becomes 0x10A060.
    if (image == nullptr)
        return 0xFFFFFFFFu;
    const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return pixel;
}

std::vector<uint32_t> XScreen::grab(int x, int y, int width, int height)
{
    Display* d = connection(display);
    XSync(d, False);
    std::vector<uint32_t> pixels;
    // One request fetches the whole rectangle, so its pixels belong to one moment, unlike repeated
    // pixelAt calls. It must lie wholly on the screen.
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.reserve((size_t)width * (size_t)height);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back(static_cast<uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFFu);
    XDestroyImage(image);
    return pixels;
}

void XScreen::resizeWindow(unsigned long window, int width, int height)
{
    Display* d = connection(display);
    XResizeWindow(d, (Window)window, (unsigned)width, (unsigned)height);
    XFlush(d);
}

bool XScreen::hasWindowManager()
{
    Display* d = connection(display);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False),
                                          0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data)
                           == Success
                       && items > 0;
    if (data != nullptr)
        XFree(data);
    return found;
}

namespace
{
bool hasTestExtension(Display* d)
{
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(d, &event, &error, &major, &minor) != 0;
}
} // namespace

bool XScreen::movePointer(int x, int y)
{
    Display* d = connection(display);
    if (!hasTestExtension(d))
        return false;
    // Screen -1 means the one the pointer is on. The last argument of the XTest calls is a delay
    // in milliseconds, and CurrentTime is 0: no delay.
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XFlush(d);
    return true;
}

bool XScreen::click()
{
    Display* d = connection(display);
    if (!hasTestExtension(d))
        return false;
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    return true;
}

bool XScreen::pressKey(unsigned long keysym)
{
    Display* d = connection(display);
    const KeyCode code = XKeysymToKeycode(d, keysym);
    // Code 0 means that no key on the current keyboard map produces the keysym. No modifier is
    // pressed, so a keysym that needs Shift arrives as its key's unshifted symbol.
    if (!hasTestExtension(d) || code == 0)
        return false;
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
    return true;
}

void XScreen::sync()
{
    XSync(connection(display), False);
}

unsigned long XScreen::focusedWindow()
{
    Display* d = connection(display);
    Window window = 0;
    int revert = 0;
    XGetInputFocus(d, &window, &revert);
    return (unsigned long)window;
}

void XScreen::focusRoot()
{
    Display* d = connection(display);
    XSetInputFocus(d, DefaultRootWindow(d), RevertToParent, CurrentTime);
    XSync(d, False);
}

namespace
{
// The window a window manager names on the root window as its own, which it
// focuses when it focuses nothing; None without a window manager.
Window windowManagerWindow(Display* d)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = None;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &items, &after, &data)
            == Success
        && data != nullptr && format == 32 && items == 1)
        found = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr)
        XFree(data);
    return found;
}

// Waits for an event of the type on the window, reading the connection as
// events arrive; false when none came within the time.
bool awaitEvent(Display* d, Window window, int type, int timeoutMs)
{
    XEvent event {};
    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        // Looks in the queue before waiting: an event already read from the socket would not wake
        // poll.
        if (XCheckTypedWindowEvent(d, window, type, &event))
            return true;
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t spent = zeq_elapsed_ms(&start, &now);
        if (spent >= timeoutMs)
            return false;
        pollfd connectionFd { ConnectionNumber(d), POLLIN, 0 };
        // Unrelated events also end the wait, so each round waits only for the time left: with
        // 10000 ms allowed and 2500 spent, at most 7500.
        poll(&connectionFd, 1, static_cast<int>(timeoutMs - spent));
        XEventsQueued(d, QueuedAfterReading);
    }
}
} // namespace

void XScreen::focusNobody()
{
    Display* d = connection(display);
    const Window manager = windowManagerWindow(d);
    XSetInputFocus(d, manager != None ? manager : DefaultRootWindow(d), RevertToParent, CurrentTime);
    XSync(d, False);
}

unsigned long XScreen::openWindow(const std::string& title, int x, int y, int width, int height)
{
    Display* d = connection(display);
    const Window window =
        XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, (unsigned)width, (unsigned)height, 0, 0, 0x808080);
    XStoreName(d, window, title.c_str());
    // Where it asks to be, also under a window manager.
    XSizeHints* hints = XAllocSizeHints();
    // Marks position and size as chosen by the user, which window managers generally respect more
    // than a program's own wish.
    hints->flags = USPosition | USSize;
    hints->x = x;
    hints->y = y;
    hints->width = width;
    hints->height = height;
    XSetWMNormalHints(d, window, hints);
    XFree(hints);
    // Not focused as it maps: it gets the focus when the test gives it.
    const unsigned long never = 0;
    // A user time of 0 asks the window manager not to focus the window on mapping, so it must be
    // set before XMapWindow. Format 32 data is passed as longs, which is why `never` is one.
    XChangeProperty(d, window, XInternAtom(d, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&never), 1);
    // Selected before mapping, or the MapNotify awaited below could be missed.
    XSelectInput(d, window, StructureNotifyMask);
    XMapWindow(d, window);
    XFlush(d);
    if (awaitEvent(d, window, MapNotify, 10000))
        return (unsigned long)window;
    // Destroyed on timeout, so that it cannot appear later during another test.
    XDestroyWindow(d, window);
    XSync(d, False);
    return 0;
}

void XScreen::takeFocus(unsigned long window)
{
    Display* d = connection(display);
    // The server refuses focus to a window that is not viewable; the error handler swallows that
    // error and the focus stays where it was.
    XSetInputFocus(d, (Window)window, RevertToParent, CurrentTime);
    XSync(d, False);
}

void XScreen::closeWindow(unsigned long window)
{
    Display* d = connection(display);
    XDestroyWindow(d, (Window)window);
    XSync(d, False);
}

bool XScreen::isUrgent(unsigned long window)
{
    Display* d = connection(display);
    XWMHints* hints = XGetWMHints(d, (Window)window);
    // A window without hints yields null and counts as not urgent.
    const bool urgent = hints != nullptr && (hints->flags & XUrgencyHint) != 0;
    if (hints != nullptr)
        XFree(hints);
    return urgent;
}
