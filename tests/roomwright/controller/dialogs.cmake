# The controller's modal windows, answered by a script; the report against
# its golden file and scipy; the real alert windows under the virtual display.
zeq_test(roomwright_delegate_dialogs SOURCES MEZDelegateDialogsTest.cpp
         LIBS roomwright_lib zeq_test_dialogs LABELS unit JUCE)
set_property(TEST roomwright_delegate_dialogs APPEND PROPERTY ENVIRONMENT "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
zeq_test(roomwright_delegate_report SOURCES MEZDelegateReportTest.cpp
         LIBS roomwright_lib zeq_test_dialogs LABELS unit oracle JUCE)
zeq_test(roomwright_delegate_dialog_windows SOURCES MEZDelegateDialogWindowsTest.cpp
         LIBS roomwright_lib zeq_test_dialogs LABELS gui JUCE)
set_property(TEST roomwright_delegate_dialog_windows APPEND PROPERTY ENVIRONMENT "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
