// Writes the seeds of the device-answer fuzz target: for every operation of
// reply_operations.h, the script of what the simulated device (factory
// settings, firmware 10.01) answered while a device opened and ran it with
// index byte 3. Usage: device_reply_fuzz_seeds OUTPUT_DIRECTORY
#include <cstdio>
#include <string>
#include <vector>

#include "reply_operations.h"
#include "sim_env.h"
#include "zeq_sim.h"

using namespace zeqtest;

namespace {

// An index into the versions table of pickFirmware, where entry 8 is 1001; reordering that table
// changes what the seeds select.
const int firmware_pick = 8; // 10.01
const uint8_t index_byte = 3;

// The script entries of the requests the device took since the last call.
void appendAnswers(ZeqSim &sim, std::vector<uint8_t> &script)
{
    for (const ZeqSimRequest &r : sim.requests()) {
        const std::vector<uint8_t> &rq = r.payload, &reply = r.reply;
        if (reply.empty()) {
            // A request that got no answer takes one byte, with no data after it.
            script.push_back(0xFF);
            continue;
        }
        // A request whose first byte has bit 0x40 set is matched on its first two bytes at most,
        // any other on its full length.
        size_t echo = (!rq.empty() && (rq[0] & 0x40)) ? std::min<size_t>(2, rq.size()) : rq.size();
        bool echoed = reply.size() >= echo && std::equal(rq.begin(), rq.begin() + (long)echo, reply.begin());
        // The short form leaves the echo out: a 6-byte reply that repeats 2 request bytes becomes
        // 4 and the last 4 bytes. The count stays below 0x40 so that this bit can mark the other
        // form.
        if (echoed && reply.size() - echo < 0x40) {
            script.push_back((uint8_t)(reply.size() - echo));
            script.insert(script.end(), reply.begin() + (long)echo, reply.end());
        } else {
            // A reply that does not begin with the echo is kept whole: 5 bytes become 0x45 and
            // those 5 bytes.
            script.push_back((uint8_t)(0x40 | (reply.size() & 0x3F)));
            script.insert(script.end(), reply.begin(), reply.begin() + (long)std::min<size_t>(reply.size(), 0x3F));
        }
    }
    sim.clearLog();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::vector<replies::Op> ops = replies::operations();
    std::string socket = prepareDriverEnvironment();
    for (size_t k = 0; k < ops.size(); k++) {
        // A new simulator for each operation, so that no seed depends on the operations run before
        // it.
        ZeqSim sim;
        if (!sim.start(socket)) {
            std::fprintf(stderr, "%s\n", sim.error().c_str());
            return 1;
        }
        std::vector<uint8_t> script;
        zeq_device device = {};
        if (zeq_open(&device, ZEQ_OPEN_BAUD) != 0) {
            std::fprintf(stderr, "the simulated device does not open\n");
            return 1;
        }
        // The fuzz target consumes its input in this order: answers to the open, firmware pick,
        // operation byte, index byte, answers to the operation.
        appendAnswers(sim, script);
        script.push_back(firmware_pick);
        replies::pickFirmware(&device, firmware_pick);
        script.push_back((uint8_t)k);
        script.push_back(index_byte);
        ops[k](&device, index_byte);
        appendAnswers(sim, script);
        zeq_close(&device);
        sim.stop();

        std::string path = std::string(argv[1]) + "/op-" + (k < 10 ? "0" : "") + std::to_string(k);
        FILE *f = std::fopen(path.c_str(), "wb");
        // Buffered bytes may reach the disk only at the close, so its result counts as well.
        if (!f || std::fwrite(script.data(), 1, script.size(), f) != script.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    removeSocketDirectory(socket);
    return 0;
}
