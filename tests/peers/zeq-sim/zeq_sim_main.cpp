// zeq-sim: runs the simulated ZEQ device on a Unix-domain socket until
// interrupted. Point the stand-in driver at it with ZEQ_SIM_SOCKET=PATH.
// With --loader it has its boot loader and flash memories, so firmware can be
// uploaded to it; --write-images DIR writes the stand-in images and ends.
#include <cstdio>
#include <memory>

#include "zeq_sim.h"
#include "zeq_sim_flash.h"
#include "zeq_sim_images.h"
#include "zeq_sim_program.h"

int main(int argc, char **argv)
{
    zeqtest::ZeqSimOptions options;
    if (!zeqtest::zeqSimParseOptions(argc, argv, "zeq-sim", options))
        return 2;
    if (!options.write_images.empty()) {
        std::string error;
        if (!zeqtest::zeqSimWriteImages(options.write_images, zeqtest::zeqSimImages(), error)) {
            std::fprintf(stderr, "zeq-sim: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }

    // Wait for the end signal in this thread while the device serves in its own.
    zeqtest::zeqSimBlockEndSignals();
    zeqtest::ZeqSim sim(options.config);
    std::unique_ptr<zeqtest::ZeqSimFlash> flash;
    if (options.loader)
        flash = std::make_unique<zeqtest::ZeqSimFlash>(sim);
    if (!sim.start(options.socket_path)) {
        std::fprintf(stderr, "zeq-sim: %s\n", sim.error().c_str());
        return 1;
    }
    std::printf("zeq-sim: firmware %d.%02d on %s\n", options.config.fw_major, options.config.fw_minor,
                options.socket_path.c_str());
    std::fflush(stdout);
    zeqtest::zeqSimWaitForEndSignal("zeq-sim");
    sim.stop();
    return 0;
}
