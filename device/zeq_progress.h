// Progress of a firmware upload loop on the progress stream
// (zeq_progress_stream in device/zeq_debug.h; none by default): a title line
// that ends in its percentage, "[  0 %]" at first, then seven backspaces and
// the new percentage each time the whole percentage changes, and a newline at
// the end. The stream is flushed after each change.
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

// One line of information about the upload (printf format), on the same stream.
void zeq_progress_note(const char *format, ...) __attribute__((format(printf, 1, 2)));
