zeq_test(dialogs_test SOURCES DialogsTest.cpp LIBS ui zeq_xscreen LABELS gui JUCE OWN_DISPLAY)
zeq_test(background_task_test SOURCES BackgroundTaskTest.cpp LIBS ui zeq_xscreen LABELS gui JUCE OWN_DISPLAY)
zeq_test(menu_combo_box_test SOURCES MenuComboBoxTest.cpp LIBS zeq_test_dialogs LABELS gui JUCE)
# The file chooser on names that are not UTF-8 (the toolkit's own writes past
# its arrays are caught) and on names that start with "~".
zeq_test(file_chooser_names SOURCES FileChooserNamesTest.cpp LIBS ui zeq_guarded_arrays LABELS gui JUCE)
zeq_test(queued_display_events_test SOURCES QueuedDisplayEventsTest.cpp LIBS ui zeq_xscreen LABELS gui JUCE
         ALONE QueuedDisplayEventsTest.cpp OWN_DISPLAY)
# The keyboard focus around boxes and progress windows: on a bare display,
# and under a window manager, which focuses windows as they map and close.
zeq_test(modal_loop_test SOURCES ModalLoopTest.cpp LIBS ui zeq_xscreen LABELS gui JUCE OWN_DISPLAY)
# The file chooser from the keyboard: names typed and Return, the focus.
zeq_test(file_chooser_box SOURCES FileChooserBoxTest.cpp LIBS ui zeq_test_dialogs LABELS gui JUCE OWN_DISPLAY)
zeq_test(modal_loop_test_managed SOURCES ModalLoopTest.cpp LIBS ui zeq_xscreen LABELS gui JUCE WINDOW_MANAGER)
# The first frame of each kind of box and progress window, read from the display.
zeq_test(first_frame_test SOURCES FirstFrameTest.cpp LIBS ui zeq_xscreen LABELS gui JUCE OWN_DISPLAY)
zeq_test(first_frame_test_managed SOURCES FirstFrameTest.cpp LIBS ui zeq_xscreen LABELS gui JUCE WINDOW_MANAGER)
