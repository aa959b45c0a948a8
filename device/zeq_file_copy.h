// The bytes of one open file copied into another, read and written in
// pieces: a read or a write that a signal cut short (EINTR) is made again,
// as on a network share mounted to let signals through, and a write that
// took part of a piece goes on with the rest.
#pragma once

#include <stdint.h>

// Asked after each piece with the bytes it held; nonzero stops the copy.
typedef int (*zeq_copy_progress)(void* context, int64_t bytes);

// Copies what is left to read of `in` into `out`, both open descriptors, up
// to the end of `in`; `progress` (may be null) is asked after each piece.
// Returns 0 once the end of `in` was reached and every byte written; -1 on a
// read or write error (errno set) or when `progress` stopped it.
int zeq_file_copy(int in, int out, zeq_copy_progress progress, void* context);
