// zeq-sim: runs the simulated ZEQ device on a Unix-domain socket until
// interrupted. Point the stand-in driver at it with ZEQ_SIM_SOCKET=PATH.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zeq_sim.h"

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: zeq-sim --socket PATH [--firmware MAJOR.MINOR] [--patch N]\n"
                 "               [--version-length 7..32] [--app-baud N] [--power-on-polls N]\n"
                 "               [--silent-app]\n");
}

} // namespace

int main(int argc, char **argv)
{
    zeqtest::ZeqSimConfig config;
    std::string socket_path;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--silent-app") {
            config.silent_application = true;
            continue;
        }
        if (!value) {
            usage();
            return 2;
        }
        i++;
        if (a == "--socket") {
            socket_path = value;
        } else if (a == "--firmware") {
            if (std::sscanf(value, "%d.%d", &config.fw_major, &config.fw_minor) != 2) {
                usage();
                return 2;
            }
        } else if (a == "--patch") {
            config.fw_patch = std::atoi(value);
        } else if (a == "--version-length") {
            config.version_length = std::atoi(value);
        } else if (a == "--app-baud") {
            config.app_baud = std::atoi(value);
        } else if (a == "--power-on-polls") {
            config.power_on_polls = std::atoi(value);
        } else {
            usage();
            return 2;
        }
    }
    if (socket_path.empty() || config.version_length < 7 || config.version_length > 32) {
        usage();
        return 2;
    }

    // Wait for the end signal in this thread while the device serves in its own.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    zeqtest::ZeqSim sim(config);
    if (!sim.start(socket_path)) {
        std::fprintf(stderr, "zeq-sim: %s\n", sim.error().c_str());
        return 1;
    }
    std::printf("zeq-sim: firmware %d.%02d on %s\n", config.fw_major, config.fw_minor, socket_path.c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    sim.stop();
    return 0;
}
