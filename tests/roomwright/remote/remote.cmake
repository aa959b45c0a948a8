# The remote-tuning page against the real controller offline: its directory,
# lists and handlers under the display, and playing on the harness's server.
zeq_test(roomwright_remote_page SOURCES ZOKAComponentTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs LABELS gui oracle JUCE)
set_property(TEST roomwright_remote_page APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
zeq_test(roomwright_remote_playing SOURCES ZOKAComponentPlayingTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs LABELS audio gui oracle JUCE)
# The page's OSC endpoints against liblo's oscsend and oscdump on 127.0.0.1,
# and the receive port on its own; its thread hands messages to the message
# thread, so the thread-checking build runs it too.
zeq_test(roomwright_remote_osc SOURCES ZOKAComponentOscTest.cpp OscPortListenerTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs PkgConfig::LIBLO LABELS gui oracle threads JUCE)
set_property(TEST roomwright_remote_osc APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
