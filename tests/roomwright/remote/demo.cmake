# The demo player page offline, against the real controller.
zeq_test(roomwright_demo_page SOURCES DemoComponentTest.cpp LIBS roomwright_lib zeq_test_dialogs LABELS gui oracle JUCE)
set_property(TEST roomwright_demo_page APPEND PROPERTY ENVIRONMENT "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
# The page playing on the harness's JACK server, heard by a capturing client.
zeq_test(roomwright_demo_play SOURCES DemoPlayTest.cpp LIBS roomwright_lib zeq_test_dialogs jack_loopback
         LABELS audio oracle JUCE)
# The folder scans of the demo and remote-tuning pages over names that are not
# UTF-8; the toolkit's own writes past its arrays are caught.
zeq_test(roomwright_remote_non_utf8_names SOURCES NonUtf8NamesTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs zeq_guarded_arrays LABELS gui oracle JUCE)
set_property(TEST roomwright_remote_non_utf8_names APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
