// Whether the program has a display to open its windows on. Without one the
// toolkit cannot start at all, so the process entry asks first.
#pragma once

// True when the X display the environment names (DISPLAY) can be opened.
// Otherwise prints on standard error, under the program's name, which display
// could not be opened and that the program needs a desktop session, or else
// its start command (as the README gives it, e.g. "scripts/run") under
// xvfb-run, and returns false.
bool displayAvailable(const char* program, const char* startCommand);
