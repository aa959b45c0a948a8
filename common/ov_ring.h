// Ring buffers of floats for the delay lines: block copies in and out of a
// ring of length len, wrapping by comparison rather than division.
#pragma once

// Copies count samples from in into ring starting at pos (0..len-1),
// wrapping at len. count <= len.
void ov_ring_write(float* ring, int len, int pos, const float* in, int count);

// Copies count samples of ring starting at pos into out, wrapping at len;
// pos may lie one ring length before 0 (-len..len-1). count <= len.
void ov_ring_read(const float* ring, int len, int pos, float* out, int count);

// pos + step wrapped into 0..len-1, for -len <= pos + step < 2 len.
int ov_ring_wrap(int pos, int step, int len);

// Longest delay a ring is made for: round(max_delay_ms * 0.001 * fs + 0.5)
// samples (the extra half keeps the last sample), at least 0.
int ov_ring_max_delay(float max_delay_ms, float fs);
