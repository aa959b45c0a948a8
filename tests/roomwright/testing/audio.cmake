# The Testing tab and its tab holder against the real controller, offline,
# with the simulated MIDI head tracker behind the auralization panel.
zeq_test(roomwright_testing_tab
         SOURCES AudioComponentTest.cpp
         LIBS roomwright_lib midi_tracker zeq_test_dialogs LABELS gui JUCE)
set_property(TEST roomwright_testing_tab APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
# Start/Stop and "Save..." on the harness's JACK server: offline, with the
# simulated serial IMU and MIDI tracker.
zeq_test(roomwright_testing_tab_audio
         SOURCES AudioComponentAudioTest.cpp
         LIBS roomwright_lib midi_tracker serial_imu zeq_test_dialogs LABELS audio gui JUCE)
# Online: the simulated device, the simulated room as the sound card.
zeq_test(roomwright_testing_tab_online
         SOURCES AudioComponentOnlineTest.cpp
         LIBS roomwright_lib midi_tracker zeq_sim sim_room_bridge zeq_test_dialogs LABELS audio gui JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
