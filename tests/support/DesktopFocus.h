// The desktop tests' case of another program: the user goes to another
// program's window during a long operation, and the program shows a progress
// window and then a box (the box at the end of a task) meanwhile. The other
// program keeps the keyboard focus throughout and after; the box asks for the
// user's attention instead; the user's click on the box's button brings them
// back, and the program's window holds the focus after the box.
#pragma once

#include "support/DesktopFinders.h"
#include "support/DesktopScript.h"

#include <memory>

namespace desktop
{

inline void anotherProgramKeepsTheFocus(DesktopScript& script, XScreen& screen,
                                        std::function<juce::Component*()> programWindow,
                                        const juce::String& progressTitle, const AlertRequest& box)
{
    // Its own connection, as another program's; clear of the boxes, which
    // show in the middle of the screen.
    auto other = std::make_shared<XScreen>();
    auto otherWindow = std::make_shared<unsigned long>(0);
    auto othersFocus = [&screen, otherWindow] { return *otherWindow != 0 && screen.focusedWindow() == *otherWindow; };
    script.then([other, otherWindow] { *otherWindow = other->openWindow("Another program", 1000, 700, 240, 160); })
        .until("another program's window shows", [otherWindow] { return *otherWindow != 0; })
        .then([other, otherWindow] { other->takeFocus(*otherWindow); });

    auto work = std::make_shared<WorkUntilSeen>();
    script.then([progressTitle, work] { runProgressWindowSoon(progressTitle, work); })
        .untilBoxShown("\"" + progressTitle.toStdString() + "\" shows", [progressTitle] { return boxShowing(progressTitle); })
        .check("the other program keeps the focus as \"" + progressTitle.toStdString() + "\" shows", othersFocus, 0)
        .then([work] { work->seen = true; })
        .until("\"" + progressTitle.toStdString() + "\" closes",
               [progressTitle] { return boxShowing(progressTitle) == nullptr; }, 10000)
        .check("the other program keeps the focus after \"" + progressTitle.toStdString() + "\"", othersFocus, 0);

    const std::string title = box.title.toStdString();
    script.then([box] { showBoxSoon(box); })
        .untilBoxShown("\"" + title + "\" shows", [box] { return boxShowing(box.title); })
        .check("the other program keeps the focus as \"" + title + "\" shows", othersFocus, 0)
        .check("\"" + title + "\" asks for the user's attention", [&screen, box] {
            auto* shown = boxShowing(box.title);
            return shown != nullptr
                   && screen.isUrgent((unsigned long)(juce::pointer_sized_uint)shown->getPeer()->getNativeHandle());
        }, 0)
        .answerBox("its first button", [box] { return boxShowing(box.title); },
                   [](juce::AlertWindow& b) { return firstOf<juce::Button>(b); })
        .check("the program's window holds the focus after the box the user answered", [programWindow] {
            juce::Component* window = programWindow();
            return window->hasKeyboardFocus(true) && window->getPeer()->isFocused();
        })
        .then([other, otherWindow] { other->closeWindow(*otherWindow); });
}

} // namespace desktop
