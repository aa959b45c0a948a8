// What the simulated device's programs (zeq-sim, zeq-sim-room) share: one
// command-line parser, so every program takes the same flags, and the wait
// for the end signal.
#pragma once

#include <string>

#include "zeq_sim.h"

namespace zeqtest {

// How long a simulator may take to end after the end signal.
constexpr int kZeqSimShutdownMs = 3000;

struct ZeqSimOptions {
    ZeqSimConfig config;
    std::string socket_path;
    bool loader = false;      // --loader: boot loader and flash memories (ZeqSimFlash)
    std::string write_images; // --write-images DIR: write the stand-in images and end
};

// Parses argv into options; false, after the usage on standard error, for a
// command line it does not understand or without --socket.
bool zeqSimParseOptions(int argc, char **argv, const char *program, ZeqSimOptions &options);

// Blocks SIGINT and SIGTERM in the calling thread and in the threads it
// starts afterwards; call it first in main.
void zeqSimBlockEndSignals();
// Waits for SIGINT or SIGTERM. What the caller then does to end (stop the
// device, close the room's JACK client) may take at most `shutdown_ms`, and
// ends at once on another end signal: the process then ends by itself with
// status 1, saying so on standard error as `program`. A JACK server that no
// longer answers never keeps a simulator up.
void zeqSimWaitForEndSignal(const char *program, int shutdown_ms = kZeqSimShutdownMs);

} // namespace zeqtest
