# The Measurement tab against the real controller, offline.
zeq_test(roomwright_measurement_page SOURCES MeasurementComponentTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs LABELS gui JUCE)
# Keep the audio engine off the shared JACK server.
set_property(TEST roomwright_measurement_page APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")

# End to end: the page measures online against the simulated device, with
# the simulated room between the sound card's outputs and inputs.
zeq_test(roomwright_measurement_page_online SOURCES MeasurementPageOnlineTest.cpp
         LIBS roomwright_lib zeq_sim sim_room_bridge zeq_test_dialogs LABELS audio gui JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)

# The position preset pictures drawn in code.
zeq_test(roomwright_position_pictures SOURCES PositionPresetPictureTest.cpp LIBS roomwright_lib LABELS gui JUCE)
