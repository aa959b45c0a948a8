// Safe replacement of a file: the new content goes to a temporary file in the
// same folder, which is renamed over the target only when all of it was
// written and flushed to disk. A failed save leaves the old file untouched.
#pragma once

#include <stdio.h>

// Writes the content of a file into the open stream; 0 on success.
typedef int (*zeq_file_writer)(FILE* file, void* context);

// Runs `write` on a temporary file beside `path` (opened for writing, text)
// and renames it over `path` when `write` returned 0 and the stream was
// written, flushed and closed without error. The new file is made with the
// mode of the file it replaces (a new one: 0666) less the umask, and given
// the whole of it where the file system lets it (zeq_safe_give_mode): where
// it refuses, a read-only file stays read-only. On any failure before the
// rename the temporary file is removed and nothing else changes. Returns 0,
// the writer's nonzero result, ZEQ_ERR_FILE, ZEQ_ERR_LOCK when the save lock
// of `path` this process holds cannot list the temporary file (nothing made
// or replaced), or ZEQ_ERR_SYNC when the new file replaced the old one but
// its folder could not be flushed to disk (ZEQ_ERR_ARGUMENT for null
// arguments).
int zeq_safe_save(const char* path, zeq_file_writer write, void* context);

// ---- A save of several files ----
// The halves of zeq_safe_save, so that every file of a set is written and on
// disk before any of them replaces its target.

// Creates an empty temporary file beside `path` (its name, ".saving-" and six
// letters or digits; the name cut short as zeq_fit_name.h does where the
// whole would be too long for the folder) for a writer that opens it again
// by its name, or a file moved to it, with the mode its target will take
// (less the umask) but writable by its owner, as a read-only target's must
// be to be opened again (the commit gives it the target's mode), listed in
// the save lock of `path` when this process holds it (zeq_save_lock.h): its
// name before it is made, then its stamp. A writer that gives the file a new
// state lists it (zeq_save_lock_note_file). Returns its path in memory the
// caller frees, or null: also, with no file made, when the held lock cannot
// list it (zeq_save_lock_list_error).
char* zeq_safe_temp_name(const char* path);

// As zeq_safe_temp_name, a new temporary file beside `path`, with the same
// name form and listing, for a writer that writes through the descriptor
// that made it: made with the permission bits of the file `like` (null, or
// no file there: of `path`; neither there: 0666) less the umask, and never
// more, not even the owner's write bit. Returns the open descriptor (read
// and write) with *temp set to its path in memory the caller frees, or -1
// with errno set and nothing made: also when the held lock cannot list it.
int zeq_safe_temp_open(const char* path, const char* like, char** temp);

// The path zeq_safe_temp_name gives a temporary file of `path` before its
// last six characters, "XXXXXX", are replaced. Returns it in memory the
// caller frees, or null when not even a name cut short fits.
char* zeq_safe_temp_template(const char* path);

// Moves the file `from` to a new temporary name of `target` (as
// zeq_safe_temp_name makes one, but with the mode of `from` less the umask
// from the moment the name is taken, never the owner's write bit more),
// listing its stamp there first. Returns the temporary path in memory the
// caller frees, or null with `from` where it was (also when the held lock of
// `target` cannot list it).
char* zeq_safe_move_to_temp(const char* from, const char* target);

// Runs `write` on a new temporary file beside `path`, made by
// zeq_safe_temp_open like `path` and written through its descriptor, and
// flushes it to disk without renaming it; the save lock of `path`, when
// held, lists its length and digest then. Returns 0 with *temp set to its
// path (the caller frees it), else, with no file left, the writer's nonzero
// result, ZEQ_ERR_FILE (also when the held lock wants its digest and it
// cannot be read back for one), or ZEQ_ERR_LOCK when the held lock could
// not list it.
int zeq_safe_prepare(const char* path, zeq_file_writer write, void* context, char** temp);

// Moves the written temporary file `temp` over `path`: it takes the mode of
// the file it replaces (a new one gets 0666 less the umask) where the file
// system lets it, is flushed to disk and renamed, and the folder is synced.
// Returns 0; ZEQ_ERR_SYNC when `temp` took the name but the folder could not
// be flushed to disk (the save is then not known to last); or ZEQ_ERR_FILE
// with `temp` left for the caller to remove.
int zeq_safe_commit(const char* temp, const char* path);

// As zeq_safe_commit, the file taking the mode of the file `like` (the one
// it replaces, moved aside meanwhile) when there is one.
int zeq_safe_commit_like(const char* temp, const char* path, const char* like);

// As zeq_safe_commit_like, but only when nothing has the name `path` yet: a
// file put there meanwhile is never replaced. Returns 0, ZEQ_ERR_SYNC as
// zeq_safe_commit does, or ZEQ_ERR_FILE with `temp` left for the caller and
// the file at `path` untouched.
int zeq_safe_commit_new(const char* temp, const char* path, const char* like);

// Gives the file `from` the new name `to` in the same file system, only when
// nothing has that name yet (never replacing a file another program made
// meanwhile), and syncs the folder. Where the file system has neither a
// rename that refuses to replace nor hard links, the name is looked at and
// then taken by a plain rename: a file made in between is replaced. Returns
// 0; ZEQ_ERR_SYNC when the file took its new name but the folder could not
// be flushed to disk; or ZEQ_ERR_FILE with nothing changed.
int zeq_safe_move(const char* from, const char* to);

// Flushes the folder holding the file `path` to disk, so that the names
// given in it last. Returns 0, also where the file system cannot sync
// folders (EINVAL) or the folder cannot be opened for reading; ZEQ_ERR_FILE
// when the file system failed to (EIO), as a failed write counts.
int zeq_safe_sync_folder(const char* path);

// Gives the open file `fd` the permission bits `mode`, unless it has them
// already. A file system that keeps modes of its own and refuses the change
// (EPERM, ENOSYS, ENOTSUP, EOPNOTSUPP) leaves the file as it makes it, which
// is no failure. Returns 0, or ZEQ_ERR_FILE when the change failed otherwise.
int zeq_safe_give_mode(int fd, unsigned mode);

// 1 when the file name `name` is one zeq_safe_temp_name gives a temporary file
// of the file named `target` (both names without their folder), whole or cut
// short, else 0. By its name alone, it may still be a file of the user's.
int zeq_safe_is_temp_name(const char* name, const char* target);
