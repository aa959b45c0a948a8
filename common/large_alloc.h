// Large sample stores: memory the program fills right after allocating it
// (a recording read from a file). On Linux a store of several megabytes is
// placed on huge-page boundaries, advised for huge pages and mapped in one
// call, so that filling it does not fault once per 4 KiB page.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Allocates count floats, uninitialised. Returns null when count is 0 or
// memory is short. Free the store with free().
float* large_alloc_floats(size_t count);

#ifdef __cplusplus
}
#endif
