// The connection commands of the simulated device.
#include "zeq_sim_commands.h"

namespace zeqtest {

namespace {

// Answers the host's connection commands from the shared ZeqSimDevice: each handler checks the
// request, reads or changes the device, and builds the reply from the echoed two-byte header. A
// malformed request to the application gets that header with bit 7 set, while the loader handler
// stays silent. The handlers take effect once zeqSimAddConnectionCommands has registered them by
// group and id.
const int measurement_modes = 18;

bool version(ZeqSimDevice &d, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out)
{
    if (zeqSimIsWrite(rq)) {
        out = zeqSimRefusal(rq);
        return true;
    }
    out = zeqSimEcho(rq, 2);
    std::vector<uint8_t> record = d.version_record();
    out.insert(out.end(), record.begin(), record.end());
    return true;
}

bool reset(ZeqSimDevice &d, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out)
{
    if (!zeqSimIsWrite(rq)) {
        out = zeqSimRefusal(rq);
        return true;
    }
    // Only counted: nothing here restarts the device or clears its settings.
    d.resets++;
    out = zeqSimEcho(rq, 2);
    return true;
}

bool measurement(ZeqSimDevice &d, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out)
{
    if (!zeqSimIsWrite(rq)) {
        out = zeqSimEcho(rq, 2);
        out.push_back((uint8_t)d.measurement_mode);
        out.push_back((uint8_t)d.measurement_on);
        return true;
    }
    if (rq.size() != 4 || rq[2] >= measurement_modes) {
        out = zeqSimRefusal(rq);
        return true;
    }
    d.measurement_mode = rq[2];
    // Any nonzero byte is stored as 1, so a later read gives back 1 even if 5 was written.
    d.measurement_on = rq[3] != 0;
    out = zeqSimEcho(rq, 2);
    return true;
}

bool store(ZeqSimDevice &d, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out)
{
    if (!zeqSimIsWrite(rq) || rq.size() != 3 || rq[2] != 0) {
        out = zeqSimRefusal(rq);
        return true;
    }
    d.stores++;
    out = zeqSimEcho(rq, 2);
    return true;
}

bool power(ZeqSimDevice &d, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out)
{
    out = zeqSimEcho(rq, 2);
    if (!zeqSimIsWrite(rq)) {
        // With power_on_polls at 3, the first three reads after power on give 0 and the fourth
        // gives the real state.
        if (d.power_polls_left > 0) {
            d.power_polls_left--;
            out.push_back(0);
        } else {
            out.push_back((uint8_t)d.power);
        }
        return true;
    }
    if (rq.size() != 3 || rq[2] > 1) {
        out = zeqSimRefusal(rq);
        return true;
    }
    // Comes after the length and range check, so a malformed command is refused even when power is
    // ignored.
    if (d.config.ignore_power)
        return true;
    if (rq[2] == 0) {
        d.power = 0;
        d.power_polls_left = 0;
    } else if (d.power == 0) {
        // Only a start from standby gets here; repeating power on while running does not restart
        // the delayed reads.
        d.power = d.running_power();
        d.power_polls_left = d.config.power_on_polls;
    }
    return true;
}

bool loader_info(ZeqSimDevice &d, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out)
{
    if (rq.size() != 2 || rq[1] != 0x02)
        return false;
    out = {0x00, 0x02, d.config.loader_reply[0], d.config.loader_reply[1]};
    return true;
}

} // namespace

void zeqSimAddConnectionCommands(ZeqSim &sim)
{
    sim.onApplication(0, 4, measurement);
    sim.onApplication(0, 5, reset);
    sim.onApplication(0, 6, version);
    sim.onApplication(0, 18, store);
    sim.onApplication(1, 0, power);
    sim.onLoader(0x00, loader_info);
}

std::vector<uint8_t> zeqSimEcho(const std::vector<uint8_t> &request, size_t count)
{
    return std::vector<uint8_t>(request.begin(), request.begin() + (long)std::min(count, request.size()));
}

std::vector<uint8_t> zeqSimRefusal(const std::vector<uint8_t> &request)
{
    // A version write, 40 06, is refused as C0 06.
    std::vector<uint8_t> out = zeqSimEcho(request, 2);
    if (!out.empty())
        out[0] |= 0x80;
    return out;
}

} // namespace zeqtest
