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

# Device transfer, revert, reset and the .zeq settings file, against the
# simulated device through the stand-in driver.
zeq_test(roomwright_transfer SOURCES MEZDelegateTransferTest.cpp MEZDelegateSettingsFileTest.cpp
         LIBS roomwright_lib zeq_sim zeq_test_dialogs LABELS gui JUCE)
target_compile_definitions(roomwright_transfer PRIVATE ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>")
add_dependencies(roomwright_transfer zeq_ftd2xx)
