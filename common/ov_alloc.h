// Allocation for the DSP library's init operations.
#pragma once

// Returns count zeroed floats, or null after printing
// "ERROR: memory allocation failed -> <source>: <line>" to standard error.
float* ov_alloc_floats(int count, const char* source, int line);
