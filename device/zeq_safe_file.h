// Safe replacement of a file: the new content goes to a temporary file in the
// same folder, which is renamed over the target only when all of it was
// written and flushed to disk. A failed save leaves the old file untouched.
#pragma once

#include <stdio.h>

// Writes the content of a file into the open stream; 0 on success.
typedef int (*zeq_file_writer)(FILE* file, void* context);

// Runs `write` on a temporary file beside `path` (opened for writing, text)
// and renames it over `path` when `write` returned 0 and the stream was
// written, flushed and closed without error. The new file keeps the mode of
// the file it replaces (a new one gets 0666 less the umask). On any failure
// the temporary file is removed and nothing else changes. Returns 0, the
// writer's nonzero result, or ZEQ_ERR_FILE (ZEQ_ERR_ARGUMENT for null
// arguments).
int zeq_safe_save(const char* path, zeq_file_writer write, void* context);
