# The auralization panel against the real controller, offline, with the
# simulated MIDI head tracker behind its driver.
zeq_test(roomwright_noise_panel
         SOURCES NoiseComponentTest.cpp
         LIBS roomwright_lib midi_tracker serial_imu zeq_test_dialogs LABELS gui JUCE)
set_property(TEST roomwright_noise_panel APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
# The panel while the stream plays on the harness's JACK server, heard through
# a capture client of the test's own.
zeq_test(roomwright_noise_panel_playback
         SOURCES NoiseComponentPlaybackTest.cpp
         LIBS roomwright_lib jack_loopback zeq_sim zeq_synthetic_measurement zeq_test_dialogs LABELS audio gui JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
# Stereo playback through the auralization renderer online, on the harness's
# JACK server: heard at the headphone ports, turned by the sliders and both
# trackers, and exported, each against the renderer run offline.
zeq_test(roomwright_binaural_playback
         SOURCES BinauralPlaybackTest.cpp
         LIBS roomwright_lib jack_loopback midi_tracker serial_imu zeq_sim zeq_synthetic_measurement zeq_test_dialogs
         LABELS audio gui oracle JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
