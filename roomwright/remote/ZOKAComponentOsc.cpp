// The remote page's OSC endpoints: its two senders, the receive ports, the
// dispatch of incoming messages with its replies, and the endpoint fields.
#include "roomwright/remote/ZOKAComponent.h"

#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/controller/RoomwrightApplication.h"
#include "roomwright/remote/OscPortListener.h"
#include "ui/Dialogs.h"

#include <cmath>

int ZOKAComponent::messageDepth = 0;
// 0 means no reference has begun, 1 that a yaw has arrived, 2 that a pitch followed it.
// headReference moves between these values, and they outlast a single message because each angle
// arrives in its own.
int ZOKAComponent::orientationStep = 0;
float ZOKAComponent::pendingYaw = 0.0f;
float ZOKAComponent::pendingPitch = 0.0f;
float ZOKAComponent::pendingRoll = 0.0f;

namespace
{
const char* const kAlertTitle = "ZOKA Auralization Tuning Tool";

// The ranges of the page's controls; a remote value is clamped into them
// before it becomes an integer.
constexpr float kVolumeMax = 100.0f;
constexpr float kToneMax = 10.0f;     // balance, bass, treble: -10..10
constexpr float kAngleMax = 180.0f;   // yaw, pitch, roll: -180..180

// headReference tests for Yaw and Pitch and treats whatever is left as Roll, so a further axis
// would need a branch of its own there.
enum Axis { Yaw, Pitch, Roll };

// The one list that divides the two endpoints: receivedOnPort uses it to tie an address to its
// port, handleMessage to choose the handler. A new transfer address has to be added here as well
// as in receiveDspParams. The text is compared whole, so an address containing OSC wildcards
// matches none of the four.
bool isDspParamsAddress(const juce::String& address)
{
    return address == "/corvastic/dsp_params_start" || address == "/corvastic/dsp_params_stop"
           || address == "/corvastic/dsp_params_ack" || address == "/corvastic/dsp_params";
}

// Accepts exactly one argument of type int32. A float32 such as 3.0 is refused, not converted, and
// value is left as it was, so a caller may use it only after true.
bool oneInt(const juce::OSCMessage& m, int& value)
{
    if (m.size() != 1 || !m[0].isInt32())
        return false;
    value = m[0].getInt32();
    return true;
}

// A float outside the int range or not finite would make the conversions
// that follow undefined.
bool oneFloat(const juce::OSCMessage& m, float lowest, float highest, float& value)
{
    // Types are not converted here either: an int32 sent to a float endpoint is refused. The
    // finite test must come before the clamp, because a NaN has no place in an ordered range.
    if (m.size() != 1 || !m[0].isFloat32() || !std::isfinite(m[0].getFloat32()))
        return false;
    value = juce::jlimit(lowest, highest, m[0].getFloat32());
    return true;
}

// Sign and leading digits after leading blanks; 0 without digits, clamped
// to the int range.
int32_t leadingInt(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace(*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');
    int64_t value = 0;
    while (juce::CharacterFunctions::isDigit(*p)) {
        // Capping at 2^31 in every round keeps the 64-bit product small however many digits
        // follow. The cap is one above INT32_MAX so that "-2147483648" still comes out exactly; a
        // positive 2147483648 is brought down to 2147483647 by the final clamp. " 9000abc" gives
        // 9000, "-12" gives -12.
        value = std::min<int64_t>(value * 10 + (p.getAndAdvance() - '0'), (int64_t)1 << 31);
    }
    value = negative ? -value : value;
    return (int32_t)juce::jlimit<int64_t>(INT32_MIN, INT32_MAX, value);
}
} // namespace

int32_t ZOKAComponent::parsePort(const juce::String& text)
{
    return leadingInt(text);
}

void ZOKAComponent::showZokaAlert(const juce::String& message)
{
    Dialogs::get().alert({juce::MessageBoxIconType::WarningIcon, kAlertTitle, message, {{"OK", 1, {}}}});
}

// ---- Senders ----

void ZOKAComponent::connectSender(juce::OSCSender& sender, int& connected, const juce::String& address, int port)
{
    if (connected != 0)
        return;
    // Set before the attempt and its alert, so a call that comes in while the alert is open
    // returns at the test above and does not try again. A later edit of the address or port does
    // not reconnect the sender either, which is why endpointNotice asks for a restart.
    connected = 1;  // one attempt per run, whatever its outcome
    if (!sender.connect(address, port))
        showZokaAlert(juce::String::formatted("Error: could not connect to UDP port %d for sending.", port));
}

void ZOKAComponent::connectRemote()
{
    connectSender(remoteSender, remoteConnected, delegate->ipAddress, delegate->sendPort);
}

void ZOKAComponent::connectDsp()
{
    connectSender(dspSender, dspConnected, delegate->ipAddress2, delegate->sendPort2);
}

void ZOKAComponent::sendRemoteInt(const juce::String& address, int value)
{
    // Until connectRemote has run, a reply is dropped here without a sign. handleMessage calls
    // connectRemote before its dispatch, so the replies to a remote message get past this test.
    if (remoteConnected != 0)
        remoteSender.send(juce::OSCAddressPattern(address), (juce::int32)value);
}

void ZOKAComponent::sendRemoteString(const juce::String& address, const juce::String& value)
{
    if (remoteConnected != 0)
        remoteSender.send(juce::OSCAddressPattern(address), value);
}

void ZOKAComponent::sendDspInt(const juce::String& address, int value)
{
    dspSender.send(juce::OSCAddressPattern(address), (juce::int32)value);
}

void ZOKAComponent::sendDspChunk(const juce::String& chunk)
{
    if (dspConnected != 0)
        dspSender.send(juce::OSCAddressPattern("/corvastic/dsp_params"), chunk);
}

// ---- Receive ports ----

void ZOKAComponent::bindReceivePorts()
{
    // Both old listeners go before either new one is made. Assigning a new listener over an old
    // one would construct the new one first, while the old one still held its port; clearing both
    // also lets the two endpoints swap ports.
    remoteListener.reset();
    dspListener.reset();
    // The listeners' callbacks hold this pointer instead of a plain this: it turns null when the
    // page is deleted, and a message delivered after that does nothing.
    juce::Component::SafePointer<ZOKAComponent> self(this);
    // Makes one callback per port with the side fixed in it, so receivedOnPort learns from the
    // port, not from the message, which endpoint is speaking.
    auto deliver = [self](bool dsp) {
        return [self, dsp](const juce::OSCMessage& m, const juce::String& sender) {
            if (self != nullptr)
                self->receivedOnPort(dsp, m, sender);
        };
    };
    // Each port listens where its endpoint's messages come from.
    remoteListener = std::make_unique<OscPortListener>(delegate->receivePort, delegate->ipAddress, deliver(false));
    dspListener = std::make_unique<OscPortListener>(delegate->receivePort2, delegate->ipAddress2, deliver(true));
    for (const OscPortListener* l : {remoteListener.get(), dspListener.get()})
        if (!l->isBound())
            showZokaAlert(juce::String::formatted("Error: could not bind UDP port %d for receiving.", l->getPort()));
}

int ZOKAComponent::remoteDatagramsRead() const
{
    // Before the first bindReceivePorts there is no listener, and the count is 0.
    return remoteListener != nullptr ? remoteListener->getReceived() : 0;
}

void ZOKAComponent::receivedOnPort(bool dspPort, const juce::OSCMessage& message, const juce::String& sender)
{
    // The field is read again for each message, so an edited address counts from the next message
    // on. It is brought to canonical form first because the user typed it, and the comparison with
    // the sender is by text.
    const juce::String& expected = dspPort ? delegate->ipAddress2 : delegate->ipAddress;
    if (sender != OscPortListener::canonicalAddress(expected))
        return;
    // Works in both directions: a "dsp_params" address on the remote port is dropped, and so is
    // any other address, such as "/corvastic/volume", on the DSP port.
    if (isDspParamsAddress(message.getAddressPattern().toString()) != dspPort)
        return;
    oscMessageReceived(message);
}

// ---- Dispatch ----

void ZOKAComponent::oscMessageReceived(const juce::OSCMessage& message)
{
    // A project being read takes the message once it is read, after what
    // arrived before it.
    juce::Component::SafePointer<ZOKAComponent> self(this);
    // holdBack returns true when it has kept the callback for later; only otherwise is the message
    // handled at once, so it is never handled twice. The callback owns a copy of the message,
    // since the reference does not outlive this call, and checks that the page still exists.
    if (!delegate->projectGate.holdBack([self, message] {
            if (self != nullptr)
                self->handleMessage(message);
        }))
        handleMessage(message);
}

void ZOKAComponent::handleMessage(const juce::OSCMessage& message)
{
    // Tested here and not before the gate, so a message that was held back is judged by the state
    // of the page when it finally runs.
    if (pageReady == 0 || messageDepth > 0)
        return;
    // Handling can run a modal loop; a message delivered meanwhile is dropped.
    struct Depth
    {
        // Tying the count to a scope lowers it again on every way out, the early return for the
        // DSP messages included. A count left at 1 would shut out all later messages, on every
        // page, since it is static.
        Depth() { ++messageDepth; }
        ~Depth() { --messageDepth; }
    } depth;

    const juce::String address = message.getAddressPattern().toString();
    // Handled before connectRemote, so traffic from the DSP application does not use up the remote
    // sender's single connection attempt.
    if (isDspParamsAddress(address)) {
        receiveDspParams(message);
        return;
    }
    connectRemote();

    // The controls are set quietly and their fields or handlers are then updated by hand. With
    // notification on, the listener callbacks would run as well and do the work a second time.
    constexpr auto quiet = juce::dontSendNotification;
    int i = 0;
    float f = 0.0f;
    if (address == "/corvastic/full-sync") {
        if (oneInt(message, i))
            sendFullState();
    } else if (address == "/corvastic/index-seat") {
        if (oneInt(message, i))
            selectFromRemote(*seatList, i);
    } else if (address == "/corvastic/index-preset") {
        if (oneInt(message, i))
            selectFromRemote(*presetList, i);
    } else if (address == "/corvastic/index-speed") {
        if (oneInt(message, i))
            selectFromRemote(*speedList, i);
    } else if (address == "/corvastic/index-road") {
        if (oneInt(message, i)) {
            // The selection comes first because the replies report its result: the speeds belong
            // to the road just loaded. "all-sent" closes the group.
            selectFromRemote(*roadList, i);
            sendSpeeds();
            sendRemoteInt("/corvastic/all-sent", 0);
        }
    } else if (address == "/corvastic/index-song") {
        if (oneInt(message, i)) {
            selectFromRemote(*songList, i);
            sendSongTimes();
            sendRemoteInt("/corvastic/all-sent", 0);
        }
    } else if (address == "/corvastic/index-car") {
        if (oneInt(message, i)) {
            selectFromRemote(*carList, i);
            // Seats and presets are read back from their lists, so this has to follow the car
            // change.
            sendSeatsAndPresets();
            sendRemoteInt("/corvastic/all-sent", 0);
        }
    } else if (address == "/corvastic/audio-start" || address == "/corvastic/audio-stop") {
        const bool start = address == "/corvastic/audio-start";
        // Acts only on a change of state: a repeated "audio-start" while the button is already on
        // does not run the click handler again.
        if (oneInt(message, i) && startStopButton->getToggleState() != start) {
            startStopButton->setToggleState(start, quiet);
            buttonClicked(startStopButton);
        }
    } else if (address == "/corvastic/volume") {
        if (oneFloat(message, 0.0f, kVolumeMax, f)) {
            volumeSlider->setValue(f, quiet);
            // The cast cuts toward zero: 62.7 sets the slider with 62.7 but gives volumeStep 62.
            // storeVolume reads volumeStep and so must come after it.
            volumeStep = (int)f;
            storeVolume();
        }
    } else if (address == "/corvastic/balance" || address == "/corvastic/bass" || address == "/corvastic/treble") {
        if (oneFloat(message, -kToneMax, kToneMax, f)) {
            juce::Slider* s = address == "/corvastic/balance" ? balanceSlider
                              : address == "/corvastic/bass"  ? bassSlider
                                                              : trebleSlider;
            // Picks the field that belongs to the chosen slider, by reference, so the assignment
            // below writes the page's state. -3.7 is stored as -3.
            int& value = s == balanceSlider ? balanceValue : s == bassSlider ? bassValue : trebleValue;
            s->setValue(f, quiet);
            value = (int)f;
        }
    } else if (address == "/corvastic/arnc" || address == "/corvastic/esg") {
        // Infinite limits switch the clamping off but not the finite test. Any value other than 0
        // means on, 0.5 and -1 included.
        if (oneFloat(message, -INFINITY, INFINITY, f)) {
            const bool arnc = address == "/corvastic/arnc";
            (arnc ? arncToggle : esgToggle)->setToggleState(f != 0.0f, quiet);
            (arnc ? arncOn : esgOn) = f != 0.0f ? 1 : 0;
        }
    } else if (address == "/corvastic/skip-forwards" || address == "/corvastic/skip-backwards") {
        // As the transport's own buttons do.
        if (oneInt(message, i))
            buttonClicked(address == "/corvastic/skip-forwards" ? forwardButton : backButton);
    } else if (address == "/corvastic/euler-yaw") {
        if (oneFloat(message, -kAngleMax, kAngleMax, f))
            headReference(Yaw, f);
    } else if (address == "/corvastic/euler-pitch") {
        if (oneFloat(message, -kAngleMax, kAngleMax, f))
            headReference(Pitch, f);
    } else if (address == "/corvastic/euler-roll") {
        if (oneFloat(message, -kAngleMax, kAngleMax, f))
            headReference(Roll, f);
    }
}

void ZOKAComponent::selectFromRemote(juce::ComboBox& list, int index)
{
    // An index outside the list finds id 0, which clears the selection.
    list.setSelectedId(list.getItemId(index), juce::dontSendNotification);
    // The quiet selection above calls no listener, so the page's own handler is run here, as for a
    // choice by hand. It also runs when the index was outside the list and when the same entry is
    // chosen again.
    comboBoxChanged(&list);
}

void ZOKAComponent::headReference(int axis, float degrees)
{
    constexpr auto quiet = juce::dontSendNotification;
    if (axis == Yaw) {
        yawSlider->setValue(degrees, quiet);
        pendingYaw = degrees;
        orientationStep = 1;
    } else if (axis == Pitch) {
        pitchSlider->setValue(degrees, quiet);
        pendingPitch = degrees;
        // A pitch counts only straight after a yaw. Yaw, pitch, roll goes 1, 2, then sets the
        // reference; yaw, pitch, pitch falls back to 0, and the roll that follows only moves its
        // slider. A new yaw starts over at any point.
        orientationStep = orientationStep == 1 ? 2 : 0;
    } else {
        rollSlider->setValue(degrees, quiet);
        pendingRoll = degrees;
        // Only yaw, pitch and roll in this order set the reference.
        if (orientationStep == 2)
            delegate->setHeadOrientation(pendingYaw, pendingPitch, pendingRoll);
        // Reset whether or not the reference was set, so each one needs a complete new triple.
        orientationStep = 0;
    }
}

// ---- Replies ----

void ZOKAComponent::sendSpeeds()
{
    // Count, names, index: the name messages carry no position, so the receiver can place them
    // only by their order after the count.
    sendRemoteInt("/corvastic/n-speeds", speedCount);
    for (int k = 0; k < speedCount; ++k)
        sendRemoteString("/corvastic/name-speed", speedNames[k]);
    sendRemoteInt("/corvastic/index-speed", speedIndex);
}

void ZOKAComponent::sendSeatsAndPresets()
{
    // The kind completes the addresses: "seat" gives "/corvastic/n-seats", "/corvastic/name-seat"
    // and "/corvastic/index-seat". With nothing selected the index sent is -1.
    for (const auto& [list, kind] : {std::pair<juce::ComboBox*, juce::String> {seatList, "seat"}, {presetList, "preset"}}) {
        sendRemoteInt("/corvastic/n-" + kind + "s", list->getNumItems());
        for (int k = 0; k < list->getNumItems(); ++k)
            sendRemoteString("/corvastic/name-" + kind, list->getItemText(k));
        sendRemoteInt("/corvastic/index-" + kind, list->getSelectedItemIndex());
    }
}

void ZOKAComponent::sendSongTimes()
{
    float length = 0.0f, position = 0.0f;
    delegate->getPlaybackTimes(&length, &position, nullptr, nullptr, nullptr);
    // Fractions are cut off: a length of 183.9 is sent as 183.
    sendRemoteInt("/corvastic/song-length", (int)length);
    sendRemoteInt("/corvastic/song-position", (int)position);
}

void ZOKAComponent::sendSongPosition()
{
    if (remoteConnected == 0)
        return;
    float position = 0.0f;
    delegate->getPlaybackTimes(nullptr, &position, nullptr, nullptr, nullptr);
    sendRemoteInt("/corvastic/song-position", (int)position);
}

void ZOKAComponent::sendFullState()
{
    // The same count, names, index sequence as sendSpeeds, for the tables the page keeps in
    // arrays. Seats and presets exist only in their lists and go through sendSeatsAndPresets.
    auto table = [this](const char* kind, const juce::String* names, int count, int index) {
        sendRemoteInt(juce::String("/corvastic/n-") + kind + "s", count);
        for (int k = 0; k < count; ++k)
            sendRemoteString(juce::String("/corvastic/name-") + kind, names[k]);
        sendRemoteInt(juce::String("/corvastic/index-") + kind, index);
    };
    table("car", carNames, carCount, carIndex);
    sendSeatsAndPresets();
    table("song", songNames, songCount, songIndex);
    sendSpeeds();
    table("road", roadNames, roadCount, roadIndex);
    sendRemoteInt("/corvastic/volume", volumeStep);
    sendRemoteInt("/corvastic/balance", balanceValue);
    sendRemoteInt("/corvastic/bass", bassValue);
    sendRemoteInt("/corvastic/treble", trebleValue);
    sendRemoteInt("/corvastic/arnc", arncOn);
    sendRemoteInt("/corvastic/esg", esgOn);
    sendSongTimes();
    // Must stay last: it closes the whole group, as it does after a road, song or car change.
    sendRemoteInt("/corvastic/all-sent", 0);
}

// ---- Endpoint fields ----

void ZOKAComponent::endpointNotice()
{
    showZokaAlert("Please restart application once all new connection parameters have been set.");
}

void ZOKAComponent::setRemoteAddress(const juce::String& text)
{
    // The field is set before bindReceivePorts, which reads it. With no listener yet nothing is
    // bound; a later bindReceivePorts picks the new address up from the field. The sender keeps
    // its old target.
    delegate->ipAddress = text;
    RoomwrightApplication::getPreferences().setLastIPAddress(text);
    // Where the port listens follows the address.
    if (remoteListener != nullptr)
        bindReceivePorts();
    endpointNotice();
}

void ZOKAComponent::setDspAddress(const juce::String& text)
{
    delegate->ipAddress2 = text;
    RoomwrightApplication::getPreferences().setLastIPAddress2(text);
    if (dspListener != nullptr)
        bindReceivePorts();
    endpointNotice();
}

void ZOKAComponent::setRemoteSendPort(const juce::String& text)
{
    delegate->sendPort = parsePort(text);
    // Stores the number that was parsed, not the text: "9000abc" is kept as "9000". No rebinding
    // here, since a send port does not concern the listeners.
    RoomwrightApplication::getPreferences().setLastSendPort(juce::String(delegate->sendPort));
    endpointNotice();
}

void ZOKAComponent::setDspSendPort(const juce::String& text)
{
    delegate->sendPort2 = parsePort(text);
    RoomwrightApplication::getPreferences().setLastSendPort2(juce::String(delegate->sendPort2));
    endpointNotice();
}

void ZOKAComponent::setRemoteReceivePort(const juce::String& text)
{
    delegate->receivePort = parsePort(text);
    RoomwrightApplication::getPreferences().setLastReceivePort(juce::String(delegate->receivePort));
    // Binding again renews both ports, the DSP one included, though only this one changed.
    if (remoteListener != nullptr)
        bindReceivePorts();
    endpointNotice();
}

void ZOKAComponent::setDspReceivePort(const juce::String& text)
{
    delegate->receivePort2 = parsePort(text);
    RoomwrightApplication::getPreferences().setLastReceivePort2(juce::String(delegate->receivePort2));
    if (dspListener != nullptr)
        bindReceivePorts();
    endpointNotice();
}

bool ZOKAComponent::endpointLabelChanged(juce::Label* label)
{
    using Setter = void (ZOKAComponent::*)(const juce::String&);
    // Labels are matched by component name, so these strings must equal the names the labels were
    // given when the panel was built; a renamed label would fall through to false and its edit
    // would not reach its setter.
    const std::pair<const char*, Setter> setters[] = {
        {"remote address label", &ZOKAComponent::setRemoteAddress},
        {"remote send port label", &ZOKAComponent::setRemoteSendPort},
        {"remote receive port label", &ZOKAComponent::setRemoteReceivePort},
        {"dsp address label", &ZOKAComponent::setDspAddress},
        {"dsp send port label", &ZOKAComponent::setDspSendPort},
        {"dsp receive port label", &ZOKAComponent::setDspReceivePort},
    };
    for (const auto& [name, setter] : setters)
        if (label->getName() == name) {
            (this->*setter)(label->getText());
            return true;
        }
    return false;
}
