// Diagnostics on request.
#include "device/zeq_debug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Diagnostics are switched by an environment variable looked up on every call, while progress goes
// to an atomic override stream, or to that same switch's choice when the override is null.
std::atomic<FILE *> progress_stream{nullptr};
}

int zeq_debug_wanted(void)
{
    const char *value = std::getenv("ZEQ_DEBUG");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0 ? 1 : 0;
}

void zeq_debug_printf(const char *format, ...)
{
    if (!zeq_debug_wanted())
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void zeq_set_progress_stream(FILE *stream) { progress_stream.store(stream); }

FILE *zeq_progress_stream(void)
{
    // Loaded once, so the pointer tested is the pointer returned.
    FILE *set = progress_stream.load();
    return set != nullptr ? set : zeq_debug_wanted() ? stderr : nullptr;
}
