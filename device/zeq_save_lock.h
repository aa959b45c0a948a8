// A save's lock on the file it replaces, shared by every process that saves
// it: two programs, or two windows of one, saving the same file take turns,
// so neither replaces the other's files half-way nor removes the other's
// temporary files as leftovers of a save cut short.
//
// The lock is an flock on "<target>.saving-lock" beside the target, made for
// the save and removed when it ends. The system lets go of it when the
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

// Removes the lock file and lets go of the lock; null is ignored.
void zeq_save_lock_release(zeq_save_lock* lock);
