// A save's lock on the file it replaces, shared by every process that saves
// it: two programs, or two windows of one, saving the same file take turns,
// so neither replaces the other's files half-way nor removes the other's
// temporary files as leftovers of a save cut short.
//
// The lock is an flock on "<target>.saving-lock" beside the target (the
// target's name cut short where that would not fit, zeq_fit_name.h), made for
// the save. It lists the temporary files made for the target while it is
// held, so that what a save cut short left is known as such, never taken for
// one by its name alone. A name is listed before its file is made, then with
// the file's stamp (inode, birth time, size, time of last write) each time
// the file takes a new state: made, written whole and synced (with a digest
// of its bytes), or another file moved to its name. A listed file is this
// program's when it is the very file a stamp names (the same inode, made at
// the same time, where the file system says when a file was made), whatever
// was written into it since; or when it has a stamp's size and time of last
// write (a copy keeps them, and so does a file a mount numbers anew); or when
// it is an empty file made just after its name was listed. One the list
// proves whole has the length and digest noted after its sync. The list only
// grows while it is held, so a holder killed at any moment leaves every line
// it wrote; lock files of earlier versions list bare names, which prove
// nothing.
//
// A holder lists every file it makes, or makes none: a lock file it can only
// read (another user's, left by a save of theirs that was cut short) or a
// line it cannot write (a full disk, a failing medium) fails what would have
// made a file, and every listing after it (zeq_save_lock_list_error).
//
// A lock file whose last line is damaged (a medium's damage: a whole line
// that is no note, or a last line without its newline that is not the start
// of one a kill cut short), after whole lines that are notes, is taken to be
// read only, as another user's is: its notes tell which files are the
// program's, and it is never written, cut short or removed, since a line
// written after the damage would not be read back.
//
// The lock file goes when a holder that could write it lets go and none of
// the files it lists is there. The system lets go of the lock when the
// holding process ends in any way, so a killed save never keeps it; a lock
// file a killed save left is taken over by the next save of that target.
// Anything at the lock's name that is no file (a folder, a symbolic link), a
// file that other names link to, or one that is no such list (no whole note
// before a line that is none, or notes after one), is never taken, written
// or removed.
#pragma once

// An held lock (opaque).
typedef struct zeq_save_lock zeq_save_lock;

// Takes the lock of the file `path` (UTF-8), waiting at most `wait_ms`
// milliseconds (0: not at all) while another holder has it. Returns 0 with
// *lock set; ZEQ_ERR_BUSY when another holder kept it throughout the wait;
// ZEQ_ERR_FILE when the lock file cannot be made (a folder that cannot be
// written); ZEQ_ERR_FOREIGN when the lock's name is taken by something that
// is no file (a folder, a symbolic link), or by a file that has other links
// or is no lock file (it is left as it is); ZEQ_ERR_UNREADABLE when the
// lock file cannot be read by this user (another user's, or its mode), so
// what it lists is unknown (it is left as it is); ZEQ_ERR_ARGUMENT for a
// null or empty argument; ZEQ_ERR_MEMORY. A lock file that can only be read
// (another user's, or on a medium that cannot be written) or whose last line
// is damaged is taken all the same, for an open to read its list; it lists
// nothing, and stays as it is (zeq_save_lock_list_error).
int zeq_save_lock_take(const char* path, int wait_ms, zeq_save_lock** lock);

// As zeq_save_lock_take, for a target whose files take the mode of the file
// `like` (a recording, of its project file) where `path` is not there yet. A
// lock file it makes is readable and writable by no more users than both
// files are (0666 where neither is there), less the umask, from the moment
// it is made: it lists the names and stamps of the target's files. Its
// holder writes it through the descriptor that made it; a later holder whose
// own lock file that mode leaves read-only replaces it whole by a copy of its
// lines that it can write, made with the same mode beside it and renamed
// over it: no mode is ever changed or widened, so the lock stays as narrow
// as its target wherever the folder can be written (where it cannot be
// replaced, zeq_save_lock_replace_error says why). `like` may be null.
int zeq_save_lock_take_like(const char* path, const char* like, int wait_ms, zeq_save_lock** lock);

// Lets go of the lock, removing the lock file when this holder could write it
// and none of the files it lists is there; null is ignored.
void zeq_save_lock_release(zeq_save_lock* lock);

// The path of the lock file of `path`, in memory the caller frees; null for
// a null or empty path or without memory.
char* zeq_save_lock_file_of(const char* path);

// The path under which the copy that replaces a read-only lock file of
// `path` is made ("<path>.saving-lock-new", cut short to fit as the lock's
// name is), in memory the caller frees; null for a null or empty path or
// without memory.
char* zeq_save_lock_replacement_of(const char* path);

// 1 when the lock file of `path` is there: a save of it runs, or one cut
// short or a save that ended left temporary files it lists. 0 otherwise.
int zeq_save_lock_file_exists(const char* path);

// Makes the temporary file `temp` (a path beside `target` whose last six
// characters are 'X', replaced by letters and digits to give a free name)
// for `target`, listing its name in the lock of `target` this process holds
// before the file is made, then its stamp. The file is made new (never one
// there already) with the permission bits `mode` less the umask. Returns the
// open descriptor (read and write), or -1 with errno set: also, with no file
// made, when the held lock cannot list it (errno as zeq_save_lock_list_error
// gives it). Without a held lock the file is made unlisted.
int zeq_save_lock_make_temp(const char* target, char* temp, unsigned mode);

// Lists, under the name of the temporary file `temp` of `target`, the stamp
// of the file `from` as it stands now (null: `temp` itself), with a digest of
// all its bytes, whatever its size, when `digest` is nonzero: a file written
// whole and synced, or one about to be moved to that name. Returns 0 when
// listed, or without a held lock of `target` (nothing is listed then);
// ZEQ_ERR_LOCK when the held lock cannot list it (its save then fails before
// it replaces anything); ZEQ_ERR_FILE, with nothing listed, when the file
// cannot be looked at or, asked for a digest, cannot be read whole for one
// (a read error, a size changed meanwhile); ZEQ_ERR_ARGUMENT for null
// arguments.
int zeq_save_lock_note_file(const char* target, const char* temp, const char* from, int digest);

// 0 while the lock of `target` this process holds lists what it is asked to
// (or none is held); else why it no longer can, as an errno: EBADMSG when
// the last line of its lock file is damaged; EACCES or EROFS when its lock
// file could only be opened for reading (another user's, or on a medium
// that cannot be written); or that of a line that could not be written whole
// or synced (EIO, ENOSPC).
int zeq_save_lock_list_error(const char* target);

// 0 unless the lock of `target` this process holds is a read-only lock file
// of this user's own (zeq_save_lock_list_error EACCES) that could not be
// replaced by a copy that can be written; then the errno of what stopped the
// copy: EEXIST when something this program did not make stands at the
// copy's name (zeq_save_lock_replacement_of; it is left as it is), EACCES
// when the folder lets this user make no file there, ENOSPC or EDQUOT for a
// full medium or quota, EIO for a failing medium, EROFS for a read-only one.
// 0 also where no copy was tried, or none is held.
int zeq_save_lock_replace_error(const char* target);

// 1 when the lock of `target` this process holds lists the file name `name`
// (without its folder): a temporary file made for `target`, by this holder
// or one before it. 0 otherwise.
int zeq_save_lock_knows_temp(const char* target, const char* name);

// 1 when the file now at the listed name `name` beside `target` is still one
// this program put there, as a stamp in the list shows (or the empty file
// made there just after the name was listed); 0 for any other file, a name
// only an earlier version's lock lists, or without a held lock.
int zeq_save_lock_owns_temp(const char* target, const char* name);

// 1 when the file now at the listed name `name` beside `target` has the
// length and digest its save noted once it was written whole and synced:
// proven complete. 0 otherwise.
int zeq_save_lock_whole_temp(const char* target, const char* name);
