/*
 * Turns a command line into ZeqSimOptions and ends a simulator on SIGINT or SIGTERM. The parser
 * fills the options in one pass over the arguments and checks required values afterwards, so flags
 * may come in any order. The signal half relies on a sequence: block the signals before starting
 * any thread, wait for one, then shut down. Once the wait returns, a detached thread keeps
 * watching the same signals and a deadline, and ends the process if the caller's shutdown is not
 * over by then.
 */
#include "zeq_sim_program.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace zeqtest {

namespace {

void usage(const char *program)
{
    std::fprintf(stderr,
                 "usage: %s --socket PATH [--firmware MAJOR.MINOR] [--patch N]\n"
                 "               [--version-length 7..32] [--app-baud N] [--power-on-polls N]\n"
                 "               [--silent-app] [--loader] [--dsp MAJOR.MINOR]\n"
                 "               [--hdmi KIND,MAJOR.MINOR] [--after-upload MAJOR.MINOR[.PATCH]]\n"
                 "               [--dsp-after-upload MAJOR.MINOR] [--hdmi-after-upload MAJOR.MINOR]\n"
                 "               [--speakers FORMAT[,SUB]]\n"
                 "       %s --write-images DIR\n",
                 program, program);
}

// Both numbers are read as decimal, so "9.02" and "9.2" both give 9 and 2.
bool pair(const char *value, int &a, int &b)
{
    return std::sscanf(value, "%d.%d", &a, &b) == 2;
}

} // namespace

bool zeqSimParseOptions(int argc, char **argv, const char *program, ZeqSimOptions &options)
{
    ZeqSimConfig &config = options.config;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Null at the last argument. Flags without a value are handled before the null test, so
        // they may stand last.
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--silent-app" || a == "--loader") {
            (a == "--loader" ? options.loader : config.silent_application) = true;
            continue;
        }
        if (!value) {
            usage(program);
            return false;
        }
        // Steps over the value, so the loop does not take it for an option.
        i++;
        bool ok = true;
        if (a == "--socket") {
            options.socket_path = value;
        } else if (a == "--firmware") {
            ok = pair(value, config.fw_major, config.fw_minor);
        } else if (a == "--write-images") {
            options.write_images = value;
        } else if (a == "--dsp") {
            ok = pair(value, config.dsp_major, config.dsp_minor);
        } else if (a == "--hdmi") {
            // %i lets the kind be given in hexadecimal: "0x10,1.02" gives 16, 1 and 2.
            ok = std::sscanf(value, "%i,%d.%d", &config.hdmi_hw, &config.hdmi_major, &config.hdmi_minor) == 3;
        } else if (a == "--after-upload") {
            // Two numbers are enough; without a third the patch keeps the value it had in the
            // configuration.
            ok = std::sscanf(value, "%d.%d.%d", &config.upload_fw_major, &config.upload_fw_minor,
                             &config.upload_fw_patch) >= 2;
        } else if (a == "--dsp-after-upload") {
            ok = pair(value, config.upload_dsp_major, config.upload_dsp_minor);
        } else if (a == "--hdmi-after-upload") {
            ok = pair(value, config.upload_hdmi_major, config.upload_hdmi_minor);
        } else if (a == "--speakers") {
            // The loudspeaker setup: format 0..83, and 1 with a subwoofer.
            int fmt = -1, sub = 0;
            // "13" alone leaves sub at 0. The values are stored below even when out of range, but
            // the parse then fails.
            ok = std::sscanf(value, "%d,%d", &fmt, &sub) >= 1 && fmt >= 0 && fmt <= 83 && (sub == 0 || sub == 1);
            config.speaker_fmt = fmt;
            config.speaker_flags = sub;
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
            usage(program);
            return false;
        }
    }
    // Writing images needs no device, so neither the socket nor the version length is checked.
    if (!options.write_images.empty())
        return true;
    if (options.socket_path.empty() || config.version_length < 7 || config.version_length > 32) {
        usage(program);
        return false;
    }
    return true;
}

namespace {

// One set for blocking and waiting, so both name the same signals.
sigset_t endSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

// A blocked signal stays pending for sigwait instead of ending the process, and new threads
// inherit the mask. A thread started before this call could still take the signal with its default
// action.
void zeqSimBlockEndSignals()
{
    const sigset_t signals = endSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// Returns after the first signal and leaves the detached thread running; it disappears with the
// process when the caller ends in time. That thread keeps the `program` pointer, so the string
// must outlive this call.
void zeqSimWaitForEndSignal(const char *program, int shutdown_ms)
{
    const sigset_t signals = endSignals();
    int received = 0;
    sigwait(&signals, &received);
    // The caller's shutdown runs from here; this thread bounds it. The signals
    // stay blocked in every thread, so the second one comes to this wait.
    std::thread([program, shutdown_ms, signals] {
        // Fixed once, on a clock that does not jump, so early wake-ups do not extend the time
        // allowed.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(shutdown_ms);
        bool again = false;
        // Woken early by anything but a signal of its set (the leak checker
        // stops every thread at exit), it waits on for what is left.
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            // timespec wants whole seconds and a remainder below one second: 2500 ms left becomes
            // 2 s and 500000000 ns.
            const timespec limit = {(time_t)(left.count() / 1000000000), (long)(left.count() % 1000000000)};
            const int got = sigtimedwait(&signals, nullptr, &limit);
            if (got > 0) {
                again = true;
                break;
            }
            // A timeout sets EAGAIN and leaves the loop with `again` false; only an interrupted
            // wait goes round again.
            if (errno != EINTR)
                break;
        }
        if (again)
            std::fprintf(stderr, "%s: a second end signal; ending now\n", program);
        else
            std::fprintf(stderr, "%s: not ended within %d ms of the end signal; ending now\n", program, shutdown_ms);
        // Skips destructors and exit handlers, which could hang on the very thing that holds up
        // the shutdown.
        _exit(1);
    }).detach();
}

} // namespace zeqtest
