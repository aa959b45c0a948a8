# Opening a project with large companions: the read behind a progress window,
# and what the remote page and its timer do meanwhile; the checks of large
# companions for an open or a save behind one too. The tasks run on threads
# of their own.
zeq_test(roomwright_project_open SOURCES MEZDelegateProjectOpenTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs LABELS unit gui oracle threads JUCE)
set_property(TEST roomwright_project_open APPEND PROPERTY ENVIRONMENT "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
