/*
 * Ends the process through one replaceable handler, kept in an atomic pointer.
 */
#include "roomwright/controller/FatalExit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace
{
std::atomic<FatalExitHandler> installed { nullptr };
} // namespace

void fatalExit(int status)
{
    std::fflush(stderr);
    std::fflush(stdout);
    // Loaded once, so the pointer tested is the pointer called even if another thread swaps it.
    if (FatalExitHandler handler = installed.load())
        handler(status);
    std::exit(status);
}

FatalExitHandler setFatalExitHandler(FatalExitHandler handler)
{
    return installed.exchange(handler);
}

void exitOnLibraryError(int err, const char* line)
{
    if (err == 0)
        return;
    std::fprintf(stderr, line, "", err);
    fatalExit(err);
}
