// A window of one colour under the boxes, menus and progress windows a test
// opens, and the display read over the test's own connection: what a closed
// window leaves behind on the screen, whatever the program believes it drew.
#pragma once

#include "support/XScreen.h"

#include <juce_gui_basics/juce_gui_basics.h>

class UnderWindow final : public juce::Component
{
public:
    static constexpr juce::uint32 colour = 0xff10a060;

    UnderWindow()
    {
        setOpaque(true);
        setWantsKeyboardFocus(true);
        setBounds(40, 40, 1200, 940);
        addToDesktop(0);
        setVisible(true);
    }
    ~UnderWindow() override { removeFromDesktop(); }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(colour)); }

    // True once the display shows this window's colour at screen point p;
    // runs the message loop meanwhile, for at most about ten seconds.
    bool showsItselfAt(juce::Point<int> p)
    {
        for (int i = 0; i < 500; ++i) {
            if (screen.pixelAt(p.x, p.y) == (colour & 0xFFFFFFu))
                return true;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        }
        return false;
    }

    // True once this window holds the keyboard focus and the process counts
    // as the one in front, as a popup menu needs to stay open; asks for it
    // until then (a window manager maps the window in its own time), running
    // the message loop meanwhile, for at most about ten seconds.
    bool holdsFocus()
    {
        for (int i = 0; i < 500; ++i) {
            if (!hasKeyboardFocus(true))
                grabKeyboardFocus();
            if (hasKeyboardFocus(true) && juce::Process::isForegroundProcess())
                return true;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        }
        return false;
    }

    // This window's id on the display.
    unsigned long id() { return (unsigned long)(juce::pointer_sized_uint)getPeer()->getNativeHandle(); }

    // The display's colour at screen point p, now (no message loop).
    juce::uint32 pixelAt(juce::Point<int> p) { return screen.pixelAt(p.x, p.y); }

    XScreen screen;
};
