// The toolkit's X11 declarations: this file asks the display itself.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/DisplayFocus.h"

#include <utility>

namespace DisplayFocus {
namespace {

int userRequests = 0;
int nestedLoops = 0;
bool passed = false; // the focus goes to the program's next window
// The window that took the pass: it may take the focus until it shows.
juce::Component::SafePointer<juce::Component> passedTo;

// The pass ends once the program is back in its message loop.
void endPassWhenBack()
{
    if (nestedLoops == 0)
        juce::MessageManager::callAsync([] {
            // Run by a loop begun meanwhile, it is left for that loop's end.
            if (nestedLoops == 0)
                passed = false;
        });
}

// Where the focus was last seen, how often another program was seen to take
// it, and whether this program ever held it.
Holder lastSeen = Holder::nobody;
int taken = 0;
bool programHeld = false;

void note(Holder now)
{
    if (now == Holder::otherProgram && lastSeen != Holder::otherProgram)
        ++taken;
    programHeld = programHeld || now == Holder::program;
    lastSeen = now;
}

#if JUCE_LINUX || JUCE_BSD
::Display* display()
{
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowing != nullptr ? windowing->getDisplay() : nullptr;
}

::Window windowOf(const juce::ComponentPeer& peer)
{
    return (::Window)(juce::pointer_sized_uint)peer.getNativeHandle();
}

// The window the window manager focuses when it focuses nothing: the one it
// names on the root window as its own; 0 without a window manager.
::Window windowManagerStandIn(::Display* d, ::Window root)
{
    auto& x = *juce::X11Symbols::getInstance();
    const Atom named = x.xInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (named == None)
        return 0;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window standIn = 0;
    if (x.xGetWindowProperty(d, root, named, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data)
            == Success
        && data != nullptr && format == 32 && items == 1)
        standIn = (::Window)*reinterpret_cast<unsigned long*>(data);
    if (data != nullptr)
        x.xFree(data);
    return standIn;
}

// True when the window is one of this program's or lies inside one.
bool isProgramWindow(::Display* d, ::Window window, ::Window root)
{
    auto& x = *juce::X11Symbols::getInstance();
    while (window != 0 && window != root) {
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (auto* peer = juce::ComponentPeer::getPeer(i); peer != nullptr && windowOf(*peer) == window)
                return true;
        ::Window rootOfTree = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (x.xQueryTree(d, window, &rootOfTree, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            x.xFree(children);
        window = parent;
    }
    return false;
}

bool isMapped(::Display* d, ::Window window)
{
    XWindowAttributes attributes {};
    return juce::X11Symbols::getInstance()->xGetWindowAttributes(d, window, &attributes) != 0
           && attributes.map_state != IsUnmapped;
}

// A user time of 0 asks the window manager not to focus the window as it maps.
void setNoFocusOnMap(::Display* d, ::Window window)
{
    auto& x = *juce::X11Symbols::getInstance();
    const unsigned long never = 0;
    x.xChangeProperty(d, window, x.xInternAtom(d, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&never), 1);
}
#endif

} // namespace

Holder holder()
{
    Holder now = Holder::program;
#if JUCE_LINUX || JUCE_BSD
    if (::Display* d = display()) {
        auto& x = *juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        ::Window focus = 0;
        int revert = 0;
        x.xGetInputFocus(d, &focus, &revert);
        const ::Window root = x.xDefaultRootWindow(d);
        if (focus == None || focus == PointerRoot || focus == root || focus == windowManagerStandIn(d, root))
            now = Holder::nobody;
        else
            now = isProgramWindow(d, focus, root) ? Holder::program : Holder::otherProgram;
    }
#endif
    note(now);
    return now;
}

void focusMoved()
{
    holder();
}

int takenByOthers()
{
    return taken;
}

bool mayTakeFocus(juce::ComponentPeer& peer)
{
    if (userRequests > 0 || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return true;
    if (holder() != Holder::otherProgram)
        return true;
#if JUCE_LINUX || JUCE_BSD
    if (::Display* d = display()) {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        if (!isMapped(d, windowOf(peer))) {
            if (std::exchange(passed, false) || passedTo == &peer.getComponent()) {
                passedTo = &peer.getComponent();
                return true;
            }
            if (programHeld)
                setNoFocusOnMap(d, windowOf(peer));
        }
    }
#else
    juce::ignoreUnused(peer);
#endif
    return false;
}

void passToNextWindow()
{
    passed = true;
    endPassWhenBack();
}

NestedLoop::NestedLoop()
{
    ++nestedLoops;
}

NestedLoop::~NestedLoop()
{
    if (--nestedLoops == 0 && passed)
        endPassWhenBack();
}

void askForAttention(juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    ::Display* d = display();
    auto* peer = window.getPeer();
    if (d == nullptr || peer == nullptr)
        return;
    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XWMHints* hints = x.xGetWMHints(d, windowOf(*peer));
    if (hints == nullptr)
        return; // the toolkit gives each of its windows hints
    hints->flags |= XUrgencyHint;
    x.xSetWMHints(d, windowOf(*peer), hints);
    x.xFree(hints);
    x.xFlush(d);
#else
    juce::ignoreUnused(window);
#endif
}

UserRequest::UserRequest()
{
    ++userRequests;
}

UserRequest::~UserRequest()
{
    --userRequests;
}

} // namespace DisplayFocus
