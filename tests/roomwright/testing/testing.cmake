# The Testing tab's panels that are built but not shown, against the real
# controller: offline, and once online against the simulated device.
zeq_test(roomwright_testing_panels
         SOURCES CorvasticComponentTest.cpp MidSideComponentTest.cpp LimiterComponentTest.cpp
                 SpkOptComponentTest.cpp FeaturesComponentTest.cpp PanelsOnlineTest.cpp
         LIBS roomwright_lib zeq_sim zeq_test_dialogs LABELS gui JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
# The online run starts the audio engine; keep it off the shared JACK server.
set_property(TEST roomwright_testing_panels APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
