// Status codes of the device settings library. Every operation returns one;
// link codes are negative and pass through the setters unchanged.
#pragma once

enum zeq_status {
    ZEQ_OK = 0,
    ZEQ_ERR_REPLY = 1,          // the device did not answer as expected, or a value read back is out of range
    ZEQ_ERR_ARGUMENT = 4,       // an argument out of range
    ZEQ_ERR_MEMORY = 5,         // out of memory
    ZEQ_ERR_FILE = 6,           // a file could not be written; the old one is untouched
    ZEQ_ERR_READ = 7,           // a file could not be opened or parsed
    ZEQ_ERR_TOO_LARGE = 8,      // a file is far larger than any the programs write; not parsed
    ZEQ_ERR_NUL_BYTE = 9,       // a text file holds a NUL byte, which no text line does; not parsed
    ZEQ_ERR_BUSY = 10,          // another save of the file holds its lock
    ZEQ_ERR_SYNC = 11,          // a file took its name, but the folder could not be flushed to disk
    ZEQ_ERR_FOREIGN = 12,       // the file at a lock's name has other links or is no lock file; left as it is
    ZEQ_ERR_LOCK = 13,          // a save's lock cannot list the files it makes; nothing was made or replaced
    ZEQ_ERR_UNREADABLE = 14,    // a save's lock file cannot be read (its mode, or another user's); left as it is

    ZEQ_LINK_ERR_IO = -1,       // driver or I/O failure
    ZEQ_LINK_ERR_MODE = -2,     // no link, or a bad link mode
    ZEQ_LINK_ERR_LENGTH = -4,   // length out of range
    ZEQ_LINK_ERR_CHECKSUM = -5, // frame checksum error
    ZEQ_LINK_ERR_NO_REPLY = -6, // no reply after all attempts
    ZEQ_LINK_ERR_MISMATCH = -7  // reply header or length mismatch
};
