// Roomwright on a desktop, driven through the display server as a user
// drives it: the mouse and keys go through the server's test extension and
// every result is read from the screen's pixels. Run twice: under a window
// manager (openbox), and on a bare display. One start serves every case:
// offline, through the real start-up boxes, a box, a progress window, then
// a click on each menu and drop-down.
#include "roomwright/controller/CalibrateLayoutComponent.h"
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/controller/MainComponent.h"
#include "roomwright/controller/RoomwrightApplication.h"
#include "roomwright/measurement/MeasurementComponent.h"
#include "roomwright/tuning/CalibrateComponent.h"
#include "roomwright/tuning/ZEQCompactChannelComponent.h"
#include "support/DesktopStart.h"
#include "support/PageDriver.h"

#include <gtest/gtest.h>

#include <memory>

namespace roomwrightdesktop
{
using MenuAt = DesktopScript::MenuAt;

juce::JUCEApplicationBase* createRoomwright()
{
    return new RoomwrightApplication();
}

} // namespace roomwrightdesktop

using namespace roomwrightdesktop;
using namespace desktop;

class RoomwrightDesktop : public ::testing::Test
{
protected:
    // One start for the whole suite: through the start-up boxes as a user
    // answers them, noting what the screen shows meanwhile.
    static void SetUpTestSuite()
    {
        start = std::make_unique<DesktopStart>("Roomwright");
        if (!start->screen.ok())
            return;
        juce::JUCEApplicationBase::createInstance = &roomwrightdesktop::createRoomwright;
        base.reset(juce::JUCEApplicationBase::createInstance());
        app = dynamic_cast<RoomwrightApplication*>(base.get());

        DesktopScript script(start->screen);
        start->answerFirstBox(script)
            .untilBoxShown("the box \"Choose Loudspeaker Setup\" shows", [] { return boxShowing("Choose Loudspeaker Setup"); })
            .answerBox("\"Continue\"", [] { return boxShowing("Choose Loudspeaker Setup"); },
                       [](juce::AlertWindow& box) { return buttonOf(box, "Continue"); });
        // The start-up runs the boxes' modal loops; the script answers them.
        script.start(120000);
        app->initialise({});
        window = app->getMainWindow();
        script.run(); // whatever of the script is left
        start->failures = script.failures();
    }

    static void TearDownTestSuite()
    {
        if (app != nullptr)
            app->shutdown();
        window = nullptr;
        app = nullptr;
        base.reset();
        start.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(start != nullptr && start->screen.ok()) << "needs the virtual display";
        ASSERT_NE(window, nullptr) << joined(start->failures);
    }

    MEZDelegate& delegate() { return window->getDelegate(); }
    MainComponent& tabs() { return *delegate().mainComponent; }
    juce::Component* menuBarItem(const juce::String& name) { return desktop::menuBarItem(*window, name); }
    juce::Component* tabButton(const juce::String& name) { return desktop::tabButton(tabs(), name); }

    static std::unique_ptr<DesktopStart> start;
    static std::unique_ptr<juce::JUCEApplicationBase> base;
    static RoomwrightApplication* app;
    static RoomwrightApplication::MainWindow* window;
};

std::unique_ptr<DesktopStart> RoomwrightDesktop::start;
std::unique_ptr<juce::JUCEApplicationBase> RoomwrightDesktop::base;
RoomwrightApplication* RoomwrightDesktop::app = nullptr;
RoomwrightApplication::MainWindow* RoomwrightDesktop::window = nullptr;

// While "Can not connect to ZEQ" asks, the screen shows the box alone: the
// main window, not set up yet, stays off the screen.
TEST_F(RoomwrightDesktop, TheFirstBoxShowsAlone)
{
    EXPECT_TRUE(start->failures.empty()) << joined(start->failures);
    EXPECT_FALSE(start->windowBehindFirstBox) << "a window \"Roomwright\" showed behind the first box";
    EXPECT_TRUE(window->isShowing());
}

// After a box and after a progress window, each menu of the menu bar and
// each kind of drop-down and menu button opens on one click, and stays open
// until Escape, also when the window sat idle and the pointer rested on the
// control before the click.
TEST_F(RoomwrightDesktop, MenusAndDropDownsOpenOnEveryClick)
{
    // Idle spells matter only under a window manager: the bare display never
    // answered the toolkit's idle paint with a configure event.
    const int rest = start->managed ? DesktopScript::idleSpellMs : 0;
    DesktopScript script(start->screen);
    script.setShotPrefix("desktop-roomwright" + start->suffix() + "-menu-");
    auto measurementPage = [this] { return static_cast<juce::Component*>(delegate().measurementComponent); };
    auto onMeasurementPage = [measurementPage](const char* name) {
        return [measurementPage, name] { return pagedriver::find(*measurementPage(), name); };
    };
    script.until("the main window shows", [this] { return window->isShowing(); })
        .settle([this] { return window; })
        .clickAt([this] { return tabButton("Measurement")->getScreenBounds().getCentre(); });

    // Right after the start-up boxes.
    script.clickOpensMenu("File", [this] { return menuBarItem("File"); }, MenuAt::control, rest);
    for (const char* name : { "Measure", "Mixer", "Window", "Help" })
        script.clickOpensMenu(name, [this, name] { return menuBarItem(name); }, MenuAt::control);
    script.clickOpensMenu("the DSP preset drop-down", [this] { return pagedriver::find(tabs(), "preset combo box"); },
                          MenuAt::control);
    script.clickOpensMenu("the measurement positions", onMeasurementPage("positions combo"), MenuAt::control);

    // A box: "Measure" without sound devices says so; its button closes it.
    script.clickAt([onMeasurementPage] { return onMeasurementPage("measure button")()->getScreenBounds().getCentre(); })
        .untilBoxShown("a box shows", [] { return WhenModal::alertWindow(); })
        .answerBox("its button", [] { return WhenModal::alertWindow(); },
                   [](juce::AlertWindow& box) { return firstOf<juce::Button>(box); })
        .check("the window holds the keyboard focus after the box", [this] {
            return window->hasKeyboardFocus(true) && window->getPeer()->isFocused();
        });
    script.clickOpensMenu("Mixer, after the box", [this] { return menuBarItem("Mixer"); }, MenuAt::control, rest);
    script.clickOpensMenu("the loudspeaker of the test sweep, after the box", onMeasurementPage("loudspeaker combo"),
                          MenuAt::control);

    // A progress window.
    auto work = std::make_shared<WorkUntilSeen>();
    script.then([work] { runProgressWindowSoon("Working", work); })
        .untilBoxShown("the progress window shows", [] { return boxShowing("Working"); })
        .then([work] { work->seen = true; })
        .until("the progress window closes", [] { return WhenModal::findAlertWindow("Working") == nullptr
                                                         || !WhenModal::findAlertWindow("Working")->isShowing(); },
               10000);
    script.check("the window holds the keyboard focus after the progress window", [this] {
        return window->hasKeyboardFocus(true) && window->getPeer()->isFocused();
    });
    script.clickOpensMenu("the measurement positions, after the progress window", onMeasurementPage("positions combo"),
                          MenuAt::control, rest);
    script.clickOpensMenu("Window, after the progress window", [this] { return menuBarItem("Window"); },
                          MenuAt::control);

    // The Tuning tab: the selection lists, the menus of its buttons and the
    // channel labels' link menu.
    auto tuning = [this] { return static_cast<juce::Component*>(delegate().calibrateLayoutComponent); };
    script.clickAt([this] { return tabButton("Tuning")->getScreenBounds().getCentre(); })
        .until("the Tuning tab shows", [tuning] { return tuning()->isShowing(); });
    script.clickOpensMenu("the loudspeaker selection",
                          [tuning] { return pagedriver::find(*tuning(), "loudspeaker select combo box"); },
                          MenuAt::control);
    script.clickOpensMenu("\"Spk-Mic Selections...\"", [tuning] { return buttonOf(*tuning(), "Spk-Mic Selections..."); },
                          MenuAt::control, rest);
    script.clickOpensMenu("the gain and delay link drop-down",
                          [tuning] { return pagedriver::find(*tuning(), "link combo box"); }, MenuAt::control);
    script.then([this] {
        // The first link preset, whose channel labels open the link menu.
        delegate().project.display.spk_auto_link_on = 1;
        delegate().setDisplayState(delegate().project.display);
    });
    script.clickOpensMenu("a channel label's link menu",
                          [tuning] {
                              // The strip's own name label, not a drop-down's text.
                              if (auto* strip = firstOf<ZEQCompactChannelComponent>(*tuning()))
                                  for (auto* child : strip->getChildren())
                                      if (dynamic_cast<juce::Label*>(child) != nullptr)
                                          return child;
                              return static_cast<juce::Component*>(nullptr);
                          },
                          MenuAt::pointer);
    script.clickOpensMenu("the equaliser cell button", [tuning] { return pagedriver::find(*tuning(), "eq button"); },
                          MenuAt::pointer);
    script.then([this] {
        delegate().project.display.spk_auto_link_on = 0;
        delegate().setDisplayState(delegate().project.display);
        tabs().setCurrentTabIndex(0);
    });

    script.run();
    EXPECT_TRUE(script.failures().empty()) << joined(script.failures());
    script.saveScreen("desktop-roomwright-menus" + start->suffix(), window->getScreenBounds());
}
