// Fuzz target: arbitrary bytes from the device reach the link's receive ring
// and frame parser through the stand-in driver. Every call must end, deliver
// at most 63 payload bytes, and keep the ring's counts whole.
#include <cstdlib>
#include <string>
#include <vector>

#include "device/zeq_link.h"
#include "device/zeq_status.h"
#include "sim_env.h"
#include "zeq_sim.h"

namespace {

// What the simulator keeps of its logs: the fuzzer's memory must not grow
// with the inputs it has run.
zeqtest::ZeqSimConfig boundedLogs()
{
    zeqtest::ZeqSimConfig config;
    config.log_limit = 256;
    return config;
}

struct Bench {
    std::string socket;
    zeqtest::ZeqSim sim{boundedLogs()};
    zeq_link link = {};
    bool ready = false;

    Bench()
    {
        socket = zeqtest::prepareDriverEnvironment();
        ready = !socket.empty() && sim.start(socket) && zeq_link_init(&link) == 0 &&
                zeq_link_open(&link, 115200) == 0;
    }
    ~Bench()
    {
        zeq_link_close(&link);
        sim.stop();
        zeqtest::removeSocketDirectory(socket);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Bench bench;
    if (!bench.ready)
        std::abort();
    zeqtest::eventually([&] { return bench.sim.pendingReplies() == 0; });
    zeq_link_purge_receive(&bench.link);
    bench.sim.sendRaw(std::vector<uint8_t>(data, data + size));
    for (int calls = 0;; calls++) {
        int n = zeq_link_recv_frame(&bench.link);
        if (n > ZEQ_LINK_BUFFER - 1 || calls > (int)size + 2 ||
            bench.link.ring_fill + bench.link.ring_free != ZEQ_LINK_RING)
            std::abort();
        if (n == ZEQ_LINK_ERR_NO_REPLY || n == ZEQ_LINK_ERR_IO)
            break;
        // After a frame error, go on only while bytes are left to parse.
        uint32_t queued = 0;
        zeq_ftdi()->get_queue_status(bench.link.handle, &queued);
        if (n < 0 && bench.link.ring_fill == 0 && queued == 0)
            break;
    }
    return 0;
}
