// The OSC receive port on its own: where it listens for a peer on this host
// and elsewhere, read back from the kernel's own socket table, and a flood of
// datagrams while the message thread is busy, capped and counted.
#include "roomwright/remote/OscPortListener.h"

#include "OscPeer.h"

#include <gtest/gtest.h>
#include <lo/lo.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The local addresses the kernel lists for UDP sockets on port, as
// /proc/net/udp and /proc/net/udp6 write them (hexadecimal, host order per word).
std::vector<std::string> boundOn(int port)
{
    std::vector<std::string> out;
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local;
            fields >> slot >> local;
            const size_t colon = local.find(':');
            if (colon != std::string::npos && local.substr(colon) == wanted)
                out.push_back(local.substr(0, colon));
        }
    }
    return out;
}

// One OSC message with one int32, sent from 127.0.0.1 to the port.
bool sendInt(int fd, int port, int value)
{
    lo_message m = lo_message_new();
    lo_message_add_int32(m, value);
    size_t size = 0;
    void* data = lo_message_serialise(m, "/corvastic/volume", nullptr, &size);
    lo_message_free(m);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    const bool sent = sendto(fd, data, size, 0, (sockaddr*)&to, sizeof to) == (ssize_t)size;
    free(data);
    return sent;
}
} // namespace

TEST(OscPortListener, ListensOnTheLoopbackAddressOfAPeerOnThisHostElseOnEveryInterface)
{
    struct Row
    {
        const char* peer;
        const char* bound;         // what the listener says
        std::vector<std::string> kernel; // what the kernel lists
    } rows[] = {
        {"127.0.0.1", "127.0.0.1", {"0100007F"}},
        {" 127.0.0.1 ", "127.0.0.1", {"0100007F"}},
        {"localhost", "127.0.0.1", {"0100007F"}},
        {"::ffff:127.0.0.1", "127.0.0.1", {"0100007F"}},
        {"127.0.0.2", "127.0.0.2", {"0200007F"}},
        {"::1", "::1", {"00000000000000000000000001000000"}},
        {"192.168.1.20", "", {"00000000000000000000000000000000"}},
        {"example.invalid", "", {"00000000000000000000000000000000"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.peer);
        const int port = oscpeer::freePort();
        OscPortListener listener(port, r.peer, [](const juce::OSCMessage&, const juce::String&) {});
        ASSERT_TRUE(listener.isBound());
        EXPECT_EQ(listener.getBoundAddress(), juce::String(r.bound));
        EXPECT_EQ(boundOn(port), r.kernel);
    }
}

TEST(OscPortListener, AFloodWaitsNoMoreThanItsCapAndTheRestIsDroppedAndCounted)
{
    const int port = oscpeer::freePort();
    int delivered = 0;
    OscPortListener listener(port, "127.0.0.1", [&](const juce::OSCMessage& m, const juce::String& sender) {
        EXPECT_EQ(sender, "127.0.0.1");
        EXPECT_EQ(m.getAddressPattern().toString(), "/corvastic/volume");
        ++delivered;
    });
    ASSERT_TRUE(listener.isBound());
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);

    // The message thread is busy here: nothing is delivered while they arrive.
    const int flood = OscPortListener::maxPending + 44;
    for (int i = 0; i < flood; ++i) {
        ASSERT_TRUE(sendInt(fd, port, i));
        // One at a time, so the socket's own buffer never drops one.
        for (int waited = 0; listener.getReceived() <= i && waited < oscpeer::kWaitMs; ++waited)
            usleep(1000);
        ASSERT_EQ(listener.getReceived(), i + 1);
    }
    EXPECT_EQ(listener.getDropped(), 44);
    EXPECT_EQ(delivered, 0);

    // The message thread takes what waits, and the port hears again.
    ASSERT_TRUE(oscpeer::pumpUntil([&] { return delivered == OscPortListener::maxPending; }));
    ASSERT_TRUE(sendInt(fd, port, 0));
    ASSERT_TRUE(oscpeer::pumpUntil([&] { return delivered == OscPortListener::maxPending + 1; }));
    EXPECT_EQ(listener.getDropped(), 44);
    close(fd);
}
