// A save's lock on its target: flock on a lock file beside it, which lists
// the temporary files made for the target with their stamps.
#include "device/zeq_save_lock.h"
#include "device/zeq_save_lock_lines.h"

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "device/zeq_file_digest.h"
#include "device/zeq_fit_name.h"
#include "device/zeq_safe_file.h"
#include "device/zeq_sleep.h"
#include "device/zeq_status.h"

// ---- Stamps ----

static int64_t ns_of(const struct statx_timestamp* t)
{
    return (int64_t)t->tv_sec * 1000000000 + (int64_t)t->tv_nsec;
}

// The stamp of the regular file at `path` (not followed), or of `fd` when
// `path` is empty; -1 for none.
static int stamp_of(int fd, const char* path, file_stamp* s)
{
    struct statx st;
    const int flags = path[0] == '\0' ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
    if (statx(fd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0 || !S_ISREG(st.stx_mode))
        return -1;
    s->ino = st.stx_ino;
    s->btime_ns = (st.stx_mask & STATX_BTIME) != 0 ? ns_of(&st.stx_btime) : 0;
    s->size = (int64_t)st.stx_size;
    s->mtime_ns = ns_of(&st.stx_mtime);
    return 0;
}

// The digest of the `size` bytes of the file at `path`, not followed; -1
// when it cannot be read whole or has another size.
static int digest_of(const char* path, int64_t size, uint64_t* digest)
{
    int64_t found = 0;
    return zeq_file_digest(path, 0, &found, digest) == 0 && found == size ? 0 : -1;
}

static int64_t now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

// ---- The list ----

// Its lines: zeq_save_lock_lines.h.

// An empty file made just after its name was listed is that file: the
// window allows for file systems that keep times in whole seconds or two.
static const int64_t kMadeBeforeNs = 2000000000LL;
static const int64_t kMadeAfterNs = 10000000000LL;

struct zeq_save_lock {
    int fd;
    int writable;   // the lock file could be opened for writing: it is this holder's to remove
    int list_error; // 0 while notes are listed; else the errno of what could not be written
    int replace_error; // 0, or the errno that kept its read-only file of this user's from being replaced
    char* path;     // the lock file
    char* target;   // the file it locks, as the holder named it
    lock_note* notes; // every line listed: earlier holders' and this one's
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

static int needs_escape(unsigned char c)
{
    return c < 0x20 || c == 0x7f || c == '%';
}

// `name` escaped into `out` of `size` bytes; 0 when it does not fit.
static int escape_name(const char* name, char* out, size_t size)
{
    size_t used = 0;
    for (const unsigned char* c = (const unsigned char*)name; *c != '\0'; ++c) {
        const int n = needs_escape(*c) ? snprintf(out + used, size - used, "%%%02X", *c)
                                       : snprintf(out + used, size - used, "%c", *c);
        if (n < 0 || (size_t)n >= size - used)
            return 0;
        used += (size_t)n;
    }
    return 1;
}

static int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The escaped name `text` in place; 0 for a malformed one.
static int unescape_name(char* text)
{
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in) {
        if (*in == '%') {
            const int high = hex_value(in[1]), low = high >= 0 ? hex_value(in[2]) : -1;
            if (low < 0)
                return 0;
            *out++ = (char)(high * 16 + low);
            in += 2;
        } else if (needs_escape((unsigned char)*in)) {
            return 0;
        } else {
            *out++ = *in;
        }
    }
    *out = '\0';
    return out != text;
}

// Splits off the next field of `*line` at a space; null when there is none.
static char* next_field(char** line)
{
    char* field = *line;
    char* space = strchr(field, ' ');
    if (space == NULL)
        return NULL;
    *space = '\0';
    *line = space + 1;
    return field;
}

static int parse_i64(const char* text, int64_t* value)
{
    char* end = NULL;
    errno = 0;
    const long long v = strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0')
        return 0;
    *value = (int64_t)v;
    return 1;
}

// As written: digits only, up to 2^64 - 1 (strtoull alone would take a sign).
static int parse_u64(const char* text, uint64_t* value)
{
    char* end = NULL;
    errno = 0;
    const unsigned long long v = strtoull(text, &end, 10);
    if (text[0] < '0' || text[0] > '9' || errno != 0 || *end != '\0')
        return 0;
    *value = (uint64_t)v;
    return 1;
}

int zeq_save_lock_parse_note(char* line, lock_note* note)
{
    memset(note, 0, sizeof *note);
    char* rest = line + 2;
    if (line[0] == 'X' && line[1] == ' ') {
        note->kind = NOTE_WITHDRAWN;
    } else if (line[0] == 'R' && line[1] == ' ') {
        const char* when = next_field(&rest);
        if (when == NULL || !parse_i64(when, &note->listed_ns))
            return 0;
        note->kind = NOTE_RESERVED;
    } else if (line[0] == 'S' && line[1] == ' ') {
        const char* fields[5];
        for (int i = 0; i < 5; ++i)
            if ((fields[i] = next_field(&rest)) == NULL)
                return 0;
        if (!parse_u64(fields[0], &note->stamp.ino) || !parse_i64(fields[1], &note->stamp.btime_ns)
            || !parse_i64(fields[2], &note->stamp.size) || !parse_i64(fields[3], &note->stamp.mtime_ns))
            return 0;
        if (strcmp(fields[4], "-") != 0) {
            char* end = NULL;
            errno = 0;
            note->digest = strtoull(fields[4], &end, 16);
            if (errno != 0 || end == fields[4] || *end != '\0')
                return 0;
            note->digested = 1;
        }
        note->kind = NOTE_STAMP;
    } else {
        return 0;
    }
    note->name = rest;
    return unescape_name(rest);
}

size_t zeq_save_lock_format_note(const lock_note* note, char* line, size_t size)
{
    char name[1024];
    if (note->name == NULL || note->name[0] == '\0' || !escape_name(note->name, name, sizeof name))
        return 0;
    int n;
    switch (note->kind) {
    case NOTE_RESERVED: n = snprintf(line, size, "R %" PRId64 " %s\n", note->listed_ns, name); break;
    case NOTE_WITHDRAWN: n = snprintf(line, size, "X %s\n", name); break;
    case NOTE_STAMP: {
        char digest[24] = "-";
        if (note->digested)
            snprintf(digest, sizeof digest, "%016" PRIx64, note->digest);
        n = snprintf(line, size, "S %" PRIu64 " %" PRId64 " %" PRId64 " %" PRId64 " %s %s\n", note->stamp.ino,
                     note->stamp.btime_ns, note->stamp.size, note->stamp.mtime_ns, digest, name);
        break;
    }
    default: return 0;
    }
    return n < 0 || (size_t)n >= size ? 0 : (size_t)n;
}

static int add_note(zeq_save_lock* lock, const lock_note* note)
{
    lock_note* grown = (lock_note*)realloc(lock->notes, (lock->count + 1) * sizeof *grown);
    if (grown == NULL)
        return 0;
    lock->notes = grown;
    lock_note copy = *note;
    copy.name = strdup(note->name);
    if (copy.name == NULL)
        return 0;
    lock->notes[lock->count++] = copy;
    return 1;
}

// One complete line of the lock file; 0 when it is neither a note nor an
// earlier version's name of a temporary file of the target: no lock file.
static int read_line(zeq_save_lock* lock, char* line)
{
    lock_note note;
    if (!zeq_save_lock_parse_note(line, &note)) {
        if (!zeq_safe_is_temp_name(line, base_name(lock->target)))
            return 0;
        memset(&note, 0, sizeof note);
        note.kind = NOTE_BARE;
        note.name = line;
    }
    add_note(lock, &note);
    return 1;
}

// The start of a line a holder killed while it listed left: of a note, or
// of an earlier version's name of a temporary file of the target.
static int cut_line(const zeq_save_lock* lock, const char* tail)
{
    if ((tail[0] == 'R' || tail[0] == 'S' || tail[0] == 'X') && (tail[1] == '\0' || tail[1] == ' '))
        return 1;
    // The start of the name, whole or cut short to fit, its six X any
    // letters or digits.
    char* model = zeq_safe_temp_template(lock->target);
    if (model == NULL)
        return 0;
    const char* name = base_name(model);
    const size_t length = strlen(tail), letters = strlen(name) - 6;
    int start = length <= strlen(name);
    for (size_t i = 0; start && i < length; ++i) {
        const char c = tail[i];
        start = i < letters ? c == name[i]
                            : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    free(model);
    return start;
}

// The lines earlier holders listed; 0 when the file holds anything else. A
// last line cut short is dropped from the file, so that every line added
// after it stands whole; so is a tail of NUL bytes alone, which a power cut
// leaves where the file grew before its bytes reached the disk. A last line
// that is neither (a damaged medium's), after whole lines that are, leaves
// the list to be read only: nothing written after it would be read back.
static int read_notes(zeq_save_lock* lock)
{
    char buffer[4096];
    char line[2048];
    size_t used = 0;
    // A line too long for any note, or holding a NUL, which no holder writes.
    int unreadable = 0, listed = 0, damaged = 0, zeros = 0;
    off_t offset = 0, whole = 0;
    ssize_t got;
    lseek(lock->fd, 0, SEEK_SET);
    while ((got = read(lock->fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            if (damaged)
                return 0; // more after a line that is no note: no list of ours
            ++offset;
            if (buffer[i] == '\n') {
                line[used] = '\0';
                if (!unreadable && used > 0 && read_line(lock, line))
                    listed = 1;
                else
                    damaged = 1;
                damaged = damaged || zeros;
                used = 0;
                unreadable = zeros = 0;
                whole = offset;
            } else if (buffer[i] != '\0' && used + 1 < sizeof line && !zeros) {
                line[used++] = buffer[i];
            } else if (buffer[i] == '\0' && used == 0 && !unreadable) {
                zeros = 1;
            } else {
                unreadable = 1;
            }
        }
    }
    if (!damaged && (used > 0 || unreadable || zeros)) {
        line[used] = '\0';
        if (!unreadable && (zeros || cut_line(lock, line))) {
            if (lock->list_error == 0 && ftruncate(lock->fd, whole) != 0)
                lock->list_error = errno; // nothing is listed after a line cut short
            return 1;
        }
        damaged = 1;
    }
    if (!damaged)
        return 1;
    if (!listed)
        return 0; // nothing read as a list: it may be a file of the user's
    lock->writable = 0;
    lock->list_error = EBADMSG;
    return 1;
}

// Appends `line` (with its newline) to the lock file; 0 when it could not be
// written whole.
static int append_line(zeq_save_lock* lock, const char* line)
{
    if (lock->list_error != 0)
        return 0;
    const size_t length = strlen(line);
    errno = 0;
    if (lseek(lock->fd, 0, SEEK_END) >= 0 && write(lock->fd, line, length) == (ssize_t)length)
        return 1;
    // A line written in part: the next holder drops it, and nothing follows it.
    lock->list_error = errno != 0 ? errno : ENOSPC;
    return 0;
}

// Lists `note` (its name unescaped) in the lock file and in memory; 0 when
// it could not be written whole (or on disk, for a digest), when nothing
// more is listed.
static int list_note(zeq_save_lock* lock, const lock_note* note)
{
    char line[1200];
    if (zeq_save_lock_format_note(note, line, sizeof line) == 0) {
        lock->list_error = ENAMETOOLONG;
        return 0;
    }
    if (!append_line(lock, line))
        return 0;
    // A digest is what an open trusts: it is on disk before anything relies on it.
    if (note->digested && fdatasync(lock->fd) != 0)
        lock->list_error = errno;
    else if (!add_note(lock, note))
        lock->list_error = ENOMEM;
    return lock->list_error == 0;
}

static void free_lock(zeq_save_lock* lock)
{
    for (size_t i = 0; i < lock->count; ++i)
        free(lock->notes[i].name);
    free(lock->notes);
    free(lock->target);
    free(lock->path);
    free(lock);
}

// The lock's list read anew from `fd`, the replacement of its read-only
// file (replace_own), which this holder can write; nothing for -1.
static void take_replacement(zeq_save_lock* lock, int fd)
{
    if (fd < 0)
        return;
    close(lock->fd);
    for (size_t i = 0; i < lock->count; ++i)
        free(lock->notes[i].name);
    free(lock->notes);
    lock->notes = NULL;
    lock->count = 0;
    lock->fd = fd;
    lock->writable = 1;
    lock->list_error = 0;
    read_notes(lock); // the same lines, which read before
}

// The path of `name` beside the lock file, in memory the caller frees.
static char* path_beside(const zeq_save_lock* lock, const char* name)
{
    const char* base = base_name(lock->path);
    const size_t folder = (size_t)(base - lock->path), size = folder + strlen(name) + 1;
    char* path = (char*)malloc(size);
    if (path != NULL)
        snprintf(path, size, "%.*s%s", (int)folder, lock->path, name);
    return path;
}

// The folder entry `name` beside the lock file exists (1 when unknown).
static int exists_beside(const zeq_save_lock* lock, const char* name)
{
    char* path = path_beside(lock, name);
    if (path == NULL)
        return 1;
    struct stat st;
    const int found = lstat(path, &st) == 0;
    free(path);
    return found;
}

// ---- Taking and letting go ----

static const char kLockSuffix[] = ".saving-lock";
static const long kPollMs = 10;

// Never more than the time that passed: a taker waits at least `wait_ms`.
static int64_t elapsed_ms(const struct timespec* since)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return zeq_elapsed_ms(since, &now);
}

// *bits narrowed to the read and write bits of the file at `path`, where
// there is one.
static void narrow_by_mode_of(const char* path, mode_t* bits)
{
    struct stat st;
    if (path != NULL && path[0] != '\0' && stat(path, &st) == 0)
        *bits &= st.st_mode & 0666;
}

// The lock file, opened without following a link put at its name; made with
// the permission bits `mode` where there is none. A shared folder may hold
// one made by another user, a medium may be read-only, and one made for a
// read-only target is read-only itself: such a file can only be read, and
// *refused says why (0 when it can be written). One that cannot be read
// either gives -1, *refused then EACCES.
static int open_lock_file(const char* path, mode_t mode, int* refused)
{
    *refused = 0;
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        const int why = errno;
        fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        *refused = fd >= 0 || errno == EACCES ? why : 0;
    }
    return fd;
}

char* zeq_save_lock_replacement_of(const char* path)
{
    if (path == NULL || path[0] == '\0')
        return NULL;
    return zeq_fit_beside(path, ".saving-lock-new");
}

// Whether the bytes of the file at `path` are the first bytes of `fd`: all
// of them, or fewer, as a copy cut short holds them.
static int prefix_of(const char* path, int fd)
{
    const int in = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0)
        return 0;
    char a[4096], b[4096];
    off_t at = 0;
    ssize_t got;
    int same = 1;
    while (same && (got = pread(in, a, sizeof a, at)) != 0) {
        same = got > 0 && pread(fd, b, (size_t)got, at) == got && memcmp(a, b, (size_t)got) == 0;
        at += got;
    }
    close(in);
    return same;
}

// Every byte of `from` written to `to`, from the start of both; 0 when all
// went, else -1 with errno set. A write that takes fewer bytes is followed by
// one for the rest, which says why it stopped (a full disk: ENOSPC).
static int copy_all(int from, int to)
{
    char buffer[4096];
    off_t at = 0;
    ssize_t got;
    while ((got = pread(from, buffer, sizeof buffer, at)) > 0) {
        for (ssize_t put = 0; put < got;) {
            const ssize_t wrote = pwrite(to, buffer + put, (size_t)(got - put), at + put);
            if (wrote <= 0)
                return -1;
            put += wrote;
        }
        at += got;
    }
    return got == 0 ? 0 : -1;
}

// A lock file of this user's own that cannot be opened for writing (one made
// read-only for a read-only target, left by a save that was killed), replaced
// whole by a copy of its lines that this holder can write: made beside it
// with its permission bits, never wider, locked, then renamed over it. No
// mode changes (some file systems refuse or ignore them), no moment loses a
// line or finds no lock, and a holder waiting on the old file finds it no
// longer named so and takes the new one. What a holder killed on its way
// left at the copy's name (the lock's lines, or fewer) goes first. `fd` is
// the lock file at `path`, open for reading and locked by this holder.
// Returns the replacement, open for reading and writing and locked, or -1
// with the lock file as it was; *why is then the errno of the step that
// failed (EEXIST: something else stands at the copy's name), or 0 where no
// copy was tried (not a file of this user's alone, or no name for it).
static int replace_own(const char* path, const char* target, int fd, int* why)
{
    struct stat st, left;
    *why = 0;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1)
        return -1;
    char* copy = zeq_save_lock_replacement_of(target);
    if (copy == NULL)
        return -1;
    // A copy of ours that cannot go is told as what stopped it, not as a file in the way.
    if (lstat(copy, &left) == 0 && S_ISREG(left.st_mode) && left.st_uid == st.st_uid && left.st_nlink == 1
        && prefix_of(copy, fd) && unlink(copy) != 0) {
        *why = errno;
        free(copy);
        return -1;
    }
    const int out = open(copy, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, st.st_mode & 0666);
    const int made = out >= 0 && flock(out, LOCK_EX | LOCK_NB) == 0 && copy_all(fd, out) == 0
                     && fdatasync(out) == 0 && rename(copy, path) == 0;
    if (!made) {
        *why = errno;
        if (out >= 0) {
            unlink(copy);
            close(out);
        }
    }
    free(copy);
    return made ? out : -1;
}

// True when `fd` is still the file at `path`: a holder that let go has
// removed it, and a lock on a removed file locks nothing.
static int still_named(int fd, const char* path)
{
    struct stat held, named;
    return fstat(fd, &held) == 0 && lstat(path, &named) == 0 && held.st_dev == named.st_dev
           && held.st_ino == named.st_ino;
}

// A lock file of the user's own: a regular file no other name links to, so
// that what it is written with reaches no file of the user's.
static int only_name_of_a_file(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// The target's name cut short where the whole would not fit its folder, the
// same in every process.
char* zeq_save_lock_file_of(const char* path)
{
    if (path == NULL || path[0] == '\0')
        return NULL;
    return zeq_fit_beside(path, kLockSuffix);
}

int zeq_save_lock_take(const char* path, int wait_ms, zeq_save_lock** lock)
{
    return zeq_save_lock_take_like(path, NULL, wait_ms, lock);
}

int zeq_save_lock_take_like(const char* path, const char* like, int wait_ms, zeq_save_lock** lock)
{
    if (path == NULL || path[0] == '\0' || lock == NULL)
        return ZEQ_ERR_ARGUMENT;
    *lock = NULL;
    char* lock_path = zeq_save_lock_file_of(path);
    if (lock_path == NULL)
        return ZEQ_ERR_FILE; // no name that fits, or no memory
    // It names the target's files: no more users may read it than read them.
    mode_t mode = 0666;
    narrow_by_mode_of(path, &mode);
    narrow_by_mode_of(like, &mode);

    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int refused = 0;
        const int fd = open_lock_file(lock_path, mode, &refused);
        if (fd < 0) {
            // A folder, a link or anything else but a file at its name is
            // no lock of ours, left as it is; so is a file this user may not
            // read (what it lists is unknown); any other failure is the folder's.
            struct stat st;
            const int found = lstat(lock_path, &st) == 0;
            free(lock_path);
            if (found && !S_ISREG(st.st_mode))
                return ZEQ_ERR_FOREIGN;
            return found && refused == EACCES ? ZEQ_ERR_UNREADABLE : ZEQ_ERR_FILE;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (!still_named(fd, lock_path)) {
                close(fd); // removed by the holder before us: take the new one
                continue;
            }
            zeq_save_lock* held = (zeq_save_lock*)calloc(1, sizeof *held);
            char* target = held != NULL ? strdup(path) : NULL;
            if (target == NULL) {
                free(held);
                close(fd);
                free(lock_path);
                return ZEQ_ERR_MEMORY;
            }
            held->fd = fd;
            held->writable = refused == 0;
            held->list_error = refused;
            held->path = lock_path;
            held->target = target;
            if (!only_name_of_a_file(fd) || !read_notes(held)) {
                close(fd);
                free_lock(held);
                return ZEQ_ERR_FOREIGN;
            }
            // Read-only, but a list of ours that is not damaged: replaced by
            // one this holder can write, and read again from it (a last line
            // cut short is dropped there).
            if (held->list_error == EACCES)
                take_replacement(held, replace_own(lock_path, path, fd, &held->replace_error));
            pthread_mutex_lock(&held_guard);
            held->next_held = held_locks;
            held_locks = held;
            pthread_mutex_unlock(&held_guard);
            *lock = held;
            return 0;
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
    // The list stays as it is while a file it lists is there, for the next
    // holder to know it: it is never rewritten, so no moment loses a line.
    // With none there, the file goes; removed while still held, so whoever
    // opens it next finds it gone and makes a new one, and two holders never
    // lock different files. One this holder could not write (another
    // user's) is left to whoever can.
    int listed = 0;
    for (size_t i = 0; i < lock->count && !listed; ++i)
        listed = exists_beside(lock, lock->notes[i].name);
    if (!listed && lock->writable && still_named(lock->fd, lock->path))
        unlink(lock->path);
    close(lock->fd);
    free_lock(lock);
}

int zeq_save_lock_file_exists(const char* path)
{
    char* lock_path = zeq_save_lock_file_of(path);
    if (lock_path == NULL)
        return 0;
    struct stat st;
    const int found = lstat(lock_path, &st) == 0;
    free(lock_path);
    return found;
}

// ---- Listing ----

// Six letters or digits, as mkstemp gives them.
static void fill_letters(char* at)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long counter = 0;
    unsigned char random[6];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != (ssize_t)sizeof random) {
        uint64_t x = (uint64_t)now_ns() ^ ((uint64_t)getpid() << 32)
                     ^ (uint64_t)__atomic_add_fetch(&counter, 1, __ATOMIC_RELAXED);
        for (size_t i = 0; i < sizeof random; ++i) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            random[i] = (unsigned char)(x >> 56);
        }
    }
    for (size_t i = 0; i < sizeof random; ++i)
        at[i] = letters[random[i] % (sizeof letters - 1)];
}

// Lists `note` in the held lock of `target`: 1; 0 without one; -1 with
// errno set when it could not be written.
static int note_in(const char* target, const lock_note* note)
{
    pthread_mutex_lock(&held_guard);
    zeq_save_lock* lock = held_lock_of(target);
    const int listed = lock == NULL ? 0 : list_note(lock, note) ? 1 : -1;
    const int why = lock != NULL ? lock->list_error : 0;
    pthread_mutex_unlock(&held_guard);
    if (listed < 0)
        errno = why;
    return listed;
}

int zeq_save_lock_make_temp(const char* target, char* temp, unsigned mode)
{
    const size_t length = temp != NULL ? strlen(temp) : 0;
    if (target == NULL || length < 6 || strcmp(temp + length - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        fill_letters(temp + length - 6);
        struct stat st;
        if (lstat(temp, &st) == 0)
            continue;
        if (errno != ENOENT)
            return -1;
        // Listed first: a holder killed once the file is made leaves it
        // listed. A held lock that cannot list it gets no file.
        lock_note note;
        memset(&note, 0, sizeof note);
        note.kind = NOTE_RESERVED;
        note.listed_ns = now_ns();
        note.name = (char*)base_name(temp);
        const int listed = note_in(target, &note);
        if (listed < 0)
            return -1;
        const int fd = open(temp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, (mode_t)(mode & 0777));
        if (fd >= 0) {
            note.kind = NOTE_STAMP;
            if (listed && (stamp_of(fd, "", &note.stamp) != 0 || note_in(target, &note) < 0)) {
                const int why = errno != 0 ? errno : EIO;
                close(fd);
                unlink(temp);
                errno = why;
                return -1;
            }
            return fd;
        }
        const int why = errno;
        if (listed) {
            note.kind = NOTE_WITHDRAWN; // another's file took the name meanwhile
            note_in(target, &note);
        }
        errno = why;
        if (why != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

int zeq_save_lock_note_file(const char* target, const char* temp, const char* from, int digest)
{
    if (target == NULL || temp == NULL)
        return ZEQ_ERR_ARGUMENT;
    // Read for its digest only where a held lock lists it.
    pthread_mutex_lock(&held_guard);
    const int held = held_lock_of(target) != NULL;
    pthread_mutex_unlock(&held_guard);
    if (!held)
        return 0;
    const char* path = from != NULL ? from : temp;
    lock_note note;
    memset(&note, 0, sizeof note);
    note.kind = NOTE_STAMP;
    note.name = (char*)base_name(temp);
    if (path[0] == '\0' || stamp_of(AT_FDCWD, path, &note.stamp) != 0)
        return ZEQ_ERR_FILE;
    // A file asked to be proven whole that cannot be read for its digest is
    // not listed at all: listed without one, its save would go on unproven.
    if (digest != 0) {
        if (digest_of(path, note.stamp.size, &note.digest) != 0)
            return ZEQ_ERR_FILE;
        note.digested = 1;
    }
    return note_in(target, &note) < 0 ? ZEQ_ERR_LOCK : 0;
}

// The list_error of the held lock of `target`, or its replace_error where
// `replacing`; 0 without one.
static int held_error(const char* target, int replacing)
{
    if (target == NULL)
        return 0;
    pthread_mutex_lock(&held_guard);
    const zeq_save_lock* lock = held_lock_of(target);
    const int error = lock == NULL ? 0 : replacing ? lock->replace_error : lock->list_error;
    pthread_mutex_unlock(&held_guard);
    return error;
}

int zeq_save_lock_list_error(const char* target)
{
    return held_error(target, 0);
}

int zeq_save_lock_replace_error(const char* target)
{
    return held_error(target, 1);
}

int zeq_save_lock_knows_temp(const char* target, const char* name)
{
    if (target == NULL || name == NULL)
        return 0;
    int known = 0;
    pthread_mutex_lock(&held_guard);
    const zeq_save_lock* lock = held_lock_of(target);
    for (size_t i = 0; lock != NULL && i < lock->count && !known; ++i)
        known = strcmp(lock->notes[i].name, name) == 0;
    pthread_mutex_unlock(&held_guard);
    return known;
}

// The same inode as the one stamped (where the file system tells inodes
// apart by their birth), or a file as it stood then (its copy, or the same
// file on a file system that numbers its inodes anew at each mount).
static int same_file(const file_stamp* now, const file_stamp* noted)
{
    if (now->btime_ns != 0 && now->ino == noted->ino && now->btime_ns == noted->btime_ns)
        return 1;
    return now->size == noted->size && now->mtime_ns == noted->mtime_ns;
}

// What the held lock of `target` proves of the file now at `name`: 1 owned,
// 2 owned and whole; 0 neither. Its bytes are read for their digest once the
// guard is let go: a recording takes a while, and no other save waits on it.
static int proof_of(const char* target, const char* name)
{
    if (target == NULL || name == NULL)
        return 0;
    pthread_mutex_lock(&held_guard);
    const zeq_save_lock* lock = held_lock_of(target);
    char* path = lock != NULL ? path_beside(lock, name) : NULL;
    file_stamp now = {0, 0, 0, 0};
    int proof = 0, reserved = 0;
    uint64_t* noted = NULL; // the digests listed for a file of its size
    size_t digests = 0;
    if (path != NULL && stamp_of(AT_FDCWD, path, &now) == 0) {
        noted = (uint64_t*)malloc((lock->count + 1) * sizeof *noted);
        for (size_t i = 0; i < lock->count; ++i) {
            const lock_note* note = &lock->notes[i];
            if (strcmp(note->name, name) != 0)
                continue;
            if (note->kind == NOTE_RESERVED)
                reserved = now.size == 0 && now.mtime_ns >= note->listed_ns - kMadeBeforeNs
                           && now.mtime_ns <= note->listed_ns + kMadeAfterNs;
            else if (note->kind == NOTE_WITHDRAWN)
                reserved = 0;
            else if (note->kind == NOTE_STAMP && same_file(&now, &note->stamp))
                proof = 1;
            if (note->kind == NOTE_STAMP && note->digested && note->stamp.size == now.size && noted != NULL)
                noted[digests++] = note->digest;
        }
    }
    pthread_mutex_unlock(&held_guard);
    uint64_t digest = 0;
    if (digests > 0 && digest_of(path, now.size, &digest) == 0)
        for (size_t i = 0; i < digests && proof < 2; ++i)
            if (noted[i] == digest)
                proof = 2;
    free(noted);
    free(path);
    return proof > 0 ? proof : reserved;
}

int zeq_save_lock_owns_temp(const char* target, const char* name)
{
    return proof_of(target, name) > 0;
}

int zeq_save_lock_whole_temp(const char* target, const char* name)
{
    return proof_of(target, name) == 2;
}
