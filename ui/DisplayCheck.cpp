#include "ui/DisplayCheck.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool displayAvailable(const char* program, const char* startCommand)
{
    const char* name = std::getenv("DISPLAY");
    if (name != nullptr && *name != '\0') {
        if (Display* display = XOpenDisplay(name)) {
            XCloseDisplay(display);
            return true;
        }
    }
    const char* slash = program != nullptr ? std::strrchr(program, '/') : nullptr;
    const char* shown = slash != nullptr ? slash + 1 : (program != nullptr ? program : "");
    if (name == nullptr || *name == '\0')
        std::fprintf(stderr, "%s: cannot open a display: DISPLAY is not set.\n", shown);
    else
        std::fprintf(stderr, "%s: cannot open the display \"%s\".\n", shown, name);
    std::fprintf(stderr,
                 "%s needs a desktop session; without one, start it under a virtual display in its source "
                 "folder: xvfb-run -a %s\n",
                 shown, startCommand);
    return false;
}
