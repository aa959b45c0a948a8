# The group and selection editors against the real controller, offline, and
# pictured inside their alert windows.
zeq_test(roomwright_edit_groups
         SOURCES EditGroupsDialogTest.cpp EditGroupsDialog2Test.cpp EditGroupsDialogScreenTest.cpp
         LIBS roomwright_lib zeq_test_dialogs LABELS gui JUCE)
set_property(TEST roomwright_edit_groups APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
