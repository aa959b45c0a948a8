// What the desktop tests look for in the program's components: a box by its
// title, a button by its text, the first control of a kind that the screen
// shows whole; and work for the progress window, and a box to show.
#pragma once

#include "support/WhenModal.h"
#include "support/XScreen.h"
#include "ui/BackgroundTask.h"
#include "ui/Dialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace desktop
{

// The alert window titled so, shown on the screen; null otherwise.
inline juce::AlertWindow* boxShowing(const juce::String& title)
{
    auto* box = WhenModal::findAlertWindow(title);
    return box != nullptr && box->isShowing() ? box : nullptr;
}

// The button with that text anywhere under root; null when there is none.
inline juce::Button* buttonOf(juce::Component& root, const juce::String& text)
{
    for (auto* child : root.getChildren()) {
        if (auto* b = dynamic_cast<juce::Button*>(child); b != nullptr && b->getButtonText() == text)
            return b;
        if (auto* b = buttonOf(*child, text))
            return b;
    }
    return nullptr;
}

// True when no parent cuts the component off: all of it can be seen.
inline bool wholeOnScreen(juce::Component& c)
{
    if (!c.isShowing())
        return false;
    const juce::Rectangle<int> area = c.getScreenBounds();
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (!p->getScreenBounds().contains(area))
            return false;
    return true;
}

// The first T under root (depth first) that shows whole; null when none does.
template <typename T>
T* firstOf(juce::Component& root)
{
    for (auto* child : root.getChildren()) {
        if (auto* t = dynamic_cast<T*>(child); t != nullptr && wholeOnScreen(*child))
            return t;
        if (auto* t = firstOf<T>(*child))
            return t;
    }
    return nullptr;
}

// The item of a window's menu bar named so; null when there is none.
inline juce::Component* menuBarItem(juce::DocumentWindow& window, const juce::String& name)
{
    auto* bar = dynamic_cast<juce::MenuBarComponent*>(window.getMenuBarComponent());
    const int index = bar != nullptr ? bar->getModel()->getMenuBarNames().indexOf(name) : -1;
    return index >= 0 && index < bar->getNumChildComponents() ? bar->getChildComponent(index) : nullptr;
}

// The button of the tab named so; null when there is none.
inline juce::Component* tabButton(juce::TabbedComponent& tabs, const juce::String& name)
{
    const int index = tabs.getTabNames().indexOf(name);
    return index >= 0 ? tabs.getTabbedButtonBar().getTabButton(index) : nullptr;
}

// The X window of a window on the desktop.
inline unsigned long nativeWindowOf(juce::Component& window)
{
    return (unsigned long)(juce::pointer_sized_uint)window.getPeer()->getNativeHandle();
}

// The whole window on the screen: its own area and the frame round it.
inline juce::Rectangle<int> frameOf(juce::Component& window)
{
    const auto frame = window.getPeer()->getFrameSizeIfPresent();
    return (frame ? *frame : juce::BorderSize<int>()).addedTo(window.getScreenBounds());
}

// True when the window holds the keyboard focus: at the display, and in the
// toolkit.
inline bool holdsFocus(juce::Component& window)
{
    return window.getPeer() != nullptr && window.getPeer()->isFocused() && window.hasKeyboardFocus(true);
}

// The main display's user area, where a whole window lies.
inline juce::Rectangle<int> userArea()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
}

// Runs the message loop until the condition holds, for at most `limitMs`.
inline bool until(const std::function<bool()>& condition, int limitMs = 10000)
{
    const juce::uint32 end = juce::Time::getMillisecondCounter() + (juce::uint32)limitMs;
    while (!condition()) {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    return true;
}

// A dot in a window's corner (on the screen), in a colour of its own that
// changes with each look: once the screen shows the new colour, every paint
// the window asked for before has reached the screen (the toolkit paints all
// that is due in one pass, and the display server draws one program's
// images in order).
class PaintMark final : public juce::Component
{
public:
    static constexpr int kSize = 4;

    explicit PaintMark(juce::Component& w) : window(w)
    {
        setAlwaysOnTop(true);
        setInterceptsMouseClicks(false, false);
        // Beside the window's content, as a window's own parts are.
        window.juce::Component::addAndMakeVisible(this);
    }
    ~PaintMark() override { window.removeChildComponent(this); }

    // Waits until the screen shows what the window painted so far; false
    // when it does not within `limitMs`.
    bool painted(XScreen& screen, int limitMs = 10000)
    {
        odd = !odd;
        // The corner of the part of the window that is on the screen.
        const auto shown = window.getScreenBounds().getIntersection(screenArea());
        setBounds(juce::Rectangle<int>(kSize, kSize).withPosition(window.getLocalPoint(nullptr, shown.getBottomRight())
                                                                  - juce::Point<int>(kSize, kSize)));
        repaint();
        const juce::uint32 wanted = colour().getARGB() & 0xFFFFFFu;
        return until([&] {
            const auto at = getScreenBounds().getCentre();
            return screen.pixelAt(at.x, at.y) == wanted;
        }, limitMs);
    }

    void paint(juce::Graphics& g) override { g.fillAll(colour()); }

private:
    static juce::Rectangle<int> screenArea()
    {
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return display->totalArea;
        return {};
    }
    juce::Colour colour() const { return juce::Colour(odd ? 0xffff00ffu : 0xff00ffffu); }

    juce::Component& window;
    bool odd = false;
};

// Returns once the window manager has handled all that came to it before:
// a window of the test's own, shown without the focus and closed again
// (the window manager maps windows in the order they ask). False when it is
// not shown within ten seconds.
inline bool windowManagerCaughtUp(XScreen& screen)
{
    const unsigned long probe = screen.openWindow("Probe", 0, 0, 8, 8);
    if (probe == 0)
        return false;
    screen.closeWindow(probe);
    return true;
}

// Work behind the program's progress window that lasts until the test has
// seen the window (or ten seconds), so the window is there to be seen.
class WorkUntilSeen final : public BackgroundTask
{
public:
    void run(TaskContext& context) override
    {
        for (int i = 0; i < 200 && !seen && !context.threadShouldExit(); ++i) {
            context.setProgress((i % 20) / 20.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::atomic<bool> seen { false };
};

// Runs the progress window titled so from the message loop (its modal loop
// must not run inside the caller); setting `seen` lets it close.
inline void runProgressWindowSoon(const juce::String& title, std::shared_ptr<WorkUntilSeen> work)
{
    juce::MessageManager::callAsync([title, work] { TaskRunner::get().run({ title, true, false }, *work); });
}

// Shows the box from the message loop, through the program's dialog seam.
inline void showBoxSoon(const AlertRequest& box)
{
    juce::MessageManager::callAsync([box] { Dialogs::get().alert(box); });
}

inline std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const auto& line : lines)
        all += line + "\n";
    return all;
}

} // namespace desktop
