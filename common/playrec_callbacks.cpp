// The engine's stream callbacks: real-time paths that copy only. They never
// allocate, lock, print or end the process; a failure is handed to the
// caller's thread through `error` and `done`.
#include "common/playrec.h"

#include <string.h>

namespace {

// Fields shared between a stream thread and the caller's threads: single
// aligned stores and loads, ordered so that the buffers written before a
// position or state change are seen after it.
uint32_t load_u32(const uint32_t* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
void store_u32(uint32_t* p, uint32_t v) { __atomic_store_n(p, v, __ATOMIC_RELEASE); }
int load_int(const int* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
void store_int(int* p, int v) { __atomic_store_n(p, v, __ATOMIC_RELEASE); }

uint32_t play_end(const playrec_context* ctx)
{
    return uint32_t(ctx->play_frames) * uint32_t(ctx->output_channels);
}

uint32_t record_end(const playrec_context* ctx)
{
    return uint32_t(ctx->record_frames) * uint32_t(ctx->input_channels);
}

// Writes silence to every device channel of the block.
void silence(const playrec_context* ctx, void* output, unsigned long frames)
{
    if (output != nullptr)
        memset(output, 0, frames * size_t(ctx->first_output_channel + ctx->output_channels) * sizeof(float));
}

// Pre-roll: whole blocks of silence while preroll_count < preroll_frames.
// Returns 1 when the block belonged to the pre-roll.
int preroll(playrec_context* ctx, void* output, unsigned long frames)
{
    const uint32_t count = ctx->preroll_count;
    if (count >= ctx->preroll_frames)
        return 0;
    silence(ctx, output, frames);
    store_u32(&ctx->preroll_count, count + uint32_t(frames));
    return 1;
}

// Copies the recorded channels of an input block to the record buffer at
// record_pos (as far as it reaches) and advances record_pos by the whole block.
// The position stops once past the end, so it never wraps in a long run.
void record(playrec_context* ctx, const float* input, unsigned long frames)
{
    const uint32_t end = record_end(ctx);
    const uint32_t pos = ctx->record_pos;
    if (pos >= end)
        return;
    const int ch = ctx->input_channels;
    const size_t stride = size_t(ctx->first_input_channel + ch);
    const float* src = input + ctx->first_input_channel;
    float* dst = ctx->record_buffer;
    uint32_t p = pos;
    for (unsigned long f = 0; f < frames && p < end; ++f, src += stride) {
        for (int c = 0; c < ch && p < end; ++c, ++p) {
            if (dst != nullptr)
                dst[p] = src[c];
        }
    }
    store_u32(&ctx->record_pos, pos + uint32_t(frames) * uint32_t(ch));
}

// Fills the block's played channels from play_buffer at play_pos, wrapping to
// the buffer's start once when a repeat is pending, else with zeros after the
// end. The channels ahead of first_output_channel stay silent. A missing
// buffer plays silence.
void play(playrec_context* ctx, float* output, unsigned long frames)
{
    const uint32_t end = play_end(ctx);
    const uint32_t need = uint32_t(frames) * uint32_t(ctx->output_channels);
    const uint32_t pos = ctx->play_pos;
    const float* buf = ctx->play_buffer;
    const uint32_t take = pos < end ? (end - pos < need ? end - pos : need) : 0;
    uint32_t wrap = 0;
    uint32_t next = pos < end ? pos + need : pos;
    if (take < need && ctx->repeat_pending) {
        // Never more than the buffer holds, however short it is.
        wrap = need - take < end ? need - take : end;
        next = wrap;
        ctx->repeat_pending = 0;
    }
    if (output != nullptr) {
        const int ch = ctx->output_channels;
        const int first = ctx->first_output_channel;
        const size_t stride = size_t(first + ch);
        uint32_t k = 0;  // sample of the block, 0 .. need-1
        for (unsigned long f = 0; f < frames; ++f) {
            float* frame = output + f * stride;
            for (int c = 0; c < first; ++c)
                frame[c] = 0.0f;
            for (int c = 0; c < ch; ++c, ++k) {
                float v = 0.0f;
                if (buf != nullptr) {
                    if (k < take)
                        v = buf[pos + k];
                    else if (k - take < wrap)
                        v = buf[k - take];
                }
                frame[first + c] = v;
            }
        }
    }
    store_u32(&ctx->play_pos, next);
}

void mark_done_when_complete(playrec_context* ctx)
{
    if (load_u32(&ctx->record_pos) >= record_end(ctx) && ctx->play_pos >= play_end(ctx))
        store_int(&ctx->done, 1);
}

} // namespace

int playrec_duplex_callback(const void* input, void* output, unsigned long frames,
                            const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user_data)
{
    playrec_context* ctx = static_cast<playrec_context*>(user_data);
    if (preroll(ctx, output, frames))
        return paContinue;
    if (ctx->input_channels > 0) {
        if (input == nullptr) {
            // Nothing to record: the run cannot complete. Stop it and let
            // playrec_stop report it on the caller's thread.
            silence(ctx, output, frames);
            store_int(&ctx->error, PLAYREC_ERR_INPUT);
            store_int(&ctx->done, 1);
            return paAbort;
        }
        record(ctx, static_cast<const float*>(input), frames);
    }
    play(ctx, static_cast<float*>(output), frames);
    mark_done_when_complete(ctx);
    return paContinue;
}

int playrec_input_callback(const void* input, void*, unsigned long frames,
                           const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user_data)
{
    playrec_context* ctx = static_cast<playrec_context*>(user_data);
    if (input == nullptr)
        return paContinue;
    switch (load_int(&ctx->start_state)) {
    case PLAYREC_START_PLAYING:
        record(ctx, static_cast<const float*>(input), frames);
        break;
    case PLAYREC_START_OUTPUT:
        store_int(&ctx->start_state, PLAYREC_START_INPUT);
        break;
    default:
        break;
    }
    return paContinue;
}

int playrec_output_callback(const void*, void* output, unsigned long frames,
                            const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user_data)
{
    playrec_context* ctx = static_cast<playrec_context*>(user_data);
    if (output == nullptr || preroll(ctx, output, frames))
        return paContinue;
    switch (load_int(&ctx->start_state)) {
    case PLAYREC_START_IDLE:
        store_int(&ctx->start_state, PLAYREC_START_OUTPUT);
        silence(ctx, output, frames);
        return paContinue;
    case PLAYREC_START_OUTPUT:
        silence(ctx, output, frames);
        return paContinue;
    case PLAYREC_START_INPUT:
        store_int(&ctx->start_state, PLAYREC_START_PLAYING);
        break;
    default:
        break;
    }
    play(ctx, static_cast<float*>(output), frames);
    mark_done_when_complete(ctx);
    return paContinue;
}
