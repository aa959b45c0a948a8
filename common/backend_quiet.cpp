// Quiet stretches for the sound and MIDI system libraries.
#include "common/backend_quiet.h"

#include "device/zeq_debug.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

thread_local int quietDepth = 0;

bool dropped()
{
    return quietDepth > 0 && !zeq_debug_wanted();
}

// As ALSA's own handler prints, unless dropped.
void alsaMessage(const char* file, int line, const char* function, int err, const char* format, ...)
{
    if (dropped())
        return;
    va_list args;
    va_start(args, format);
    std::fprintf(stderr, "ALSA lib %s:%i:(%s) ", file, line, function);
    std::vfprintf(stderr, format, args);
    va_end(args);
    if (err != 0)
        std::fprintf(stderr, ": %s", snd_strerror(err));
    std::fputc('\n', stderr);
}

void jackError(const char* message)
{
    if (!dropped())
        std::fprintf(stderr, "%s\n", message);
}

// JACK's own information lines go to standard output; here they are
// diagnostics, on standard error when asked for.
void jackInfo(const char* message)
{
    zeq_debug_printf("%s\n", message);
}

void installHooks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(alsaMessage);
        jack_set_error_function(jackError);
        jack_set_info_function(jackInfo);
    });
}

} // namespace

void backend_quiet_begin(void)
{
    installHooks();
    ++quietDepth;
}

void backend_quiet_end(void)
{
    if (quietDepth > 0)
        --quietDepth;
}

int backend_quiet_active(void)
{
    return quietDepth > 0 ? 1 : 0;
}

int backend_midi_sequencer_available(void)
{
    BackendQuietScope quiet;
    snd_seq_t* sequencer = nullptr;
    if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) != 0 || sequencer == nullptr)
        return 0;
    snd_seq_close(sequencer);
    return 1;
}
