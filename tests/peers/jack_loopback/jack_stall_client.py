#!/usr/bin/python3
"""A JACK client on the default server (JACK_DEFAULT_SERVER) through the
installed libjack, for the tests of what a client's end does to its server.

  jack_stall_client.py READY
      stops for good in its first cycle and then creates READY: killed there,
      it leaves a synchronous server waiting for it, as a program killed in a
      cycle does.
  jack_stall_client.py READY QUIT
      creates READY once its first cycle ran; when QUIT appears it closes the
      client and ends, as a program that quits does.

Ends with status 1, saying so, where it cannot become a client."""
import ctypes
import os
import sys
import time

JACK_NO_START_SERVER = 1
PROCESS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_uint32, ctypes.c_void_p)


def main():
    ready = sys.argv[1]
    quit_file = sys.argv[2] if len(sys.argv) > 2 else None
    jack = ctypes.CDLL("libjack.so.0")
    jack.jack_client_open.restype = ctypes.c_void_p
    jack.jack_client_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    for name in ("jack_set_process_callback", "jack_activate", "jack_deactivate", "jack_client_close"):
        getattr(jack, name).argtypes = [ctypes.c_void_p] + ([PROCESS, ctypes.c_void_p] if "callback" in name else [])
    status = ctypes.c_int()
    client = jack.jack_client_open(b"jack-stall-client", JACK_NO_START_SERVER, ctypes.byref(status))
    if not client:
        sys.exit("jack_stall_client: no JACK server (status %d)" % status.value)

    def cycle(frames, arg):
        if not os.path.exists(ready):
            open(ready, "w").close()
        if quit_file is None:
            while True:
                time.sleep(3600)
        return 0

    callback = PROCESS(cycle)
    if jack.jack_set_process_callback(client, callback, None) != 0 or jack.jack_activate(client) != 0:
        sys.exit("jack_stall_client: cannot activate the client")
    while quit_file is None or not os.path.exists(quit_file):
        time.sleep(0.05)
    jack.jack_deactivate(client)
    jack.jack_client_close(client)


if __name__ == "__main__":
    main()
