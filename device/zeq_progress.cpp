// Progress line of the firmware uploads.
#include "device/zeq_progress.h"

#include <cstdarg>
#include <cstdio>

#include "device/zeq_debug.h"

namespace {
void print(const char *format, va_list args)
{
    FILE *out = zeq_progress_stream();
    if (out == nullptr)
        return;
    std::vfprintf(out, format, args);
    std::fflush(out);
}
} // namespace

void zeq_progress_begin(zeq_progress *progress, const char *title, ...)
{
    progress->shown = 0;
    va_list args;
    va_start(args, title);
    print(title, args);
    va_end(args);
}

void zeq_progress_show(zeq_progress *progress, uint64_t done, uint64_t total)
{
    if (total == 0)
        return;
    if (done > total)
        done = total;
    int percent = (int)(done * 100 / total);
    if (percent == progress->shown)
        return;
    progress->shown = percent;
    zeq_progress_note("\b\b\b\b\b\b\b[%3d %%]", percent);
}

void zeq_progress_end(zeq_progress *)
{
    zeq_progress_note("\n");
}

void zeq_progress_note(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    print(format, args);
    va_end(args);
}
