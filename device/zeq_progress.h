// Progress of a firmware upload loop on standard output: a title line that
// ends in its percentage, "[  0 %]" at first, then seven backspaces and the
// new percentage each time the whole percentage changes, and a newline at the
// end. Standard output is flushed after each change.
#pragma once

#include <stdint.h>

typedef struct zeq_progress {
    int shown; // percentage on screen, 0..100
} zeq_progress;

// Prints the title: a printf format whose last conversion is the percentage
// ("[%3d %%]"), followed by its arguments, the percentage 0 last.
void zeq_progress_begin(zeq_progress *progress, const char *title, ...);

// Shows done * 100 / total (integer division, at most 100) when it differs
// from the percentage shown.
void zeq_progress_show(zeq_progress *progress, uint64_t done, uint64_t total);

// Ends the line.
void zeq_progress_end(zeq_progress *progress);
