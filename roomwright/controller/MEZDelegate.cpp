/*
 * Builds and tears down the controller, broadcasts change codes to its listeners and keeps one
 * pointer per kind of page. Construction takes both OSC endpoints from the preferences and sets up
 * the watch that reports stream faults back to this object. The registry works by run-time type
 * when a page arrives and by address when it leaves, so callers pass a plain component either way.
 * Neither listeners nor pages are owned here, so each must be taken out before it is deleted.
 */
#include "roomwright/controller/MEZDelegate.h"

#include "common/playrec.h"
#include "roomwright/controller/CalibrateLayoutComponent.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/DeviceLink.h"
#include "roomwright/controller/DeviceOpener.h"
#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/controller/MainComponent.h"
#include "roomwright/audio/NoiseStreamWatch.h"
#include "roomwright/controller/RoomwrightApplication.h"
#include "roomwright/measurement/MeasurementComponent.h"
#include "roomwright/remote/DemoComponent.h"
#include "roomwright/remote/ZOKAComponent.h"
#include "roomwright/testing/AudioComponent.h"
#include "roomwright/testing/NoiseComponent.h"
#include "roomwright/tuning/CalibrateComponent.h"
#include "roomwright/tuning/EQPaneComponent.h"
#include "roomwright/tuning/EQPaneComponentSmall.h"

MEZDelegate::MEZDelegate() : deviceOpener(std::make_unique<DeviceOpener>())
{
    deviceSettingsSource = 0;

    MEZPreferences& preferences = RoomwrightApplication::getPreferences();
    // Ports are kept as text in the preferences; getIntValue gives 0 for text that does not start
    // with a number.
    ipAddress = preferences.getLastIPAddress();
    sendPort = preferences.getLastSendPort().getIntValue();
    receivePort = preferences.getLastReceivePort().getIntValue();
    ipAddress2 = preferences.getLastIPAddress2();
    sendPort2 = preferences.getLastSendPort2().getIntValue();
    receivePort2 = preferences.getLastReceivePort2().getIntValue();

    closeConnectedDevice();
    noiseWatch = std::make_unique<NoiseStreamWatch>([this](int fault, int code) { noiseStreamFailed(fault, code); });
}

MEZDelegate::~MEZDelegate()
{
    // The device goes first, while the listeners and the rest of the controller still exist,
    // because a failed switch-off can open a dialog.
    closeDevice();
    playrec_close(&noiseContext);
    playrec_close(&playbackContext);
    listeners.clear();
}

void MEZDelegate::addListener(Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere(listener);
}

void MEZDelegate::removeListener(Listener* listener)
{
    listeners.removeFirstMatchingValue(listener);
}

void MEZDelegate::callListeners(int change)
{
    // The list as it stood when the broadcast began; each one is asked again
    // whether it is still registered, as a listener may remove another.
    const juce::Array<Listener*> snapshot(listeners);
    // With three listeners i runs 2, 1, 0; with none it starts at -1 and the body is skipped. The
    // membership test compares pointers only, so a listener deleted after removing itself is not
    // touched.
    for (int i = snapshot.size(); --i >= 0;)
        if (listeners.contains(snapshot.getUnchecked(i)))
            snapshot.getUnchecked(i)->delegateChanged(change);
}

namespace
{
template <typename Kind>
bool takeSlot(juce::Component* component, Kind*& slot)
{
    // A page already in the slot is replaced without notice.
    if (auto* page = dynamic_cast<Kind*>(component)) {
        slot = page;
        return true;
    }
    return false;
}

template <typename Kind>
void releaseSlot(juce::Component* component, Kind*& slot)
{
    // Unregistering an older page after its successor has registered therefore leaves the
    // successor in place.
    if (slot != nullptr && static_cast<juce::Component*>(slot) == component)
        slot = nullptr;
}
} // namespace

void MEZDelegate::registerComponent(juce::Component* component)
{
    if (component == nullptr)
        return;
    // The || chain stops at the first match, so the order decides for a component that fits
    // several kinds.
    takeSlot(component, measurementComponent) || takeSlot(component, demoComponent)
        || takeSlot(component, zokaComponent) || takeSlot(component, calibrateComponent)
        || takeSlot(component, audioComponent) || takeSlot(component, eqPaneComponent)
        || takeSlot(component, eqPaneComponentSmall) || takeSlot(component, mainComponent)
        || takeSlot(component, calibrateLayoutComponent) || takeSlot(component, noiseComponent);
}

void MEZDelegate::unregisterComponent(juce::Component* component)
{
    if (component == nullptr)
        return;
    releaseSlot(component, calibrateComponent);
    releaseSlot(component, audioComponent);
    releaseSlot(component, measurementComponent);
    releaseSlot(component, demoComponent);
    releaseSlot(component, zokaComponent);
    releaseSlot(component, eqPaneComponent);
    releaseSlot(component, eqPaneComponentSmall);
    releaseSlot(component, mainComponent);
    releaseSlot(component, calibrateLayoutComponent);
    releaseSlot(component, noiseComponent);
}
