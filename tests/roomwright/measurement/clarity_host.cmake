# The Clarity view and the analysis view host with its image export, against
# the real controller with synthetic measurements.
zeq_test(roomwright_clarity_and_host
         SOURCES ClarityComponentTest.cpp DisplayComponentTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs LABELS gui JUCE)
# Nothing here plays or records: keep the audio engine off the shared JACK server.
set_property(TEST roomwright_clarity_and_host APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")

# The band parameters reach the simulated device in its whole steps.
zeq_test(roomwright_clarity_online SOURCES ClarityOnlineTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs zeq_sim LABELS gui JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
set_property(TEST roomwright_clarity_online APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
