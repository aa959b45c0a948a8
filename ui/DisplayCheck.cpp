/*
 * Tests for a usable display by opening the one DISPLAY names and closing it at once. On failure
 * it prints the cause and then a command that starts the program under a virtual display. That
 * command is ZEQ_START_COMMAND verbatim when set, else the start path passed through shellWord().
 */
#include "ui/DisplayCheck.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// `word` as a shell reads it back: as it is where it holds only letters,
// digits and @%+=:,./-, else in single quotes.
std::string shellWord(const char* word)
{
    static const char plain[] = "@%+=:,./-_";
    // An empty word has to be quoted, or the shell would see no word at all.
    bool quoted = *word == '\0';
    for (const char* c = word; *c != '\0' && !quoted; ++c)
        quoted = !((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')
                   || std::strchr(plain, *c) != nullptr);
    if (!quoted)
        return word;
    std::string text = "'";
    // A single quote can't appear inside single quotes, so the text closes them, adds the quote in
    // double quotes and reopens: it's becomes 'it'"'"'s'.
    for (const char* c = word; *c != '\0'; ++c)
        text += *c == '\'' ? std::string("'\"'\"'") : std::string(1, *c);
    return text + "'";
}
} // namespace

bool displayAvailable(const char* started, const char* name)
{
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') {
        if (Display* opened = XOpenDisplay(display)) {
            XCloseDisplay(opened);
            return true;
        }
    }
    if (started == nullptr || *started == '\0')
        started = name;
    // Messages show just the last path part, /opt/bin/app as app, while the suggested command
    // keeps the whole of started.
    const char* slash = std::strrchr(started, '/');
    const char* shown = slash != nullptr ? slash + 1 : started;
    if (display == nullptr || *display == '\0')
        std::fprintf(stderr, "%s: cannot open a display: DISPLAY is not set.\n", shown);
    else
        std::fprintf(stderr, "%s: cannot open the display \"%s\".\n", shown, display);
    const char* script = std::getenv("ZEQ_START_COMMAND");
    const bool fromSource = script != nullptr && *script != '\0';
    std::fprintf(stderr,
                 "%s needs a desktop session; without one, start it under a virtual display%s: xvfb-run -a %s\n", shown,
                 fromSource ? " in its source folder" : "", fromSource ? script : shellWord(started).c_str());
    return false;
}
