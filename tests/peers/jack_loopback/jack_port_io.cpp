/*
 * Moves one period of float samples between a caller's array and a JACK port's buffer, with
 * ThreadSanitizer told to ignore the calling thread for the length of each copy.
 */
#include "jack_port_io.h"

#include <jack/jack.h>

#include <cstring>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#define ZEQ_HIDE_BEGIN() __tsan_ignore_thread_begin()
#define ZEQ_HIDE_END() __tsan_ignore_thread_end()
#else
#define ZEQ_HIDE_BEGIN() (void)0
#define ZEQ_HIDE_END() (void)0
#endif

namespace zeqtest {

namespace {
void* portBuffer(void* port, unsigned frames)
{
    // Fetched anew for each copy, because JACK may hand out a different buffer in the next cycle.
    return jack_port_get_buffer(static_cast<jack_port_t*>(port), frames);
}
} // namespace

void readPortSamples(void* port, unsigned frames, float* to)
{
    ZEQ_HIDE_BEGIN();
    std::memcpy(to, portBuffer(port, frames), sizeof(float) * frames);
    ZEQ_HIDE_END();
}

void writePortSamples(void* port, unsigned frames, const float* from)
{
    ZEQ_HIDE_BEGIN();
    std::memcpy(portBuffer(port, frames), from, sizeof(float) * frames);
    ZEQ_HIDE_END();
}

} // namespace zeqtest
