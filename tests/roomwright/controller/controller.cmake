# The controller's records and their start-up values.
zeq_test(roomwright_mixer_state SOURCES MixerStateTest.cpp LIBS roomwright_lib LABELS unit)
zeq_test(roomwright_project_state SOURCES ProjectStateTest.cpp LIBS roomwright_lib LABELS unit)

# Application shell, controller object, preferences and main component.
zeq_test(roomwright_window_bounds SOURCES WindowBoundsTest.cpp LIBS roomwright_lib LABELS unit)
zeq_test(roomwright_delegate SOURCES MEZDelegateTest.cpp LIBS roomwright_lib LABELS unit JUCE)
zeq_test(roomwright_preferences SOURCES MEZPreferencesTest.cpp LIBS roomwright_lib LABELS unit JUCE)
zeq_test(roomwright_main_component SOURCES MainComponentTest.cpp LIBS zeq_synthetic_measurement zeq_test_dialogs
         LABELS gui JUCE)
zeq_test(roomwright_application SOURCES RoomwrightApplicationTest.cpp LIBS roomwright_lib zeq_test_dialogs LABELS gui JUCE)
zeq_test(roomwright_program SOURCES RoomwrightProgramTest.cpp LIBS zeq_juce zeq_xscreen LABELS gui OWN_DISPLAY
         DEFINES ROOMWRIGHT_PROGRAM="$<TARGET_FILE:roomwright>"
         DEPENDS roomwright)
# Roomwright on a desktop, clicked through the display server and read from
# its pixels: under a window manager, and on a bare display.
zeq_test(roomwright_desktop SOURCES RoomwrightDesktopTest.cpp LIBS roomwright_lib zeq_xscreen LABELS gui JUCE
         WINDOW_MANAGER)
zeq_test(roomwright_desktop_bare SOURCES RoomwrightDesktopTest.cpp LIBS roomwright_lib zeq_xscreen LABELS gui JUCE
         OWN_DISPLAY)
# Started from a terminal under a window manager, with the start-up boxes
# answered from the keyboard: the focus, and where the window comes back.
# A display wide enough for the smallest window with its frame.
zeq_test(roomwright_start SOURCES RoomwrightStartTest.cpp LIBS roomwright_lib zeq_xscreen LABELS gui JUCE
         WINDOW_MANAGER SCREEN 1600x1200)

# Device connection, offline choices, the communication-error dialog and the
# start-up state, against the simulated device through the stand-in driver.
zeq_test(roomwright_connection SOURCES MEZDelegateConnectionTest.cpp
         LIBS roomwright_lib zeq_sim zeq_test_dialogs LABELS gui JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
zeq_test(roomwright_startup_devices SOURCES StartupDevicesTest.cpp
         LIBS roomwright_lib zeq_test_dialogs sim_room LABELS audio gui JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
zeq_test(roomwright_online SOURCES RoomwrightOnlineTest.cpp
         LIBS roomwright_lib zeq_sim zeq_test_dialogs LABELS gui JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
zeq_test(roomwright_fatal_exit SOURCES FatalExitTest.cpp LIBS roomwright_lib LABELS unit)

# Starting the controller initialises the audio engine. Tests that do not
# measure keep it off the shared JACK server, which the audio tests take in
# turns: on a server name that does not exist only the other host APIs answer.
set_property(TEST roomwright_main_component roomwright_application roomwright_program roomwright_connection
             roomwright_online roomwright_desktop roomwright_desktop_bare
             APPEND PROPERTY ENVIRONMENT "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")

# Measurement set-up, processing and the microphone calibration file.
zeq_test(roomwright_measurement_settings SOURCES MEZDelegateMeasurementSettingsTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs LABELS unit oracle JUCE)
zeq_test(roomwright_processing SOURCES MEZDelegateProcessingTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs LABELS unit oracle JUCE)
zeq_test(roomwright_response_processing SOURCES ResponseProcessingTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs LABELS unit threads JUCE)
zeq_test(roomwright_mic_calibration SOURCES MicCalibrationTest.cpp LIBS roomwright_lib zeq_test_dialogs LABELS unit oracle JUCE)
zeq_fuzz(mic_calibration_fuzz SOURCES mic_calibration_fuzz.cpp ../../../roomwright/controller/MicCalibration.cpp)
zeq_test(roomwright_audio_device_names SOURCES ../audio/AudioDeviceNamesTest.cpp LIBS roomwright_lib LABELS audio JUCE)
# Device transfer, revert, reset and the .zeq settings file, against the
# simulated device through the stand-in driver.
zeq_test(roomwright_transfer SOURCES MEZDelegateTransferTest.cpp MEZDelegateSettingsFileTest.cpp
         LIBS roomwright_lib zeq_sim zeq_test_dialogs LABELS gui JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)

# Measurement projects: save, load and their companions.
zeq_test(roomwright_projects SOURCES MEZDelegateProjectsTest.cpp
         LIBS zeq_synthetic_measurement zeq_sim zeq_test_dialogs LABELS unit oracle JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx SHARDS 3
         ENVIRONMENT JACK_DEFAULT_SERVER=zeq-no-server JACK_NO_START_SERVER=1)
# Project and settings-file values whose bytes are not UTF-8, quoted in the refusals.
zeq_test(roomwright_external_bytes SOURCES ExternalBytesTest.cpp
         LIBS roomwright_lib zeq_sim zeq_test_dialogs LABELS gui JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
# Projects beside names that are not UTF-8: a save into their folder, and the
# real open chooser listing and opening such a project; the toolkit's own
# writes past its arrays are caught.
zeq_test(roomwright_non_utf8_names SOURCES NonUtf8NamesTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs zeq_guarded_arrays LABELS gui JUCE)
set_property(TEST roomwright_non_utf8_names APPEND PROPERTY ENVIRONMENT "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
# A save stopped at every point it changes its folder: a program of its own,
# which interposes the file system's rename, unlink and remove.
zeq_test(roomwright_save_kills SOURCES ../project/SaveKillTest.cpp OWN_PROGRAM JUCE
         LIBS zeq_synthetic_measurement zeq_test_dialogs ${CMAKE_DL_LIBS} LABELS unit JUCE SHARDS 2
         ENVIRONMENT JACK_DEFAULT_SERVER=zeq-no-server JACK_NO_START_SERVER=1
         "GTEST_FILTER=-SaveKillTest.AProjectWithDeviceSettingsStoppedInsideItsProjectFilesWrites:SaveKillTest.OpensStoppedAfter*:SaveKillTest.AnOpenMeetingTwoIOErrorsLosesNoMeasurement:SaveKillTest.EveryFileOfAProjectKeepsItsModeThroughTheOpensRepair:SaveKillTest.ASaveLockThatCannotBeReadHidesNoMeasurement:SaveKillTest.WhatAnOpenStoppedAtItsSyncsLeftIsPutInOrder")
# The same program's save whose project file is also cut inside its writes,
# which opens some sixty copies more: a test of its own, run beside the others.
zeq_test_rerun(roomwright_save_kills_cut_writes roomwright_save_kills
  ENVIRONMENT JACK_DEFAULT_SERVER=zeq-no-server JACK_NO_START_SERVER=1
              GTEST_FILTER=SaveKillTest.AProjectWithDeviceSettingsStoppedInsideItsProjectFilesWrites)
# The same program's saves each stopped at every step, and the open of each
# copy, putting what the save left in order, stopped at every step of both
# answers, which opens some hundred copies: two tests of their own. So are
# the same opens of projects of three modes.
set(open_kills_new_recording "SaveKillTest.OpensStoppedAfterANewRecordingOverTheOldOne")
set(open_kills_other_saves "SaveKillTest.OpensStoppedAfterASaveThatKeepsTheRecordings:SaveKillTest.OpensStoppedAfterANewRecordingOverAnOlderProject")
set(open_kills_modes "SaveKillTest.EveryFileOfAProjectKeepsItsModeThroughTheOpensRepair")
# So are the opens stopped at each of their syncs.
set(open_kills_syncs "SaveKillTest.WhatAnOpenStoppedAtItsSyncsLeftIsPutInOrder")
foreach(name open_kills_new_recording open_kills_other_saves open_kills_modes open_kills_syncs)
  zeq_test_rerun(roomwright_${name} roomwright_save_kills
    ENVIRONMENT JACK_DEFAULT_SERVER=zeq-no-server JACK_NO_START_SERVER=1 GTEST_FILTER=${${name}})
endforeach()
# The open meeting one I/O error at each step and a second one after it
# (some three hundred trials of several opens), and the saves' locks made
# unreadable after each step (some hundred opens and saves): each campaign
# shared out among processes of their own.
zeq_test_shards(roomwright_open_two_faults roomwright_save_kills 3
  ENVIRONMENT JACK_DEFAULT_SERVER=zeq-no-server JACK_NO_START_SERVER=1
              GTEST_FILTER=SaveKillTest.AnOpenMeetingTwoIOErrorsLosesNoMeasurement)
zeq_test_shards(roomwright_save_kills_damaged_locks roomwright_save_kills 3
  ENVIRONMENT JACK_DEFAULT_SERVER=zeq-no-server JACK_NO_START_SERVER=1
              GTEST_FILTER=SaveKillTest.ASaveLockThatCannotBeReadHidesNoMeasurement)
# A folder that cannot be flushed to disk, failing from each sync of a save
# on: a program of its own, which interposes the C library's calls.
zeq_test(roomwright_save_refusals SOURCES ../project/SaveRefusalsTest.cpp OWN_PROGRAM JUCE
         LIBS zeq_synthetic_measurement zeq_test_dialogs ${CMAKE_DL_LIBS} LABELS unit JUCE)
set_property(TEST roomwright_save_refusals APPEND PROPERTY ENVIRONMENT "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
# Saves and opens in seeded random sequences, with kills, failing disks and
# other programs' changes among them: a program of its own, which interposes
# the C library's calls. ZEQ_SEQUENCE_SEED=<n> runs round n alone.
zeq_test(roomwright_save_sequences SOURCES ../project/SaveSequenceTest.cpp OWN_PROGRAM JUCE
         LIBS zeq_synthetic_measurement zeq_test_dialogs ${CMAKE_DL_LIBS} LABELS unit JUCE)
set_property(TEST roomwright_save_sequences APPEND PROPERTY ENVIRONMENT "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1"
             "GTEST_FILTER=-SaveSequenceTest.NoMeasurementWrittenWholeIsLost")
# The rounds, shared out among processes of their own.
zeq_test_shards(roomwright_save_sequences_rounds roomwright_save_sequences 6
  ENVIRONMENT JACK_DEFAULT_SERVER=zeq-no-server JACK_NO_START_SERVER=1
              GTEST_FILTER=SaveSequenceTest.NoMeasurementWrittenWholeIsLost)
# The same on a file system with neither a rename that refuses to replace nor
# hard links: a new project, a new measurement and saves over what a save cut
# short left, each stopped at every point, save and open.
zeq_test(roomwright_save_kills_plain_rename SOURCES ../project/SaveKillTest.cpp OWN_PROGRAM JUCE
         LIBS zeq_synthetic_measurement zeq_test_dialogs ${CMAKE_DL_LIBS} LABELS unit JUCE
         DEFINES ZEQ_TEST_PLAIN_RENAME)
set_property(TEST roomwright_save_kills_plain_rename APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1"
             "GTEST_FILTER=SaveKillTest.AMoveWithoutNoReplaceOrLinksTakesOnlyAFreeName:SaveKillTest.TheFirstSaveOfAProject:SaveKillTest.ANewRecordingOverTheOldOne:SaveKillTest.ASaveOverWhatASaveCutShortLeft:SaveKillTest.ASaveThatKeepsTheRecordings")
# The same on a file system that refuses every mode change, as FAT through
# FUSE does (ENOSYS) and a bind mount that denies them (EPERM): saves of every
# kind, each stopped at every point, and every copy opened and saved again.
set(refused_mode_cases "SaveKillTest.EveryModeChangeIsRefusedHere:SaveKillTest.AReadOnlyProjectStaysReadOnlyWhereModeChangesAreRefused:SaveKillTest.TheFirstSaveOfAProject:SaveKillTest.ANewRecordingOverTheOldOne:SaveKillTest.ASaveThatKeepsTheRecordings:SaveKillTest.ASaveWithoutTheRecording:SaveKillTest.ASaveOverWhatASaveCutShortLeft")
zeq_test(roomwright_save_kills_refused_modes SOURCES ../project/SaveKillTest.cpp OWN_PROGRAM JUCE
         LIBS zeq_synthetic_measurement zeq_test_dialogs ${CMAKE_DL_LIBS} LABELS unit JUCE
         DEFINES ZEQ_TEST_REFUSED_MODES)
set_property(TEST roomwright_save_kills_refused_modes APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1" "ZEQ_TEST_REFUSE_MODES=ENOSYS"
             "GTEST_FILTER=${refused_mode_cases}")
# The same program: a read-only project's save stopped at each step, each
# copy opened and saved again as its user where mode changes are refused
# (EPERM, ENOSYS) or ignored.
zeq_test_rerun(roomwright_save_kills_read_only_locks roomwright_save_kills_refused_modes LABELS unit JUCE
  ENVIRONMENT JACK_DEFAULT_SERVER=zeq-no-server JACK_NO_START_SERVER=1
              GTEST_FILTER=SaveKillTest.AReadOnlyProjectCutShortIsSavedAgainWhereModeChangesAreRefusedOrIgnored)
zeq_test_rerun(roomwright_save_kills_refused_modes_eperm roomwright_save_kills_refused_modes LABELS unit JUCE
  ENVIRONMENT JACK_DEFAULT_SERVER=zeq-no-server JACK_NO_START_SERVER=1 ZEQ_TEST_REFUSE_MODES=EPERM
              GTEST_FILTER=${refused_mode_cases})
