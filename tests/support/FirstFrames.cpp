#include "support/FirstFrames.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <set>
#include <poll.h>
#include <unistd.h>

namespace
{
Display* connection(void* display)
{
    return static_cast<Display*>(display);
}

// _NET_WM_NAME when set, else WM_NAME; empty when neither is.
std::string titleOf(Display* d, Window window)
{
    for (const char* name : { "_NET_WM_NAME", "WM_NAME" }) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, 1024, False, AnyPropertyType, &type, &format,
                               &items, &after, &data)
                == Success
            && data != nullptr && format == 8)
            title.assign(reinterpret_cast<const char*>(data), items);
        if (data != nullptr)
            XFree(data);
        if (!title.empty())
            return title;
    }
    return {};
}

// Windows vanish between an event and a request about them.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

FirstFrames::FirstFrames() : display(XOpenDisplay(nullptr))
{
    if (display == nullptr || pipe(wake) != 0)
        return;
    XSetErrorHandler(ignoreXError);
    Display* d = connection(display);
    // New windows show under the root: made there, or framed there by a
    // window manager.
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    watching = true;
    watcher = std::thread([this] { watch(); });
}

FirstFrames::~FirstFrames()
{
    if (watching) {
        const char stop = 0;
        (void)!write(wake[1], &stop, 1);
        watcher.join();
    }
    for (int end : wake)
        if (end >= 0)
            close(end);
    if (display != nullptr)
        XCloseDisplay(connection(display));
}

void FirstFrames::watch()
{
    Display* d = connection(display);
    // The windows made since, not yet read. A window is read as it first
    // shows: as it maps on a bare display (the display fills it then), as its
    // window manager's frame maps around it, or at its first exposure,
    // whichever is told first.
    std::set<Window> made;
    // Reads the window when it was made since and not read yet, or else the
    // first such window within it (a frame's client); false when there is
    // none.
    std::function<bool(Window)> read = [&](Window window) {
        // A program's window has a title before it shows; a window manager's
        // frames have none.
        const std::string title = titleOf(d, window);
        if (!title.empty() && made.count(window) == 0)
            return false;
        if (title.empty()) {
            made.erase(window);
            Window root = None, parent = None, *children = nullptr;
            unsigned int count = 0;
            bool found = false;
            if (XQueryTree(d, window, &root, &parent, &children, &count) != 0)
                for (unsigned int i = 0; i < count && !found; ++i)
                    found = read(children[i]);
            if (children != nullptr)
                XFree(children);
            return found;
        }
        // Not shown yet (a frame mapped before its client, say): read at its
        // first exposure then.
        XWindowAttributes attributes {};
        if (XGetWindowAttributes(d, window, &attributes) == 0 || attributes.map_state != IsViewable)
            return false;
        XImage* image = XGetImage(d, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height,
                                  AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        made.erase(window);
        Frame frame;
        frame.width = attributes.width;
        frame.height = attributes.height;
        frame.pixels.reserve((size_t)frame.width * (size_t)frame.height);
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                frame.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
        XDestroyImage(image);
        {
            const std::lock_guard<std::mutex> held(lock);
            frames[title] = std::move(frame);
        }
        seen.notify_all();
        return true;
    };
    for (;;) {
        while (XPending(d) > 0) {
            XEvent event {};
            XNextEvent(d, &event);
            if (event.type == CreateNotify) {
                made.insert(event.xcreatewindow.window);
                XSelectInput(d, event.xcreatewindow.window, ExposureMask);
            } else if (event.type == MapNotify) {
                read(event.xmap.window);
            } else if (event.type == Expose) {
                read(event.xexpose.window);
            }
        }
        pollfd waits[] = { { ConnectionNumber(d), POLLIN, 0 }, { wake[0], POLLIN, 0 } };
        poll(waits, 2, -1);
        if ((waits[1].revents & POLLIN) != 0)
            return;
    }
}

bool FirstFrames::saw(const std::string& title)
{
    const std::lock_guard<std::mutex> held(lock);
    return frames.count(title) > 0;
}

FirstFrames::Frame FirstFrames::of(const std::string& title, int timeoutMs)
{
    std::unique_lock<std::mutex> held(lock);
    seen.wait_for(held, std::chrono::milliseconds(timeoutMs), [&] { return frames.count(title) > 0; });
    auto found = frames.find(title);
    return found != frames.end() ? found->second : Frame {};
}
