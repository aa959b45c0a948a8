// Letting go of a JACK server that went away.
//
// PortAudio's JACK host API, as the system ships it:
// - insists that releasing its client succeeds and ends the process when it
//   does not; after its server stopped, died or was restarted, the release
//   always fails;
// - waits for the server's next cycle, up to ten minutes, to start a stream
//   and to stop one (closing a running stream stops it first), whether the
//   server is still there or not; only the server's shutdown notice, its own
//   callback, also ends these waits;
// - marks every stream of its list inactive in that notice; a stream closed
//   after its server went away is freed but stays on that list, which only a
//   server cycle takes it off, so a notice given after such a close writes
//   into freed memory.
//
// A server killed just after it woke a client for a cycle leaves that cycle
// running in PortAudio's callback, which walks the host API's streams, while
// the notice already lets a close free them.
//
// The program therefore defines the libjack calls PortAudio releases its
// client with (jack_deactivate, jack_port_unregister, jack_client_close) and
// the registrations of shutdown notices and of the process callback
// (jack_on_shutdown, jack_set_process_callback); the dynamic linker
// binds PortAudio's calls to these, which pass every call on to libjack. Every
// PortAudio call that can wait for a server or release its client (opening,
// starting and closing a stream, terminating) runs through this module, one
// at a time:
// - inside such a call a failed release counts as done: the client went with
//   its server, and libjack frees its own side of it either way;
// - while a stream's call runs, the shutdown notice of a server that went
//   away (before the call or during it) is given again every 10 ms, so that a
//   wait for that server ends at once;
// - before a stream of a server that went away is freed, every other stream
//   of the JACK host API still running is stopped, woken in the same way;
//   from then on that server's notice is never given again, and nothing of
//   that host API waits any more: a stopped stream closes without waiting;
// - once a server's notice came, PortAudio's process callback is never
//   called again for its client, and a cycle still inside it ends before a
//   port of that client is let go of (which comes before a stream is freed)
//   and before the client is released.
// Outside these calls nothing else changes for PortAudio, and for every other
// JACK client nothing changes at all.
#pragma once

#include <portaudio.h>

// Pa_OpenStream; an opened stream is one of the streams the others must
// stop for (above) until jack_release_close closes it.
int jack_release_open(PaStream** stream, const PaStreamParameters* input, const PaStreamParameters* output,
                      double sample_rate, unsigned long frames_per_buffer, PaStreamFlags flags,
                      PaStreamCallback* callback, void* user_data);

// Pa_StartStream; paDeviceUnavailable, without starting, for a stream of a
// JACK server that went away.
int jack_release_start(PaStream* stream);

// Pa_CloseStream of a stream jack_release_open opened.
int jack_release_close(PaStream* stream);

// Pa_Terminate, after closing what jack_release_open opened and is still open.
int jack_release_terminate(void);

// 1 when a JACK server that PortAudio is still connected to has shut down
// (its shutdown notice came), else 0.
int jack_release_server_gone(void);
