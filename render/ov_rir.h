// Room-response block convolver: convolves a stream of blocks with an impulse
// response, uniformly partitioned in the frequency domain. The response is
// cut into P pieces of B samples (B the block size) whose spectra are kept;
// every block the last N input samples (N >= 2B - 1) are transformed into a
// delay line of the last P such spectra, the newest times piece 0, the one
// before times piece 1 and so on are summed, and the last B samples of that
// sum transformed back are the output: the exact linear convolution without
// added latency. A newly loaded response takes over at once, or through a
// one-pole smoothing of the pieces' spectra (a cross-fade of the responses),
// which stops once the filter equals the loaded one to float precision.
//
// Several convolvers whose outputs are summed can share one inverse
// transform: ov_rir_push each one's input, ov_rir_sum_clear, ov_rir_sum_add
// each filter with its input's delay line (also another convolver's, when two
// take the same signal), then ov_rir_sum_output once.
//
// Spectrum layout of the transform pair below (N + 2 floats, the N/2 + 1 bins
// of a real signal of length N as complex pairs):
//   [Re X0, 0, Re X1, Im X1, ..., Re X(N/2 - 1), Im X(N/2 - 1), Re X(N/2), 0]
// X[k] = sum x[n] e^(-2 pi i k n / N), unnormalised; the inverse scales by 1/N.
// The pieces' and the delay line's spectra are kept as N floats each: the
// real parts of bins 0 .. N/2 - 1, then the imaginary parts with that of bin
// 0 replaced by the real bin N/2. All arithmetic is single precision.
//
// Life cycle: create; load (before the first process and whenever the
// response changes); process once per block; reset whenever the signal
// restarts; destroy. The caller owns the three records and the response; the
// module allocates and frees their buffers. Load, reset, process and the
// summing operations allocate nothing, lock nothing and never print.
#pragma once

#include "common/ov_fft.h"

// Set-up shared by the operations of one convolver; several states of the
// same block size and response length may share one.
struct OvRir {
    int block_size;       // B, samples per processed block, >= 1
    int response_length;  // L, samples of the impulse response, >= 0
    int reserved;         // always 0
    float smoothing;      // alpha, per-block smoothing of the filter spectrum, 0..1; 1 = none
    int fft_size;         // N, smallest power of two not below 2B - 1, at least 4
    int partitions;       // P, pieces of B samples the response is cut into: ceil(L / B), at least 1
    int glide_blocks;     // blocks a load glides for: (1 - alpha)^k below 2^-24; 0 without smoothing
    float* twiddles;      // 5N/4 floats t[j] = cos(2 pi j / N), computed in double
                          // precision; the twiddle W[j] = e^(-2 pi i j / N) = t[j] + i t[j + N/4]
    int* bitrev;          // N ints: i with its log2(N) bits reversed
    ov_fft fft;           // the transform of N points with all its tables
};

// The filter and its signal memory.
struct OvRirState {
    float* current;  // P x N floats: the pieces' spectra in use while gliding; null without smoothing
    float* target;   // P x N floats: the pieces' spectra of the loaded response
    float* line;     // P x N floats: the delay line, the spectra of the last P input windows
    float* history;  // N floats: the last N input samples, oldest first
    int newest;      // slot of the delay line that holds the newest window's spectrum
    int glide;       // blocks of gliding left; 0: the target is in force
};

// Scratch buffers; convolvers of the same N may share one (one process at a time).
struct OvRirWork {
    float* in_spectrum;  // N floats
    float* product;      // N floats: the sum of products, in the pieces' layout
    float* time;         // N floats
};

// ---- Set-up and release ----------------------------------------------------

// Sets up a convolver for blocks of block_size samples and responses of
// response_length samples at sample_rate Hz. With changeover_ms above 0.01 a
// new response is cross-faded in with that time constant (alpha =
// 1 - exp(-B / (rate * 0.001 * changeover_ms))), otherwise it takes over at the
// next block. Allocates the buffers of the records given (rir and work may be
// null: a null rir builds no tables, a null work allocates no scratch, to be
// shared from another convolver of the same N) and zeroes them: the state is
// silent until the first load. Block sizes below 1 and transforms beyond 2^27
// points fail like an allocation. Returns 0, or -2 after printing
// "RIR memory allocation problem!" with nothing left allocated.
int ov_rir_create(OvRir* rir, OvRirState* state, OvRirWork* work, int block_size,
                  float sample_rate, int response_length, float changeover_ms);

// Frees every buffer of the records given (rir and work may be null) and sets
// the pointers to null; a second call does nothing.
void ov_rir_destroy(OvRir* rir, OvRirState* state, OvRirWork* work);

// ---- Response and signal ------------------------------------------------------

// Transforms response (L floats, cut into pieces of B zero-padded to N; null
// loads silence) into the state's target spectra, using work->in_spectrum as
// scratch; with smoothing the filter glides there.
void ov_rir_load(const OvRir* rir, OvRirState* state, OvRirWork* work, const float* response);

// Silences the history and the delay line and puts the target spectra in
// force at once.
void ov_rir_reset(const OvRir* rir, OvRirState* state);

// Convolves one block: input (B floats) is appended to the history and the
// output (B floats) is replaced by the result (accumulate 0) or the result is
// added to it (accumulate != 0). input and output may be the same buffer.
// The same as push, sum_clear, sum_add of the state with itself, sum_output.
void ov_rir_process(const OvRir* rir, OvRirState* state, OvRirWork* work, const float* input,
                    float* output, int accumulate);

// ---- Convolvers summed in the frequency domain ---------------------------------

// Appends input (B floats) to the state's history and its window's spectrum
// to its delay line, using work->in_spectrum as scratch. No output.
void ov_rir_push(const OvRir* rir, OvRirState* state, OvRirWork* work, const float* input);

// Empties the sum of products in work.
void ov_rir_sum_clear(const OvRir* rir, OvRirWork* work);

// Adds filter's pieces times input's delay line to the sum in work (filter
// and input may be the same state); the filter glides one block on.
void ov_rir_sum_add(const OvRir* rir, OvRirState* filter, const OvRirState* input, OvRirWork* work);

// Transforms the sum back into output (B floats), replaced (accumulate 0) or
// added to (accumulate != 0).
void ov_rir_sum_output(const OvRir* rir, OvRirWork* work, float* output, int accumulate);

// ---- The transform pair (N a power of two) ----------------------------------

// Fills the twiddle table (5N/4 floats) and the bit-reversal table (N ints).
void ov_rir_fft_tables(int n, float* twiddles, int* bitrev);

// Forward transform of signal (N floats) into spectrum (N + 2 floats, the
// layout above). The buffers must differ.
void ov_rir_fft_forward(const float* signal, float* spectrum, int n, const float* twiddles,
                        const int* bitrev);

// Inverse transform of spectrum (N + 2 floats; the imaginary parts of X0 and
// X(N/2) are ignored) into signal (N floats), scaled by 1/N. spectrum[1] is
// used as scratch during the call and restored. The buffers must differ.
void ov_rir_fft_inverse(float* spectrum, float* signal, int n, const float* twiddles,
                        const int* bitrev);
