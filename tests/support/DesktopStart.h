// One start of a program for a suite of desktop tests: a home folder of its
// own, the test's connection to the display, whether a window manager runs
// there, and what the start showed: the first box ("Can not connect to ZEQ")
// answered "Continue Offline" by a click, with a note of whether the screen
// showed another window of the program behind it.
#pragma once

#include "support/DesktopFinders.h"
#include "support/DesktopScript.h"
#include "support/TemporaryHome.h"

#include <string>
#include <vector>

struct DesktopStart
{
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

    TemporaryHome home;
    XScreen screen;
    bool managed = screen.ok() && screen.hasWindowManager();
    const juce::String name, title;
    bool windowBehindFirstBox = false;
    std::vector<std::string> failures; // of the start's script
};
