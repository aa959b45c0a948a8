# The mixer pane's processing panels against the real controller: offline,
# and online against the simulated device.
zeq_test(roomwright_mixer_panels
         SOURCES BMGTCrossoversPanelTest.cpp SubsonicSubOverheadPanelTest.cpp ToneControlPanelTest.cpp
                 CorvasticPanelTest.cpp MixerPanelsOnlineTest.cpp MixerPanelsScreenTest.cpp
         LIBS roomwright_lib zeq_sim zeq_test_dialogs LABELS gui JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
# No test here plays or records; keep PortAudio off the shared JACK server.
set_property(TEST roomwright_mixer_panels APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")

# The gain and delay panel with its channel strips.
zeq_test(roomwright_gain_delay_panel
         SOURCES GainDelayPanelTest.cpp GainDelayPanelOnlineTest.cpp GainDelayPanelScreenTest.cpp
         LIBS roomwright_lib zeq_sim zeq_test_dialogs LABELS gui JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
set_property(TEST roomwright_gain_delay_panel APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")

# The equaliser panel: offline, and online against the simulated device.
zeq_test(roomwright_eq_panel
         SOURCES EQPanelTest.cpp EQPanelOnlineTest.cpp
         LIBS roomwright_lib zeq_sim zeq_test_dialogs LABELS gui JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
set_property(TEST roomwright_eq_panel APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")

# A fast drag of linked gains: the device writes run on their own thread.
zeq_test(roomwright_gain_drag_online SOURCES GainDelayPanelDragOnlineTest.cpp
         LIBS roomwright_lib zeq_sim zeq_test_dialogs LABELS gui threads JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
set_property(TEST roomwright_gain_drag_online APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")

# A strip drag while the test signal and a remote message use the device from
# the message thread: every exchange takes its turn on the link.
zeq_test(roomwright_gain_drag_noise SOURCES GainDelayPanelDragNoiseTest.cpp
         LIBS roomwright_lib zeq_sim zeq_test_dialogs LABELS audio gui threads JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
