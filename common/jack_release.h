// Letting go of a JACK server that went away.
//
// PortAudio's JACK host API, as the system ships it, insists that releasing
// its client succeeds and ends the process when it does not; after its server
// stopped, died or was restarted, the release always fails. And closing a
// stream whose server went away waits ten minutes for a server cycle that
// never comes, unless the server's shutdown notice wakes it.
//
// The program therefore defines the libjack calls PortAudio releases its
// client with (jack_deactivate, jack_port_unregister, jack_client_close) and
// the registration of shutdown notices (jack_on_shutdown); the dynamic linker
// binds PortAudio's calls to these, which pass every call on to libjack:
// - inside a release (jack_release_run, on the calling thread) a failed
//   release counts as done: the client went with its server, and libjack
//   frees its own side of it either way;
// - a release that closes a stream also repeats PortAudio's shutdown notices
//   of servers that went away, every 10 ms until it returns, so that a close
//   waiting for the next cycle of such a server returns at once.
// Outside a release, and for every other JACK client, nothing changes.
#pragma once

// A call that releases PortAudio's hold on a server (closing a stream,
// terminating PortAudio); its result is passed through.
typedef int (*jack_release_call)(void* argument);

// Runs call(argument) as a release (above) and returns its result. wake: 1
// repeats the notices meanwhile; only for calls that leave PortAudio's host
// API in place (a stream's close), never for its termination, which frees
// what the notices act on.
int jack_release_run(jack_release_call call, void* argument, int wake);

// 1 when a JACK server that PortAudio is still connected to has shut down
// (its shutdown notice came), else 0.
int jack_release_server_gone(void);
