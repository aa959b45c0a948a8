/*
 * Receives OSC datagrams on a UDP socket read by its own thread and passes the parsed messages,
 * with their senders' addresses, to the message thread. The constructor derives the bind address
 * from the peer, binds and starts the thread; run polls and reads, and deliver filters, parses
 * with liblo, converts to a JUCE message and posts it. A posted call holds only a weak reference
 * to the shared Target, so it may outlive the listener. The destructor joins the thread before it
 * closes the socket that thread reads.
 */
#include "roomwright/remote/OscPortListener.h"
#include "ui/ExternalText.h"

#include <arpa/inet.h>
#include <lo/lo.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

// What the message thread calls, and how many deliveries wait for it; reset
// when the listener goes, so that a delivery already queued finds nothing.
struct OscPortListener::Target
{
    Callback callback;
    // Raised on the listener thread and lowered on the message thread, hence atomic.
    std::atomic<int> pending { 0 };
};

namespace
{
constexpr int kPollMs = 50;           // how long the thread waits for a datagram before it looks at stopping
constexpr int kLargestDatagram = 65536;

bool isBundle(const char* data, int size)
{
    // sizeof counts the terminating zero, so eight bytes are compared: "#bundle" and its null, as
    // a bundle starts. "#bundles" is therefore not taken for one.
    static const char kBundle[] = "#bundle";
    return size >= (int)sizeof kBundle && std::memcmp(data, kBundle, sizeof kBundle) == 0;
}

// A UDP socket on port at address (empty: every interface, both IPv4 and
// IPv6 where the host has them); -1 when it cannot be bound.
int bindSocket(int port, const juce::String& address)
{
    sockaddr_storage where {};
    socklen_t length = 0;
    int family = AF_INET6;
    if (address.isEmpty()) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&where);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_any;
        a->sin6_port = htons((uint16_t)port);
        length = sizeof *a;
    } else if (address.containsChar(':')) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&where);
        a->sin6_family = AF_INET6;
        inet_pton(AF_INET6, address.toRawUTF8(), &a->sin6_addr);
        a->sin6_port = htons((uint16_t)port);
        length = sizeof *a;
    } else {
        family = AF_INET;
        auto* a = reinterpret_cast<sockaddr_in*>(&where);
        a->sin_family = AF_INET;
        inet_pton(AF_INET, address.toRawUTF8(), &a->sin_addr);
        a->sin_port = htons((uint16_t)port);
        length = sizeof *a;
    }
    // Only the every-interface case falls back to IPv4 when no IPv6 socket can be made; a given
    // address keeps its own family or fails.
    int fd = ::socket(family, SOCK_DGRAM, 0);
    if (fd < 0 && address.isEmpty()) {
        // A host without IPv6: every IPv4 interface.
        auto* a = reinterpret_cast<sockaddr_in*>(&where);
        where = {};
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_ANY);
        a->sin_port = htons((uint16_t)port);
        length = sizeof *a;
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    } else if (fd >= 0 && address.isEmpty()) {
        // Has to be switched off before bind. The one IPv6 socket then also takes IPv4 senders,
        // which appear as "::ffff:" mapped addresses and are reduced again by canonicalAddress.
        const int off = 0;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    }
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

juce::String numericAddress(const sockaddr_storage& from)
{
    // Stays all zero for any other address family, so the result is an empty string and deliver
    // drops the datagram.
    char text[INET6_ADDRSTRLEN] = {};
    if (from.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(from).sin_addr, text, sizeof text);
    else if (from.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(from).sin6_addr, text, sizeof text);
    return text;
}

// The message as JUCE holds it; null for an address JUCE does not take.
std::unique_ptr<juce::OSCMessage> convert(const char* path, lo_message message)
{
    std::unique_ptr<juce::OSCMessage> converted;
    try {
        converted = std::make_unique<juce::OSCMessage>(juce::OSCAddressPattern(externalText(path)));
    } catch (const juce::OSCFormatError&) {
        return nullptr;
    }
    // liblo gives the type string without its leading comma, so types[i] describes argv[i].
    const char* types = lo_message_get_types(message);
    lo_arg** argv = lo_message_get_argv(message);
    const int argc = lo_message_get_argc(message);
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
        case LO_STRING: converted->addString(externalText(static_cast<const char*>(arg))); break;
        // Every other type stands as an empty blob: counted, matching nothing.
        default: converted->addBlob(juce::MemoryBlock()); break;
        }
    }
    return converted;
}
} // namespace

OscPortListener::OscPortListener(int p, const juce::String& peer, Callback callback)
    : port(p), boundAddress(bindAddressFor(peer)), target(std::make_shared<Target>())
{
    // Set before the thread starts, because a datagram may be delivered at once.
    target->callback = std::move(callback);
    // Port 0 would bind any port, which nobody could reach.
    if (port < 1 || port > 65535)
        return;
    socket = bindSocket(port, boundAddress);
    if (socket >= 0)
        thread = std::thread([this] { run(); });
}

// Joining can take as long as one poll wait, 50 ms, plus a delivery under way. Destroy the
// listener on the message thread: the callback is cleared here without a lock, and deliveries read
// it there.
OscPortListener::~OscPortListener()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
    if (socket >= 0)
        ::close(socket);
    target->callback = nullptr;
}

juce::String OscPortListener::bindAddressFor(const juce::String& peer)
{
    const juce::String address = canonicalAddress(peer);
    if (address.equalsIgnoreCase("localhost"))
        return "127.0.0.1";
    unsigned char bytes[16];
    if (inet_pton(AF_INET, address.toRawUTF8(), bytes) == 1 && bytes[0] == 127)
        return address;
    if (inet_pton(AF_INET6, address.toRawUTF8(), bytes) == 1 && address == "::1")
        return address;
    return {};
}

void OscPortListener::run()
{
    std::vector<char> buffer((size_t)kLargestDatagram);
    while (!stopping.load()) {
        pollfd ready {socket, POLLIN, 0};
        // A timeout (0) and an error (-1) both lead back to the test of stopping.
        if (::poll(&ready, 1, kPollMs) <= 0)
            continue;
        sockaddr_storage from {};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(socket, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                                     &fromLength);
        if (n <= 0)
            continue;
        deliver(buffer.data(), (int)n, canonicalAddress(numericAddress(from)));
        // Counts what was read, so bundles, unparsable datagrams and dropped ones are included.
        received.fetch_add(1);
    }
}

void OscPortListener::deliver(char* data, int size, const juce::String& sender)
{
    if (sender.isEmpty() || isBundle(data, size))
        return;
    // The path points into the receive buffer, which the next read overwrites; convert uses it
    // before this call returns.
    const char* path = lo_get_path(data, size);
    int status = 0;
    lo_message message = path != nullptr ? lo_message_deserialise(data, (size_t)size, &status) : nullptr;
    if (message == nullptr)
        return;
    // Shared, not unique: the posted lambda is stored in a std::function, which must be copyable.
    std::shared_ptr<juce::OSCMessage> converted(convert(path, message));
    lo_message_free(message);
    if (converted == nullptr)
        return;

    // A flood must not grow the message thread's queue without bound.
    if (target->pending.fetch_add(1) >= maxPending) {
        target->pending.fetch_sub(1);
        dropped.fetch_add(1);
        return;
    }
    std::weak_ptr<Target> weak = target;
    juce::MessageManager::callAsync([weak, converted, sender] {
        if (auto t = weak.lock()) {
            // The slot is given back before the callback runs, so a slow callback does not hold
            // it.
            t->pending.fetch_sub(1);
            if (t->callback)
                t->callback(*converted, sender);
        }
    });
}

juce::String OscPortListener::canonicalAddress(const juce::String& address)
{
    juce::String text = address.trim();
    // Only the dotted form is cut, by the seven characters of "::ffff:".
    if (text.startsWithIgnoreCase("::ffff:") && text.containsChar('.'))
        text = text.substring(7);
    unsigned char bytes[16];
    char out[INET6_ADDRSTRLEN] = {};
    if (inet_pton(AF_INET, text.toRawUTF8(), bytes) == 1 && inet_ntop(AF_INET, bytes, out, sizeof out))
        return out;
    // Brings spellings together: "0:0:0:0:0:0:0:1" becomes "::1", the text bindAddressFor compares
    // with. Text that is no numeric address comes back trimmed.
    if (inet_pton(AF_INET6, text.toRawUTF8(), bytes) == 1 && inet_ntop(AF_INET6, bytes, out, sizeof out))
        return out;
    return text;
}
