// Whether the program has a display to open its windows on. Without one the
// toolkit cannot start at all, so the process entry asks first.
#pragma once

// True when the X display the environment names (DISPLAY) can be opened.
// Otherwise prints on standard error, under the program's name, which display
// could not be opened and that the program needs a desktop session, or else
// how to start it under a virtual display (xvfb-run -a), and returns false.
// The command it names is the one a script of the source folder that started
// the program names in ZEQ_START_COMMAND (e.g. "scripts/run"), to run in that
// folder; else the program as it was started, `started` (its argv[0], quoted
// for a shell where it must be), or `name` where that is null or empty, as
// an installed program is started.
bool displayAvailable(const char* started, const char* name);
