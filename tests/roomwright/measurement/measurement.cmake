# The Measurement tab against the real controller, offline.
zeq_test(roomwright_measurement_page SOURCES MeasurementComponentTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs LABELS gui JUCE)
# Keep the audio engine off the shared JACK server.
set_property(TEST roomwright_measurement_page APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
