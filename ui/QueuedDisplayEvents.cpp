// The X11 declarations of the toolkit are needed here, and only here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/QueuedDisplayEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// How often the queue is looked at while watched: a closed window's traces go
// within this.
constexpr int kWatchPeriodMs = 20;
// How long it is watched after a window closed, a click or a focus change; an
// idle program is not woken at all.
constexpr juce::uint32 kWatchSpanMs = 1000;

// Wakes the event loop while events wait in the client library's queue.
class QueuedEventWatch final : private juce::Timer,
                               private juce::MouseListener,
                               private juce::FocusChangeListener,
                               public juce::DeletedAtShutdown
{
public:
    QueuedEventWatch()
    {
        // Menus and pop-ups the toolkit closes by itself close on a click or
        // hand the focus back.
        auto& desktop = juce::Desktop::getInstance();
        desktop.addGlobalMouseListener(this);
        desktop.addFocusChangeListener(this);
    }
    ~QueuedEventWatch() override
    {
        stopTimer();
        auto& desktop = juce::Desktop::getInstance();
        desktop.removeGlobalMouseListener(this);
        desktop.removeFocusChangeListener(this);
        clearSingletonInstance();
    }

    // Wakes now and keeps watching for a while.
    void watch()
    {
        wake();
        watchedSince = juce::Time::getMillisecondCounter();
        if (!isTimerRunning())
            startTimer(kWatchPeriodMs);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(QueuedEventWatch)

private:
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

    juce::uint32 watchedSince = 0;

    void timerCallback() override
    {
        wake();
        if (juce::Time::getMillisecondCounter() - watchedSince > kWatchSpanMs)
            stopTimer();
    }
    void mouseDown(const juce::MouseEvent&) override { watch(); }
    void mouseUp(const juce::MouseEvent&) override { watch(); }
    void globalFocusChanged(juce::Component*) override { watch(); }
};

JUCE_IMPLEMENT_SINGLETON(QueuedEventWatch)
} // namespace

void handleQueuedDisplayEvents()
{
    if (auto* queued = QueuedEventWatch::getInstance())
        queued->watch();
}
