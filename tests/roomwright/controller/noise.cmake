# The test-signal stream: its callback driven directly, and the stream's
# operations on the harness's JACK server.
zeq_test(roomwright_noise_callback SOURCES NoiseStreamCallbackTest.cpp
         LIBS roomwright_lib zeq_alloc_count LABELS unit oracle)
zeq_test(roomwright_noise_stream SOURCES MEZDelegateNoiseTest.cpp
         LIBS roomwright_lib zeq_test_dialogs LABELS audio threads JUCE)
