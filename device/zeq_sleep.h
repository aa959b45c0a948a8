// Waits of the device library. Every pause of the link (after a send, around
// mode changes, after opening) goes through zeq_usleep, so a test can shorten
// all of them at once while the program keeps the real times.
#pragma once

#include <stdint.h>

// Sleeps `us` microseconds times the wait scale (1 unless changed).
// Returns 0, or -1 when the sleep was cut short by an error.
int zeq_usleep(long us);

// Scale of every wait (>= 0; 0 makes waits return at once). The first use
// takes it from the environment variable ZEQ_WAIT_SCALE when set, else 1.
void zeq_usleep_set_scale(double scale);
double zeq_usleep_scale(void);

// Sum of the microseconds asked for (before scaling) since the last reset,
// so tests can see which waits were made without timing them.
int64_t zeq_usleep_requested_us(void);
void zeq_usleep_reset_requested(void);
