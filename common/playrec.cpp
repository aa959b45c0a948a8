// Play/record engine: PortAudio life cycle, device lists, set-ups and the
// opening, starting and closing of the streams. The callbacks live in
// playrec_callbacks.cpp.
#include "common/playrec.h"

#include "common/backend_quiet.h"
#include "common/jack_release.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <initializer_list>
#include <thread>

unsigned char playrec_initialized = 0;

namespace {

// How long a start the sound system refused waits before it is made again.
constexpr int kRefusedStartPauseMs = 200;

int stream_open(const playrec_context* ctx)
{
    return ctx->stream != nullptr || ctx->input_stream != nullptr || ctx->output_stream != nullptr;
}

// Interleaved geometry the 32-bit sample positions can count.
int geometry_fits(int frames, int channels)
{
    return (long long)frames * (long long)channels <= 0x7fffffffLL;
}

void free_buffer(float** buffer)
{
    free(*buffer);
    *buffer = nullptr;
}

// Stream parameters for one direction, or -1 when the device is unknown or
// has fewer than the needed channels (message printed in that case).
int direction_parameters(int device, int channels, int input, PaStreamParameters* p)
{
    const PaDeviceInfo* info = device >= 0 ? Pa_GetDeviceInfo(device) : nullptr;
    if (info == nullptr)
        return PLAYREC_ERR_STATE;
    const int available = input ? info->maxInputChannels : info->maxOutputChannels;
    if (available < channels) {
        if (input)
            fprintf(stderr, "Device does not support enough input channels!\n  (maxInputChannels = %d)\n", available);
        else
            fprintf(stderr, "Device does not support enough output channels!\n  (maxOutputChannels = %d)\n", available);
        return PLAYREC_ERR_STATE;
    }
    p->device = device;
    p->channelCount = channels;
    p->sampleFormat = paFloat32;
    p->suggestedLatency = input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
    p->hostApiSpecificStreamInfo = nullptr;
    return PLAYREC_OK;
}

// The contexts with a stream open. Terminating PortAudio frees every open
// stream, which would leave a context pointing at a freed stream: they are
// stopped first.
playrec_context* open_contexts[8] = {};

void note_open(playrec_context* ctx)
{
    playrec_context** free_entry = nullptr;
    for (playrec_context*& entry : open_contexts) {
        if (entry == ctx)
            return;
        if (entry == nullptr && free_entry == nullptr)
            free_entry = &entry;
    }
    if (free_entry != nullptr)
        *free_entry = ctx;
}

void note_closed(playrec_context* ctx)
{
    for (playrec_context*& entry : open_contexts)
        if (entry == ctx)
            entry = nullptr;
}

// Closes one stream pointer if set; null on success. Returns the PortAudio result.
// A stream whose sound server went away closes as well.
int close_stream(PaStream** stream)
{
    if (*stream == nullptr)
        return paNoError;
    const int err = jack_release_close(*stream);
    if (err == paNoError)
        *stream = nullptr;
    return err;
}

// After a failed open or start: closes whatever the start opened, so the
// context is left as it was found (no stream open), and reports the error.
int abandon_start(playrec_context* ctx, int err)
{
    playrec_print_error(err);
    close_stream(&ctx->input_stream);
    close_stream(&ctx->output_stream);
    close_stream(&ctx->stream);
    ctx->input_stream = ctx->output_stream = ctx->stream = nullptr;
    note_closed(ctx);
    return err;
}

void list_reset(playrec_device_list* list)
{
    list->count = 0;
    list->default_device = -1;
    for (playrec_device& d : list->devices) {
        d.index = -1;
        d.info = nullptr;
        d.host_api_type = -1;
    }
}

void list_append(playrec_device_list* list, int index, const PaDeviceInfo* info, int default_index)
{
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    playrec_device& d = list->devices[list->count++];
    d.index = index;
    d.info = info;
    d.host_api_type = api != nullptr ? int(api->type) : -1;
    if (index == default_index)
        list->default_device = index;
}

// PortAudio's start looks over every device of every host API; what the
// system libraries say about devices nobody asked for stays quiet.
int quiet_pa_initialize()
{
    BackendQuietScope quiet;
    return Pa_Initialize();
}

// JACK's client library gives each thread it starts for a client one second
// to run and refuses the client otherwise, which PortAudio reports as a host
// error: on a loaded machine no lasting fault, so the start is made once more.
int quiet_initialize()
{
    const int err = quiet_pa_initialize();
    if (err != paUnanticipatedHostError)
        return err;
    fprintf(stderr, "The sound system refused the audio engine's start (%s): trying once more.\n",
            Pa_GetErrorText(PaError(err)));
    std::this_thread::sleep_for(std::chrono::milliseconds(kRefusedStartPauseMs));
    return quiet_pa_initialize();
}

// Also when a sound server PortAudio was connected to went away meanwhile.
int quiet_terminate()
{
    for (playrec_context* ctx : open_contexts)
        if (ctx != nullptr)
            playrec_stop(ctx);
    BackendQuietScope quiet;
    return jack_release_terminate();
}

} // namespace

// ---- Module life cycle -----------------------------------------------------

int playrec_init(playrec_context* ctx)
{
    const int err = quiet_initialize();
    if (err != paNoError) {
        playrec_print_error(err);
        return err;
    }
    playrec_initialized = 1;
    memset(ctx, 0, sizeof *ctx);
    ctx->input_device = -1;
    ctx->output_device = -1;
    ctx->callback = playrec_duplex_callback;
    return PLAYREC_OK;
}

int playrec_reinit(void)
{
    quiet_terminate();
    playrec_initialized = 0;
    const int err = quiet_initialize();
    if (err != paNoError) {
        playrec_print_error(err);
        return err;
    }
    playrec_initialized = 1;
    return PLAYREC_OK;
}

int playrec_close(playrec_context* ctx)
{
    // A running callback must not meet freed buffers.
    if (stream_open(ctx))
        playrec_stop(ctx);
    free_buffer(&ctx->play_buffer);
    free_buffer(&ctx->record_buffer);
    const int err = quiet_terminate();
    playrec_initialized = 0;
    return err;
}

// ---- Devices ---------------------------------------------------------------

void playrec_list_devices(playrec_device_list* inputs, playrec_device_list* outputs)
{
    list_reset(inputs);
    list_reset(outputs);
    int n = Pa_GetDeviceCount();
    if (n > PLAYREC_MAX_DEVICES)
        n = PLAYREC_MAX_DEVICES;
    const int default_input = Pa_GetDefaultInputDevice();
    const int default_output = Pa_GetDefaultOutputDevice();
    for (int i = 0; i < n; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info == nullptr)
            continue;
        if (info->maxInputChannels > 0)
            list_append(inputs, i, info, default_input);
        if (info->maxOutputChannels > 0)
            list_append(outputs, i, info, default_output);
    }
}

void playrec_set_devices(playrec_context* ctx, int input_device, int output_device)
{
    ctx->input_device = input_device;
    ctx->output_device = output_device;
}

PaStreamCallback* playrec_set_callback(playrec_context* ctx, PaStreamCallback* callback)
{
    ctx->callback = callback != nullptr ? callback : playrec_duplex_callback;
    return ctx->callback;
}

// ---- Set-up ----------------------------------------------------------------

int playrec_setup_playback_from_buffer(playrec_context* ctx, const float* samples, int frames,
                                       int channels, float sample_rate, float gain_db)
{
    if (frames < 0 || (frames > 0 && channels < 1) || !geometry_fits(frames, channels))
        return PLAYREC_ERR_ARGUMENT;
    if (stream_open(ctx)) {
        fprintf(stderr, "Error: playrec_setup_playback_from_buffer(): a stream is still open.\n");
        return PLAYREC_ERR_STATE;
    }
    free_buffer(&ctx->play_buffer);
    ctx->play_frames = frames;
    ctx->output_channels = channels;
    ctx->sample_rate = sample_rate;
    ctx->play_pos = 0;
    ctx->done = 0;
    ctx->first_output_channel = 0;
    if (frames > 0 && samples != nullptr) {
        const size_t n = size_t(frames) * size_t(channels);
        ctx->play_buffer = static_cast<float*>(calloc(n, sizeof(float)));
        if (ctx->play_buffer == nullptr)
            return PLAYREC_ERR_MEMORY;
        const float g = powf(10.0f, 0.05f * gain_db);
        for (size_t i = 0; i < n; ++i)
            ctx->play_buffer[i] = samples[i] * g;
    }
    return PLAYREC_OK;
}

int playrec_setup_recording(playrec_context* ctx, int frames, int channels,
                            int first_input_channel, int flags, float sample_rate)
{
    if (frames < 0 && ctx->play_frames == 0)
        return PLAYREC_ERR_ARGUMENT;
    if (frames != 0 && ctx->play_frames > 0 && sample_rate != ctx->sample_rate)
        return PLAYREC_ERR_ARGUMENT;
    if (first_input_channel < 0)
        return PLAYREC_ERR_ARGUMENT;
    if (stream_open(ctx)) {
        fprintf(stderr, "Error: playrec_setup_recording(): a stream is still open.\n");
        return PLAYREC_ERR_STATE;
    }
    if (frames != 0) {
        const int f = frames < 0 ? ctx->play_frames : frames;
        const int c = channels < 0 ? ctx->output_channels : channels;
        const int doubled = f == ctx->play_frames && (flags & PLAYREC_REPEAT_PLAYBACK);
        if (!geometry_fits(doubled ? 2 * f : f, c))
            return PLAYREC_ERR_ARGUMENT;
    }
    free_buffer(&ctx->record_buffer);
    ctx->record_pos = 0;
    ctx->done = 0;
    ctx->separate_streams = 0;
    ctx->start_state = PLAYREC_START_IDLE;
    ctx->repeat_playback = 0;
    ctx->repeat_pending = 0;
    if (frames == 0) {
        ctx->input_channels = 0;
        ctx->record_frames = 0;
        ctx->first_input_channel = 0;
        return PLAYREC_OK;
    }
    ctx->input_channels = channels < 0 ? ctx->output_channels : channels;
    ctx->record_frames = frames < 0 ? ctx->play_frames : frames;
    ctx->sample_rate = sample_rate;
    ctx->first_input_channel = first_input_channel;
    if (ctx->record_frames == ctx->play_frames) {
        if (flags & PLAYREC_SEPARATE_STREAMS)
            ctx->separate_streams = 1;
        if (flags & PLAYREC_REPEAT_PLAYBACK) {
            ctx->repeat_playback = 1;
            ctx->repeat_pending = 1;
            ctx->record_frames *= 2;
        }
    }
    const size_t n = size_t(ctx->record_frames) * size_t(ctx->input_channels);
    if (n > 0) {
        ctx->record_buffer = static_cast<float*>(calloc(n, sizeof(float)));
        if (ctx->record_buffer == nullptr)
            return PLAYREC_ERR_MEMORY;
    }
    return PLAYREC_OK;
}

// ---- Run -------------------------------------------------------------------

int playrec_start(playrec_context* ctx, int frames_per_buffer, int preroll_frames)
{
    if (preroll_frames < 0 || frames_per_buffer < 0)
        return PLAYREC_ERR_ARGUMENT;
    if (stream_open(ctx)) {
        fprintf(stderr, "Error: playrec_start(): a stream is still open.\n");
        return PLAYREC_ERR_STATE;
    }
    if (ctx->input_device < 0)
        ctx->input_device = Pa_GetDefaultInputDevice();
    if (ctx->output_device < 0)
        ctx->output_device = Pa_GetDefaultOutputDevice();

    PaStreamParameters in{}, out{};
    int err = direction_parameters(ctx->input_device, ctx->input_channels + ctx->first_input_channel, 1, &in);
    if (err == PLAYREC_OK)
        err = direction_parameters(ctx->output_device, ctx->output_channels + ctx->first_output_channel, 0, &out);
    if (err != PLAYREC_OK)
        return err;
    const PaStreamParameters* in_p = ctx->input_channels > 0 ? &in : nullptr;
    const PaStreamParameters* out_p = ctx->output_channels > 0 ? &out : nullptr;

    ctx->repeat_pending = ctx->repeat_playback;
    ctx->preroll_frames = uint32_t(preroll_frames);
    ctx->preroll_count = 0;
    ctx->done = 0;
    ctx->error = 0;
    ctx->record_pos = 0;
    ctx->play_pos = 0;
    // Every run lines its streams up afresh; a handshake left at "playing"
    // by the last run would let the input record ahead of the playback.
    if (ctx->separate_streams)
        ctx->start_state = PLAYREC_START_IDLE;

    const double rate = ctx->sample_rate;
    const unsigned long fpb = static_cast<unsigned long>(frames_per_buffer);
    if (!ctx->separate_streams) {
        PaStreamCallback* cb = ctx->callback != nullptr ? ctx->callback : playrec_duplex_callback;
        err = jack_release_open(&ctx->stream, in_p, out_p, rate, fpb, paNoFlag, cb, ctx);
        if (err == paNoError)
            note_open(ctx);
        if (err == paNoError)
            err = jack_release_start(ctx->stream);
    } else {
        err = jack_release_open(&ctx->input_stream, in_p, nullptr, rate, fpb, paNoFlag,
                                playrec_input_callback, ctx);
        if (err == paNoError)
            note_open(ctx);
        if (err == paNoError)
            err = jack_release_open(&ctx->output_stream, nullptr, out_p, rate, fpb, paNoFlag,
                                    playrec_output_callback, ctx);
        if (err == paNoError)
            err = jack_release_start(ctx->input_stream);
        if (err == paNoError)
            err = jack_release_start(ctx->output_stream);
    }
    if (err != paNoError)
        return abandon_start(ctx, err);
    return PLAYREC_OK;
}

int playrec_start_default(playrec_context* ctx, int frames_per_buffer)
{
    return playrec_start(ctx, frames_per_buffer, 0);
}

int playrec_lost(const playrec_context* ctx)
{
    if (__atomic_load_n(&ctx->error, __ATOMIC_ACQUIRE) != 0)
        return 0;
    for (PaStream* s : {ctx->input_stream, ctx->output_stream, ctx->stream})
        if (s != nullptr && Pa_IsStreamActive(s) == 0)
            return 1;
    return 0;
}

int playrec_stop(playrec_context* ctx)
{
    const int lost = playrec_lost(ctx);
    // Each pointer is cleared as soon as its stream is closed, so a failed
    // close never leaves a pointer to a closed stream behind.
    PaStream** order[3] = {&ctx->input_stream, &ctx->output_stream, &ctx->stream};
    for (PaStream** s : order) {
        const int err = close_stream(s);
        if (err != paNoError) {
            playrec_print_error(err);
            return err;
        }
    }
    note_closed(ctx);
    __atomic_store_n(&ctx->done, 1, __ATOMIC_RELEASE);
    // The streams are closed: no callback writes the error any more.
    const int failed = __atomic_load_n(&ctx->error, __ATOMIC_ACQUIRE);
    ctx->error = 0;
    if (failed == PLAYREC_ERR_INPUT)
        fprintf(stderr, "NULL buffer passed to audio callback!\n");
    if (failed == 0 && lost) {
        fprintf(stderr, "The audio device went away: the stream had stopped.\n");
        return PLAYREC_ERR_LOST;
    }
    return failed;
}

float playrec_progress(const playrec_context* ctx)
{
    // The positions advance on the stream threads while this is polled.
    if (ctx->play_frames < ctx->record_frames) {
        const float total = float(ctx->input_channels) * float(ctx->record_frames);
        const uint32_t pos = __atomic_load_n(&ctx->record_pos, __ATOMIC_ACQUIRE);
        return total != 0.0f ? float(pos) / total : 10.0f;
    }
    const float total = float(ctx->output_channels) * float(ctx->play_frames);
    const uint32_t pos = __atomic_load_n(&ctx->play_pos, __ATOMIC_ACQUIRE);
    return total != 0.0f ? float(pos) / total : 10.0f;
}

int playrec_wait(const playrec_context* ctx, int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return __atomic_load_n(&ctx->done, __ATOMIC_ACQUIRE);
}

// ---- Errors ----------------------------------------------------------------

const char* playrec_error_text(int code)
{
    return Pa_GetErrorText(PaError(code));
}

void playrec_print_error(int code)
{
    fprintf(stderr, "An error occurred while using the portaudio stream\nError number: %d\nError message: %s\n",
            code, Pa_GetErrorText(PaError(code)));
}
