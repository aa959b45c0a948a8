// One UDP port that receives OSC messages on a thread of its own and hands
// each one, with the address of the host that sent it, to the message
// thread. It listens on its peer's own address when the peer is on this
// host (a loopback address) and on every interface only when the peer is
// elsewhere. Bundles and their contents are dropped, and so is a datagram
// that arrives while maxPending others still wait for the message thread
// (counted). JUCE's receiver does not tell the sender, so this one reads its
// socket itself and has liblo parse the messages.
#pragma once

#include <juce_osc/juce_osc.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class OscPortListener
{
public:
    // Called on the message thread; sender is the numeric IPv4 or IPv6 address.
    using Callback = std::function<void(const juce::OSCMessage& message, const juce::String& sender)>;

    // Datagrams that may wait for the message thread at a time.
    static constexpr int maxPending = 256;

    // peer: the address the messages are expected from.
    OscPortListener(int port, const juce::String& peer, Callback callback);
    // Stops the thread; messages not yet delivered are dropped.
    ~OscPortListener();

    // False when the port could not be bound (then nothing is received).
    bool isBound() const { return socket >= 0; }
    int getPort() const { return port; }
    // The address the port is bound on: a loopback address, or empty for
    // every interface.
    const juce::String& getBoundAddress() const { return boundAddress; }
    // Datagrams read from the socket so far, and of them those dropped
    // because maxPending were waiting.
    int getReceived() const { return received.load(); }
    int getDropped() const { return dropped.load(); }

    // The loopback address a port for this peer listens on; empty when the
    // peer is elsewhere (every interface).
    static juce::String bindAddressFor(const juce::String& peer);

    // Sender address text as it compares: an IPv4-mapped IPv6 address as its
    // IPv4 form, a resolvable numeric address in its canonical form.
    static juce::String canonicalAddress(const juce::String& address);

private:
    struct Target;
    void run();
    void deliver(char* data, int size, const juce::String& sender);

    const int port;
    juce::String boundAddress;
    int socket = -1;
    std::shared_ptr<Target> target;       // gone once this listener is
    std::atomic<int> received { 0 };
    std::atomic<int> dropped { 0 };
    std::atomic<bool> stopping { false };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OscPortListener)
};
