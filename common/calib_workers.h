// Calibration library: the worker threads that spread independent pieces of a
// curve computation (microphone positions, loudspeakers) over the cores.
//
// The threads start at the first call that can use them and wait on a
// condition between calls; they end with the process. One call runs at a
// time: a call made while another runs, or from inside a running item, runs
// its items on the calling thread alone. Not for real-time paths (it locks).
#pragma once

#include <stdint.h>

// Runs item(context, i) for i = 0 .. count - 1, on the worker threads and the
// calling thread, and returns when every item has run. Items must be
// independent of each other; their order is not defined.
void mez_parallel_for(int32_t count, void (*item)(void* context, int32_t index), void* context);

// Threads a call may use, the calling one included: the CPUs this process may
// run on, at most 8. 1 means every call runs inline.
int32_t mez_worker_count(void);
