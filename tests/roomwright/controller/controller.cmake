# The controller's records and their start-up values.
zeq_test(roomwright_mixer_state SOURCES MixerStateTest.cpp LIBS roomwright_lib LABELS unit)
zeq_test(roomwright_project_state SOURCES ProjectStateTest.cpp LIBS roomwright_lib LABELS unit)

# Application shell, controller object, preferences and main component.
zeq_test(roomwright_window_bounds SOURCES WindowBoundsTest.cpp LIBS roomwright_lib LABELS unit)
zeq_test(roomwright_delegate SOURCES MEZDelegateTest.cpp LIBS roomwright_lib LABELS unit JUCE)
zeq_test(roomwright_preferences SOURCES MEZPreferencesTest.cpp LIBS roomwright_lib LABELS unit JUCE)
zeq_test(roomwright_main_component SOURCES MainComponentTest.cpp LIBS roomwright_lib LABELS gui JUCE)
zeq_test(roomwright_application SOURCES RoomwrightApplicationTest.cpp LIBS roomwright_lib LABELS gui JUCE)
zeq_test(roomwright_program SOURCES RoomwrightProgramTest.cpp LIBS zeq_juce LABELS gui)
target_compile_definitions(roomwright_program PRIVATE ROOMWRIGHT_PROGRAM="$<TARGET_FILE:roomwright>")
add_dependencies(roomwright_program roomwright)
