// The application frame: the window's first size for a display, its size
// limits, a real start from sizing to showing, the preferences store, and
// what a later start brings forward.
#include "SetwrightSimTest.h"

#include <cstdlib>
#include <string>

#include "setwright/SingleInstance.h"
#include "setwright/ZEQPreferences.h"
#include "support/PageDriver.h"
#include "support/Reachability.h"
#include "support/Screens.h"
#include "support/TemporaryHome.h"

using namespace setwrighttest;

TEST(ZEQControllerApplication, InitialWindowSize)
{
    struct Row
    {
        int areaWidth, areaHeight, width, height;
    };
    // Width in 481..1600, height in 644..892.
    const Row rows[] = {
        { 1366, 728, 1366, 728 },
        { 2560, 1400, 1600, 892 },
        { 1024, 600, 1024, 644 },
        { 400, 300, 481, 644 },
        { 1600, 892, 1600, 892 },
    };
    for (const Row& r : rows) {
        const auto size = ZEQControllerApplication::initialWindowSize({ 0, 0, r.areaWidth, r.areaHeight });
        EXPECT_EQ(size.x, r.width) << r.areaWidth << " x " << r.areaHeight;
        EXPECT_EQ(size.y, r.height) << r.areaWidth << " x " << r.areaHeight;
    }
}

TEST_F(SetwrightSimTest, RealStart)
{
    dialogs.expectAlert("Can not connect to ZEQ", 0);
    makeWindow();
    const auto size = ZEQControllerApplication::initialWindowSize(ZEQControllerApplication::MainWindow::userArea());
    ASSERT_TRUE(window->connectAndShow(size));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->getName(), "Setwright - offline");
    ASSERT_NE(window->getContentComponent(), nullptr);
    EXPECT_EQ(window->getContentComponent()->getWidth(), size.x);
    EXPECT_EQ(window->getContentComponent()->getHeight(), size.y);
    if (const char* screen = std::getenv("ZEQ_EXPECT_SCREEN"); screen != nullptr && juce::String(screen) == "1024x600") {
        EXPECT_EQ(ZEQControllerApplication::MainWindow::userArea().getWidth(), 1024);
        EXPECT_EQ(ZEQControllerApplication::MainWindow::userArea().getHeight(), 600);
        EXPECT_EQ(size, juce::Point<int>(1024, 644));
    }

    // No window can be made smaller than 481 x 644.
    window->setBoundsConstrained({ 0, 0, 100, 100 });
    EXPECT_GE(window->getWidth(), 481);
    EXPECT_GE(window->getHeight(), 644);
    auto* constrainer = window->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_EQ(constrainer->getMinimumWidth(), 481);
    EXPECT_EQ(constrainer->getMinimumHeight(), 644);
    EXPECT_GE(constrainer->getMaximumWidth(), 481);
    EXPECT_GE(constrainer->getMaximumHeight(), 644);
}

TEST(ZEQPreferences, LastRootDirectoryKeptAcrossRestart)
{
    TemporaryHome home;
    const auto chosen = home.folder.getChildFile("settings files");
    ASSERT_TRUE(chosen.createDirectory());
    {
        ZEQPreferences prefs("Setwright");
        EXPECT_EQ(prefs.getLastRootDirectory(), home.folder);
        prefs.setLastRootDirectory(chosen.getFullPathName());
    }
    // Written at once, as XML, where the store of the other program keeps its own.
    const auto file = home.folder.getChildFile(".config/Corvastic/Setwright.settings");
    ASSERT_TRUE(file.existsAsFile());
    auto xml = juce::parseXML(file);
    ASSERT_NE(xml, nullptr);
    bool found = false;
    for (auto* value : xml->getChildIterator())
        if (value->getStringAttribute("name") == "lastRootDirectory")
            found = value->getStringAttribute("val") == chosen.getFullPathName();
    EXPECT_TRUE(found) << xml->toString();

    {
        ZEQPreferences prefs("Setwright");
        EXPECT_EQ(prefs.getLastRootDirectory(), chosen);
    }
    // A folder that no longer exists gives the home folder.
    ASSERT_TRUE(chosen.deleteRecursively());
    ZEQPreferences prefs("Setwright");
    EXPECT_EQ(prefs.getLastRootDirectory(), home.folder);
}

// The application's own start-up and shutdown, offline.
TEST(ZEQControllerApplication, InitialiseAndShutdown)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    InlineTaskRunner tasks;
    dialogs.expectAlert("Can not connect to ZEQ", 0);
    ZEQControllerApplication app;
    EXPECT_EQ(app.getApplicationName(), "Setwright");
    EXPECT_EQ(app.getApplicationVersion(), "9.1.1");
    // The toolkit's machine-wide guard is off: the program guards per user.
    EXPECT_TRUE(app.moreThanOneInstanceAllowed());

    app.initialise({});
    auto* window = app.getMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "Setwright - offline");
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(window->getMenuBarComponent(), nullptr);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &window->getLookAndFeel());
    ASSERT_NE(app.getPreferences(), nullptr);
    EXPECT_EQ(app.getPreferences()->getLastRootDirectory(), home.folder);
    // The delegate is the first command target and knows every command.
    auto* commands = app.getCommandManager();
    ASSERT_NE(commands, nullptr);
    EXPECT_EQ(commands->getFirstCommandTarget(ZEQCommandIDs::showMisc), &window->getDelegate());
    EXPECT_NE(commands->getCommandForID(ZEQCommandIDs::revertZEQ), nullptr);

    app.shutdown();
    EXPECT_EQ(app.getMainWindow(), nullptr);
    EXPECT_EQ(app.getCommandManager(), nullptr);
    EXPECT_EQ(app.getPreferences(), nullptr);
}

// Offline, quitting with the close button or Ctrl+Q asks first when an edit
// was never saved; Cancel keeps the program running with its edits, and a
// second request while the question is open asks nothing more.
TEST(ZEQControllerApplication, OfflineAQuitWithUnsavedEditsAsksAndCancelKeepsRunning)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    InlineTaskRunner tasks;
    dialogs.expectAlert("Can not connect to ZEQ", 0);
    ZEQControllerApplication app;
    app.initialise({});
    auto* window = app.getMainWindow();
    ASSERT_NE(window, nullptr);
    auto* main = dynamic_cast<ZEQMainComponent*>(window->getContentComponent());
    ASSERT_NE(main, nullptr);
    main->setCurrentTabIndex(ZEQMainComponent::miscTab);
    auto* mute = pagedriver::find<juce::ToggleButton>(*window, "toggleButtonMute");
    ASSERT_NE(mute, nullptr);
    pagedriver::click(*mute);
    ASSERT_TRUE(window->getDelegate().hasUnsavedEdits());

    auto* keys = app.getCommandManager()->getKeyMappings();
    const std::function<void()> requests[] = {
        [&] { window->closeButtonPressed(); },
        [&] { keys->keyPressed(juce::KeyPress('q', juce::ModifierKeys::commandModifier, 0), window); },
    };
    for (const auto& request : requests) {
        dialogs.expectAlert("Do you want to save the changes you made?", 0, [&](const ScriptedDialogs::Request&) {
            app.systemRequestedQuit();
        });
        request();
        pagedriver::settle();
        EXPECT_EQ(dialogs.pending(), 0);
        EXPECT_FALSE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
        EXPECT_EQ(app.getMainWindow(), window);
        EXPECT_TRUE(window->getDelegate().hasUnsavedEdits());
    }
    EXPECT_EQ(dialogs.requests().size(), 3u);
    app.shutdown();
}

namespace
{
// Setwright's preferences file in the home folder, made of elements nested
// `depth` deep.
juce::File nestedPreferences(const TemporaryHome& home, int depth)
{
    const auto file = home.folder.getChildFile(".config/Corvastic/Setwright.settings");
    EXPECT_TRUE(file.getParentDirectory().createDirectory());
    std::string nested = "<?xml version=\"1.0\"?>\n<PROPERTIES>";
    for (int i = 0; i < depth; ++i)
        nested += "<VALUE>";
    EXPECT_TRUE(file.replaceWithData(nested.data(), nested.size()));
    return file;
}
} // namespace

// A preferences file nested 50000 deep used to end every start in the XML
// reader; it is set aside, Setwright starts on its defaults and says so once.
TEST(ZEQControllerApplication, AHostilePreferencesFileIsSetAsideAndSaidOnce)
{
    TemporaryHome home;
    const auto file = nestedPreferences(home, 50000);

    ScriptedDialogs dialogs;
    InlineTaskRunner tasks;
    dialogs.expectAlert("Preferences", 1);
    dialogs.expectAlert("Can not connect to ZEQ", 0);
    {
        ZEQControllerApplication app;
        app.initialise({});
        ASSERT_NE(app.getPreferences(), nullptr);
        EXPECT_EQ(app.getPreferences()->getLastRootDirectory(), home.folder);
        app.shutdown();
    }
    const juce::String said = dialogs.requests().front().message;
    EXPECT_EQ(dialogs.requests().front().icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_TRUE(said.contains("nested deeper than 64 levels")) << said;
    EXPECT_TRUE(said.contains(file.getFullPathName() + ".refused")) << said;
    EXPECT_TRUE(file.getSiblingFile("Setwright.settings.refused").existsAsFile());

    // Once: the next start has nothing to say about its preferences.
    dialogs.expectAlert("Can not connect to ZEQ", 0);
    ZEQControllerApplication again;
    again.initialise({});
    again.shutdown();
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(dialogs.requests().size(), 3u);
}

// What a later start of the same user has come forward, at each stage of
// the start-up: before the window is shown, the box that is open (the
// preferences' refusal, then the connection's) or nothing; then the window.
TEST(ZEQControllerApplication, ALaterStartBringsForwardWhatIsShown)
{
    TemporaryHome home;
    nestedPreferences(home, 100); // refused: its box comes before the window

    ScriptedDialogs dialogs;
    InlineTaskRunner tasks;
    ZEQControllerApplication app;
    // A scripted box is not on the screen: a modal component stands in for it.
    auto whileBoxIsOpen = [&](const ScriptedDialogs::Request& request) {
        SCOPED_TRACE(request.title);
        EXPECT_EQ(app.bringForward(), SingleInstance::Answer::nothing);
        juce::Component box;
        box.setSize(200, 100);
        box.addToDesktop(0);
        box.setVisible(true);
        box.enterModalState(false);
        EXPECT_EQ(app.bringForward(), SingleInstance::Answer::box);
        box.exitModalState(0);
    };
    dialogs.expectAlert("Preferences", 1, whileBoxIsOpen);
    dialogs.expectAlert("Can not connect to ZEQ", 0, whileBoxIsOpen);
    app.initialise({});
    ASSERT_NE(app.getMainWindow(), nullptr);
    EXPECT_EQ(app.bringForward(), SingleInstance::Answer::window);
    app.shutdown();
    EXPECT_EQ(dialogs.pending(), 0);
}

// In the smallest window (its content 479 x 619, as under a desktop's frame)
// every control of every page is in view or can be scrolled into it.
TEST_F(SetwrightSimTest, EveryPageReachesEveryControlAtTheSmallestWindow)
{
    startOnline();
    useFiveIPlusFourH();
    juce::Component* content = window->getContentComponent();
    ASSERT_NE(content, nullptr);
    const int frameWidth = window->getWidth() - content->getWidth();
    const int frameHeight = window->getHeight() - content->getHeight();
    window->setSize(479 + frameWidth, 619 + frameHeight);
    ASSERT_EQ(content->getWidth(), 479);
    ASSERT_EQ(content->getHeight(), 619);

    ZEQMainComponent& main = mainComponent();
    const char* screensNames[] = { "sound_settings", "inputs", "outputs", "misc" };
    for (int tab = 0; tab < main.getNumTabs(); ++tab) {
        SCOPED_TRACE(main.getTabNames()[tab]);
        main.setCurrentTabIndex(tab);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        juce::Component* view = main.getTabContentComponent(tab);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getBounds(), main.getLocalBounds().withTrimmedTop(main.getTabBarDepth()));
        const juce::StringArray cut = reachability::cutControls(*view);
        EXPECT_TRUE(cut.isEmpty()) << cut.joinIntoString("\n");
        EXPECT_TRUE(screens::save(*window, juce::String("setwright_smallest_") + screensNames[tab]));
    }

    // The pages named in the complaints: what was cut off is now in view or
    // scrolled to; the Outputs page fits whole beside its strips' own scroll
    // bar, with no second one that scrolls nothing.
    struct Shown
    {
        int tab;
        const char* viewport;
        const char* control;
        bool outOfViewAtFirst;
        bool pageScrolls;
    };
    const Shown shown[] = {
        { ZEQMainComponent::outputsTab, "outputs viewport", "bass management group", false, false }, // it was cut
        { ZEQMainComponent::miscTab, "misc viewport", "slider ER 4", true, true },
        { ZEQMainComponent::miscTab, "misc viewport", "channel map", true, true },
        { ZEQMainComponent::miscTab, "misc viewport", "groupInfo", true, true },
    };
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.control);
        main.setCurrentTabIndex(s.tab);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        auto* viewport = pagedriver::find<juce::Viewport>(main, s.viewport);
        ASSERT_NE(viewport, nullptr);
        auto* control = pagedriver::find<juce::Component>(*viewport->getViewedComponent(), s.control);
        ASSERT_NE(control, nullptr);
        const auto inPage = viewport->getViewedComponent()->getLocalArea(control->getParentComponent(), control->getBounds());
        EXPECT_EQ(viewport->getViewArea().contains(inPage), !s.outOfViewAtFirst);
        EXPECT_EQ(viewport->getVerticalScrollBar().isVisible() || viewport->getHorizontalScrollBar().isVisible(),
                  s.pageScrolls);
        if (!s.pageScrolls)
            continue;
        EXPECT_GT(viewport->getViewedComponent()->getHeight(), viewport->getMaximumVisibleHeight()) << "it scrolls";
        viewport->setViewPosition(inPage.getPosition() - juce::Point<int>(8, 8));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_TRUE(viewport->getViewArea().contains(inPage)) << inPage.toString() << " in "
                                                               << viewport->getViewArea().toString();
        viewport->setViewPosition(0, 0);
    }
}
