// Counts heap allocations made by any code of the test process, so a test can
// show that a real-time path allocates nothing.
#pragma once

#include <cstddef>

// Allocations (malloc, calloc, realloc, new) made since the process started.
std::size_t alloc_count();
