// The display's own view of its windows, read while another client makes and
// destroys windows: a window that vanishes mid-walk is passed over, and the
// test process goes on.
#include "support/XScreen.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <thread>

TEST(XScreen, WindowsThatVanishDuringTheWalkArePassedOver)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
    XScreen screen;
    ASSERT_TRUE(screen.ok());

    std::atomic<bool> stop { false };
    std::thread churn([&stop] {
        Display* d = XOpenDisplay(nullptr);
        while (!stop) {
            Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
            XStoreName(d, w, "churn");
            XMapWindow(d, w);
            XFlush(d);
            XDestroyWindow(d, w);
            XFlush(d);
        }
        XCloseDisplay(d);
    });
    for (int i = 0; i < 300; ++i)
        EXPECT_FALSE(screen.showsWindowTitled("a title no window has"));
    stop = true;
    churn.join();
}
