// A save's lock on its target: flock on a lock file beside it.
#include "device/zeq_save_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "device/zeq_status.h"

struct zeq_save_lock {
    int fd;
    char* path; // the lock file
};

static const char kLockSuffix[] = ".saving-lock";
static const long kPollMs = 10;

static long elapsed_ms(const struct timespec* since)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long)(now.tv_sec - since->tv_sec) * 1000L + (now.tv_nsec - since->tv_nsec) / 1000000L;
}

// The lock file, opened without following a link put at its name; a shared
// folder may hold one made by another user, which can only be read.
static int open_lock_file(const char* path)
{
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == EACCES)
        fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    return fd;
}

// True when `fd` is still the file at `path`: a holder that let go has
// removed it, and a lock on a removed file locks nothing.
static int still_named(int fd, const char* path)
{
    struct stat held, named;
    return fstat(fd, &held) == 0 && lstat(path, &named) == 0 && held.st_dev == named.st_dev
           && held.st_ino == named.st_ino;
}

int zeq_save_lock_take(const char* path, int wait_ms, zeq_save_lock** lock)
{
    if (path == NULL || path[0] == '\0' || lock == NULL)
        return ZEQ_ERR_ARGUMENT;
    *lock = NULL;
    const size_t size = strlen(path) + sizeof kLockSuffix;
    char* lock_path = (char*)malloc(size);
    if (lock_path == NULL)
        return ZEQ_ERR_MEMORY;
    snprintf(lock_path, size, "%s%s", path, kLockSuffix);

    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        const int fd = open_lock_file(lock_path);
        if (fd < 0) {
            free(lock_path);
            return ZEQ_ERR_FILE;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (still_named(fd, lock_path)) {
                zeq_save_lock* held = (zeq_save_lock*)malloc(sizeof *held);
                if (held == NULL) {
                    unlink(lock_path);
                    close(fd);
                    free(lock_path);
                    return ZEQ_ERR_MEMORY;
                }
                held->fd = fd;
                held->path = lock_path;
                *lock = held;
                return 0;
            }
            close(fd); // removed by the holder before us: take the new one
            continue;
        }
        const int busy = errno == EWOULDBLOCK || errno == EINTR;
        close(fd);
        if (!busy) {
            free(lock_path);
            return ZEQ_ERR_FILE;
        }
        if (elapsed_ms(&start) >= wait_ms) {
            free(lock_path);
            return ZEQ_ERR_BUSY;
        }
        const struct timespec pause = { 0, kPollMs * 1000000L };
        nanosleep(&pause, NULL);
    }
}

void zeq_save_lock_release(zeq_save_lock* lock)
{
    if (lock == NULL)
        return;
    // Removed while still held: whoever opens it next finds it gone and
    // makes a new one, so two holders never lock different files.
    unlink(lock->path);
    close(lock->fd);
    free(lock->path);
    free(lock);
}
