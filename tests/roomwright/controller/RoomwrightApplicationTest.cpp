// The application in process: start-up into a visible window, then the quit
// request and the shutdown, with the pages deleted while the controller lives.
#include "roomwright/controller/RoomwrightApplication.h"

#include "roomwright/controller/CalibrateLayoutComponent.h"
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/measurement/MeasurementComponent.h"
#include "support/PageDriver.h"
#include "support/Reachability.h"
#include "support/Screens.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{
juce::JUCEApplicationBase* createRoomwright()
{
    return new RoomwrightApplication();
}

// Notes whether the controller still existed when a page was deleted.
class DeletionWatcher : public juce::ComponentListener
{
public:
    explicit DeletionWatcher(MEZDelegate& delegate) : controller(&delegate) {}

    void componentBeingDeleted(juce::Component&) override
    {
        called = true;
        controllerAlive = controller != nullptr;
    }

    juce::WeakReference<MEZDelegate> controller;
    bool called = false;
    bool controllerAlive = false;
};
} // namespace

TEST(RoomwrightApplication, StartsIntoItsWindowAndShutsDownInOrder)
{
    const juce::File home = juce::File::createTempFile("home");
    ASSERT_TRUE(home.createDirectory());
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);

    juce::JUCEApplicationBase::createInstance = &createRoomwright;
    std::unique_ptr<juce::JUCEApplicationBase> base(juce::JUCEApplicationBase::createInstance());
    auto* app = dynamic_cast<RoomwrightApplication*>(base.get());
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->getApplicationName(), "Roomwright");
    EXPECT_EQ(app->getApplicationVersion(), "9.1.0");
    EXPECT_TRUE(app->moreThanOneInstanceAllowed());

    // No device: the program goes offline and asks for the loudspeaker setup.
    ScriptedDialogs dialogs;
    dialogs.expectAlert("Can not connect to ZEQ", 0).expectAlert("Choose Loudspeaker Setup", 1);
    app->initialise({});
    RoomwrightApplication::MainWindow* window = app->getMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(&RoomwrightApplication::getApp(), app);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->getName(), "Roomwright - offline");
    ASSERT_NE(window->getConstrainer(), nullptr);
    // The mixer pane's width for a channel strip (528), the strips' scroll bar
    // (10), the gain and delay panel's frame (16) and the pane's margin (10).
    // The smallest window fits a display 1280 wide with room for a title bar
    // and a panel on one 768 high.
    const int paneWidth = 528 + 10 + 16 + 10;
    EXPECT_EQ(window->getConstrainer()->getMinimumWidth(), paneWidth + 716);
    EXPECT_EQ(window->getConstrainer()->getMinimumWidth(), 1280);
    EXPECT_EQ(window->getConstrainer()->getMinimumHeight(), 705);
    EXPECT_GE(window->getWidth(), paneWidth + 716);
    EXPECT_NE(window->getMenuBarComponent(), nullptr);
    auto* tabs = dynamic_cast<juce::TabbedComponent*>(window->getContentComponent());
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->getTabNames(), juce::StringArray({"Measurement", "Tuning", "Testing"}));

    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_TRUE(screens::save(*window, "main-window"));

    // At the smallest size the window allows, every control of the Tuning
    // tab shows, with each analysis view and either form of the mixer pane;
    // in a window made smaller still (nothing enforces the limits without a
    // window manager) the tab scrolls to each of them.
    tabs->setCurrentTabIndex(1);
    juce::Component* view = tabs->getTabContentComponent(1);
    auto* tuning = window->getDelegate().calibrateLayoutComponent;
    ASSERT_TRUE(view != nullptr && tuning != nullptr);
    auto* views = pagedriver::find<juce::TabbedComponent>(*tuning, "display component");
    ASSERT_NE(views, nullptr);
    MEZDelegate& controller = window->getDelegate();
    const MeasurementSettings chosen = controller.project.measurement;
    const int smallestWidth = window->getConstrainer()->getMinimumWidth();
    const int smallestHeight = window->getConstrainer()->getMinimumHeight();
    struct Size
    {
        int width, height;
        const char* name;
    };
    for (const Size size : {Size {smallestWidth, smallestHeight, "smallest"}, Size {1100, 650, "1100x650"}})
        for (int speakers : {(int)chosen.nchan_spk, 16}) {
            window->setSize(size.width, size.height);
            MeasurementSettings& m = controller.project.measurement;
            m.nchan_spk = speakers;
            for (int i = 0; i < speakers; ++i)
                std::snprintf(m.names_spk[i], sizeof m.names_spk[i], "S%d", i + 1);
            controller.setMeasurementSettings(m);
            for (bool compact : {false, true}) {
                tuning->setMinimised(compact);
                for (int v = 0; v < views->getNumTabs(); ++v) {
                    SCOPED_TRACE(juce::String(size.name) + " window, " + juce::String(speakers) + " loudspeakers, "
                                 + views->getTabNames()[v] + (compact ? ", compact mixer" : ", full mixer"));
                    views->setCurrentTabIndex(v);
                    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
                    const juce::StringArray cut = reachability::cutControls(*view);
                    EXPECT_TRUE(cut.isEmpty()) << cut.joinIntoString("\n");
                    if (size.width == smallestWidth)
                        EXPECT_EQ(tuning->getBounds(), view->getLocalBounds()) << "nothing to scroll";
                    if (v == 0)
                        EXPECT_TRUE(screens::save(*window, "tuning-" + juce::String(size.name) + "-"
                                                               + juce::String(speakers) + (compact ? "-compact" : "")));
                }
            }
        }
    controller.project.measurement = chosen;
    controller.setMeasurementSettings(controller.project.measurement);
    tuning->setMinimised(false);
    views->setCurrentTabIndex(0);

    // The other tabs at the smallest size: every control whole, read from
    // the window's pixels where the page's own background would show instead.
    window->setSize(smallestWidth, smallestHeight);
    for (int tab : {0, 2}) {
        tabs->setCurrentTabIndex(tab);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        juce::Component* page = tabs->getTabContentComponent(tab);
        SCOPED_TRACE(tabs->getTabNames()[tab]);
        const juce::StringArray cut = reachability::cutControls(*page);
        EXPECT_TRUE(cut.isEmpty()) << cut.joinIntoString("\n");
        EXPECT_TRUE(screens::save(*window, "smallest-" + tabs->getTabNames()[tab].toLowerCase()));
    }
    tabs->setCurrentTabIndex(0);
    juce::Component* load = pagedriver::find(*tabs->getTabContentComponent(0), "load mic cal button");
    ASSERT_NE(load, nullptr);
    const juce::Rectangle<int> loadArea = window->getLocalArea(load, load->getLocalBounds());
    ASSERT_TRUE(window->getLocalBounds().contains(loadArea)) << loadArea.toString();
    // The button's own blue at its bottom row, not the page's grey below it.
    const juce::Image shot = window->createComponentSnapshot(loadArea, true, 1.0f);
    const juce::Colour bottom = shot.getPixelAt(shot.getWidth() / 2, shot.getHeight() - 3);
    EXPECT_GT(bottom.getBlue(), bottom.getRed() + 40) << bottom.toString();

    // A project saved or opened offline is named in the title, which still
    // says that no device is open; a refused open leaves the title naming
    // what is open.
    MEZDelegate& delegate = window->getDelegate();
    const juce::File saved = home.getChildFile("room.zeqc"), copy = home.getChildFile("proj1.zeqc");
    dialogs.expectFile("Save measurement data as...", saved);
    ASSERT_TRUE(delegate.saveMeasurementAs());
    EXPECT_EQ(window->getName(), "Roomwright - room - offline");
    ASSERT_TRUE(saved.copyFileTo(copy));
    ASSERT_TRUE(delegate.loadMeasurement(copy.getFullPathName()));
    EXPECT_EQ(window->getName(), "Roomwright - proj1 - offline");
    dialogs.expectAlert("ERROR!", 1);
    EXPECT_FALSE(delegate.loadMeasurement(home.getChildFile("gone.zeqc").getFullPathName()));
    EXPECT_EQ(window->getName(), "Roomwright - proj1 - offline");
    window->setOnlineTitle(true);
    EXPECT_EQ(window->getName(), "Roomwright - proj1");
    window->setOnlineTitle(false);

    ASSERT_NE(delegate.measurementComponent, nullptr);
    DeletionWatcher watcher(delegate);
    delegate.measurementComponent->addComponentListener(&watcher);
    const juce::Rectangle<int> bounds = window->getBounds();

    app->systemRequestedQuit(); // nothing unsaved: quits
    app->shutdown();
    EXPECT_EQ(app->getMainWindow(), nullptr);
    EXPECT_TRUE(watcher.called);
    EXPECT_TRUE(watcher.controllerAlive);

    MEZPreferences stored;
    EXPECT_EQ(stored.getLastWindowWidth(), bounds.getWidth());
    EXPECT_EQ(stored.getLastWindowHeight(), bounds.getHeight());
    EXPECT_EQ(stored.getLastWindowX(), bounds.getX());
    EXPECT_EQ(stored.getLastWindowY(), bounds.getY());
    EXPECT_TRUE(stored.getFile().isAChildOf(home));

    base.reset();
    home.deleteRecursively();
}
