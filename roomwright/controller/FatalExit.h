// The one way the controller ends the process on a condition it cannot
// continue from: standard error is flushed (the caller has printed its line)
// and the process exits with the status. A handler installed here runs
// instead of the exit; tests install one that throws, so they see the status.
#pragma once

using FatalExitHandler = void (*)(int status);

// Ends the process with the status; a handler that returns still ends it.
[[noreturn]] void fatalExit(int status);

// When err is not 0: prints line to standard error (its %s an empty string,
// then err for a %d) and ends the process with err.
void exitOnLibraryError(int err, const char* line);

// Installs a handler (nullptr: plain exit); returns the one it replaces.
FatalExitHandler setFatalExitHandler(FatalExitHandler handler);
