// One start of a program for a suite of desktop tests: a home folder of its
// own, the test's connection to the display, whether a window manager runs
// there, and what the start showed: the first box ("Can not connect to ZEQ")
// answered "Continue Offline" by a click, with a note of whether the screen
// showed another window of the program behind it; or the start-up boxes
// answered from the keyboard. And another program's window, as a terminal's
// beside the program.
#pragma once

#include "support/DesktopFinders.h"
#include "support/DesktopScript.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Another program's window (a terminal's, say) on a connection of its own,
// away from where the programs' windows show, holding the keyboard focus
// from the start; closed at the end.
struct OtherProgram
{
    explicit OtherProgram(const std::string& title) : window(screen.openWindow(title, 40, 40, 480, 240))
    {
        if (window != 0)
            takeFocus();
    }
    ~OtherProgram()
    {
        if (window != 0)
            screen.closeWindow(window);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // As a click into it gives it.
    void takeFocus() { screen.takeFocus(window); }
    bool holdsFocus() { return window != 0 && screen.focusedWindow() == window; }

    XScreen screen;
    const unsigned long window;
};

struct DesktopStart
{
    static constexpr unsigned long escapeKey = 0xff1b, returnKey = 0xff0d; // X keysyms

    explicit DesktopStart(const juce::String& program) : name(program.toLowerCase()), title(program) {}

    // "-managed" under a window manager, "-bare" without: a screenshot's ending.
    juce::String suffix() const { return managed ? "-managed" : "-bare"; }

    // The steps that answer the first box; the script goes on from there.
    DesktopScript& answerFirstBox(DesktopScript& script)
    {
        const juce::String box = "Can not connect to ZEQ";
        return script.until("the box \"Can not connect to ZEQ\" shows", [box] { return desktop::boxShowing(box); }, 60000)
            .until("the box is on the screen", [this, box] { return screen.showsWindowTitled(box.toStdString()); })
            .untilBoxShown("the screen shows the box", [box] { return desktop::boxShowing(box); })
            .then([this, &script] {
                windowBehindFirstBox = screen.showsWindowTitled(title.toStdString());
                script.saveScreen("desktop-" + name + "-first-box" + suffix(), DesktopScript::screenArea());
            })
            .answerBox("\"Continue Offline\"", [box] { return desktop::boxShowing(box); },
                       [](juce::AlertWindow& b) { return desktop::buttonOf(b, "Continue Offline"); });
    }

    // The steps that answer a box from the keyboard: once the screen shows
    // it and it holds the keyboard focus (as a user sees it has), the key
    // goes to whatever window holds the focus, as a keyboard sends it, and
    // the box must close. `alongside` runs in the same step, right after the
    // key, before the program has read it.
    DesktopScript& answerByKey(DesktopScript& script, const juce::String& title, unsigned long keysym,
                               std::function<void()> alongside = {})
    {
        auto box = [title] { return desktop::boxShowing(title); };
        return script.until("the box \"" + title.toStdString() + "\" shows", box, 60000)
            .untilBoxShown("the screen shows the box \"" + title.toStdString() + "\"", box)
            .until("the box \"" + title.toStdString() + "\" holds the keyboard focus",
                   [this, box] { return box() != nullptr && screen.focusedWindow() == desktop::nativeWindowOf(*box()); })
            .until("a key for \"" + title.toStdString() + "\"", [this, keysym, alongside] {
                if (!screen.pressKey(keysym))
                    return false;
                // The key is where it went before anything else happens.
                screen.sync();
                if (alongside)
                    alongside();
                return true;
            })
            .until("the key closes the box \"" + title.toStdString() + "\"", [box] { return box() == nullptr; });
    }

    // The step in which the user comes to the box (a click into it, as far
    // as the focus goes): the box takes the keyboard focus.
    DesktopScript& comeToBox(DesktopScript& script, const juce::String& title)
    {
        auto box = [title] { return desktop::boxShowing(title); };
        return script.untilBoxShown("the screen shows the box \"" + title.toStdString() + "\"", box, 60000)
            .then([this, box] { screen.takeFocus(desktop::nativeWindowOf(*box())); });
    }

    // The window takes the display's keyboard focus (within a moment).
    void expectHoldsFocus(juce::Component& window)
    {
        EXPECT_TRUE(desktop::until([&] { return desktop::holdsFocus(window); }))
            << "the display's focus is on " << screen.focusedWindow() << ", the window is "
            << desktop::nativeWindowOf(window);
    }

    // The window shows, and once all the program asked of the display and
    // the window manager is done, `other` still holds the focus.
    void expectFocusKeptBy(OtherProgram& other, juce::Component& window)
    {
        window.getPeer()->isFocused();
        ASSERT_TRUE(desktop::windowManagerCaughtUp(other.screen));
        EXPECT_TRUE(window.isShowing());
        EXPECT_TRUE(other.holdsFocus()) << "the focus was taken from the other program";
    }

    // The main window shown at the end of a start, frame and all, once the
    // window manager framed it (empty when it never did). Checks that all of
    // it lies on the display, and saves what the screen shows once the
    // window's paint reached it (build/screens/desktop-<name>-<shot>.png).
    juce::Rectangle<int> wholeWindow(juce::Component& window, const juce::String& shot)
    {
        if (!desktop::until([&] { return (bool)window.getPeer()->getFrameSizeIfPresent(); })) {
            ADD_FAILURE() << "the window was never framed";
            return {};
        }
        const juce::Rectangle<int> whole = desktop::frameOf(window);
        EXPECT_TRUE(desktop::userArea().contains(whole)) << whole.toString() << " on " << desktop::userArea().toString();
        EXPECT_TRUE(desktop::PaintMark(window).painted(screen)) << "the window's paint did not reach the screen";
        DesktopScript(screen).saveScreen("desktop-" + name + "-" + shot, DesktopScript::screenArea());
        return whole;
    }

    TemporaryHome home;
    XScreen screen;
    bool managed = screen.ok() && screen.hasWindowManager();
    const juce::String name, title;
    bool windowBehindFirstBox = false;
    std::vector<std::string> failures; // of the start's script
};
