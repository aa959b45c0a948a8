// One UDP port on every interface that receives OSC messages on a thread of
// its own and hands each one, with the address of the host that sent it, to
// the message thread. Bundles and their contents are dropped. JUCE's
// receiver does not tell the sender, so this one is built on liblo.
#pragma once

#include <juce_osc/juce_osc.h>
#include <lo/lo.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class OscPortListener
{
public:
    // Called on the message thread; sender is the numeric IPv4 or IPv6 address.
    using Callback = std::function<void(const juce::OSCMessage& message, const juce::String& sender)>;

    OscPortListener(int port, Callback callback);
    // Stops the thread; messages not yet delivered are dropped.
    ~OscPortListener();

    // False when the port could not be bound (then nothing is received).
    bool isBound() const { return server != nullptr; }
    int getPort() const { return port; }

    // Sender address text as it compares: an IPv4-mapped IPv6 address as its
    // IPv4 form, a resolvable numeric address in its canonical form.
    static juce::String canonicalAddress(const juce::String& address);

private:
    struct Target;
    static int onMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message message,
                         void* self);
    static int onBundleStart(lo_timetag time, void* self);
    static int onBundleEnd(void* self);
    void run();

    const int port;
    lo_server server = nullptr;
    std::shared_ptr<Target> target;       // gone once this listener is
    int bundleDepth = 0;                  // only touched by the thread
    std::atomic<bool> stopping { false };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OscPortListener)
};
