// The X11 declarations of the toolkit are needed here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/QueuedDisplayEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// How often windows are looked for while the program has none (at start-up).
constexpr int kLookForWindowsMs = 50;

// Wakes the event loop while events wait in the client library's queue,
// looked at on each frame of every window of the program.
class QueuedEventWatch final : private juce::ComponentPeer::VBlankListener,
                               private juce::Timer,
                               public juce::DeletedAtShutdown
{
public:
    QueuedEventWatch() = default;
    ~QueuedEventWatch() override
    {
        stopTimer();
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (juce::ComponentPeer* peer = juce::ComponentPeer::getPeer(i))
                peer->removeVBlankListener(this);
        clearSingletonInstance();
    }

    // Wakes now, and watches every window there is; while there is none,
    // looks for one now and then.
    void watch()
    {
        if (!attach())
            startTimer(kLookForWindowsMs);
        wake();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(QueuedEventWatch)

private:
    void onVBlank() override
    {
        // Windows come and go: each new one is watched from the first frame
        // of any other.
        attach();
        wake();
    }

    void timerCallback() override
    {
        if (attach())
            stopTimer();
        wake();
    }

    // True when there is a window to watch.
    bool attach()
    {
        bool any = false;
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (juce::ComponentPeer* peer = juce::ComponentPeer::getPeer(i)) {
                peer->addVBlankListener(this); // once: the list keeps no duplicates
                any = true;
            }
        return any;
    }

    void wake()
    {
#if JUCE_LINUX || JUCE_BSD
        auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
        ::Display* display = windowing != nullptr ? windowing->getDisplay() : nullptr;
        if (display == nullptr)
            return;
        // Any window of the program receives it; it means nothing to the window.
        ::Window target = 0;
        for (int i = 0; i < juce::ComponentPeer::getNumPeers() && target == 0; ++i)
            if (juce::ComponentPeer* peer = juce::ComponentPeer::getPeer(i))
                target = (::Window)(juce::pointer_sized_uint)peer->getNativeHandle();
        if (target == 0)
            return;

        auto& x = *juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        if (x.xEventsQueued(display, QueuedAlready) == 0)
            return;
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = target;
        event.xclient.message_type = x.xInternAtom(display, "ZEQ_QUEUED_EVENTS", False);
        event.xclient.format = 32;
        x.xSendEvent(display, target, False, NoEventMask, &event);
        x.xFlush(display);
#endif
    }
};

JUCE_IMPLEMENT_SINGLETON(QueuedEventWatch)
} // namespace

void handleQueuedDisplayEvents()
{
    if (auto* queued = QueuedEventWatch::getInstance())
        queued->watch();
}
