# The mixer pane, its compact bar and the splitter, against the real
# controller: offline, online against the simulated device, and in the
# tuning tab for review.
zeq_test(roomwright_mixer_pane
         SOURCES EQPaneComponentTest.cpp EQPaneComponentSmallTest.cpp SplitterBarTest.cpp MixerPaneScreenTest.cpp
         LIBS roomwright_lib zeq_sim zeq_test_dialogs LABELS gui JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
# No test here plays or records; keep PortAudio off the shared JACK server.
set_property(TEST roomwright_mixer_pane APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
