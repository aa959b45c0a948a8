// Play/record engine: plays an interleaved buffer through a PortAudio output
// device and records a PortAudio input device into another buffer at the same
// time. One full-duplex stream when input and output are one sound card (or
// an output-only stream when nothing is recorded); a separate input and output
// stream, started in line by a four-step handshake, when they are two cards.
//
// Sample format everywhere: 32-bit float, interleaved, full scale +-1.0.
// Call order for one run: playrec_setup_playback_from_buffer, then
// playrec_setup_recording (it checks the playback's rate), playrec_set_callback,
// playrec_set_devices, playrec_start; poll playrec_wait / playrec_progress until
// `done`; playrec_stop; read `record_buffer`. playrec_init once before all,
// playrec_close once at the end.
//
// Threads: the callbacks run on PortAudio's stream threads and share the
// context's fields with the caller's threads as plain data, without locks.
// Every shared field is an aligned 32-bit value written by one side only:
// `record_pos` by the input side; `play_pos`, `preroll_count` and
// `repeat_pending` by the output side; `done` and `error` by the callback that
// completes or fails the run and by stop; `start_state` 0->1 and 2->3 by the
// output side, 1->2 by the input side. The callbacks store them atomically
// (release); another thread reads them with atomic loads (acquire), as
// playrec_progress and playrec_wait do. Set-ups, start and close run while no
// stream of the context runs; playrec_stop is the only operation called on a
// running context.
#pragma once

#include <portaudio.h>
#include <stdint.h>

// Status codes of the engine (PortAudio's own error codes pass through
// unchanged where noted; they are all below -9999).
enum playrec_status {
    PLAYREC_OK = 0,
    PLAYREC_ERR_STATE = -1,    // a stream is still open, no such device, too few channels
    PLAYREC_ERR_MEMORY = -2,   // buffer allocation failed
    PLAYREC_ERR_ARGUMENT = -3, // bad geometry, length or sample rate
    PLAYREC_ERR_INPUT = -4,    // the stream delivered no input buffer; the run was aborted
    PLAYREC_ERR_LOST = -5      // the stream stopped by itself: its sound server or device went away
};

// Start handshake of separate streams (`start_state`).
enum playrec_start_state {
    PLAYREC_START_IDLE = 0,     // nothing has run; the output side sets 1 after its pre-roll
    PLAYREC_START_OUTPUT = 1,   // output stream runs (silent); the input side sets 2
    PLAYREC_START_INPUT = 2,    // input stream runs too; the output side sets 3 and plays
    PLAYREC_START_PLAYING = 3   // playback has begun; the input side records
};

// Recording flags (playrec_setup_recording), used only when the recording is
// exactly as long as the playback.
enum playrec_flags {
    PLAYREC_SEPARATE_STREAMS = 1,  // input and output as two streams with the handshake
    PLAYREC_REPEAT_PLAYBACK = 2    // play the buffer twice back to back, record twice as long
};

// One play/record set-up with its streams. Callers own it; the calibration
// controller's callbacks and tasks read and write these fields directly.
typedef struct playrec_context {
    uint32_t preroll_frames;     // frames of silence output (and input ignored) after the start
    uint32_t preroll_count;      // pre-roll frames passed so far, in whole callback blocks
    int output_device;           // PortAudio device index; -1 = the default output at start
    int output_channels;         // channels of the playback buffer and the output stream
    int play_frames;             // frames in the playback buffer
    uint32_t play_pos;           // playback position in samples (frames x output_channels)
    float* play_buffer;          // play_frames x output_channels samples, owned; may be null
    int first_output_channel;    // device output channels kept silent ahead of the played ones
    int first_input_channel;     // device input channels skipped ahead of the recorded ones
    int separate_streams;        // 1: input and output streams with the handshake; 0: one stream
    int start_state;             // 0..3, see playrec_start_state
    PaStream* input_stream;      // input-only stream of separate streams, else null
    PaStream* output_stream;     // output-only stream of separate streams, else null
    int repeat_playback;         // 1: the playback buffer plays twice back to back
    int repeat_pending;          // 1: the repeat has not happened yet in the running stream
    int input_device;            // PortAudio device index; -1 = the default input at start
    int input_channels;          // channels recorded
    int record_frames;           // frames in the record buffer
    uint32_t record_pos;         // record position in samples (frames x input_channels)
    float* record_buffer;        // record_frames x input_channels samples, owned, zero-filled; may be null
    float sample_rate;           // Hz, of playback, recording and the streams
    int done;                    // 1 when playback and recording are complete, and after stop
    PaStream* stream;            // the full-duplex (or output-only) stream, else null
    PaStreamCallback* callback;  // callback of that stream; playrec_duplex_callback by default
    int error;                   // 0, or the playrec_status a callback aborted the run with;
                                 // cleared by start, reported (and cleared) by stop
} playrec_context;

// One listed PortAudio device. Any host API is listed (on this platform ALSA
// and JACK; elsewhere DirectSound, ASIO and the rest).
typedef struct playrec_device {
    int index;                   // PortAudio device index; -1 in an empty entry
    const PaDeviceInfo* info;    // PortAudio's record (names, channels), valid until PortAudio
                                 // is terminated; null in an empty entry
    int host_api_type;           // PaHostApiTypeId of the device's host API; -1 in an empty entry
} playrec_device;

#define PLAYREC_MAX_DEVICES 32

// The input or the output devices, in PortAudio index order.
typedef struct playrec_device_list {
    int count;                   // entries in use
    int default_device;          // the system's default device if listed, else -1
    playrec_device devices[PLAYREC_MAX_DEVICES];
} playrec_device_list;

// 1 while PortAudio is initialised through this module.
extern unsigned char playrec_initialized;

// ---- Module life cycle -----------------------------------------------------

// Initialises PortAudio, then zeroes the context, sets both devices to -1 and
// the callback to playrec_duplex_callback. Returns 0, or the PortAudio error
// code (printed; the context is left untouched). A start the sound system
// refused with a host error (a loaded JACK server's client library does) is
// made once more, as standard error says.
int playrec_init(playrec_context* ctx);

// Terminates and initialises PortAudio again so that it lists the devices
// afresh; device lists filled before become invalid. A context whose stream
// is still open is stopped first (playrec_stop). Returns 0 or the PortAudio
// error code (printed); a refused start is made once more, as playrec_init's.
int playrec_reinit(void);

// Closes the context's streams if any are still open, frees its playback and
// record buffers and terminates PortAudio, after stopping every other context
// whose stream is still open (playrec_stop), as terminating closes every
// stream. Returns Pa_Terminate's result.
int playrec_close(playrec_context* ctx);

// ---- Devices ---------------------------------------------------------------

// Fills both lists with the devices that have at least one input (output)
// channel, among PortAudio indices 0..31.
void playrec_list_devices(playrec_device_list* inputs, playrec_device_list* outputs);

// Stores the PortAudio device indices (-1 = the default device at start).
void playrec_set_devices(playrec_context* ctx, int input_device, int output_device);

// Installs the callback of the full-duplex stream (null: playrec_duplex_callback)
// and returns the one now in force.
PaStreamCallback* playrec_set_callback(playrec_context* ctx, PaStreamCallback* callback);

// ---- Set-up ----------------------------------------------------------------

// Sets up playback of frames x channels interleaved samples scaled by gain_db.
// samples may be null: then only the geometry is stored (for callers that
// install a callback of their own). Resets play_pos, done, first_output_channel.
// Returns 0; -3 for frames > 0 with channels < 1; -1 while a stream is open
// (printed); -2 when the buffer cannot be allocated (geometry kept, buffer null).
int playrec_setup_playback_from_buffer(playrec_context* ctx, const float* samples, int frames,
                                       int channels, float sample_rate, float gain_db);

// Sets up recording of frames x channels samples from device input channel
// first_input_channel on; frames -1 = play_frames, channels -1 = output_channels;
// frames 0 switches recording off. flags (playrec_flags) count only when the
// recording is as long as the playback; PLAYREC_REPEAT_PLAYBACK doubles it.
// Returns 0; -3 for frames -1 without playback or a rate other than the
// playback's; -1 while a stream is open (printed); -2 when allocation fails.
int playrec_setup_recording(playrec_context* ctx, int frames, int channels,
                            int first_input_channel, int flags, float sample_rate);

// ---- Run -------------------------------------------------------------------

// Opens and starts the stream (or the two streams) with frames_per_buffer
// (0: PortAudio chooses) after preroll_frames of silence. Resolves devices -1
// to the defaults and keeps them. Separate streams start their handshake
// afresh. Returns 0; -1 for a missing device or too few channels (no stream
// opened); or the PortAudio error code (printed), with every stream it opened
// closed again.
int playrec_start(playrec_context* ctx, int frames_per_buffer, int preroll_frames);

// playrec_start without pre-roll.
int playrec_start_default(playrec_context* ctx, int frames_per_buffer);

// Closes the stream or streams (a running stream ends) and sets done. Returns
// 0; the PortAudio error code of a failed close (printed; nothing changed); or,
// once the streams are closed, the error a callback aborted the run with
// (PLAYREC_ERR_INPUT, printed), which the recording then does not hold; or
// PLAYREC_ERR_LOST (printed) when a stream had stopped by itself.
int playrec_stop(playrec_context* ctx);

// 1 while a stream of the context is open but stopped by itself, though no
// callback ended it: its sound server or device went away. The run will not
// complete; playrec_stop closes it. Called on any thread while the context
// runs, as playrec_progress.
int playrec_lost(const playrec_context* ctx);

// Fraction complete of the longer of playback and recording (0..1, and on
// past 1 while the stream keeps running); 10.0 when both are empty.
float playrec_progress(const playrec_context* ctx);

// Sleeps milliseconds, then returns done.
int playrec_wait(const playrec_context* ctx, int milliseconds);

// ---- Errors ----------------------------------------------------------------

// PortAudio's text of an error code.
const char* playrec_error_text(int code);

// Prints the PortAudio error message of code to standard error.
void playrec_print_error(int code);

// ---- Stream callbacks (user data: the context) -----------------------------
// They return paContinue: a stream ends by playrec_stop. The one exception:
// a full-duplex stream that records but is given no input buffer writes
// silence, sets `error` and `done` and returns paAbort.

// Full duplex (or output only, or input only): pre-roll, record, play, done.
int playrec_duplex_callback(const void* input, void* output, unsigned long frames,
                            const PaStreamCallbackTimeInfo* time_info,
                            PaStreamCallbackFlags status_flags, void* user_data);

// Input side of separate streams: records once playback has begun.
int playrec_input_callback(const void* input, void* output, unsigned long frames,
                           const PaStreamCallbackTimeInfo* time_info,
                           PaStreamCallbackFlags status_flags, void* user_data);

// Output side of separate streams: pre-roll, then the handshake, then plays.
int playrec_output_callback(const void* input, void* output, unsigned long frames,
                            const PaStreamCallbackTimeInfo* time_info,
                            PaStreamCallbackFlags status_flags, void* user_data);
