#include "zeq_sim_program.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace zeqtest {

namespace {

void usage(const char *program)
{
    std::fprintf(stderr,
                 "usage: %s --socket PATH [--firmware MAJOR.MINOR] [--patch N]\n"
                 "               [--version-length 7..32] [--app-baud N] [--power-on-polls N]\n"
                 "               [--silent-app]\n",
                 program);
}

} // namespace

bool zeqSimParseOptions(int argc, char **argv, const char *program, ZeqSimOptions &options)
{
    ZeqSimConfig &config = options.config;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--silent-app") {
            config.silent_application = true;
            continue;
        }
        if (!value) {
            usage(program);
            return false;
        }
        i++;
        if (a == "--socket") {
            options.socket_path = value;
        } else if (a == "--firmware") {
            if (std::sscanf(value, "%d.%d", &config.fw_major, &config.fw_minor) != 2) {
                usage(program);
                return false;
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
            usage(program);
            return false;
        }
    }
    if (options.socket_path.empty() || config.version_length < 7 || config.version_length > 32) {
        usage(program);
        return false;
    }
    return true;
}

namespace {

sigset_t endSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

void zeqSimBlockEndSignals()
{
    const sigset_t signals = endSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void zeqSimWaitForEndSignal()
{
    const sigset_t signals = endSignals();
    int received = 0;
    sigwait(&signals, &received);
}

} // namespace zeqtest
