// What the sound and MIDI system libraries (ALSA, JACK) print by themselves.
// Looking over every device (PortAudio's start, a MIDI port search) makes them
// complain about each device or server that is missing or unusable, although
// the program uses none of those: dozens of lines a minute on a machine
// without a sound card or sequencer. Between backend_quiet_begin and
// backend_quiet_end those complaints, made on the calling thread, are dropped
// unless ZEQ_DEBUG asks for them (device/zeq_debug.h). At other times, and on
// other threads, they reach standard error as the libraries would print them.
// The program's own reports of a failure (status codes, boxes) are unchanged.
#pragma once

// Starts a quiet stretch on the calling thread; stretches nest. Installs the
// libraries' message hooks on first use.
void backend_quiet_begin(void);

// Ends the stretch the last backend_quiet_begin on this thread started.
void backend_quiet_end(void);

// 1 while the calling thread is inside a quiet stretch, else 0.
int backend_quiet_active(void);

// 1 when the ALSA sequencer, which every MIDI port goes through, can be
// opened now; the attempt itself is quiet. 0 when it cannot.
int backend_midi_sequencer_available(void);

#ifdef __cplusplus
// A quiet stretch for the life of a scope.
struct BackendQuietScope
{
    BackendQuietScope() { backend_quiet_begin(); }
    ~BackendQuietScope() { backend_quiet_end(); }
    BackendQuietScope(const BackendQuietScope&) = delete;
    BackendQuietScope& operator=(const BackendQuietScope&) = delete;
};
#endif
