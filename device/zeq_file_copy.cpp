/*
 * Alternates one read of up to 65536 bytes with as many writes as empty the buffer, so memory use
 * does not grow with the file.
 */
#include "device/zeq_file_copy.h"

#include <errno.h>
#include <unistd.h>

int zeq_file_copy(int in, int out, zeq_copy_progress progress, void* context)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            return 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t n = write(out, buffer + done, (size_t)(got - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write of zero bytes sets no errno, so EIO gives the -1 a cause.
                if (n == 0)
                    errno = EIO;
                return -1;
            }
            done += n;
        }
        if (progress != NULL && progress(context, got) != 0)
            return -1;
    }
}
