# What the sound and MIDI system libraries print by themselves.
zeq_test(backend_quiet SOURCES backend_quiet_test.cpp LIBS common LABELS unit threads)
