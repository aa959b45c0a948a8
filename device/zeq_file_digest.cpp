#include "device/zeq_file_digest.h"

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <sys/stat.h>
#include <unistd.h>

int zeq_file_digest(const char* path, int follow, int64_t* size, uint64_t* digest)
{
    if (path == NULL || size == NULL || digest == NULL)
        return -1;
    // Never waits on a pipe put at the name.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    const int64_t expected = (int64_t)st.st_size;
    unsigned char buffer[1 << 14];
    uint64_t h = 0xcbf29ce484222325ULL;
    int64_t total = 0;
    ssize_t got = 0;
    // One piece past the size finds a file that grew.
    while (total <= expected) {
        got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i)
            h = (h ^ buffer[i]) * 0x100000001b3ULL;
        total += got;
    }
    // Looked at again: a size changed after the last piece was read.
    const int changed = fstat(fd, &st) != 0 || (int64_t)st.st_size != expected;
    close(fd);
    if (got < 0 || total != expected || changed)
        return -1;
    *size = expected;
    *digest = h;
    return 0;
}
