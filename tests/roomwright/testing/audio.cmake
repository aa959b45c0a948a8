# The Testing tab and its tab holder against the real controller, offline,
# with the simulated MIDI head tracker behind the auralization panel.
zeq_test(roomwright_testing_tab
         SOURCES AudioComponentTest.cpp
         LIBS roomwright_lib midi_tracker zeq_test_dialogs LABELS gui JUCE)
set_property(TEST roomwright_testing_tab APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
