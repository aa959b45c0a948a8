# The selection panel against the real controller offline, and the whole
# Tuning tab with a synthetic measurement, for review.
zeq_test(roomwright_selection_panel
         SOURCES CalibrateComponentTest.cpp TuningTabScreenTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs LABELS gui JUCE)
# Nothing here plays or records: keep the audio engine off the shared JACK server.
set_property(TEST roomwright_selection_panel APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
