// Safe replacement of a file through a temporary file and rename.
#include "device/zeq_safe_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/zeq_fit_name.h"
#include "device/zeq_save_lock.h"
#include "device/zeq_status.h"

// Folder part of a path ("." for a bare name) into dir of `size` bytes.
static void folder_of(const char* path, char* dir, size_t size)
{
    const char* slash = strrchr(path, '/');
    if (slash == NULL) {
        snprintf(dir, size, ".");
    } else if (slash == path) {
        snprintf(dir, size, "/");
    } else {
        snprintf(dir, size, "%.*s", (int)(slash - path), path);
    }
}

int zeq_safe_sync_folder(const char* path)
{
    if (path == NULL)
        return ZEQ_ERR_ARGUMENT;
    size_t size = strlen(path) + 2;
    char* dir = (char*)malloc(size);
    if (dir == NULL)
        return ZEQ_ERR_MEMORY;
    folder_of(path, dir, size);
    // A folder that cannot be opened for reading cannot be synced by anyone.
    int rc = 0;
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // EINVAL and the like: a file system that cannot sync folders.
        if (fsync(fd) != 0 && errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
            rc = ZEQ_ERR_FILE;
        close(fd);
    }
    free(dir);
    return rc;
}

// The process's umask without changing it (umask() would, for every thread).
static mode_t current_umask(void)
{
    mode_t mask = 022;
    FILE* f = fopen("/proc/self/status", "r");
    if (f == NULL)
        return mask;
    char line[128];
    unsigned value;
    while (fgets(line, sizeof line, f) != NULL) {
        if (sscanf(line, "Umask: %o", &value) == 1) {
            mask = (mode_t)value;
            break;
        }
    }
    fclose(f);
    return mask;
}

// The permission bits of the file at `path` into *mode; 0 when there is none.
static int mode_of(const char* path, mode_t* mode)
{
    struct stat st;
    if (path == NULL || stat(path, &st) != 0)
        return 0;
    *mode = st.st_mode & 07777;
    return 1;
}

static mode_t new_file_mode(const char* path)
{
    mode_t mode = 0;
    return mode_of(path, &mode) ? mode : 0666 & ~current_umask();
}

// A temporary file's name: the target's, this marker and six letters or
// digits, the target's name cut short where the whole would not fit the
// folder (zeq_fit_name.h). The marker keeps it apart from names
// users give files ("room1.zeqc.backup"); the target's save lock lists it,
// for a file merely named alike ("room1.zeqc.saving-before") is no leftover.
static const char kTempMarker[] = ".saving-";
static const char kTempLetters[] = "XXXXXX";

char* zeq_safe_temp_template(const char* path)
{
    char tail[sizeof kTempMarker + sizeof kTempLetters];
    snprintf(tail, sizeof tail, "%s%s", kTempMarker, kTempLetters);
    return zeq_fit_beside(path, tail);
}

// A new temporary file of `path`, listed in its held lock, made with the
// permission bits `mode` less the umask: its open descriptor (read and
// write) with *temp_out set, or -1 with errno set and nothing made.
static int make_temp(const char* path, unsigned mode, char** temp_out)
{
    if (path == NULL || path[0] == '\0' || temp_out == NULL) {
        errno = EINVAL;
        return -1;
    }
    char* temp = zeq_safe_temp_template(path);
    if (temp == NULL) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = zeq_save_lock_make_temp(path, temp, mode);
    if (fd < 0) {
        const int why = errno;
        free(temp);
        errno = why;
        return -1;
    }
    *temp_out = temp;
    return fd;
}

// make_temp's file, closed: its path, or null.
static char* make_empty_temp(const char* path, unsigned mode)
{
    char* temp = NULL;
    const int fd = make_temp(path, mode, &temp);
    if (fd < 0)
        return NULL;
    close(fd);
    return temp;
}

char* zeq_safe_temp_name(const char* path)
{
    // Made with the mode its target will take, less the umask, but writable
    // by its owner, so that a writer may open it again by its name also for
    // a read-only target: the commit gives it the target's mode once it is
    // written. Where the file system refuses that change, it keeps the one
    // made here, never mkstemp's 0600 nor more than the target allows.
    return make_empty_temp(path, (new_file_mode(path) & 0777) | S_IWUSR);
}

int zeq_safe_temp_open(const char* path, const char* like, char** temp)
{
    // Its final mode from the start, written through this descriptor: a
    // read-only target's file is read-only also where the file system
    // refuses mode changes, and no file is ever readable by more users than
    // its target.
    mode_t mode = 0666;
    if (!mode_of(like, &mode))
        mode_of(path, &mode);
    return make_temp(path, mode & 0777, temp);
}

char* zeq_safe_move_to_temp(const char* from, const char* target)
{
    if (from == NULL || from[0] == '\0')
        return NULL;
    // A placeholder until the file takes its name: nothing writes into it,
    // so it has the moved file's mode (less the umask) from the start.
    char* temp = make_empty_temp(target, new_file_mode(from) & 0777);
    if (temp == NULL)
        return NULL;
    // Its stamp is listed before it takes the name; unlisted, it stays.
    if (zeq_save_lock_note_file(target, temp, from, 0) != 0 || rename(from, temp) != 0) {
        unlink(temp);
        free(temp);
        return NULL;
    }
    return temp;
}

int zeq_safe_prepare(const char* path, zeq_file_writer write, void* context, char** temp_out)
{
    if (path == NULL || write == NULL || temp_out == NULL || path[0] == '\0')
        return ZEQ_ERR_ARGUMENT;
    char* temp = NULL;
    const int fd = zeq_safe_temp_open(path, path, &temp);
    if (fd < 0)
        return zeq_save_lock_list_error(path) != 0 ? ZEQ_ERR_LOCK : ZEQ_ERR_FILE;
    FILE* file = fdopen(fd, "w");
    if (file == NULL)
        close(fd);
    int rc = file != NULL ? write(file, context) : ZEQ_ERR_FILE;
    if (rc == 0 && (fflush(file) != 0 || ferror(file) || fsync(fileno(file)) != 0))
        rc = ZEQ_ERR_FILE;
    if (file != NULL && fclose(file) != 0 && rc == 0)
        rc = ZEQ_ERR_FILE;
    // Its length and digest, once it is on disk, prove it whole; a file its
    // lock cannot prove whole replaces nothing.
    if (rc == 0)
        rc = zeq_save_lock_note_file(path, temp, NULL, 1);
    if (rc != 0) {
        unlink(temp);
        free(temp);
        return rc;
    }
    *temp_out = temp;
    return 0;
}

int zeq_safe_commit(const char* temp, const char* path)
{
    return zeq_safe_commit_like(temp, path, path);
}

int zeq_safe_give_mode(int fd, unsigned mode)
{
    struct stat st;
    if (fstat(fd, &st) == 0 && (st.st_mode & 07777) == (mode & 07777))
        return 0;
    if (fchmod(fd, (mode_t)(mode & 07777)) == 0)
        return 0;
    // A file system that keeps modes of its own (FAT, some FUSE and shared
    // folders) leaves the file as it makes it: no reason to fail a save.
    const int refused = errno == EPERM || errno == ENOSYS || errno == ENOTSUP || errno == EOPNOTSUPP;
    return refused ? 0 : ZEQ_ERR_FILE;
}

// The written temporary file given the mode of `like` and flushed to disk,
// ready to take its name.
static int ready_to_commit(const char* temp, const char* path, const char* like)
{
    if (temp == NULL || path == NULL || path[0] == '\0' || like == NULL)
        return ZEQ_ERR_ARGUMENT;
    int fd = open(temp, O_RDONLY);
    if (fd < 0)
        return ZEQ_ERR_FILE;
    int rc = zeq_safe_give_mode(fd, new_file_mode(like)) != 0 || fsync(fd) != 0 ? ZEQ_ERR_FILE : 0;
    close(fd);
    return rc;
}

int zeq_safe_commit_like(const char* temp, const char* path, const char* like)
{
    int rc = ready_to_commit(temp, path, like);
    if (rc == 0 && rename(temp, path) != 0)
        rc = ZEQ_ERR_FILE;
    if (rc == 0 && zeq_safe_sync_folder(path) != 0)
        rc = ZEQ_ERR_SYNC;
    return rc;
}

int zeq_safe_commit_new(const char* temp, const char* path, const char* like)
{
    int rc = ready_to_commit(temp, path, like);
    return rc == 0 ? zeq_safe_move(temp, path) : rc;
}

int zeq_safe_move(const char* from, const char* to)
{
    if (from == NULL || to == NULL || from[0] == '\0' || to[0] == '\0')
        return ZEQ_ERR_ARGUMENT;
    int rc = renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without that rename: a second link, which also
        // fails when the name is taken, then the old name goes.
        rc = link(from, to);
        if (rc == 0 && unlink(from) != 0) {
            unlink(to);
            rc = -1;
        } else if (rc != 0 && errno != EEXIST) {
            // Nor links (shared folders, network and FUSE file systems):
            // the name is looked at, then taken by a plain rename. A file
            // put there between the two is that file system's limit.
            struct stat st;
            rc = lstat(to, &st) == 0 || errno != ENOENT ? -1 : rename(from, to);
        }
    }
    if (rc != 0)
        return ZEQ_ERR_FILE;
    return zeq_safe_sync_folder(to) == 0 ? 0 : ZEQ_ERR_SYNC;
}

int zeq_safe_save(const char* path, zeq_file_writer write, void* context)
{
    char* temp = NULL;
    int rc = zeq_safe_prepare(path, write, context, &temp);
    if (rc != 0)
        return rc;
    rc = zeq_safe_commit(temp, path);
    if (rc != 0 && rc != ZEQ_ERR_SYNC)
        unlink(temp);
    free(temp);
    return rc;
}

int zeq_safe_is_temp_name(const char* name, const char* target)
{
    if (name == NULL || target == NULL || target[0] == '\0')
        return 0;
    const size_t length = strlen(name), marker = sizeof kTempMarker - 1, letters = sizeof kTempLetters - 1;
    if (length <= marker + letters)
        return 0;
    const size_t head = length - marker - letters;
    if (!zeq_fit_head_is(name, head, target) || strncmp(name + head, kTempMarker, marker) != 0)
        return 0;
    for (size_t i = head + marker; name[i] != '\0'; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return 0;
    }
    return 1;
}
