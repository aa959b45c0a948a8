// Counts heap allocations made by the whole test process, so that a test can
// assert that a real-time call allocates nothing.
#pragma once

// Allocations since the program started.
long alloc_count();
