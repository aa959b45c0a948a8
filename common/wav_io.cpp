// WAV files: header reading with validation, header writing, frames, and the
// temporary-file life cycle of a written file.
#include "common/wav_io.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "device/zeq_safe_file.h"

enum {
    WAV_TAG_PCM = 1,
    WAV_TAG_FLOAT = 3,
    WAV_TAG_EXTENSIBLE = 0xFFFE
};

// The twelve bytes that follow the format code in the standard WAVE
// sub-format GUID code-0000-0010-8000-00AA00389B71.
// The format and header messages keep their fixed texts with an empty
// prefix; the messages about unreadable or hostile files name the file.
static const char kNoPrefix[] = "";

static const unsigned char kSubformatTail[12] = {
    0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71,
};

// Bits per sample of each sample type when written.
static const int kTypeBits[] = {
    8,   // WAV_U8
    16,  // WAV_S16
    24,  // WAV_S24
    32,  // WAV_S32
    32,  // WAV_FLOAT
};

struct wav_file {
    // Header fields, in file order.
    char riff_id[4];
    uint32_t riff_size;
    char wave_id[4];
    char fmt_id[4];
    uint32_t fmt_size;         // 16, 18 or 40 when written
    uint16_t format_tag;       // WAV_TAG_*
    uint16_t channels;
    uint32_t sample_rate;
    uint32_t byte_rate;
    uint16_t block_align;      // bytes per frame
    uint16_t bits_per_sample;  // container bits
    uint16_t cb_size;          // 0 for float, 22 for extensible
    uint16_t valid_bits;
    uint32_t channel_mask;
    unsigned char subformat[16];
    char data_id[4];
    uint32_t data_size;
    // Bookkeeping.
    int64_t data_start;  // file offset of the first sample byte
    FILE* file;
    unsigned char* buffer;
    size_t buffer_size;
    int mode;            // WAV_READ or WAV_WRITE (in place or into a descriptor too: temp_path null)
    int have_fmt, have_data;
    int write_failed;    // a write came short: the target must be kept
    char* path;          // the file named by the caller (write mode: the target)
    char* temp_path;     // write mode: the file being written; null when written in place
    uint32_t data_crc;   // CRC-32 of the data-chunk bytes moved so far
};

static uint32_t le32(const unsigned char* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint16_t le16(const unsigned char* p) { return (uint16_t)(p[0] | p[1] << 8); }

static unsigned char* put32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        *p++ = (unsigned char)(v >> (8 * i));
    return p;
}

static unsigned char* put16(unsigned char* p, uint16_t v)
{
    *p++ = (unsigned char)v;
    *p++ = (unsigned char)(v >> 8);
    return p;
}

static unsigned char* put_id(unsigned char* p, const char* id)
{
    memcpy(p, id, 4);
    return p + 4;
}

// --- Reading the header ----------------------------------------------------

static int read_exact(FILE* file, unsigned char* p, size_t n)
{
    return fread(p, 1, n, file) == n ? 0 : 1;
}

// Parses a format chunk body of size bytes (at most 40 are given in p).
static int parse_fmt(wav_file* f, const unsigned char* p, uint32_t size)
{
    f->fmt_size = size;
    f->format_tag = 0;
    f->cb_size = 0;
    if (size >= 16) {
        f->format_tag = le16(p);
        f->channels = le16(p + 2);
        f->sample_rate = le32(p + 4);
        f->byte_rate = le32(p + 8);
        f->block_align = le16(p + 12);
        f->bits_per_sample = le16(p + 14);
    }
    if (size >= 18)
        f->cb_size = le16(p + 16);
    if (size >= 40 && f->cb_size >= 22) {
        f->valid_bits = le16(p + 18);
        f->channel_mask = le32(p + 20);
        memcpy(f->subformat, p + 24, 16);
        if (memcmp(f->subformat + 4, kSubformatTail, 12) != 0) {
            fprintf(stderr, "%s: Invalid GUID in WAVE extensible format chunk (%#x-%#x-%#x)\n",
                    kNoPrefix, le32(f->subformat + 4), le32(f->subformat + 8), le32(f->subformat + 12));
            return 1;
        }
    }
    return 0;
}

int wav_read_header(wav_file* f)
{
    if (!f || f->mode != WAV_READ)
        return 1;
    unsigned char head[12];
    if (read_exact(f->file, head, 12) || memcmp(head, "RIFF", 4) || memcmp(head + 8, "WAVE", 4)) {
        fprintf(stderr, "%s: Not a RIFF/WAVE file\n", f->path);
        return 1;
    }
    memcpy(f->riff_id, head, 4);
    f->riff_size = le32(head + 4);
    memcpy(f->wave_id, head + 8, 4);

    // Each chunk is an identifier, a 32-bit size and the body, padded to an
    // even size; the walk ends where no further chunk header can be read.
    int64_t pos = 12;
    for (;;) {
        unsigned char ch[8];
        if (fseeko(f->file, (off_t)pos, SEEK_SET) || read_exact(f->file, ch, 8))
            break;
        const uint32_t size = le32(ch + 4);
        const int64_t body = pos + 8;
        if (!memcmp(ch, "fmt ", 4)) {
            unsigned char p[40] = {0};
            const uint32_t want = size < 40 ? size : 40;
            if (read_exact(f->file, p, want)) {
                fprintf(stderr, "%s: WAVE format chunk is truncated\n", f->path);
                return 1;
            }
            memcpy(f->fmt_id, ch, 4);
            if (parse_fmt(f, p, size))
                return 1;
            f->have_fmt = 1;
        } else if (!memcmp(ch, "data", 4)) {
            memcpy(f->data_id, ch, 4);
            f->data_size = size;
            f->data_start = body;
            f->have_data = 1;
        }
        pos = body + (int64_t)size + (size & 1);
    }
    return 0;
}

// Container bytes per sample of a readable format, with its type and bits;
// 0 (after printing why, where there is something to say) when unusable.
static int readable_type(const wav_file* f, int* type, int* bits)
{
    int tag = f->format_tag;
    const char* pcm_message = "%s: Unsupported WAVE PCM format for reading(%d bits/sample)\n";
    if (tag == WAV_TAG_EXTENSIBLE) {
        if (f->fmt_size < 40 || f->cb_size < 22) {
            fprintf(stderr, "%s: WAVE extensible format chunk is too short (%u bytes)\n",
                    f->path, (unsigned)f->fmt_size);
            return 0;
        }
        tag = (int)le32(f->subformat);
        if (tag != WAV_TAG_PCM && tag != WAV_TAG_FLOAT) {
            fprintf(stderr, "%s: Unsupported WAVE extensible format for reading (%#x)\n", kNoPrefix,
                    (unsigned)tag);
            return 0;
        }
        pcm_message = "%s: Unsupported WAVE PCM format for reading (%d bits/sample)\n";
    }
    if (tag == WAV_TAG_FLOAT) {
        if (f->bits_per_sample != 32 && f->block_align != 4 * f->channels) {
            fprintf(stderr, "%s: Unsupported WAVE float format for reading (%d bits/sample)\n",
                    f->path, f->bits_per_sample);
            return 0;
        }
        *type = WAV_FLOAT;
        *bits = 32;
        return 4;
    }
    if (tag != WAV_TAG_PCM) {
        fprintf(stderr, "%s: Unsupported WAVE format for reading (%#x)\n", f->path, (unsigned)tag);
        return 0;
    }
    for (int t = WAV_U8; t <= WAV_S32; ++t) {
        if (f->bits_per_sample == kTypeBits[t]) {
            *type = t;
            *bits = kTypeBits[t];
            return kTypeBits[t] / 8;
        }
    }
    fprintf(stderr, pcm_message, kNoPrefix, f->bits_per_sample);
    return 0;
}

int wav_get_format(const wav_file* f, wav_info* info)
{
    if (!f || !info)
        return 1;
    if (!f->have_fmt) {
        fprintf(stderr, "%s: WAVE file has no format chunk\n", f->path);
        return 1;
    }
    int type = 0, bits = 0;
    const int bytes = readable_type(f, &type, &bits);
    if (!bytes)
        return 1;
    // Everything below divides by these: they must describe whole frames.
    if (f->channels == 0 || f->block_align != f->channels * bytes) {
        fprintf(stderr, "%s: Invalid WAVE format chunk (%d channels, block align %d, %d bits/sample)\n",
                f->path, f->channels, f->block_align, f->bits_per_sample);
        return 1;
    }
    info->frames = (int64_t)f->data_size / f->block_align;
    info->channels = f->channels;
    info->sample_rate = (float)f->sample_rate;
    info->sample_type = type;
    info->bits = bits;
    return 0;
}

// The data chunk must lie within the file: a size beyond its end is a lie.
static int check_data_chunk(wav_file* f)
{
    if (!f->have_data) {
        fprintf(stderr, "%s: WAVE file has no data chunk\n", f->path);
        return 1;
    }
    if (fseeko(f->file, 0, SEEK_END))
        return 1;
    const int64_t left = (int64_t)ftello(f->file) - f->data_start;
    if ((int64_t)f->data_size > left) {
        fprintf(stderr, "%s: WAVE data chunk (%lld bytes) runs past the end of the file (%lld bytes left)\n",
                f->path, (long long)f->data_size, (long long)(left > 0 ? left : 0));
        return 1;
    }
    return fseeko(f->file, (off_t)f->data_start, SEEK_SET) ? 1 : 0;
}

// --- Writing the header ----------------------------------------------------

int wav_write_header(const wav_info* info, wav_file* f)
{
    if (!info || !f)
        return 1;
    const int type = info->sample_type;
    if (type < WAV_U8 || type > WAV_FLOAT) {
        fprintf(stderr, "%s: Unsupported WAVE format for writing (%#x)\n", kNoPrefix, (unsigned)type);
        return 1;
    }
    const int bits = kTypeBits[type];
    const long rate = isfinite(info->sample_rate) && info->sample_rate > 0.5f && info->sample_rate < 4.0e9f
                          ? lroundf(info->sample_rate) : 0;
    const long align = (long)bits * info->channels / 8;
    if (info->channels < 1 || align > 0xFFFF || rate <= 0 || rate * align > 0xFFFFFFFFL) {
        fprintf(stderr, "%s: Unsupported WAVE layout for writing (%d channels at %g Hz)\n", f->path,
                info->channels, (double)info->sample_rate);
        return 1;
    }
    memcpy(f->fmt_id, "fmt ", 4);
    memcpy(f->data_id, "data", 4);
    f->data_size = 0;
    f->channels = (uint16_t)info->channels;
    f->sample_rate = (uint32_t)rate;
    f->block_align = (uint16_t)align;
    f->byte_rate = (uint32_t)(rate * align);
    f->bits_per_sample = (uint16_t)bits;
    f->have_fmt = 1;
    if (info->channels <= 2 && (type == WAV_U8 || type == WAV_S16)) {
        f->format_tag = WAV_TAG_PCM;
        f->fmt_size = 16;
    } else if (type == WAV_FLOAT) {
        f->format_tag = WAV_TAG_FLOAT;
        f->fmt_size = 18;
        f->cb_size = 0;
    } else {
        f->format_tag = WAV_TAG_EXTENSIBLE;
        f->fmt_size = 40;
        f->cb_size = 22;
        f->valid_bits = (uint16_t)bits;
        f->channel_mask = 0;
        put32(f->subformat, WAV_TAG_PCM);
        memcpy(f->subformat + 4, kSubformatTail, 12);
    }
    return 0;
}

static uint32_t expected_riff_size(const wav_file* f)
{
    return f->data_size + f->fmt_size + 20 + (f->data_size & 1);
}

int wav_check_header(wav_file* f)
{
    if (!f || f->mode != WAV_WRITE)
        return 1;
    if (f->riff_size != expected_riff_size(f)) {
        fprintf(stderr, "%s: ERROR: WAVE file size (%u) is not equal to the sum of its header (%u) and data (%u)!\n",
                kNoPrefix, (unsigned)f->riff_size, (unsigned)f->fmt_size, (unsigned)f->data_size);
        return 1;
    }
    unsigned char h[80];
    unsigned char* p = put_id(h, f->riff_id);
    p = put32(p, f->riff_size);
    if (f->riff_size >= 4)
        p = put_id(p, f->wave_id);
    p = put_id(p, f->fmt_id);
    p = put32(p, f->fmt_size);
    const unsigned char* fmt_body = p;
    if (f->fmt_size >= 16) {
        p = put16(p, f->format_tag);
        p = put16(p, f->channels);
        p = put32(p, f->sample_rate);
        p = put32(p, f->byte_rate);
        p = put16(p, f->block_align);
        p = put16(p, f->bits_per_sample);
    }
    if (f->fmt_size >= 18)
        p = put16(p, f->cb_size);
    if (f->fmt_size >= 40 && f->cb_size >= 22) {
        p = put16(p, f->valid_bits);
        p = put32(p, f->channel_mask);
        memcpy(p, f->subformat, 16);
        p += 16;
    }
    const long missing = (long)f->fmt_size - (long)(p - fmt_body);
    if (missing > 0) {
        fprintf(stderr, "%s: WARNING: zero padding WAVE header by %ld bytes. Something fishy happend!\n",
                kNoPrefix, missing);
        if (missing > 40)  // never from wav_write_header
            return 1;
        memset(p, 0, (size_t)missing);
        p += missing;
    }
    p = put_id(p, f->data_id);
    p = put32(p, f->data_size);

    const off_t here = ftello(f->file);
    if (here < 0 || fseeko(f->file, 0, SEEK_SET))
        return 1;
    const size_t n = (size_t)(p - h);
    int status = fwrite(h, 1, n, f->file) == n ? 0 : 1;
    f->data_start = (int64_t)n;
    if (fseeko(f->file, here, SEEK_SET))
        status = 1;
    return status;
}

int wav_pad(wav_file* f)
{
    if (!f || f->mode != WAV_WRITE)
        return 1;
    if (!(f->data_size & 1))
        return 0;
    const unsigned char zero = 0;
    if (fseeko(f->file, (off_t)(f->data_start + f->data_size), SEEK_SET) ||
        fwrite(&zero, 1, 1, f->file) != 1)
        return 1;
    f->riff_size += 1;
    return 0;
}

// --- Opening and closing ---------------------------------------------------

static void release(wav_file* f)
{
    if (f->file)
        fclose(f->file);
    if (f->temp_path)
        unlink(f->temp_path);
    free(f->temp_path);
    free(f->path);
    free(f->buffer);
    free(f);
}

// The open descriptor `fd` as a stream to write; null, with fd closed and
// errno kept, when it cannot be one.
static FILE* stream_of(int fd)
{
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        const int why = errno;
        close(fd);
        errno = why;
    }
    return file;
}

// Creates the temporary file beside the target, as a safe save makes one
// (zeq_safe_temp_open): with the target's permissions (a new target's less
// the umask), never readable by more users than the target.
static FILE* open_temporary(wav_file* f, const char* path)
{
    const int fd = zeq_safe_temp_open(path, path, &f->temp_path);
    return fd >= 0 ? stream_of(fd) : NULL;
}

// The file at path, there already (a temporary file its caller made and
// listed), opened to be written over from its start, never through a link
// put at its name: no other file is made.
static FILE* open_in_place(const char* path)
{
    const int fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    return fd >= 0 ? stream_of(fd) : NULL;
}

// A handle of the file named `path`, to be read or written (`mode`), with its
// conversion buffer; null without memory.
static wav_file* new_handle(const char* path, int mode)
{
    unsigned char* buffer = (unsigned char*)malloc(WAV_BUFFER_SIZE);
    wav_file* f = (wav_file*)calloc(1, sizeof(wav_file));
    char* name = strdup(path);
    if (!buffer || !f || !name) {
        free(buffer);
        free(f);
        free(name);
        return NULL;
    }
    f->buffer = buffer;
    f->buffer_size = WAV_BUFFER_SIZE;
    f->mode = mode;
    f->path = name;
    return f;
}

// Starts the file of a handle whose header fields are filled on the stream
// `file` (null: it could not be opened, which is said): the header at its
// start, the stream at the first sample. Returns 0, or 1 when it failed.
static int start_writing(wav_file* f, FILE* file)
{
    f->file = file;
    if (!file) {
        fprintf(stderr, "%s: cannot open WAVE file for writing: %s\n", f->path, strerror(errno));
        return 1;
    }
    memcpy(f->riff_id, "RIFF", 4);
    memcpy(f->wave_id, "WAVE", 4);
    f->riff_size = expected_riff_size(f);
    return wav_check_header(f) || fseeko(f->file, (off_t)f->data_start, SEEK_SET) ? 1 : 0;
}

wav_file* wav_open(const char* path, int mode, wav_info* info)
{
    if (!path || !info || (mode != WAV_READ && mode != WAV_WRITE && mode != WAV_WRITE_IN_PLACE))
        return NULL;
    wav_file* f = new_handle(path, mode == WAV_READ ? WAV_READ : WAV_WRITE);
    if (!f)
        return NULL;
    if (mode == WAV_READ) {
        f->file = wav_fopen_utf8(path, "rb");
        if (!f->file) {
            fprintf(stderr, "%s: cannot open WAVE file for reading: %s\n", path, strerror(errno));
        } else if (!wav_read_header(f) && !wav_get_format(f, info) && !check_data_chunk(f)) {
            return f;
        }
    } else if (!wav_write_header(info, f)
               && !start_writing(f, mode == WAV_WRITE_IN_PLACE ? open_in_place(path) : open_temporary(f, path))) {
        return f;
    }
    release(f);
    return NULL;
}

wav_file* wav_open_fd(int fd, const char* path, wav_info* info)
{
    if (fd < 0)
        return NULL;
    wav_file* f = path && info ? new_handle(path, WAV_WRITE) : NULL;
    if (!f || wav_write_header(info, f)) {
        close(fd);
        if (f)
            release(f);
        return NULL;
    }
    if (!start_writing(f, stream_of(fd)))
        return f;
    release(f);
    return NULL;
}

// The replaced file's permissions, on the file that replaces it, where the
// file system lets it have them.
static int keep_target_mode(const wav_file* f)
{
    struct stat st;
    if (stat(f->path, &st) != 0)
        return 0; // nothing replaced: the new file's own mode stands
    return zeq_safe_give_mode(fileno(f->file), st.st_mode & 07777) != 0;
}

int wav_close(wav_file* f)
{
    if (!f)
        return 1;
    int status = 0;
    if (f->mode == WAV_WRITE) {
        status |= wav_pad(f);
        status |= wav_check_header(f);
        status |= fflush(f->file) != 0;
        status |= f->temp_path ? keep_target_mode(f) : 0;
        status |= fsync(fileno(f->file)) != 0;
        status |= fclose(f->file) != 0;
        f->file = NULL;
        if (!status && !f->write_failed && f->temp_path) {
            status |= rename(f->temp_path, f->path) != 0;
            if (!status) {
                free(f->temp_path);
                f->temp_path = NULL;
                // A rename is durable once the folder's entry is on disk.
                status |= zeq_safe_sync_folder(f->path) != 0;
            }
        }
        if (f->write_failed)
            status |= 1;
    } else {
        status |= fclose(f->file) != 0;
        f->file = NULL;
    }
    release(f);
    return status;
}

// --- Frames ----------------------------------------------------------------

// Moves samples between the file and read_to or write_from one buffer at a
// time, so that the buffer holds each piece's file bytes for the checksum.
static int64_t move_samples(wav_file* f, float* read_to, const float* write_from, int64_t count, int type)
{
    const int64_t bytes = kTypeBits[type] / 8;
    const int64_t piece = (int64_t)f->buffer_size / bytes;
    int64_t done = 0;
    while (done < count) {
        const int64_t n = count - done < piece ? count - done : piece;
        const int64_t moved =
            read_to ? wav_read_samples(read_to + done, n, f->file, type, f->buffer, f->buffer_size)
                    : wav_write_samples(write_from + done, n, f->file, type, f->buffer, f->buffer_size);
        f->data_crc = (uint32_t)crc32(f->data_crc, f->buffer, (uInt)(moved * bytes));
        done += moved;
        if (moved < n)
            break;
    }
    return done;
}

int wav_write_frames(wav_file* f, const float* samples, int frames)
{
    wav_info info;
    if (!f || !samples || frames <= 0 || f->mode != WAV_WRITE || wav_get_format(f, &info))
        return 0;
    // The RIFF size is 32 bits: the data chunk may grow only as far as it allows.
    const int64_t room = ((int64_t)0xFFFFFFFF - f->fmt_size - 21 - f->data_size) / f->block_align;
    int64_t want = frames < room ? frames : room;
    const int64_t samples_put = move_samples(f, NULL, samples, want * info.channels, info.sample_type);
    const int64_t put = samples_put / info.channels;
    if (put < frames)
        f->write_failed = 1;
    f->data_size += (uint32_t)(put * f->block_align);
    f->riff_size += (uint32_t)(put * f->block_align);
    return (int)put;
}

int wav_read_frames(wav_file* f, float* samples, int frames)
{
    wav_info info;
    if (!f || !samples || frames <= 0 || f->mode != WAV_READ || wav_get_format(f, &info))
        return 0;
    const int64_t here = (int64_t)ftello(f->file);
    const int64_t left = here < 0 ? 0 : (f->data_start + (int64_t)f->data_size - here) / f->block_align;
    if (left <= 0)
        return 0;
    const int64_t want = frames < left ? frames : left;
    const int64_t got = move_samples(f, samples, NULL, want * info.channels, info.sample_type);
    return (int)(got / info.channels);
}

uint32_t wav_data_crc(const wav_file* f)
{
    return f ? f->data_crc : 0;
}

