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

# Measurement set-up, processing and the microphone calibration file.
zeq_test(roomwright_measurement_settings SOURCES MEZDelegateMeasurementSettingsTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs LABELS unit oracle JUCE)
zeq_test(roomwright_processing SOURCES MEZDelegateProcessingTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs LABELS unit oracle JUCE)
zeq_test(roomwright_mic_calibration SOURCES MicCalibrationTest.cpp LIBS roomwright_lib LABELS unit oracle JUCE)
zeq_fuzz(mic_calibration_fuzz SOURCES mic_calibration_fuzz.cpp LIBS roomwright_lib)
zeq_test(roomwright_audio_device_names SOURCES AudioDeviceNamesTest.cpp LIBS roomwright_lib LABELS audio JUCE)
