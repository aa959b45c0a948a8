// A save's lock on the file it replaces, shared by every process that saves
// it: two programs, or two windows of one, saving the same file take turns,
// so neither replaces the other's files half-way nor removes the other's
// temporary files as leftovers of a save cut short.
//
// The lock is an flock on "<target>.saving-lock" beside the target (the
// target's name cut short where that would not fit, zeq_fit_name.h), made for
// the save. It lists the temporary files made for the target while it is
// held (zeq_safe_temp_name notes them), so that what a save cut short left
// is known as such, never taken for one by its name alone; it is removed
// when the save ends and none of those files is left. The system lets go of it when the
// holding process ends in any way, so a killed save never keeps it; a lock
// file a killed save left is taken over by the next save of that target.
#pragma once

// An held lock (opaque).
typedef struct zeq_save_lock zeq_save_lock;

// Takes the lock of the file `path` (UTF-8), waiting at most `wait_ms`
// milliseconds (0: not at all) while another holder has it. Returns 0 with
// *lock set; ZEQ_ERR_BUSY when another holder kept it throughout the wait;
// ZEQ_ERR_FILE when the lock file cannot be made (a folder that cannot be
// written, or a name taken by something that is no file); ZEQ_ERR_ARGUMENT
// for a null or empty argument; ZEQ_ERR_MEMORY.
int zeq_save_lock_take(const char* path, int wait_ms, zeq_save_lock** lock);

// Lets go of the lock, removing the lock file unless it lists temporary
// files that are still there; null is ignored.
void zeq_save_lock_release(zeq_save_lock* lock);

// 1 when the lock file of `path` is there: a save of it runs, or one cut
// short or a save that ended left temporary files it lists. 0 otherwise.
int zeq_save_lock_file_exists(const char* path);

// Lists the temporary file `temp` (a path beside `target`) in the lock of
// `target` this process holds; nothing when it holds none. A lock file that
// cannot be written lists nothing.
void zeq_save_lock_note_temp(const char* target, const char* temp);

// 1 when the lock of `target` this process holds lists the file name `name`
// (without its folder): a temporary file made for `target`, by this holder
// or one before it. 0 otherwise.
int zeq_save_lock_knows_temp(const char* target, const char* name);
