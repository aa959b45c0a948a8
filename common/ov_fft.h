// Real FFT of power-of-two length N with precomputed tables, and windowed
// frame operations for overlap-add analysis and synthesis.
//
// Spectrum layout (N floats, used by every transform and frame operation):
//   [0]            X[0], the DC bin (real)
//   [1]            X[N/2], the Nyquist bin (real)
//   [2k], [2k+1]   real and imaginary part of X[k], k = 1 .. N/2 - 1
// The forward transform is the unnormalised DFT X[k] = sum x[n] e^(-2 pi i k n / N);
// the inverse scales by 1/N, so inverse(forward(x)) == x.
//
// Life cycle: ov_fft_alloc, ov_fft_init, any number of transforms and frame
// operations, ov_fft_free. The transforms and frame operations allocate
// nothing, lock nothing and keep no state: they are safe in audio callbacks.
#pragma once

// What the caller asks for. For the bare transforms give hop = frame_len = 0
// and ask for no window.
struct ov_fft_config {
    int hop;       // frame advance, samples
    int fft_size;  // N, a power of two, >= 4
    int frame_len; // L, frame length, samples, even, <= N
};

// The transform object; the caller owns it and its tables.
struct ov_fft {
    int hop;          // frame advance, samples (copied from the configuration)
    int fft_size;     // N
    int frame_len;    // L
    int offset;       // (N - L) / 2: start of the frame inside the transform buffer
    float *window;    // L/2 entries: square roots of the window's rising half
    int *bitrev;      // N entries: bitrev[i] = i with its log2(N) bits reversed
    float *cos_table; // 5N/4 entries: cos(2 pi i / N); cos_table[j + N/4] = -sin(2 pi j / N)
    float *twiddles;  // the vector transform's twiddles, computed in double precision
                      // (about 2N floats; one spare entry below N = 128, where it is not used)
};

// --- Set-up -----------------------------------------------------------------

// Allocates the four tables zero-filled (window L/2 floats, bitrev N ints,
// cos_table 5N/4 floats, twiddles); stores no sizes.
// Returns 0, or -2 (OV_ERR_MEMORY) after printing a line, with all pointers null.
int ov_fft_alloc(ov_fft *fft, const ov_fft_config *config);

// Copies the sizes, computes offset and fills cos_table, bitrev and twiddles; with
// use_window == 1 also fills window. Tables the caller placed are only filled.
// Returns 0, or -4 (OV_ERR_SIZE; nothing written) for a geometry the
// transforms or frames would run outside their buffers with: N not a power of
// two >= 4, L odd, negative or above N, hop negative or above L.
int ov_fft_init(ov_fft *fft, const ov_fft_config *config, int use_window);

// Frees the four tables and sets their pointers to null. Returns 0.
int ov_fft_free(ov_fft *fft);

// --- Transforms -------------------------------------------------------------
// N is a power of two >= 4; the tables are those of an ov_fft of the same N;
// input and output are different buffers of N floats. Nothing is checked.

// Forward transform of the real signal in[N] into the packed spectrum out[N].
// in is not changed.
void ov_fft_forward(const float *in, float *out, int n, const float *cos_table,
                    const int *bitrev);

// Inverse transform of the packed spectrum in[N] into the signal out[N],
// scaled by 1/N. in is not changed.
void ov_fft_inverse(const float *in, float *out, int n, const float *cos_table,
                    const int *bitrev);

// The same two transforms with all of fft's tables (fft->fft_size points): the
// faster form, on the per-pass twiddles with AVX2 + FMA where the processor
// has them (from N = 128 up), else as above; in and out as above. Several
// threads may run them on one fft at once.
void ov_fft_transform_forward(const ov_fft *fft, const float *in, float *out);
void ov_fft_transform_inverse(const ov_fft *fft, const float *in, float *out);

// The deconvolution's forward step in one sweep: the forward transform of a
// block placed in zeros, times a spectrum. The signal is count samples of in
// placed at offset (offset >= 0, count >= 0, offset + count <= N), zeros
// elsewhere; each bin of its spectrum is then multiplied by h (a packed
// spectrum of N floats, or null for none), by gains[k] (N/2 + 1 real factors,
// k the bin, or null for none) and by scale. out: N floats, packed, apart
// from in and h.
void ov_fft_transform_forward_placed(const ov_fft *fft, const float *in, int offset, int count, const float *h,
                                     const float *gains, float scale, float *out);

// --- Frames -----------------------------------------------------------------
// frame: L floats; spectrum and work: N floats; overlap: L floats. The
// geometry was checked by ov_fft_init: the frames check nothing.

// Windows frame[L] by s^2 (the sine window; s the stored entries), zero-pads
// it to N around offset and transforms it into spectrum[N]. work[N] is scratch.
void ov_fft_analysis_frame_plain(const ov_fft *fft, const float *frame, float *spectrum,
                                 float *work);

// As the plain analysis with the falling half shaped by a (0 = plain):
// (1 - a) s^2 + a s. Made for half-overlapped frames, L == 2 * hop.
void ov_fft_analysis_frame(const ov_fft *fft, const float *frame, float *spectrum,
                           float *work, float a);

// Inverse transform of spectrum[N] into work[N], then windowed overlap-add
// into overlap[L]: the first L - hop samples are added to, the last hop are
// overwritten. Afterwards overlap[0 .. hop-1] is finished output; the caller
// moves overlap[hop .. L-1] to the front before the next frame.
void ov_fft_synthesis_frame_plain(const ov_fft *fft, const float *spectrum, float *overlap,
                                  float *work);

// As the plain synthesis with the falling half shaped by a (0 = plain):
// a s^3 + (1 - a) s^2. Made for half-overlapped frames, L == 2 * hop.
// With the shaped analysis the falling halves multiply to s^4 only for a = 0
// and a = 1: between them the pair does not reconstruct exactly, by design.
void ov_fft_synthesis_frame(const ov_fft *fft, const float *spectrum, float *overlap,
                            float *work, float a);

// --- Helpers ----------------------------------------------------------------

// i with its log2(n) low bits reversed; 0 when n < 2.
int ov_fft_bitrev(int i, int n);
