// The lines of a save lock's list (zeq_save_lock.h), as a holder writes them
// and the next one reads them. Not part of the lock's interface: shared by
// the lock, its tests and its fuzz target, which hold the reader to every
// line the writer makes.
#pragma once

#include <stddef.h>
#include <stdint.h>

// How a file stands: which inode it is (any 64-bit number: shares that
// report 64-bit file ids give numbers of 2^63 and more), when that inode was
// made (ns since 1970; 0 where the file system does not say), its size and
// the time of its last write (ns since 1970).
typedef struct {
    uint64_t ino;
    int64_t btime_ns;
    int64_t size;
    int64_t mtime_ns;
} file_stamp;

// One line of the lock file. Written as
//   R <ns> <name>                               listed, its file about to be made
//   X <name>                                    that name was taken meanwhile: not ours
//   S <ino> <btime> <size> <mtime> <digest|-> <name>
// numbers in decimal (the inode unsigned), the digest in sixteen hex digits,
// names escaped (%XX for '%', control bytes and DEL); any other line is an
// earlier version's bare name.
enum note_kind { NOTE_BARE, NOTE_RESERVED, NOTE_WITHDRAWN, NOTE_STAMP };

typedef struct {
    int kind;
    char* name;        // the file's name, without its folder; never empty
    int64_t listed_ns; // NOTE_RESERVED: when it was listed (ns since 1970)
    file_stamp stamp;  // NOTE_STAMP
    int digested;      // NOTE_STAMP: 1 when `digest` holds the file's digest (zeq_file_digest.h)
    uint64_t digest;
} lock_note;

// `note` (of kind NOTE_RESERVED, NOTE_WITHDRAWN or NOTE_STAMP) as its line,
// newline included, into `line` of `size` bytes. Returns the line's length,
// or 0 for another kind, an empty name, or one that does not fit.
size_t zeq_save_lock_format_note(const lock_note* note, char* line, size_t size);

// The typed line `line` (without its newline) into `note`, its name unescaped
// in place and `note->name` pointing into `line`. Returns 1, or 0 when it is
// no such line.
int zeq_save_lock_parse_note(char* line, lock_note* note);
