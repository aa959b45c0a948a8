// What the desktop tests look for in the program's components: a box by its
// title, a button by its text, the first control of a kind that the screen
// shows whole; and work for the progress window, and a box to show.
#pragma once

#include "support/WhenModal.h"
#include "ui/BackgroundTask.h"
#include "ui/Dialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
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
