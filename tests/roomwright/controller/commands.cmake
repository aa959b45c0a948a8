# Commands and menu bar; device records, selection repair, equaliser links, tab state.
zeq_test(roomwright_commands SOURCES MEZDelegateCommandsTest.cpp LIBS roomwright_lib zeq_sim zeq_test_dialogs LABELS gui JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
zeq_test(roomwright_menu_bar SOURCES MEZMenuBarTest.cpp LIBS roomwright_lib LABELS gui JUCE)
zeq_test(roomwright_device_records SOURCES MEZDelegateDeviceRecordsTest.cpp LIBS roomwright_lib midi_tracker
         LABELS gui JUCE)
# The Start/Stop rows open PortAudio on the harness's JACK server.
set_tests_properties(roomwright_commands PROPERTIES RESOURCE_LOCK jack)
