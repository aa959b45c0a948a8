// Waits of the device library. Every pause of the link (after a send, around
// mode changes, after opening) goes through zeq_usleep, so a test can shorten
// all of them at once while the program keeps the real times; a wait that
// polls until a time has passed measures it with zeq_elapsed_ms.
#pragma once

#include <stdint.h>
#include <time.h>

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

// Whole milliseconds from `since` to `until`, two readings of one clock,
// rounded down: never more than the time that passed, also where the
// nanoseconds of `until` are fewer. Negative when `until` is earlier.
int64_t zeq_elapsed_ms(const struct timespec* since, const struct timespec* until);
