# The auralization panel against the real controller, offline, with the
# simulated MIDI head tracker behind its driver.
zeq_test(roomwright_noise_panel
         SOURCES NoiseComponentTest.cpp
         LIBS roomwright_lib midi_tracker serial_imu zeq_test_dialogs LABELS gui JUCE)
set_property(TEST roomwright_noise_panel APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
