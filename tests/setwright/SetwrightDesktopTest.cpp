// Setwright on a desktop, driven through the display server as a user
// drives it: the mouse and keys go through the server's test extension and
// every result is read from the screen's pixels. Run twice: under a window
// manager (openbox), and on a bare display. One start serves every case:
// offline through the real first box, then a box, a progress window and a
// click on each menu and a drop-down of each page; then the smallest window.
#include "setwright/ZEQControllerApplication.h"
#include "support/DesktopFocus.h"
#include "support/DesktopStart.h"

#include <gtest/gtest.h>

#include <memory>

using namespace desktop;

class SetwrightDesktop : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        start = std::make_unique<DesktopStart>("Setwright");
        if (!start->screen.ok())
            return;
        app = std::make_unique<ZEQControllerApplication>();
        DesktopScript script(start->screen);
        start->answerFirstBox(script);
        script.start(120000);
        app->initialise({});
        window = app->getMainWindow();
        script.run();
        start->failures = script.failures();
    }

    static void TearDownTestSuite()
    {
        if (app != nullptr)
            app->shutdown();
        window = nullptr;
        app.reset();
        start.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(start != nullptr && start->screen.ok()) << "needs the virtual display";
        ASSERT_NE(window, nullptr) << joined(start->failures);
    }

    juce::TabbedComponent& tabs() { return *dynamic_cast<juce::TabbedComponent*>(window->getContentComponent()); }
    juce::Component* menuBarItem(const juce::String& name) { return desktop::menuBarItem(*window, name); }
    juce::Component* tabButton(const juce::String& name) { return desktop::tabButton(tabs(), name); }

    static std::unique_ptr<DesktopStart> start;
    static std::unique_ptr<ZEQControllerApplication> app;
    static ZEQControllerApplication::MainWindow* window;
};

std::unique_ptr<DesktopStart> SetwrightDesktop::start;
std::unique_ptr<ZEQControllerApplication> SetwrightDesktop::app;
ZEQControllerApplication::MainWindow* SetwrightDesktop::window = nullptr;

// While "Can not connect to ZEQ" asks, the screen shows the box alone.
TEST_F(SetwrightDesktop, TheFirstBoxShowsAlone)
{
    EXPECT_TRUE(start->failures.empty()) << joined(start->failures);
    EXPECT_FALSE(start->windowBehindFirstBox) << "a window \"Setwright\" showed behind the first box";
    EXPECT_TRUE(window->isShowing());
}

// After the first box, another box and a progress window, each menu of the
// menu bar and a drop-down of each page open on one click and stay open
// until Escape, also when the window sat idle before the click.
TEST_F(SetwrightDesktop, MenusAndDropDownsOpenOnEveryClick)
{
    const int rest = start->managed ? DesktopScript::idleSpellMs : 0;
    DesktopScript script(start->screen);
    script.setShotPrefix("desktop-setwright" + start->suffix() + "-menu-");
    using MenuAt = DesktopScript::MenuAt;
    script.until("the main window shows", [this] { return window->isShowing(); }).settle([this] { return window; });

    // Right after the first box.
    script.clickOpensMenu("File", [this] { return menuBarItem("File"); }, MenuAt::control, rest);
    for (const char* name : { "ZEQ", "Window", "Help" })
        script.clickOpensMenu(name, [this, name] { return menuBarItem(name); }, MenuAt::control);

    // The about box, asked for as the Help menu does; its button closes it.
    script.then([this] { app->getCommandManager()->invokeDirectly(ZEQCommandIDs::showAbout, true); })
        .untilBoxShown("a box shows", [] { return WhenModal::alertWindow(); })
        .answerBox("its button", [] { return WhenModal::alertWindow(); },
                   [](juce::AlertWindow& box) { return firstOf<juce::Button>(box); })
        .check("the window holds the keyboard focus after the box", [this] {
            return window->hasKeyboardFocus(true) && window->getPeer()->isFocused();
        });
    script.clickOpensMenu("ZEQ, after the box", [this] { return menuBarItem("ZEQ"); }, MenuAt::control, rest);

    // A progress window.
    auto work = std::make_shared<WorkUntilSeen>();
    script.then([work] { runProgressWindowSoon("Working", work); })
        .untilBoxShown("the progress window shows", [] { return boxShowing("Working"); })
        .then([work] { work->seen = true; })
        .until("the progress window closes", [] { return boxShowing("Working") == nullptr; }, 10000);
    script.check("the window holds the keyboard focus after the progress window", [this] {
        return window->hasKeyboardFocus(true) && window->getPeer()->isFocused();
    });

    // A drop-down on each page, the first after the progress window.
    bool first = true;
    for (const char* page : { "Sound Settings", "Inputs", "Outputs", "Misc" }) {
        script.clickAt([this, page] { return tabButton(page)->getScreenBounds().getCentre(); })
            .until(std::string(page) + " shows", [this, page] {
                return tabs().getCurrentTabName() == page && tabs().getCurrentContentComponent()->isShowing();
            });
        script.clickOpensMenu(std::string("a drop-down of ") + page,
                              [this] { return firstOf<juce::ComboBox>(*tabs().getCurrentContentComponent()); },
                              MenuAt::control, first ? rest : 0);
        first = false;
    }
    script.then([this] { tabs().setCurrentTabIndex(0); });

    script.run();
    EXPECT_TRUE(script.failures().empty()) << joined(script.failures());
}

// Under a window manager, the window asked for less than its smallest size
// keeps its smallest content size whatever frame the manager adds.
TEST_F(SetwrightDesktop, TheSmallestWindowHoldsItsContent)
{
    if (!start->managed)
        GTEST_SKIP() << "without a window manager nothing holds a window to its smallest size";
    const auto native = (unsigned long)(juce::pointer_sized_uint)window->getPeer()->getNativeHandle();
    DesktopScript script(start->screen);
    // Larger first: the window manager learns the limits anew from each change of size.
    for (const juce::Point<int> size : { juce::Point<int>(900, 800), juce::Point<int>(300, 300) })
        script.askSize(native, size, [this] { return window; });
    script.run();
    EXPECT_TRUE(script.failures().empty()) << joined(script.failures());
    EXPECT_EQ(window->getWidth(), ZEQControllerApplication::MainWindow::minimumWidth) << window->getBounds().toString();
    EXPECT_EQ(window->getHeight(), ZEQControllerApplication::MainWindow::minimumHeight) << window->getBounds().toString();
    script.saveScreen("desktop-setwright-smallest", window->getScreenBounds());
}

// The user goes to another program while a firmware update ends: neither
// "Restoring ZEQ Settings..." nor the box after it takes the focus from that
// program; the box asks for attention, and answering it brings the user back.
TEST_F(SetwrightDesktop, AnotherProgramKeepsTheFocus)
{
    DesktopScript script(start->screen);
    anotherProgramKeepsTheFocus(script, start->screen, [this] { return window; }, "Restoring ZEQ Settings...",
                                { juce::MessageBoxIconType::InfoIcon, "WARNING: ZEQ firmware update failed!",
                                  "Retry updating ZEQ. If it fails repeatedly,\ncontinue and save data as a backup.\n",
                                  { { "Retry", 1, {} }, { "Continue", 0, {} } } });
    script.run();
    EXPECT_TRUE(script.failures().empty()) << joined(script.failures());
}
