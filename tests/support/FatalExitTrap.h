// Turns the controller's process exits into an exception for as long as it
// lives, so a test sees the exit status instead of losing its process.
#pragma once

#include "roomwright/controller/FatalExit.h"

struct FatalExitCalled
{
    int status;
};

class FatalExitTrap
{
public:
    FatalExitTrap() : previous(setFatalExitHandler(&raise)) {}
    ~FatalExitTrap() { setFatalExitHandler(previous); }
    FatalExitTrap(const FatalExitTrap&) = delete;
    FatalExitTrap& operator=(const FatalExitTrap&) = delete;

private:
    [[noreturn]] static void raise(int status) { throw FatalExitCalled { status }; }

    FatalExitHandler previous;
};
