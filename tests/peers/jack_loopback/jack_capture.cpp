#include "jack_capture.h"
#include "jack_port_io.h"

#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace zeqtest {

JackCapture::JackCapture(const std::string& name, int ports, size_t capacity)
{
    jack_client_t* c = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
    if (c == nullptr)
        return;
    for (int i = 0; i < ports; ++i) {
        const std::string port = "in_" + std::to_string(i + 1);
        ports_.push_back(jack_port_register(c, port.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
        samples_.emplace_back(capacity, 0.0f);
    }
    jack_set_process_callback(c, &JackCapture::process, this);
    if (jack_activate(c) != 0) {
        jack_client_close(c);
        return;
    }
    client_ = c;
}

JackCapture::~JackCapture()
{
    if (client_ != nullptr) {
        jack_deactivate(static_cast<jack_client_t*>(client_));
        jack_client_close(static_cast<jack_client_t*>(client_));
    }
}

std::string JackCapture::portName(int port) const
{
    return jack_port_name(static_cast<jack_port_t*>(ports_[(size_t)port]));
}

void JackCapture::arm()
{
    // The next cycle starts at frame 0; until then nothing counts.
    restart_.store(true, std::memory_order_release);
    count_.store(0, std::memory_order_release);
    armed_.store(true, std::memory_order_release);
}

void JackCapture::disarm()
{
    armed_.store(false, std::memory_order_release);
}

bool JackCapture::waitFor(size_t frames, int timeoutMs) const
{
    for (int waited = 0; waited < timeoutMs && this->frames() < frames; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return this->frames() >= frames;
}

std::vector<float> JackCapture::recorded(int port) const
{
    const size_t n = frames();
    const std::vector<float>& s = samples_[(size_t)port];
    return {s.begin(), s.begin() + (long)n};
}

int JackCapture::process(unsigned frames, void* self)
{
    auto& c = *static_cast<JackCapture*>(self);
    if (!c.armed_.load(std::memory_order_acquire))
        return 0;
    size_t at = c.restart_.exchange(false, std::memory_order_acq_rel) ? 0 : c.count_.load(std::memory_order_relaxed);
    const size_t n = std::min((size_t)frames, c.samples_.empty() ? 0 : c.samples_[0].size() - at);
    for (size_t p = 0; p < c.ports_.size(); ++p) {
        readPortSamples(c.ports_[p], (unsigned)n, c.samples_[p].data() + at);
    }
    c.count_.store(at + n, std::memory_order_release);
    return 0;
}

} // namespace zeqtest
