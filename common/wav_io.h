// WAV file input and output: RIFF/WAVE files of interleaved samples, converted
// between the file's sample format and 32-bit float at +-1.0 full scale.
//
// Reading validates the header before trusting it: a format chunk whose
// channels, block align and sample size do not add up, a missing chunk or a
// data chunk that runs past the end of the file is refused with one line on
// standard error. Writing goes to a temporary file beside the target, made
// with the target's permissions (zeq_safe_temp_open), which replaces the
// target only when wav_close finds every step succeeded, so a failed write
// never leaves a half-written file over a good one.
// Every operation returns an int status (0 success) or a count.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <wchar.h>

// Sample types of wav_info.sample_type.
enum wav_sample_type {
    WAV_U8 = 0,     // unsigned 8-bit
    WAV_S16 = 1,    // signed 16-bit
    WAV_S24 = 2,    // signed 24-bit packed in 3 bytes
    WAV_S32 = 3,    // signed 32-bit
    WAV_FLOAT = 4   // 32-bit IEEE float
};

// WAV_WRITE_IN_PLACE writes over the file at the path itself, which must be
// there: a temporary file its caller made (and listed) and moves into place
// later. No file of the module's beside it, no rename, no change of mode.
enum wav_mode { WAV_READ = 0, WAV_WRITE = 1, WAV_WRITE_IN_PLACE = 2 };

// The caller's description of a stream.
struct wav_info {
    int64_t frames;     // frames in the data chunk when read; ignored when writing
    int channels;       // interleaved channels, 1..65535
    float sample_rate;  // frames per second
    int sample_type;    // wav_sample_type
    int bits;           // bits per sample of that type (8, 16, 24, 32, 32); set when reading
};

// An open file (opaque): its header fields, stream and conversion buffer.
struct wav_file;

// Size of the handle's conversion buffer: conversion allocates nothing after open.
enum { WAV_BUFFER_SIZE = 8192 };

// --- Opening and closing ---------------------------------------------------

// Opens path (UTF-8) for reading (mode WAV_READ: info is filled) or writing
// (WAV_WRITE, WAV_WRITE_IN_PLACE: info gives channels, sample_rate and
// sample_type to write). WAV_WRITE makes no file where the save lock of path
// this process holds cannot list it. Returns the handle, or null after
// printing why.
wav_file* wav_open(const char* path, int mode, wav_info* info);

// Writes a new file into the open, empty descriptor `fd` (read and write: a
// temporary file its caller made, zeq_safe_temp_open) in place, as
// WAV_WRITE_IN_PLACE writes at a path; `path` names it in messages, and info
// is as for wav_open. The handle owns fd (wav_close closes it); on failure
// fd is closed too. Returns the handle, or null after printing why.
wav_file* wav_open_fd(int fd, const char* path, wav_info* info);

// Finishes a written file (pad byte, final header, flush to disk) and moves
// it over its target, whose permissions it takes where the file system lets
// it, then syncs the folder (a failed sync fails the close, the file moved);
// a file any of whose writes failed is removed instead and the target is
// left as it was. A file written in place (or into a descriptor) is finished
// and flushed, and left where it is for its caller whatever happened. Closes
// and frees the handle in every case. Returns 0, or non-zero when a step
// failed.
int wav_close(wav_file* f);

// --- Frames ----------------------------------------------------------------

// Converts and appends frames (frames x channels floats from samples).
// Returns the whole frames written: 0 for a null handle or samples, frames <= 0
// or a handle not open for writing; fewer than asked on a write failure or
// when the data chunk would outgrow the 4 GiB a WAV file can address.
int wav_write_frames(wav_file* f, const float* samples, int frames);

// Reads at most frames frames (into frames x channels floats), never past the
// data chunk. Returns the frames read: 0 at its end, for frames <= 0 or for a
// handle not open for reading.
int wav_read_frames(wav_file* f, float* samples, int frames);

// CRC-32 (zlib's) of the data-chunk bytes read or written through the handle
// so far, as they stand in the file; 0 for a null handle or none yet.
uint32_t wav_data_crc(const wav_file* f);

// Describes the handle's format and data chunks as a wav_info.
// Returns 0, or 1 for a format this module cannot convert (after printing why).
int wav_get_format(const wav_file* f, wav_info* info);

// --- Sample conversion -----------------------------------------------------

// Converts count samples of sample_type to the file format and writes them
// through buffer (buffer_size bytes, at least 4) in pieces. Returns the
// samples written; 0 for an unknown type.
int64_t wav_write_samples(const float* samples, int64_t count, FILE* stream, int sample_type,
                          unsigned char* buffer, size_t buffer_size);

// Reads count samples of sample_type and converts them to float through
// buffer. Returns the samples read; 0 for an unknown type.
int64_t wav_read_samples(float* samples, int64_t count, FILE* stream, int sample_type,
                         unsigned char* buffer, size_t buffer_size);

// --- Header steps (wav_open and wav_close call these) ----------------------

// Reads the RIFF header of a handle open for reading and walks its chunks
// (each padded to an even size). Returns 0, or 1 when the file is not a WAVE
// file or a field cannot be read.
int wav_read_header(wav_file* f);

// Fills the format and data chunks of a handle open for writing from info.
// Returns 0, or 1 for a format that cannot be written.
int wav_write_header(const wav_info* info, wav_file* f);

// Checks that the RIFF size agrees with the chunk sizes and writes the header
// at the start of the file, keeping the file position. Returns 0 or 1.
int wav_check_header(wav_file* f);

// Writes the pad byte after an odd-sized data chunk. Returns 0 or 1.
int wav_pad(wav_file* f);

// --- Paths -----------------------------------------------------------------

// Opens path (UTF-8) with an fopen mode. Returns the stream or null.
FILE* wav_fopen_utf8(const char* path, const char* mode);

// Converts UTF-8 text to a newly allocated wide string (free() it).
// Returns null for null or malformed UTF-8 text or when allocation fails.
wchar_t* wav_utf8_to_wide(const char* text);
