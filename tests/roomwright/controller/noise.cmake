# The test-signal stream: its callback driven directly, and the stream's
# operations on the harness's JACK server.
zeq_test(roomwright_noise_callback SOURCES ../audio/NoiseStreamCallbackTest.cpp
         LIBS roomwright_lib zeq_alloc_count LABELS unit oracle)
zeq_test(roomwright_noise_stream SOURCES MEZDelegateNoiseTest.cpp
         LIBS roomwright_lib zeq_test_dialogs LABELS audio threads JUCE)
# One loudspeaker through the simulated device, the simulated room as the sound card.
zeq_test(roomwright_noise_online SOURCES MEZDelegateNoiseOnlineTest.cpp
         LIBS roomwright_lib zeq_sim sim_room_bridge zeq_test_dialogs LABELS audio gui JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
