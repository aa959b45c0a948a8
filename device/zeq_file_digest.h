// A digest of a file's bytes (FNV-1a, 64 bits): the same in every build and
// process, as save locks keep it in their files. It shows that a file holds
// what it held, not that nobody forged it.
#pragma once

#include <stdint.h>

// The digest of the regular file at `path` (UTF-8) of any size, read in
// pieces; a link put at the name is followed only when `follow` is 1, and
// nothing else (a pipe) is waited on. Returns 0 with *size and *digest set;
// -1 for no such regular file, or one that could not be read whole (a read
// error) or changed its size while read.
int zeq_file_digest(const char* path, int follow, int64_t* size, uint64_t* digest);
