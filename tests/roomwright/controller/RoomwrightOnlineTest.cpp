// The application started against the simulated device: online without a
// dialog, then the link dies and the communication-error dialog takes the
// window offline.
#include "roomwright/controller/RoomwrightApplication.h"

#include "device/sim_env.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "support/ScriptedDialogs.h"
#include "zeq_sim.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// JUCE's createInstance is a plain function pointer, so a free function fits it. The caller owns
// the returned object; the test hands it to a unique_ptr.
juce::JUCEApplicationBase* createOnlineRoomwright()
{
    return new RoomwrightApplication();
}
} // namespace

TEST(RoomwrightOnline, StartsOnlineAndGoesOfflineThroughTheErrorDialog)
{
    // The simulator listens on the socket path returned here, so it must be running before
    // initialise() looks for a device.
    const std::string socket = zeqtest::prepareDriverEnvironment();
    ASSERT_FALSE(socket.empty());
    zeqtest::ZeqSim sim;
    ASSERT_TRUE(sim.start(socket)) << sim.error();
    // createTempFile() only picks an unused name, so the folder is made separately. HOME is
    // switched before the application exists, keeping its preferences out of the user's own.
    const juce::File home = juce::File::createTempFile("home");
    ASSERT_TRUE(home.createDirectory());
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);

    ScriptedDialogs dialogs;
    juce::JUCEApplicationBase::createInstance = &createOnlineRoomwright;
    std::unique_ptr<juce::JUCEApplicationBase> base(juce::JUCEApplicationBase::createInstance());
    auto* app = dynamic_cast<RoomwrightApplication*>(base.get());
    ASSERT_NE(app, nullptr);
    app->initialise({});
    RoomwrightApplication::MainWindow* window = app->getMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(dialogs.requests().empty());
    EXPECT_NE(connectedDevice, nullptr);
    EXPECT_EQ(window->getName(), "Roomwright");

    RoomwrightApplication::setProjectTitle("room");
    EXPECT_EQ(window->getName(), "Roomwright - room");
    sim.stop();
    // Starts at a value other than 2, so the check below passes only if handleCommError() changes
    // it.
    deviceSettingsSource = 1;
    dialogs.expectAlert("An error occurred while communicating with ZEQ.\n", 0);
    window->getDelegate().handleCommError();
    EXPECT_EQ(connectedDevice, nullptr);
    EXPECT_EQ(window->getName(), "Roomwright - room - offline") << "the project stays named";
    EXPECT_EQ(deviceSettingsSource, 2);

    app->shutdown(); // offline: no device to close, no dialog
    base.reset();
    // The one request is the communication error: neither start-up nor shutdown added another.
    EXPECT_EQ(dialogs.requests().size(), 1u);
    home.deleteRecursively();
    zeqtest::removeSocketDirectory(socket);
}
