#include "jack_loopback.h"

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <set>

namespace zeqtest {

namespace {
jack_client_t* J(void* p) { return static_cast<jack_client_t*>(p); }

std::vector<std::string> toVector(const char** names)
{
    std::vector<std::string> out;
    if (names == nullptr)
        return out;
    for (const char** n = names; *n != nullptr; ++n)
        out.emplace_back(*n);
    jack_free(names);
    return out;
}
} // namespace

JackLoopback::JackLoopback()
{
    jack_status_t status{};
    jack_client_t* c = jack_client_open("zeq-test-patchbay", JackNoStartServer, &status);
    if (c == nullptr) {
        error_ = "cannot connect to the JACK server (status " + std::to_string(int(status)) +
                 "); the audio tests need the server that scripts/test starts";
        return;
    }
    if (jack_activate(c) != 0) {
        jack_client_close(c);
        error_ = "cannot activate the JACK patch-bay client";
        return;
    }
    client_ = c;
}

JackLoopback::~JackLoopback()
{
    if (client_ != nullptr) {
        jack_deactivate(J(client_));
        jack_client_close(J(client_));
    }
}

std::vector<std::string> JackLoopback::ports(const std::string& pattern, bool outputs) const
{
    if (!ok())
        return {};
    return toVector(jack_get_ports(J(client_), pattern.c_str(), nullptr,
                                   outputs ? JackPortIsOutput : JackPortIsInput));
}

std::vector<std::string> JackLoopback::clients() const
{
    std::set<std::string> names;
    if (!ok())
        return {};
    for (const auto& p : toVector(jack_get_ports(J(client_), nullptr, nullptr, 0)))
        names.insert(p.substr(0, p.find(':')));
    return {names.begin(), names.end()};
}

bool JackLoopback::connect(const std::string& source, const std::string& destination)
{
    if (!ok())
        return false;
    const int r = jack_connect(J(client_), source.c_str(), destination.c_str());
    return r == 0 || r == EEXIST;
}

bool JackLoopback::disconnect(const std::string& source, const std::string& destination)
{
    return ok() && jack_disconnect(J(client_), source.c_str(), destination.c_str()) == 0;
}

bool JackLoopback::disconnectFromSystem(const std::string& client)
{
    if (!ok())
        return false;
    bool all = true;
    for (bool outputs : {true, false}) {
        for (const auto& port : ports("^" + client + ":", outputs)) {
            jack_port_t* p = jack_port_by_name(J(client_), port.c_str());
            for (const auto& other : toVector(jack_port_get_all_connections(J(client_), p))) {
                if (other.rfind("system:", 0) != 0)
                    continue;
                const bool done = outputs ? disconnect(port, other) : disconnect(other, port);
                all = all && done;
            }
        }
    }
    return all;
}

int JackLoopback::loopClient(const std::string& client)
{
    const auto outs = ports("^" + client + ":", true);
    const auto ins = ports("^" + client + ":", false);
    const size_t n = std::min(outs.size(), ins.size());
    int connected = 0;
    for (size_t i = 0; i < n; ++i)
        connected += connect(outs[i], ins[i]) ? 1 : 0;
    return connected;
}

unsigned JackLoopback::sampleRate() const { return ok() ? jack_get_sample_rate(J(client_)) : 0; }
unsigned JackLoopback::bufferSize() const { return ok() ? jack_get_buffer_size(J(client_)) : 0; }

long findLag(const float* played, long playedLength,
             const float* recorded, long recordedLength, long maxLag)
{
    long best = -1;
    double bestValue = -1.0;
    for (long lag = 0; lag <= maxLag; ++lag) {
        double acc = 0.0;
        const long n = std::min(playedLength, recordedLength - lag);
        for (long i = 0; i < n; ++i)
            acc += double(played[i]) * double(recorded[i + lag]);
        if (acc > bestValue) {
            bestValue = acc;
            best = lag;
        }
    }
    return best;
}

} // namespace zeqtest
