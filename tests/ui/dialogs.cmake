zeq_test(dialogs_test SOURCES DialogsTest.cpp ../support/XScreen.cpp LIBS ui X11::X11 LABELS gui JUCE ALONE ../support/XScreen.cpp
         OWN_DISPLAY)
zeq_test(background_task_test SOURCES BackgroundTaskTest.cpp ../support/XScreen.cpp LIBS ui X11::X11 LABELS gui JUCE
         ALONE ../support/XScreen.cpp OWN_DISPLAY)
zeq_test(menu_combo_box_test SOURCES MenuComboBoxTest.cpp LIBS zeq_test_dialogs LABELS gui JUCE)
# The file chooser on names that are not UTF-8; the toolkit's own writes past
# its arrays are caught.
zeq_test(file_chooser_names SOURCES FileChooserNamesTest.cpp LIBS ui zeq_guarded_arrays LABELS gui JUCE)
