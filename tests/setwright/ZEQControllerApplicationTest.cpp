// The application frame: the window's first size for a display, its size
// limits, a real start from sizing to showing, and the preferences store.
#include "SetwrightSimTest.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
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

// A preferences file nested 50000 deep used to end every start in the XML
// reader; it is set aside, Setwright starts on its defaults and says so once.
TEST(ZEQControllerApplication, AHostilePreferencesFileIsSetAsideAndSaidOnce)
{
    TemporaryHome home;
    const auto file = home.folder.getChildFile(".config/Corvastic/Setwright.settings");
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    std::string hostile = "<?xml version=\"1.0\"?>\n<PROPERTIES>";
    for (int i = 0; i < 50000; ++i)
        hostile += "<VALUE>";
    ASSERT_TRUE(file.replaceWithData(hostile.data(), hostile.size()));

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

namespace
{
mode_t modeOf(const juce::File& f)
{
    struct stat st {};
    return ::lstat(f.getFullPathName().toRawUTF8(), &st) == 0 ? st.st_mode & 07777 : 0;
}
} // namespace

// A later start of the same user finds the first instance, hands it its
// command line and learns that the first brought its window forward.
TEST(SingleInstance, ALaterStartOfTheSameUserHasTheFirstComeForward)
{
    const juce::TemporaryFile place;
    const juce::File folder = place.getFile(); // missing: made private
    juce::StringArray requests;
    {
        SingleInstance first("Setwright", folder);
        ASSERT_EQ(first.getState(), SingleInstance::State::first) << first.getProblem();
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_EQ(modeOf(folder.getChildFile("Setwright.lock")), 0600u);
        first.listen([&](const juce::String& line) { requests.add(line); });

        SingleInstance second("Setwright", folder);
        ASSERT_EQ(second.getState(), SingleInstance::State::another);
        auto brought = std::async(std::launch::async, [&] { return second.forwardToFirst("--open \"a b.zeq\""); });
        while (brought.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        EXPECT_TRUE(brought.get());
        EXPECT_EQ(requests, juce::StringArray("--open \"a b.zeq\""));

        // Another program's lock in the same folder is its own.
        SingleInstance other("Roomwright", folder);
        EXPECT_EQ(other.getState(), SingleInstance::State::first);
    }
    // The first has ended: the next start is the first again, and listens
    // where the old socket file was.
    SingleInstance next("Setwright", folder);
    ASSERT_EQ(next.getState(), SingleInstance::State::first);
    next.listen([&](const juce::String& line) { requests.add(line); });
    SingleInstance later("Setwright", folder);
    auto brought = std::async(std::launch::async, [&] { return later.forwardToFirst({}); });
    while (brought.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_TRUE(brought.get());
    EXPECT_EQ(requests.size(), 2);
    folder.deleteRecursively();
}

// A folder or lock file that is not this user's own is not used, nor
// followed when it is a link: the start goes on without a guard, whatever
// lock is held there, and says why.
TEST(SingleInstance, ALockPlaceNotPrivateToTheUserIsNotUsed)
{
    const juce::TemporaryFile place;
    const juce::File root = place.getFile();
    ASSERT_TRUE(root.createDirectory());
    const juce::File outside = root.getChildFile("outside");
    ASSERT_TRUE(outside.createDirectory());
    auto privateFolder = [&](const char* name) {
        const juce::File f = root.getChildFile(name);
        EXPECT_EQ(::mkdir(f.getFullPathName().toRawUTF8(), 0700), 0);
        return f;
    };
    struct Case
    {
        const char* name;
        std::function<juce::File()> make; // the folder given
        bool asRoot = false;              // gives a file to another user
    };
    const Case cases[] = {
        {"open to others",
         [&] {
             const juce::File f = privateFolder("open");
             ::chmod(f.getFullPathName().toRawUTF8(), 0755);
             return f;
         }},
        {"a link to a private folder",
         [&] {
             const juce::File f = root.getChildFile("link");
             EXPECT_EQ(::symlink(outside.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()), 0);
             return f;
         }},
        {"another user's, with its instance's lock held",
         [&] {
             const juce::File f = privateFolder("theirs");
             const juce::File lock = f.getChildFile("Setwright.lock");
             EXPECT_TRUE(lock.create());
             EXPECT_EQ(::chown(lock.getFullPathName().toRawUTF8(), 65534, 65534), 0);
             EXPECT_EQ(::chown(f.getFullPathName().toRawUTF8(), 65534, 65534), 0);
             return f;
         },
         true},
        {"a lock file that is a link",
         [&] {
             const juce::File f = privateFolder("lockLink");
             EXPECT_EQ(::symlink(outside.getChildFile("target").getFullPathName().toRawUTF8(),
                                 f.getChildFile("Setwright.lock").getFullPathName().toRawUTF8()),
                       0);
             return f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asRoot && ::geteuid() != 0)
            continue;
        const juce::File folder = c.make();
        // Held as another instance would hold it, where that is possible.
        const int held = ::open(folder.getChildFile("Setwright.lock").getFullPathName().toRawUTF8(),
                                O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (held >= 0)
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        SingleInstance start("Setwright", folder);
        EXPECT_EQ(start.getState(), SingleInstance::State::unguarded);
        EXPECT_TRUE(start.getProblem().startsWith(folder.getFullPathName())) << start.getProblem();
        if (held >= 0)
            ::close(held);
    }
    // Nothing was made through the links.
    EXPECT_EQ(outside.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    root.deleteRecursively();
}

// The folder of the user's instances.
TEST(SingleInstance, TheUsersFolder)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* temp = std::getenv("TMPDIR");
    const std::string savedRuntime = runtime != nullptr ? runtime : "", savedTemp = temp != nullptr ? temp : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ(SingleInstance::userFolder("Setwright"), juce::File("/run/user/1234"));
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", "/scratch", 1);
    EXPECT_EQ(SingleInstance::userFolder("Setwright"),
              juce::File("/scratch/setwright-" + juce::String((int)::getuid())));
    ::unsetenv("TMPDIR");
    EXPECT_EQ(SingleInstance::userFolder("Setwright"), juce::File("/tmp/setwright-" + juce::String((int)::getuid())));
    if (runtime != nullptr)
        ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    if (temp != nullptr)
        ::setenv("TMPDIR", savedTemp.c_str(), 1);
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

    // The pages named in the complaint: what was cut off is now scrolled to.
    struct Shown
    {
        int tab;
        const char* viewport;
        const char* control;
        bool outOfViewAtFirst;
    };
    const Shown shown[] = {
        { ZEQMainComponent::outputsTab, "outputs viewport", "bass gain slider", false }, // its frame was cut
        { ZEQMainComponent::miscTab, "misc viewport", "slider ER 4", true },
        { ZEQMainComponent::miscTab, "misc viewport", "channel map", true },
        { ZEQMainComponent::miscTab, "misc viewport", "groupInfo", true },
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
        EXPECT_GT(viewport->getViewedComponent()->getHeight(), viewport->getMaximumVisibleHeight()) << "it scrolls";
        viewport->setViewPosition(inPage.getPosition() - juce::Point<int>(8, 8));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_TRUE(viewport->getViewArea().contains(inPage)) << inPage.toString() << " in "
                                                               << viewport->getViewArea().toString();
        viewport->setViewPosition(0, 0);
    }
}
