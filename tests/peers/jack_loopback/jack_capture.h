// A JACK client of the test's own that records its input ports while armed,
// for tests that listen to what a stream played: patch the stream's output
// ports to portName(i) with JackLoopback::connect.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace zeqtest {

class JackCapture
{
public:
    // `ports` inputs, each holding up to capacity frames; ok() false when no
    // server runs.
    JackCapture(const std::string& name, int ports, size_t capacity);
    ~JackCapture();
    JackCapture(const JackCapture&) = delete;
    JackCapture& operator=(const JackCapture&) = delete;

    bool ok() const { return client_ != nullptr; }
    std::string portName(int port) const;

    // Starts a recording afresh from the next cycle (call it while disarmed);
    // disarm() ends it.
    void arm();
    void disarm();
    // Frames recorded since the last arm.
    size_t frames() const { return count_.load(std::memory_order_acquire); }
    // Waits (sleeping, at most timeoutMs) until that many frames are recorded.
    bool waitFor(size_t frames, int timeoutMs) const;
    // The frames recorded on one port.
    std::vector<float> recorded(int port) const;

private:
    static int process(unsigned frames, void* self);

    void* client_ = nullptr;
    std::vector<void*> ports_;
    std::vector<std::vector<float>> samples_;
    std::atomic<size_t> count_ { 0 };   // the process thread's, reset by arm() while disarmed
    std::atomic<bool> armed_ { false };
    std::atomic<bool> restart_ { false };
};

} // namespace zeqtest
