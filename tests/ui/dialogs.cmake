zeq_test(dialogs_test SOURCES DialogsTest.cpp ../support/XScreen.cpp LIBS ui X11::X11 LABELS gui JUCE ALONE ../support/XScreen.cpp
         OWN_DISPLAY)
zeq_test(background_task_test SOURCES BackgroundTaskTest.cpp ../support/XScreen.cpp LIBS ui X11::X11 LABELS gui JUCE
         ALONE ../support/XScreen.cpp OWN_DISPLAY)
zeq_test(menu_combo_box_test SOURCES MenuComboBoxTest.cpp LIBS zeq_test_dialogs LABELS gui JUCE)
