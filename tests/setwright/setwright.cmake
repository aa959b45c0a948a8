# Setwright: the delegate against the simulated device, the window and its
# preferences, and the built program itself.
function(setwright_sim_test name)
  zeq_test(${name} ${ARGN} LIBS setwright_lib zeq_sim zeq_test_dialogs LABELS gui JUCE
           DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>" DEPENDS zeq_ftd2xx)
endfunction()

setwright_sim_test(setwright_connection SOURCES ZEQDelegateConnectionTest.cpp)
setwright_sim_test(setwright_channels SOURCES ZEQDelegateChannelsTest.cpp)
setwright_sim_test(setwright_window SOURCES ZEQControllerApplicationTest.cpp)
setwright_sim_test(setwright_sends SOURCES ZEQDelegateSendsTest.cpp)
# The same start on a screen of 1024 x 600 of its own: the window keeps its minimum height.
zeq_test_command(window_test setwright_window)
add_test(NAME setwright_window_small_screen
  COMMAND xvfb-run -a -s "-screen 0 1024x600x24 -noreset" ${window_test} --gtest_filter=*RealStart*)
set_tests_properties(setwright_window_small_screen PROPERTIES LABELS gui TIMEOUT 300
  ENVIRONMENT "ZEQ_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZEQ_SCREENS_DIR=${PROJECT_BINARY_DIR}/screens;ZEQ_EXPECT_SCREEN=1024x600")

# One instance per user: the guard's lock place and requests, also under the
# thread checker; the case of another user's folder needs root and reports a
# run without it as skipped.
zeq_test(single_instance_test SOURCES SingleInstanceTest.cpp LIBS single_instance LABELS unit threads JUCE)
zeq_test(single_instance_other_user SOURCES SingleInstanceOtherUserTest.cpp LIBS single_instance
         LABELS unit threads JUCE)
set_tests_properties(single_instance_other_user PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# The built program: a second start under the same home ends at once, also
# after the first crashed; other users' instances (root only, else skipped)
# never stop a start.
foreach(cases same_user other_users)
  add_test(NAME setwright_single_instance_${cases}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/single_instance_test.py $<TARGET_FILE:setwright> ${cases})
  set_tests_properties(setwright_single_instance_${cases} PROPERTIES LABELS gui TIMEOUT 120
    RESOURCE_LOCK setwright_program SKIP_RETURN_CODE 77)
endforeach()

# Setwright on a desktop, clicked through the display server and read from
# its pixels: under a window manager, and on a bare display.
zeq_test(setwright_desktop SOURCES SetwrightDesktopTest.cpp LIBS setwright_lib zeq_xscreen LABELS gui JUCE
         WINDOW_MANAGER)
zeq_test(setwright_desktop_bare SOURCES SetwrightDesktopTest.cpp LIBS setwright_lib zeq_xscreen LABELS gui JUCE
         OWN_DISPLAY)
# Started from a terminal under a window manager, with the start-up box
# answered from the keyboard: the focus, and the window whole on the display.
zeq_test(setwright_start SOURCES SetwrightStartTest.cpp LIBS setwright_lib zeq_xscreen LABELS gui JUCE
         WINDOW_MANAGER SCREEN 1600x1200)

# Commands, menus, main component; the channel map table and Setwright's own drawing.
setwright_sim_test(setwright_commands SOURCES ZEQDelegateCommandsTest.cpp)
zeq_test(setwright_channel_map SOURCES ZEQChannelMapTableTest.cpp LIBS setwright_lib LABELS gui JUCE)
zeq_test(setwright_look_and_feel SOURCES SetwrightLookAndFeelTest.cpp LIBS setwright_lib LABELS gui JUCE)
setwright_sim_test(setwright_files SOURCES ZEQDelegateFilesTest.cpp)
# Saving where mode changes or folder syncs are refused: a program of its own,
# which interposes the C library's calls.
setwright_sim_test(setwright_save_refusals SOURCES SaveRefusalsTest.cpp OWN_PROGRAM)
setwright_sim_test(setwright_misc SOURCES ZEQControlsComponentTest.cpp)

# The Outputs page: strips, cell editors and links against the simulated device.
setwright_sim_test(setwright_outputs SOURCES ZEQOutputsComponentTest.cpp)
setwright_sim_test(setwright_sound_settings SOURCES ZEQSoundSettingsComponentTest.cpp)
setwright_sim_test(setwright_inputs SOURCES ZEQInputsComponentTest.cpp)

# Firmware, restore and HDMI updates against the simulated device's loader and flash.
setwright_sim_test(setwright_firmware SOURCES ZEQDelegateFirmwareTest.cpp)

# Typed text that is no number, in every kind of value field of the four pages.
setwright_sim_test(setwright_typed_values SOURCES TypedValuesTest.cpp)

# Bytes that are not UTF-8 in an opened settings file and in a name read from the device.
setwright_sim_test(setwright_external_bytes SOURCES ExternalBytesTest.cpp)

# Settings files whose names are not UTF-8, opened through the real chooser;
# the toolkit's own writes past its arrays are caught.
zeq_test(setwright_non_utf8_names SOURCES NonUtf8NamesTest.cpp
         LIBS setwright_lib zeq_sim zeq_test_dialogs zeq_guarded_arrays LABELS gui JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>" DEPENDS zeq_ftd2xx)
