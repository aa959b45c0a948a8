// The controller object: its listener list and its registry of page components.
#include "roomwright/controller/MEZDelegate.h"

#include "roomwright/measurement/MeasurementComponent.h"
#include "roomwright/remote/DemoComponent.h"
#include "roomwright/remote/ZOKAComponent.h"
#include "roomwright/testing/AudioComponent.h"
#include "roomwright/testing/NoiseComponent.h"
#include "roomwright/tuning/CalibrateComponent.h"
#include "roomwright/tuning/EQPaneComponent.h"
#include "roomwright/tuning/EQPaneComponentSmall.h"
#include "support/AppServices.h"
#include "support/RecordingListener.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Checks the controller's two ways of reaching other objects: broadcasts that carry a change code
// to its listeners, and one pointer slot per kind of page component. Pages fill their slot while
// they are constructed and empty it when destroyed, so the tests mostly steer the registry through
// object lifetimes. Listeners append their number to a shared vector, which makes the sequence of
// calls checkable and not just their number.
class MEZDelegateTest : public ::testing::Test
{
protected:
    // Declared before the controller, so it is built first and destroyed last: the controller's
    // constructor already takes its OSC endpoints from these preferences.
    AppServices services;
    MEZDelegate delegate;
    std::vector<int> order; // which listener was called, by number
};

class NumberedListener : public RecordingListener
{
public:
    NumberedListener(int n, std::vector<int>& order)
    {
        // The number is copied but the vector is held by reference, so it has to outlive the
        // listener. A test that assigns onChange again replaces this recording and must push the
        // number itself.
        onChange = [n, &order](int) { order.push_back(n); };
    }
};

// Adds no behaviour; it exists only to have a dynamic type that differs from DemoComponent.
class SubclassedDemo : public DemoComponent
{
public:
    using DemoComponent::DemoComponent;
};
} // namespace

TEST_F(MEZDelegateTest, LastRegisteredIsCalledFirst)
{
    NumberedListener l1(1, order), l2(2, order), l3(3, order);
    delegate.addListener(&l1);
    delegate.addListener(&l2);
    delegate.addListener(&l3);
    // Adding a listener again must neither double its calls nor move it to the newest place, which
    // would give 2, 3, 1.
    delegate.addListener(&l2);    // duplicate
    delegate.addListener(nullptr);
    delegate.callListeners(MEZDelegate::ChangeEQ);
    EXPECT_EQ(order, (std::vector<int> {3, 2, 1}));
    EXPECT_EQ(l2.changes, (std::vector<int> {MEZDelegate::ChangeEQ}));
}

TEST_F(MEZDelegateTest, ListenerAddedDuringABroadcastWaitsForTheNext)
{
    NumberedListener l1(1, order), late(9, order);
    l1.onChange = [&](int) {
        order.push_back(1);
        delegate.addListener(&late);
    };
    delegate.addListener(&l1);
    delegate.callListeners(MEZDelegate::ChangeMixer);
    EXPECT_EQ(order, (std::vector<int> {1}));
    delegate.callListeners(MEZDelegate::ChangeMixer);
    // The second broadcast appends 9, 1 to the earlier 1: the late listener is now the newest and
    // goes first. l1 then adds it once more, which has no effect as it is already listed.
    EXPECT_EQ(order, (std::vector<int> {1, 9, 1}));
}

TEST_F(MEZDelegateTest, RemovedListenersAreNotCalled)
{
    NumberedListener l1(1, order), l2(2, order), l3(3, order);
    for (auto* l : {&l1, &l2, &l3})
        delegate.addListener(l);
    // The first one called removes itself and one not yet called: the list shrinks under the broadcast.
    l3.onChange = [&](int) {
        order.push_back(3);
        // l3 is the newest and so runs first. After both removals only l2 is left, at the front of
        // the list, and the running broadcast must still reach it without stepping past the
        // shortened end.
        delegate.removeListener(&l3);
        delegate.removeListener(&l1);
    };
    delegate.callListeners(MEZDelegate::ChangeDisplay);
    EXPECT_EQ(order, (std::vector<int> {3, 2}));
    order.clear();
    delegate.callListeners(MEZDelegate::ChangeDisplay);
    EXPECT_EQ(order, (std::vector<int> {2}));
    // This empties the list, so the next broadcast calls nobody and the order stays as it was.
    delegate.removeListener(&l2);
    delegate.callListeners(MEZDelegate::ChangeDisplay);
    EXPECT_EQ(order, (std::vector<int> {2}));
}

TEST_F(MEZDelegateTest, EachPageKindTakesItsSlot)
{
    // Each page registers itself when it is made.
    MeasurementComponent measurement(delegate);
    CalibrateComponent calibrate(&delegate);
    AudioComponent audio(&delegate);
    DemoComponent demo(&delegate);
    ZOKAComponent zoka(&delegate);
    EQPaneComponent eqPane(&delegate);
    EQPaneComponentSmall eqPaneSmall(&delegate);
    EXPECT_EQ(delegate.measurementComponent, &measurement);
    EXPECT_EQ(delegate.calibrateComponent, &calibrate);
    EXPECT_EQ(delegate.audioComponent, &audio);
    EXPECT_EQ(delegate.demoComponent, &demo);
    EXPECT_EQ(delegate.zokaComponent, &zoka);
    EXPECT_EQ(delegate.eqPaneComponent, &eqPane);
    EXPECT_EQ(delegate.eqPaneComponentSmall, &eqPaneSmall);
    // Asserted rather than expected, because the next check dereferences the pointer. The test
    // makes no noise panel itself; it comes with the audio page.
    ASSERT_NE(delegate.noiseComponent, nullptr); // the testing page's panel
    EXPECT_EQ(delegate.noiseComponent->findParentComponentOfClass<AudioComponent>(), &audio);

    juce::Component plain;
    // A component of no known kind and a null pointer both leave the slots alone: the filled one
    // keeps its page and the unused ones stay null.
    delegate.registerComponent(&plain);
    delegate.registerComponent(nullptr);
    EXPECT_EQ(delegate.demoComponent, &demo);
    EXPECT_EQ(delegate.mainComponent, nullptr);
    EXPECT_EQ(delegate.calibrateLayoutComponent, nullptr);
}

TEST_F(MEZDelegateTest, SubclassRegistersUnderItsKind)
{
    SubclassedDemo sub(&delegate);
    // While the base constructor runs, the object's dynamic type is still DemoComponent. Only this
    // explicit call presents the finished subclass to the registry.
    delegate.registerComponent(&sub);
    EXPECT_EQ(delegate.demoComponent, &sub);
}

TEST_F(MEZDelegateTest, UnregisterClearsOnlyItsOwnSlot)
{
    auto first = std::make_unique<DemoComponent>(&delegate);
    DemoComponent second(&delegate);
    ASSERT_EQ(delegate.demoComponent, &second);
    // The second page has taken the slot over from the first. Unregistering compares pointers, so
    // a page that was displaced cannot clear its successor's entry, however often it is
    // unregistered.
    delegate.unregisterComponent(first.get());
    EXPECT_EQ(delegate.demoComponent, &second);
    first.reset(); // its destructor unregisters it too
    EXPECT_EQ(delegate.demoComponent, &second);
    delegate.unregisterComponent(&second);
    EXPECT_EQ(delegate.demoComponent, nullptr);
}

TEST_F(MEZDelegateTest, PagesLeaveTheListAndTheRegistryWhenDeleted)
{
    RecordingListener other;
    delegate.addListener(&other);
    {
        CalibrateComponent calibrate(&delegate);
        other.changes.clear(); // what the panel's views announce as they are built
        // The broadcast carries only a code, so the new value has to be in the project before the
        // call for the panel to pick it up.
        delegate.project.display.normalize_dB = 12.0f;
        delegate.callListeners(MEZDelegate::ChangeDisplay);
        juce::Slider* normalize = nullptr;
        for (auto* c : calibrate.getChildren())
            if (c->getName() == "normalize slider")
                normalize = dynamic_cast<juce::Slider*>(c);
        ASSERT_NE(normalize, nullptr);
        EXPECT_EQ(normalize->getValue(), 12.0); // the panel heard ChangeDisplay
    }
    EXPECT_EQ(delegate.calibrateComponent, nullptr);
    delegate.callListeners(MEZDelegate::ChangeMixer); // would reach a deleted page otherwise
    // The outside listener hears both broadcasts, the one made while the page lived and the one
    // after it was gone.
    EXPECT_EQ(other.changes, (std::vector<int> {MEZDelegate::ChangeDisplay, MEZDelegate::ChangeMixer}));
}

TEST_F(MEZDelegateTest, OscEndpointsFromThePreferences)
{
    EXPECT_EQ(delegate.ipAddress, "127.0.0.1");
    EXPECT_EQ(delegate.sendPort, 8001);
    EXPECT_EQ(delegate.receivePort, 9001);
    EXPECT_EQ(delegate.ipAddress2, "127.0.0.1");
    EXPECT_EQ(delegate.sendPort2, 8002);
    EXPECT_EQ(delegate.receivePort2, 9002);

    // Ports are read with their leading number.
    services.getPreferences().setLastSendPort("7005 udp");
    services.getPreferences().setLastReceivePort2("none");
    // Endpoints are read at construction, so a new controller is needed to see the changed
    // preferences. "7005 udp" gives 7005, while "none" has no leading digits and gives 0.
    MEZDelegate second;
    EXPECT_EQ(second.sendPort, 7005);
    EXPECT_EQ(second.receivePort2, 0);
}
