// Progress line of the firmware uploads.
#include "device/zeq_progress.h"

#include <cstdarg>
#include <cstdio>

void zeq_progress_begin(zeq_progress *progress, const char *title, ...)
{
    progress->shown = 0;
    va_list args;
    va_start(args, title);
    std::vprintf(title, args);
    va_end(args);
    std::fflush(stdout);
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
    std::printf("\b\b\b\b\b\b\b[%3d %%]", percent);
    std::fflush(stdout);
}

void zeq_progress_end(zeq_progress *)
{
    std::printf("\n");
    std::fflush(stdout);
}
