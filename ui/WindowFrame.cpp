// The toolkit's X11 declarations: this file asks the window manager itself.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/WindowFrame.h"

#include <algorithm>
#include <thread>

namespace WindowFrame {
namespace {

// How long the window manager may take to say what frame it will put round a
// window, and how often it is looked for meanwhile.
constexpr int kAnswerWithinMs = 3000;
constexpr int kLookEveryMs = 2;

#if JUCE_LINUX || JUCE_BSD
// The frame as the window's _NET_FRAME_EXTENTS says (left, right, top,
// bottom); none while the window has no such property.
std::optional<juce::BorderSize<int>> framePropertyOf(::Display* d, ::Window window, Atom extents)
{
    auto& x = *juce::X11Symbols::getInstance();
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<juce::BorderSize<int>> frame;
    if (x.xGetWindowProperty(d, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &items, &after, &data)
            == Success
        && data != nullptr && format == 32 && items == 4) {
        const auto* sizes = reinterpret_cast<const unsigned long*>(data);
        frame = juce::BorderSize<int>((int)sizes[2], (int)sizes[0], (int)sizes[3], (int)sizes[1]);
    }
    if (data != nullptr)
        x.xFree(data);
    return frame;
}

// True when the window manager says it estimates frames for windows not yet
// shown (_NET_REQUEST_FRAME_EXTENTS among its _NET_SUPPORTED).
bool estimatesFrames(::Display* d, ::Window root, Atom request)
{
    auto& x = *juce::X11Symbols::getInstance();
    const Atom supported = x.xInternAtom(d, "_NET_SUPPORTED", True);
    if (supported == None)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (x.xGetWindowProperty(d, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &items, &after, &data)
            == Success
        && data != nullptr && format == 32) {
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        found = std::find(atoms, atoms + items, (unsigned long)request) != atoms + items;
    }
    if (data != nullptr)
        x.xFree(data);
    return found;
}
#endif

// Where a window of `size` (frame included) starts along one side of the
// area: at `wanted` moved inside; when it is larger than the area, at the
// area's start (`keepStart`) or sharing the excess between both ends.
int placed(int wanted, int size, int areaStart, int areaSize, bool keepStart)
{
    if (size > areaSize)
        return keepStart ? areaStart : areaStart - (size - areaSize) / 2;
    return juce::jlimit(areaStart, areaStart + areaSize - size, wanted);
}

// The size fitted to the area less the frame, not below the least.
juce::Point<int> fitted(juce::Point<int> size, juce::BorderSize<int> frame, juce::Rectangle<int> area,
                        juce::Point<int> least)
{
    return { std::max(least.x, std::min(size.x, area.getWidth() - frame.getLeftAndRight())),
             std::max(least.y, std::min(size.y, area.getHeight() - frame.getTopAndBottom())) };
}

} // namespace

juce::BorderSize<int> expected(juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return {};
    if (const auto known = peer->getFrameSizeIfPresent(); known && !known->isEmpty())
        return *known;
#if JUCE_LINUX || JUCE_BSD
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* d = windowing != nullptr ? windowing->getDisplay() : nullptr;
    if (d == nullptr)
        return {};
    auto& x = *juce::X11Symbols::getInstance();
    const auto id = (::Window)(juce::pointer_sized_uint)peer->getNativeHandle();
    Atom extents = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        const ::Window root = x.xDefaultRootWindow(d);
        const Atom request = x.xInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", True);
        if (request == None || !estimatesFrames(d, root, request))
            return {};
        extents = x.xInternAtom(d, "_NET_FRAME_EXTENTS", False);
        if (const auto frame = framePropertyOf(d, id, extents))
            return frame->multipliedBy(1.0 / peer->getPlatformScaleFactor());
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.display = d;
        event.xclient.window = id;
        event.xclient.message_type = request;
        event.xclient.format = 32;
        x.xSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        x.xFlush(d);
    }
    // The window manager answers by setting the property on the window.
    for (int waited = 0; waited < kAnswerWithinMs; waited += kLookEveryMs) {
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            x.xSync(d, False);
            if (const auto frame = framePropertyOf(d, id, extents))
                return frame->multipliedBy(1.0 / peer->getPlatformScaleFactor());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kLookEveryMs));
    }
#endif
    return {};
}

juce::Rectangle<int> centred(juce::Point<int> size, juce::BorderSize<int> frame, juce::Rectangle<int> area,
                             juce::Point<int> least)
{
    const juce::Point<int> own = fitted(size, frame, area, least);
    const auto whole = juce::Rectangle<int>(own.x + frame.getLeftAndRight(), own.y + frame.getTopAndBottom())
                           .withCentre(area.getCentre());
    return keptInside(frame.subtractedFrom(whole), frame, area, least);
}

juce::Rectangle<int> keptInside(juce::Rectangle<int> wanted, juce::BorderSize<int> frame, juce::Rectangle<int> area,
                                juce::Point<int> least)
{
    const juce::Point<int> own = fitted({ wanted.getWidth(), wanted.getHeight() }, frame, area, least);
    const int x = placed(wanted.getX() - frame.getLeft(), own.x + frame.getLeftAndRight(), area.getX(),
                         area.getWidth(), false);
    const int y = placed(wanted.getY() - frame.getTop(), own.y + frame.getTopAndBottom(), area.getY(),
                         area.getHeight(), true);
    return { x + frame.getLeft(), y + frame.getTop(), own.x, own.y };
}

} // namespace WindowFrame
