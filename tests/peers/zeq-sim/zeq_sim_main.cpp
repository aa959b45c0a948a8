// zeq-sim: runs the simulated ZEQ device on a Unix-domain socket until
// interrupted. Point the stand-in driver at it with ZEQ_SIM_SOCKET=PATH.
// With --loader it has its boot loader and flash memories, so firmware can be
// uploaded to it; --write-images DIR writes the stand-in images and ends.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "zeq_sim.h"
#include "zeq_sim_flash.h"
#include "zeq_sim_images.h"

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: zeq-sim --socket PATH [--firmware MAJOR.MINOR] [--patch N]\n"
                 "               [--version-length 7..32] [--app-baud N] [--power-on-polls N]\n"
                 "               [--silent-app] [--loader] [--dsp MAJOR.MINOR]\n"
                 "               [--hdmi KIND,MAJOR.MINOR] [--after-upload MAJOR.MINOR[.PATCH]]\n"
                 "               [--dsp-after-upload MAJOR.MINOR] [--hdmi-after-upload MAJOR.MINOR]\n"
                 "       zeq-sim --write-images DIR\n");
}

bool pair(const char *value, int &a, int &b)
{
    return std::sscanf(value, "%d.%d", &a, &b) == 2;
}

} // namespace

int main(int argc, char **argv)
{
    zeqtest::ZeqSimConfig config;
    std::string socket_path, images;
    bool loader = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--silent-app" || a == "--loader") {
            (a == "--loader" ? loader : config.silent_application) = true;
            continue;
        }
        if (!value) {
            usage();
            return 2;
        }
        i++;
        bool ok = true;
        if (a == "--socket") {
            socket_path = value;
        } else if (a == "--firmware") {
            ok = pair(value, config.fw_major, config.fw_minor);
        } else if (a == "--write-images") {
            images = value;
        } else if (a == "--dsp") {
            ok = pair(value, config.dsp_major, config.dsp_minor);
        } else if (a == "--hdmi") {
            ok = std::sscanf(value, "%i,%d.%d", &config.hdmi_hw, &config.hdmi_major, &config.hdmi_minor) == 3;
        } else if (a == "--after-upload") {
            ok = std::sscanf(value, "%d.%d.%d", &config.upload_fw_major, &config.upload_fw_minor,
                             &config.upload_fw_patch) >= 2;
        } else if (a == "--dsp-after-upload") {
            ok = pair(value, config.upload_dsp_major, config.upload_dsp_minor);
        } else if (a == "--hdmi-after-upload") {
            ok = pair(value, config.upload_hdmi_major, config.upload_hdmi_minor);
        } else if (a == "--patch") {
            config.fw_patch = std::atoi(value);
        } else if (a == "--version-length") {
            config.version_length = std::atoi(value);
        } else if (a == "--app-baud") {
            config.app_baud = std::atoi(value);
        } else if (a == "--power-on-polls") {
            config.power_on_polls = std::atoi(value);
        } else {
            ok = false;
        }
        if (!ok) {
            usage();
            return 2;
        }
    }
    if (!images.empty()) {
        std::string error;
        if (!zeqtest::zeqSimWriteImages(images, zeqtest::zeqSimImages(), error)) {
            std::fprintf(stderr, "zeq-sim: %s\n", error.c_str());
            return 1;
        }
        return 0;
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
    std::unique_ptr<zeqtest::ZeqSimFlash> flash;
    if (loader)
        flash = std::make_unique<zeqtest::ZeqSimFlash>(sim);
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
