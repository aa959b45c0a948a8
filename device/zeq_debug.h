// Diagnostics that are asked for: the environment variable ZEQ_DEBUG set to
// anything but "" or "0" turns them on, on standard error. Without it the
// programs print nothing in normal use; real faults go to standard error
// whatever it says.
#pragma once

#include <stdio.h>

// 1 when diagnostics are asked for, else 0.
int zeq_debug_wanted(void);

// Prints one diagnostic (printf format) on standard error when asked for.
void zeq_debug_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Where the firmware uploads show their progress (device/zeq_progress.h).
// The stream set (a test's) wins; without one, standard error when
// diagnostics are asked for, else none (null).
void zeq_set_progress_stream(FILE *stream);
FILE *zeq_progress_stream(void);
