// Ring buffer copies of the delay lines.
#include "common/ov_ring.h"

#include <math.h>
#include <string.h>

// A single correction is enough within the stated range: pos 2, step -5, len 10 gives -3, then 7.
int ov_ring_wrap(int pos, int step, int len)
{
    int p = pos + step;
    if (p < 0)
        p += len;
    else if (p >= len)
        p -= len;
    return p;
}

void ov_ring_write(float* ring, int len, int pos, const float* in, int count)
{
    // The part that fits before the end: len 8, pos 6, count 5 copies 2 samples there and 3 to the
    // start.
    const int first = count < len - pos ? count : len - pos;
    memmove(ring + pos, in, (size_t)first * sizeof(float));
    memmove(ring, in + first, (size_t)(count - first) * sizeof(float));
}

void ov_ring_read(const float* ring, int len, int pos, float* out, int count)
{
    if (pos < 0)
        pos += len;
    const int first = count < len - pos ? count : len - pos;
    memmove(out, ring + pos, (size_t)first * sizeof(float));
    memmove(out + first, ring, (size_t)(count - first) * sizeof(float));
}

int ov_ring_max_delay(float max_delay_ms, float fs)
{
    const double samples = round(max_delay_ms * 0.001 * fs + 0.5);
    // 1 ms at 44100 Hz gives 45; a NaN fails the comparison and gives 0.
    return samples > 0.0 ? (int)samples : 0;
}
