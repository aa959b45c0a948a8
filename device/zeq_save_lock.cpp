// A save's lock on its target: flock on a lock file beside it.
#include "device/zeq_save_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "device/zeq_fit_name.h"
#include "device/zeq_status.h"

struct zeq_save_lock {
    int fd;
    char* path;    // the lock file
    char* target;  // the file it locks, as the holder named it
    char** names;  // the temporary files listed in it: earlier holders' and this one's
    size_t count;
    zeq_save_lock* next_held; // this process's held locks
};

// The locks this process holds, so that a temporary file made for a target
// is listed in its lock whoever makes it.
static pthread_mutex_t held_guard = PTHREAD_MUTEX_INITIALIZER;
static zeq_save_lock* held_locks = NULL;

static zeq_save_lock* held_lock_of(const char* target)
{
    for (zeq_save_lock* l = held_locks; l != NULL; l = l->next_held)
        if (strcmp(l->target, target) == 0)
            return l;
    return NULL;
}

static const char* base_name(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash != NULL ? slash + 1 : path;
}

static int add_name(zeq_save_lock* lock, const char* name, size_t length)
{
    char** grown = (char**)realloc(lock->names, (lock->count + 1) * sizeof *grown);
    if (grown == NULL)
        return 0;
    lock->names = grown;
    char* copy = (char*)malloc(length + 1);
    if (copy == NULL)
        return 0;
    memcpy(copy, name, length);
    copy[length] = '\0';
    lock->names[lock->count++] = copy;
    return 1;
}

// The names an earlier holder listed, one a line.
static void read_names(zeq_save_lock* lock)
{
    char buffer[4096];
    char line[1024];
    size_t used = 0;
    ssize_t got;
    lseek(lock->fd, 0, SEEK_SET);
    while ((got = read(lock->fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] == '\n') {
                if (used > 0 && used < sizeof line)
                    add_name(lock, line, used);
                used = 0;
            } else if (used < sizeof line) {
                line[used++] = buffer[i];
            }
        }
    }
}

// The folder entry `name` beside the lock file exists.
static int exists_beside(const zeq_save_lock* lock, const char* name)
{
    const char* base = base_name(lock->path);
    const size_t folder = (size_t)(base - lock->path), size = folder + strlen(name) + 1;
    char* path = (char*)malloc(size);
    if (path == NULL)
        return 1;
    snprintf(path, size, "%.*s%s", (int)folder, lock->path, name);
    struct stat st;
    const int found = lstat(path, &st) == 0;
    free(path);
    return found;
}

static void free_lock(zeq_save_lock* lock)
{
    for (size_t i = 0; i < lock->count; ++i)
        free(lock->names[i]);
    free(lock->names);
    free(lock->target);
    free(lock->path);
    free(lock);
}

static const char kLockSuffix[] = ".saving-lock";
static const long kPollMs = 10;

// The lock file's path, in memory the caller frees: the target's name cut
// short where the whole would not fit its folder, the same in every process.
static char* lock_path_of(const char* path)
{
    return zeq_fit_beside(path, kLockSuffix);
}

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
    char* lock_path = lock_path_of(path);
    if (lock_path == NULL)
        return ZEQ_ERR_FILE;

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
                zeq_save_lock* held = (zeq_save_lock*)calloc(1, sizeof *held);
                char* target = held != NULL ? strdup(path) : NULL;
                if (target == NULL) {
                    free(held);
                    unlink(lock_path);
                    close(fd);
                    free(lock_path);
                    return ZEQ_ERR_MEMORY;
                }
                held->fd = fd;
                held->path = lock_path;
                held->target = target;
                read_names(held);
                pthread_mutex_lock(&held_guard);
                held->next_held = held_locks;
                held_locks = held;
                pthread_mutex_unlock(&held_guard);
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
    pthread_mutex_lock(&held_guard);
    for (zeq_save_lock** l = &held_locks; *l != NULL; l = &(*l)->next_held)
        if (*l == lock) {
            *l = lock->next_held;
            break;
        }
    pthread_mutex_unlock(&held_guard);
    // The temporary files listed that are still there stay listed, for the
    // next holder to know them; with none, the file goes. Removed while still
    // held: whoever opens it next finds it gone and makes a new one, so two
    // holders never lock different files.
    size_t kept = 0;
    for (size_t i = 0; i < lock->count; ++i)
        if (exists_beside(lock, lock->names[i]))
            lock->names[kept++] = lock->names[i];
        else
            free(lock->names[i]);
    lock->count = kept;
    int listed = kept > 0 && ftruncate(lock->fd, 0) == 0 && lseek(lock->fd, 0, SEEK_SET) == 0;
    for (size_t i = 0; listed && i < kept; ++i)
        listed = dprintf(lock->fd, "%s\n", lock->names[i]) > 0;
    if (!listed)
        unlink(lock->path);
    close(lock->fd);
    free_lock(lock);
}

int zeq_save_lock_file_exists(const char* path)
{
    if (path == NULL)
        return 0;
    char* lock_path = lock_path_of(path);
    if (lock_path == NULL)
        return 0;
    struct stat st;
    const int found = lstat(lock_path, &st) == 0;
    free(lock_path);
    return found;
}

void zeq_save_lock_note_temp(const char* target, const char* temp)
{
    if (target == NULL || temp == NULL)
        return;
    pthread_mutex_lock(&held_guard);
    zeq_save_lock* lock = held_lock_of(target);
    const char* name = base_name(temp);
    if (lock != NULL && add_name(lock, name, strlen(name))) {
        // Written at once: a holder killed leaves the list for the next.
        lseek(lock->fd, 0, SEEK_END);
        if (dprintf(lock->fd, "%s\n", name) < 0)
            free(lock->names[--lock->count]); // not listed: never taken for one of ours
    }
    pthread_mutex_unlock(&held_guard);
}

int zeq_save_lock_knows_temp(const char* target, const char* name)
{
    if (target == NULL || name == NULL)
        return 0;
    int known = 0;
    pthread_mutex_lock(&held_guard);
    const zeq_save_lock* lock = held_lock_of(target);
    for (size_t i = 0; lock != NULL && i < lock->count && !known; ++i)
        known = strcmp(lock->names[i], name) == 0;
    pthread_mutex_unlock(&held_guard);
    return known;
}
