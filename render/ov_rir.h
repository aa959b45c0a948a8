// Room-response block convolver: convolves a stream of blocks with an impulse
// response by overlap-save in the frequency domain. Each block is appended to
// a history of the last N input samples, the history is transformed,
// multiplied by the response's spectrum and transformed back; the last block's
// worth of the result is the output, the exact linear convolution without
// added latency. A newly loaded response takes over at once, or through a
// one-pole smoothing of the filter spectrum (a cross-fade of the responses).
//
// Spectrum layout of this module (N + 2 floats, the N/2 + 1 bins of a real
// signal of length N as complex pairs):
//   [Re X0, 0, Re X1, Im X1, ..., Re X(N/2 - 1), Im X(N/2 - 1), Re X(N/2), 0]
// X[k] = sum x[n] e^(-2 pi i k n / N), unnormalised; the inverse scales by 1/N.
// All arithmetic is single precision.
//
// Life cycle: create; load (before the first process and whenever the
// response changes); process once per block; reset whenever the signal
// restarts; destroy. The caller owns the three records and the response; the
// module allocates and frees their buffers. Load, reset and process allocate
// nothing, lock nothing and never print.
#pragma once

// Set-up shared by the operations of one convolver; several states of the
// same block size and response length may share one.
struct OvRir {
    int block_size;       // B, samples per processed block, >= 1
    int response_length;  // L, samples of the impulse response, >= 0
    int reserved;         // always 0
    float smoothing;      // alpha, per-block smoothing of the filter spectrum, 0..1; 1 = none
    int fft_size;         // N, smallest power of two not below B + L - 1 (and not below B)
    float* twiddles;      // 5N/4 floats t[j] = cos(2 pi j / N), computed in double
                          // precision; the twiddle W[j] = e^(-2 pi i j / N) = t[j] + i t[j + N/4]
    int* bitrev;          // N ints: i with its log2(N) bits reversed
};

// The filter and its signal memory.
struct OvRirState {
    float* current;  // N + 2 floats: the spectrum in use while smoothing
    float* target;   // N + 2 floats: the spectrum of the loaded response
    float* history;  // N floats: the last N input samples, oldest first
};

// Scratch buffers; convolvers of the same N may share one (one process at a time).
struct OvRirWork {
    float* in_spectrum;  // N + 2 floats
    float* product;      // N + 2 floats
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

// Transforms response (L floats, zero-padded to N; null loads silence) into
// the state's target spectrum, using work->time as scratch.
void ov_rir_load(const OvRir* rir, OvRirState* state, OvRirWork* work, const float* response);

// Silences the history and puts the target spectrum in force at once.
void ov_rir_reset(const OvRir* rir, OvRirState* state);

// Convolves one block: input (B floats) is appended to the history and the
// output (B floats) is replaced by the result (accumulate 0) or the result is
// added to it (accumulate != 0). input and output may be the same buffer.
void ov_rir_process(const OvRir* rir, OvRirState* state, OvRirWork* work, const float* input,
                    float* output, int accumulate);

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
