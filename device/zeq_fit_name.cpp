// Names beside a file, fitted to the folder's longest name.
#include "device/zeq_fit_name.h"

#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// FNV-1a over the name's bytes, 64 bits wide: the same in every process and
// version, and too wide for names crafted to share one.
static uint64_t name_digest(const char* name)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    // Read as unsigned char, because a signed char above 0x7F would be sign-extended and change
    // the digest between platforms. The multiplication wraps at 64 bits by design of the hash.
    for (const unsigned char* p = (const unsigned char*)name; *p != '\0'; ++p)
        h = (h ^ *p) * 0x100000001b3ULL;
    return h;
}

// True for bytes of the form 10xxxxxx, which in UTF-8 never start a character.
static int continues_character(char c)
{
    return ((unsigned char)c & 0xC0) == 0x80;
}

size_t zeq_name_limit(const char* path)
{
    const char* slash = path != NULL ? strrchr(path, '/') : NULL;
    long longest = -1;
    if (slash == NULL) {
        longest = pathconf(".", _PC_NAME_MAX);
    } else {
        // Keeps the slash when it is the first character, so "/x" asks about "/" and not about an
        // empty name.
        const size_t length = slash == path ? 1 : (size_t)(slash - path);
        char* folder = strndup(path, length);
        if (folder != NULL)
            longest = pathconf(folder, _PC_NAME_MAX);
        free(folder);
    }
    // pathconf gives -1 both on failure and when there is no fixed limit; either way the fallback
    // constant is used.
    return longest > 0 ? (size_t)longest : (size_t)ZEQ_NAME_LIMIT_UNKNOWN;
}

// Returns head plus tail when they fit, otherwise a shortened head, "~", 16 hex digits and the
// tail. Null means bad input, no memory or a limit too small for digest and tail. The caller frees
// the result.
char* zeq_fit_name(const char* head, const char* tail, size_t limit)
{
    if (head == NULL || tail == NULL)
        return NULL;
    const size_t head_length = strlen(head), tail_length = strlen(tail);
    size_t cut = head_length;
    if (head_length + tail_length > limit) {
        if (tail_length + ZEQ_NAME_DIGEST_SIZE > limit)
            return NULL;
        // With a limit of 255, a 4-byte tail and the 17 bytes of digest text, 234 bytes of the
        // head remain.
        cut = limit - tail_length - ZEQ_NAME_DIGEST_SIZE;
        // head[cut] is the first byte dropped; stepping back while it continues a character avoids
        // splitting one.
        while (cut > 0 && continues_character(head[cut]))
            --cut;
    }
    const size_t size = cut + ZEQ_NAME_DIGEST_SIZE + tail_length + 1;
    char* name = (char*)malloc(size);
    if (name == NULL)
        return NULL;
    // A shortened head always has cut below head_length, so equality means nothing was removed.
    // The digest covers the full head, which keeps long names with the same beginning apart.
    if (cut == head_length)
        snprintf(name, size, "%s%s", head, tail);
    else
        snprintf(name, size, "%.*s~%016" PRIx64 "%s", (int)cut, head, name_digest(head), tail);
    return name;
}

char* zeq_fit_beside(const char* path, const char* tail)
{
    if (path == NULL || tail == NULL)
        return NULL;
    const char* slash = strrchr(path, '/');
    const char* base = slash != NULL ? slash + 1 : path;
    // Includes the slash. The folder is copied unchanged, as the limit applies to the last
    // component only.
    const size_t folder = (size_t)(base - path);
    char* name = zeq_fit_name(base, tail, zeq_name_limit(path));
    if (name == NULL)
        return NULL;
    const size_t size = folder + strlen(name) + 1;
    char* beside = (char*)malloc(size);
    if (beside != NULL)
        snprintf(beside, size, "%.*s%s", (int)folder, path, name);
    free(name);
    return beside;
}

// Tells whether the first `length` bytes of `name`, the part before a tail, are `head` in full or
// as zeq_fit_name shortens it.
int zeq_fit_head_is(const char* name, size_t length, const char* head)
{
    if (name == NULL || head == NULL)
        return 0;
    const size_t head_length = strlen(head);
    if (length == head_length)
        return strncmp(name, head, length) == 0;
    if (length < ZEQ_NAME_DIGEST_SIZE || length - ZEQ_NAME_DIGEST_SIZE >= head_length)
        return 0;
    const size_t cut = length - ZEQ_NAME_DIGEST_SIZE;
    char digest[ZEQ_NAME_DIGEST_SIZE + 1];
    snprintf(digest, sizeof digest, "~%016" PRIx64, name_digest(head));
    // Besides matching the kept bytes and the digest, the cut must fall on a character boundary,
    // as zeq_fit_name leaves it.
    return strncmp(name, head, cut) == 0 && !continues_character(head[cut])
           && strncmp(name + cut, digest, ZEQ_NAME_DIGEST_SIZE) == 0;
}
