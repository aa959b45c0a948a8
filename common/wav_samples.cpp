// WAV sample conversion between float and the file's little-endian formats.
#include "common/wav_io.h"

#include <math.h>
#include <string.h>

// Indexed by the sample type itself, so the entries must stay in the numeric order of the WAV_
// constants. encode and decode use it unchecked; transfer filters the type first.
static const int kBytesPerSample[] = {
    1,  // WAV_U8
    2,  // WAV_S16
    3,  // WAV_S24
    4,  // WAV_S32
    4,  // WAV_FLOAT
};

// Gives 0 for an unknown type, which transfer takes as a refusal.
static int bytes_per_sample(int sample_type)
{
    return sample_type >= WAV_U8 && sample_type <= WAV_FLOAT ? kBytesPerSample[sample_type] : 0;
}

// Rounds half away from zero after limiting to lo..hi (NaN becomes 0).
static long round_limited(float x, float lo, float hi)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also enters the
    // branch and is told apart by x != x.
    if (!(x >= lo))
        x = (x != x) ? 0.0f : lo;
    if (x > hi)
        x = hi;
    return lroundf(x);
}

static void put_le(unsigned char* p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = (unsigned char)(v >> (8 * i));
}

static uint32_t get_le(const unsigned char* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= (uint32_t)p[i] << (8 * i);
    return v;
}

static void encode(const float* x, int64_t n, int type, unsigned char* out)
{
    const int b = kBytesPerSample[type];
    for (int64_t i = 0; i < n; ++i, out += b) {
        uint32_t v;
        switch (type) {
        case WAV_U8:
            // The file's zero level is 128: -1.0 gives 0, 0.0 gives 128, and 1.0 is limited to 127
            // and gives 255.
            v = (uint32_t)(round_limited(x[i] * 128.0f, -128.0f, 127.0f) + 128);
            break;
        case WAV_S16:
            // A negative result wraps modulo 2^32, so its low bytes are the two's complement form:
            // -1.0 gives -32768, 0xFFFF8000, stored as 00 80.
            v = (uint32_t)round_limited(x[i] * 32768.0f, -32768.0f, 32767.0f);
            break;
        case WAV_S24:
            v = (uint32_t)round_limited(x[i] * 8388608.0f, -8388608.0f, 8388607.0f);
            break;
        case WAV_S32: {
            // A float cannot hold 2147483647 exactly, so the upper limit is 2147483648 and the
            // excess of one is taken off as an integer on the next line.
            long r = round_limited(x[i] * 2147483648.0f, -2147483648.0f, 2147483648.0f);
            v = (uint32_t)(r > 2147483647L ? 2147483647L : r);
            break;
        }
        default:
            // Float samples keep their exact bits; nothing is limited, so values beyond 1.0 and
            // NaN pass through.
            memcpy(&v, &x[i], 4);
            break;
        }
        put_le(out, v, b);
    }
}

// 16-bit samples, the format the program writes its recordings in, in a
// loop of their own that the compiler vectorises.
static void decode_s16(const unsigned char* in, int64_t n, float* x)
{
    // The cast to int16_t restores the sign: bytes 00 80 form 0x8000, which becomes -32768 and
    // then -1.0.
    for (int64_t i = 0; i < n; ++i)
        x[i] = (float)(int16_t)(uint16_t)(in[2 * i] | (in[2 * i + 1] << 8)) * (1.0f / 32768.0f);
}

static void decode(const unsigned char* in, int64_t n, int type, float* x)
{
    if (type == WAV_S16) {
        decode_s16(in, n, x);
        return;
    }
    const int b = kBytesPerSample[type];
    for (int64_t i = 0; i < n; ++i, in += b) {
        const uint32_t v = get_le(in, b);
        switch (type) {
        case WAV_U8:
            x[i] = ((int)v - 128) * (1.0f / 128.0f);
            break;
        case WAV_S16:
            x[i] = (int16_t)v * (1.0f / 32768.0f);
            break;
        case WAV_S24:  // the three bytes as the top of a 32-bit word
            // Shifting by 8 moves bit 23 into the sign bit, and the divisor 2^31 makes up for the
            // factor 256: 0x800000 becomes -1.0.
            x[i] = (float)(int32_t)(v << 8) * (1.0f / 2147483648.0f);
            break;
        case WAV_S32:
            x[i] = (float)(int32_t)v * (1.0f / 2147483648.0f);
            break;
        default:
            memcpy(&x[i], &v, 4);
            break;
        }
    }
}

// Moves count samples through buffer in pieces, converting from write_from
// to the file, or from the file to read_to; stops when a call moves less.
static int64_t transfer(float* read_to, const float* write_from, int64_t count, FILE* stream,
                        int sample_type, unsigned char* buffer, size_t buffer_size)
{
    const int b = bytes_per_sample(sample_type);
    // Four bytes hold one sample of the widest format, so piece is at least 1 and the loop below
    // can advance.
    if (!b || !(read_to || write_from) || !stream || !buffer || buffer_size < 4 || count <= 0)
        return 0;
    // Whole samples only: a 4096-byte buffer takes 1365 samples of three bytes and leaves one byte
    // unused.
    const int64_t piece = (int64_t)(buffer_size / (size_t)b);
    int64_t done = 0;
    while (done < count) {
        const int64_t n = count - done < piece ? count - done : piece;
        size_t moved;
        if (write_from) {
            encode(write_from + done, n, sample_type, buffer);
            moved = fwrite(buffer, (size_t)b, (size_t)n, stream);
        } else {
            // With the sample size as item size, fread counts whole samples, so an incomplete one
            // at the end of the file is not decoded.
            moved = fread(buffer, (size_t)b, (size_t)n, stream);
            decode(buffer, (int64_t)moved, sample_type, read_to + done);
        }
        done += (int64_t)moved;
        if (moved < (size_t)n)
            break;
    }
    return done;
}

int64_t wav_write_samples(const float* samples, int64_t count, FILE* stream, int sample_type,
                          unsigned char* buffer, size_t buffer_size)
{
    return samples ? transfer(NULL, samples, count, stream, sample_type, buffer, buffer_size) : 0;
}

int64_t wav_read_samples(float* samples, int64_t count, FILE* stream, int sample_type,
                         unsigned char* buffer, size_t buffer_size)
{
    return samples ? transfer(samples, NULL, count, stream, sample_type, buffer, buffer_size) : 0;
}
