// Names a save gives files beside the one it saves (temporary, lock and kept
// names), kept within the longest name the folder allows. Where the whole
// name would be too long, the end of the saved file's own name gives way to
// "~" and sixteen hex digits of a 64-bit digest of that whole name: names
// made for different files stay apart, and every process makes the same name
// for the same file. A name that fits is left whole, as it always was.
#pragma once

#include <stddef.h>

enum {
    ZEQ_NAME_LIMIT_UNKNOWN = 255, // bytes of a name where the folder does not tell
    ZEQ_NAME_DIGEST_SIZE = 17     // "~" and sixteen hex digits
};

// The longest file name, in bytes, in the folder holding the file `path`
// (UTF-8); ZEQ_NAME_LIMIT_UNKNOWN where the folder does not tell.
size_t zeq_name_limit(const char* path);

// `head` followed by `tail` where both fit in `limit` bytes; else `head` cut
// short at a character boundary (to nothing, where only the digest and
// `tail` fit), "~" and the digest of the whole `head`, then `tail`. Returns
// the name in memory the caller frees, or null when not even that fits or
// memory runs out.
char* zeq_fit_name(const char* head, const char* tail, size_t limit);

// The path of a file beside the file `path`, named after it: its name
// followed by `tail`, fitted to its folder's limit (zeq_fit_name). Returns
// the path in memory the caller frees, or null.
char* zeq_fit_beside(const char* path, const char* tail);

// 1 when the first `length` bytes of `name` are what zeq_fit_name puts
// before the tail for `head` under some limit: `head` itself, or `head` cut
// short followed by its digest. 0 otherwise.
int zeq_fit_head_is(const char* name, size_t length, const char* head);
