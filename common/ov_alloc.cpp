// Allocation with the library's failure message.
#include "common/ov_alloc.h"

#include <stdio.h>
#include <stdlib.h>

// A count of zero or less takes the same path as exhausted memory: message printed, null returned.
float* ov_alloc_floats(int count, const char* source, int line)
{
    float* p = count > 0 ? (float*)calloc((size_t)count, sizeof(float)) : NULL;
    if (!p)
        fprintf(stderr, "ERROR: memory allocation failed -> %s: %d\n", source, line);
    return p;
}
