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
  jack_stall_client.py READY --stall-when-unplugged PORT STALLED
      connects the output PORT of another client to an input of its own and
      creates READY once a cycle ran after that; once PORT is disconnected from
      it (as when that client deactivates) it stops for good in its next
      cycle and creates STALLED: killed there, it leaves a synchronous server
      waiting for it while that other client ends.

Ends with status 1, saying so, where it cannot become a client."""
import ctypes
import os
import sys
import threading
import time

JACK_NO_START_SERVER = 1
JACK_PORT_IS_INPUT = 1
AUDIO = b"32 bit float mono audio"
PROCESS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_uint32, ctypes.c_void_p)
CONNECT = ctypes.CFUNCTYPE(None, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_int, ctypes.c_void_p)


def main():
    ready = sys.argv[1]
    unplugged = sys.argv[2] == "--stall-when-unplugged" if len(sys.argv) > 2 else False
    quit_file = sys.argv[2] if len(sys.argv) > 2 and not unplugged else None
    jack = ctypes.CDLL("libjack.so.0")
    jack.jack_client_open.restype = ctypes.c_void_p
    jack.jack_client_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    for name in ("jack_set_process_callback", "jack_activate", "jack_deactivate", "jack_client_close"):
        getattr(jack, name).argtypes = [ctypes.c_void_p] + ([PROCESS, ctypes.c_void_p] if "callback" in name else [])
    jack.jack_set_port_connect_callback.argtypes = [ctypes.c_void_p, CONNECT, ctypes.c_void_p]
    jack.jack_port_register.restype = ctypes.c_void_p
    jack.jack_port_register.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong,
                                        ctypes.c_ulong]
    jack.jack_port_name.restype = ctypes.c_char_p
    jack.jack_port_name.argtypes = [ctypes.c_void_p]
    jack.jack_connect.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
    status = ctypes.c_int()
    client = jack.jack_client_open(b"jack-stall-client", JACK_NO_START_SERVER, ctypes.byref(status))
    if not client:
        sys.exit("jack_stall_client: no JACK server (status %d)" % status.value)
    stall = threading.Event()
    if quit_file is None and not unplugged:
        stall.set()
    # Ready only once connected: the other client may end as soon as READY shows.
    plugged = threading.Event()
    if not unplugged:
        plugged.set()

    def cycle(frames, arg):
        if plugged.is_set() and not os.path.exists(ready):
            open(ready, "w").close()
        if stall.is_set():
            if unplugged:
                open(sys.argv[4], "w").close()
            while True:
                time.sleep(3600)
        return 0

    def connected(a, b, connect, arg):
        if not connect:
            stall.set()

    callback = PROCESS(cycle)
    on_connect = CONNECT(connected)
    own_input = None
    if unplugged:
        own_input = jack.jack_port_register(client, b"in", AUDIO, JACK_PORT_IS_INPUT, 0)
        if not own_input or jack.jack_set_port_connect_callback(client, on_connect, None) != 0:
            sys.exit("jack_stall_client: cannot make its input")
    if jack.jack_set_process_callback(client, callback, None) != 0 or jack.jack_activate(client) != 0:
        sys.exit("jack_stall_client: cannot activate the client")
    if unplugged:
        connected_to = jack.jack_connect(client, sys.argv[3].encode(), jack.jack_port_name(own_input))
        if connected_to != 0:
            sys.exit("jack_stall_client: cannot connect %s (%d)" % (sys.argv[3], connected_to))
        plugged.set()
    while quit_file is None or not os.path.exists(quit_file):
        time.sleep(0.05)
    jack.jack_deactivate(client)
    jack.jack_client_close(client)


if __name__ == "__main__":
    main()
