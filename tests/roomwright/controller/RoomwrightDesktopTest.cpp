// Roomwright on a desktop, driven through the display server as a user
// drives it: the mouse and keys go through the server's test extension and
// every result is read from the screen's pixels. Run twice: under a window
// manager (openbox), and on a bare display. One start serves every case:
// offline, through the real start-up boxes, a box, a progress window, then
// a click on each menu and drop-down; then the window's smallest size.
#include "roomwright/controller/CalibrateLayoutComponent.h"
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/controller/MainComponent.h"
#include "roomwright/controller/RoomwrightApplication.h"
#include "roomwright/measurement/MeasurementComponent.h"
#include "roomwright/tuning/CalibrateComponent.h"
#include "roomwright/tuning/ZEQCompactChannelComponent.h"
#include "support/DesktopFocus.h"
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

// Under a window manager, the window asked for less than its smallest size
// gets its smallest content size whatever frame the manager adds: the
// Measurement tab's bottom row is whole, and the Tuning tab fits without a
// scroll bar, also after shrinking and growing the window again.
TEST_F(RoomwrightDesktop, TheSmallestWindowHoldsItsContent)
{
    if (!start->managed)
        GTEST_SKIP() << "without a window manager nothing holds a window to its smallest size";
    auto* content = window->getContentComponent();
    ASSERT_NE(content, nullptr);
    const int leastWidth = tabs().getRequiredWidth();
    const int leastHeight = 705; // the content with the menu bar
    const auto native = (unsigned long)(juce::pointer_sized_uint)window->getPeer()->getNativeHandle();

    auto resize = [&](int width, int height) {
        DesktopScript script(start->screen);
        script.askSize(native, { width, height }, [] { return window; });
        EXPECT_TRUE(script.run()) << joined(script.failures());
    };
    // What the display shows at a point of a component.
    auto shownAt = [](juce::Component& c, juce::Point<int> local) {
        const auto p = c.localPointToGlobal(local);
        return start->screen.pixelAt(p.x, p.y);
    };

    tabs().setCurrentTabIndex(0);
    // Larger first: the window manager learns the limits anew from each
    // change of size.
    resize(1400, 800);
    resize(1000, 600);
    SCOPED_TRACE("the window at " + window->getBounds().toString());
    EXPECT_GE(window->getWidth(), leastWidth);
    EXPECT_GE(window->getHeight(), leastHeight);
    MeasurementComponent& page = *delegate().measurementComponent;
    PaintMark mark(*window);
    ASSERT_TRUE(mark.painted(start->screen)) << "the window's paint did not reach the screen";
    DesktopScript shots(start->screen);
    shots.saveScreen("desktop-roomwright-smallest-measurement", window->getScreenBounds());
    for (const char* name : { "load mic cal button", "use mic cal toggle" }) {
        SCOPED_TRACE(name);
        juce::Component* control = pagedriver::find(page, name);
        ASSERT_NE(control, nullptr);
        const auto inWindow = window->getLocalArea(control, control->getLocalBounds());
        EXPECT_TRUE(window->getLocalBounds().contains(inWindow)) << inWindow.toString();
    }
    // The button's own blue at its bottom row, and the toggle's box, on the screen.
    auto* load = pagedriver::find(page, "load mic cal button");
    const juce::Colour bottom(0xff000000u | shownAt(*load, { load->getWidth() / 2, load->getHeight() - 3 }));
    EXPECT_GT((int)bottom.getBlue(), bottom.getRed() + 40) << bottom.toString();
    auto* use = pagedriver::find(page, "use mic cal toggle");
    const juce::Colour box(0xff000000u | shownAt(*use, { 6, use->getHeight() / 2 }));
    EXPECT_GT((int)box.getBlue(), box.getRed() + 40) << box.toString();

    // The Tuning tab at the smallest size, then shrunk and grown again.
    tabs().setCurrentTabIndex(1);
    auto* view = dynamic_cast<juce::Viewport*>(tabs().getTabContentComponent(1));
    ASSERT_NE(view, nullptr);
    struct Size
    {
        int width, height;
        const char* name;
    };
    for (const Size size : { Size { 1000, 600, "smallest" }, Size { 1400, 800, "grown" }, Size { 1000, 600, "shrunk again" },
                             Size { 1280, 900, "grown again" } }) {
        SCOPED_TRACE(size.name);
        resize(size.width, size.height);
        ASSERT_TRUE(mark.painted(start->screen)) << "the window's paint did not reach the screen";
        EXPECT_GE(window->getWidth(), leastWidth);
        EXPECT_GE(window->getHeight(), leastHeight);
        EXPECT_FALSE(view->getHorizontalScrollBar().isVisible());
        EXPECT_FALSE(view->getVerticalScrollBar().isVisible());
        // The bottom row lies inside what the tab shows.
        for (const char* name : { "smoothing combo box", "legend combo box" }) {
            auto* bottomRow = pagedriver::find(*delegate().calibrateLayoutComponent, name);
            ASSERT_NE(bottomRow, nullptr);
            const auto inView = view->getLocalArea(bottomRow, bottomRow->getLocalBounds());
            EXPECT_TRUE(view->getLocalBounds().contains(inView)) << name << " " << inView.toString();
        }
        shots.saveScreen("desktop-roomwright-tuning-" + juce::String(size.name).replace(" ", "-"),
                         window->getScreenBounds());
    }
    tabs().setCurrentTabIndex(0);
}

// The user goes to another program during a measurement step: neither the
// progress window nor the "Get ready to measure" box after it takes the focus
// from that program; the box asks for attention, and answering it brings the
// user back.
TEST_F(RoomwrightDesktop, AnotherProgramKeepsTheFocus)
{
    DesktopScript script(start->screen);
    anotherProgramKeepsTheFocus(script, start->screen, [] { return window; }, "Measuring...",
                                { juce::MessageBoxIconType::InfoIcon, "Measuring",
                                  "Get ready to measure microphone position: 1 (P1)",
                                  { { "OK", 1, {} }, { "Cancel", 0, {} } } });
    script.run();
    EXPECT_TRUE(script.failures().empty()) << joined(script.failures());
}
