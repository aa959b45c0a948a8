// The keyboard focus goes back where it was when a box or a progress window
// closes, at the display as well as in the toolkit.
#include "support/UnderWindow.h"
#include "ui/ModalLoop.h"

#include <gtest/gtest.h>

// The window lost the display's focus before the toolkit heard of it (the
// event still on its way, as when a progress window opens and closes
// quickly): the toolkit still counts the window as focused, and the focus
// must come back to it at the display all the same.
TEST(FocusReturn, BringsTheDisplaysFocusBackThoughTheToolkitHadNotHeardItWent)
{
    UnderWindow window;
    ASSERT_TRUE(window.screen.ok()) << "needs the virtual display";
    ASSERT_TRUE(window.holdsFocus());
    const auto id = (unsigned long)(juce::pointer_sized_uint)window.getPeer()->getNativeHandle();
    ASSERT_EQ(window.screen.focusedWindow(), id);
    {
        const ModalLoop::FocusReturn focusReturn;
        window.screen.focusRoot(); // the message loop does not run: the toolkit has not heard
        ASSERT_NE(window.screen.focusedWindow(), id);
        ASSERT_TRUE(window.hasKeyboardFocus(false));
    }
    window.screen.sync();
    EXPECT_EQ(window.screen.focusedWindow(), id) << "the display's focus stayed away";
    // And the toolkit agrees once it has heard.
    EXPECT_TRUE(window.holdsFocus());
}
