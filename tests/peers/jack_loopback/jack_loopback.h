// Patch bay for audio tests: connects a client's output ports to its own
// input ports on the private JACK server the test harness runs, after
// removing the automatic connections to the server's system ports.
#pragma once

#include <string>
#include <vector>

namespace zeqtest {

// The JACK client of a PortAudio stream, as a pattern: PortAudio names it
// "PortAudio", and the server renames it "PortAudio-01" and so on while
// another process's PortAudio (one listing the devices) holds that name.
inline const std::string kPortAudioClient = "PortAudio(-[0-9]+)?";

class JackLoopback
{
public:
    // Opens a JACK client of its own on the default server; fails the test
    // (ok() is false, error() says why) when no server runs.
    JackLoopback();
    ~JackLoopback();
    JackLoopback(const JackLoopback&) = delete;
    JackLoopback& operator=(const JackLoopback&) = delete;

    bool ok() const { return client_ != nullptr; }
    const std::string& error() const { return error_; }

    // Full names of ports whose name matches a regular expression.
    std::vector<std::string> ports(const std::string& pattern, bool outputs) const;

    // Removes every connection of every port of the named client
    // to ports of the "system" client.
    bool disconnectFromSystem(const std::string& client);

    // Connects the client's i-th output port to its i-th input port, for
    // pairs = min(outputs, inputs). Returns the number connected.
    int loopClient(const std::string& client);

    bool connect(const std::string& source, const std::string& destination);
    bool disconnect(const std::string& source, const std::string& destination);

    // Names of the clients that currently own ports, e.g. "PortAudio".
    std::vector<std::string> clients() const;

    unsigned sampleRate() const;
    unsigned bufferSize() const;

private:
    void* client_ = nullptr;
    std::string error_;
};

// Cross-correlation peak: the lag (in samples, >= 0) at which `recorded`
// best matches `played`, searched up to maxLag.
long findLag(const float* played, long playedLength,
             const float* recorded, long recordedLength, long maxLag);

} // namespace zeqtest
