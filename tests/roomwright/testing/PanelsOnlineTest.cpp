// The five panels built and every control moved while the controller holds
// the simulated device: the device hears nothing of it.
#include "roomwright/testing/CorvasticComponent.h"
#include "roomwright/testing/FeaturesComponent.h"
#include "roomwright/testing/LimiterComponent.h"
#include "roomwright/testing/MidSideComponent.h"
#include "roomwright/testing/SpkOptComponent.h"

#include "PanelProbe.h"
#include "device/sim_env.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "support/AppServices.h"
#include "support/FatalExitTrap.h"
#include "support/InlineTaskRunner.h"
#include "support/RecordingListener.h"
#include "support/ScriptedDialogs.h"
#include "zeq_sim.h"

#include <gtest/gtest.h>

#include <memory>

// Checks that building and using the test panels over a live connection stays local. The simulated
// device starts first and the controller connects to it; the log is then cleared so that the
// connection's own traffic does not count. After the controls have moved, the request log and the
// listener must both be empty. The inner scope takes the controller and the services down before
// the simulator stops.
TEST(PanelsOnline, MovingEveryControlSendsNothingToTheDevice)
{
    const std::string socket = zeqtest::prepareDriverEnvironment();
    ASSERT_FALSE(socket.empty());
    zeqtest::ZeqSim sim;
    sim.withDevice([](zeqtest::ZeqSimDevice& d) { d.power = d.running_power(); });
    ASSERT_TRUE(sim.start(socket)) << sim.error();
    {
        AppServices services;
        ScriptedDialogs dialogs;
        InlineTaskRunner tasks;
        FatalExitTrap trap;
        auto delegate = std::make_unique<MEZDelegate>();
        delegate->connect();
        ASSERT_NE(connectedDevice, nullptr);
        RecordingListener listener;
        delegate->addListener(&listener);
        delegate->project.noise.mode = 2; // the optimiser panel stays enabled
        sim.clearLog();

        MidSideComponent midSide(delegate.get());
        for (auto* child : midSide.getChildren())
            child->setVisible(true);
        CorvasticComponent corvastic(delegate.get());
        LimiterComponent limiter(delegate.get());
        SpkOptComponent spkOpt(delegate.get());
        FeaturesComponent features(delegate.get());
        // The casts give the braced list one element type; the pointers differ in type, so the
        // loop could not deduce it without them.
        for (juce::Component* panel : {(juce::Component*)&corvastic, (juce::Component*)&midSide,
                                       (juce::Component*)&limiter, (juce::Component*)&spkOpt,
                                       (juce::Component*)&features})
            panelprobe::moveEveryControl(*panel, dialogs);
        pagedriver::settle();

        EXPECT_TRUE(sim.requests().empty()) << sim.requests().size() << " requests";
        EXPECT_TRUE(listener.changes.empty());
        // Choosing from a combo box goes through its popup menu, so menus are expected here, while
        // an alert raised by a panel would fail.
        for (const auto& r : dialogs.requests())
            EXPECT_EQ(r.kind, ScriptedDialogs::Kind::menu);
        // The listener is declared after the delegate and would be destroyed before it, so it is
        // unregistered while both exist.
        delegate->removeListener(&listener);
        delegate.reset(); // while the device still answers
    }
    sim.stop();
    zeqtest::removeSocketDirectory(socket);
}
