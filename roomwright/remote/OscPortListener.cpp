#include "roomwright/remote/OscPortListener.h"

#include <arpa/inet.h>
#include <lo/lo.h>

#include <cstring>

// What the message thread calls; reset when the listener goes, so that a
// delivery already queued finds nothing.
struct OscPortListener::Target
{
    Callback callback;
};

namespace
{
constexpr int kPollMs = 50; // how long the thread waits for a datagram before it looks at stopping

void quiet(int, const char*, const char*) {}
} // namespace

OscPortListener::OscPortListener(int p, Callback callback)
    : port(p), target(std::make_shared<Target>(Target {std::move(callback)}))
{
    // Port 0 would bind any port, which nobody could reach.
    if (port < 1 || port > 65535)
        return;
    lo_server s = lo_server_new_with_proto(juce::String(port).toRawUTF8(), LO_UDP, quiet);
    if (s == nullptr)
        return;
    server = s;
    lo_server_add_method(s, nullptr, nullptr, onMessage, this);
    lo_server_add_bundle_handlers(s, onBundleStart, onBundleEnd, this);
    thread = std::thread([this] { run(); });
}

OscPortListener::~OscPortListener()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
    if (server != nullptr)
        lo_server_free(server);
    target->callback = nullptr;
}

void OscPortListener::run()
{
    while (!stopping.load())
        lo_server_recv_noblock(server, kPollMs);
}

int OscPortListener::onBundleStart(lo_timetag, void* self)
{
    ++static_cast<OscPortListener*>(self)->bundleDepth;
    return 0;
}

int OscPortListener::onBundleEnd(void* self)
{
    auto* listener = static_cast<OscPortListener*>(self);
    if (listener->bundleDepth > 0)
        --listener->bundleDepth;
    return 0;
}

juce::String OscPortListener::canonicalAddress(const juce::String& address)
{
    juce::String text = address.trim();
    if (text.startsWithIgnoreCase("::ffff:") && text.containsChar('.'))
        text = text.substring(7);
    unsigned char bytes[16];
    char out[INET6_ADDRSTRLEN] = {};
    if (inet_pton(AF_INET, text.toRawUTF8(), bytes) == 1 && inet_ntop(AF_INET, bytes, out, sizeof out))
        return out;
    if (inet_pton(AF_INET6, text.toRawUTF8(), bytes) == 1 && inet_ntop(AF_INET6, bytes, out, sizeof out))
        return out;
    return text;
}

int OscPortListener::onMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message message,
                               void* self)
{
    auto* listener = static_cast<OscPortListener*>(self);
    if (listener->bundleDepth > 0)
        return 0;
    lo_address source = lo_message_get_source(message);
    const char* host = source != nullptr ? lo_address_get_hostname(source) : nullptr;
    if (host == nullptr || path == nullptr)
        return 0;

    // An address JUCE does not take is no address of ours either.
    std::unique_ptr<juce::OSCMessage> converted;
    try {
        converted = std::make_unique<juce::OSCMessage>(juce::OSCAddressPattern(juce::String::fromUTF8(path)));
    } catch (const juce::OSCFormatError&) {
        return 0;
    }
    // The arguments are only 4-byte aligned: copied out, not read through lo_arg.
    for (int i = 0; i < argc; ++i) {
        const void* arg = argv[i];
        switch (types[i]) {
        case LO_INT32: {
            int32_t v;
            std::memcpy(&v, arg, sizeof v);
            converted->addInt32(v);
            break;
        }
        case LO_FLOAT: {
            float v;
            std::memcpy(&v, arg, sizeof v);
            converted->addFloat32(v);
            break;
        }
        case LO_STRING: converted->addString(juce::String::fromUTF8(static_cast<const char*>(arg))); break;
        // Every other type stands as an empty blob: counted, matching nothing.
        default: converted->addBlob(juce::MemoryBlock()); break;
        }
    }

    std::weak_ptr<Target> weak = listener->target;
    const juce::String sender = canonicalAddress(juce::String::fromUTF8(host));
    std::shared_ptr<juce::OSCMessage> shared(std::move(converted));
    juce::MessageManager::callAsync([weak, shared, sender] {
        if (auto t = weak.lock())
            if (t->callback)
                t->callback(*shared, sender);
    });
    return 0;
}
